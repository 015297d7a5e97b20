#pragma once

#include <string>
#include <string_view>

#include "pad/form_state.h"

namespace sumlet {

// What a Japanese input method types for an expression's keys, read as the keys' ASCII, so
// that "１＋２" typed with mozc on evaluates as "1+2". The engine takes ASCII alone (any other
// character is a syntax error there); the page keeps what was typed.
//
// Read as ASCII: the full-width forms U+FF01 to U+FF5E (as NFKC reads them), the ideographic
// space U+3000, the minus sign U+2212 and the corner brackets 「」 (U+300C, U+300D), which
// can only group there. Left as they are, and so not read: "・" (U+30FB, typed for "/") and
// "〜" (U+301C, typed for "~"), whose own meanings in Japanese text (a middle dot, a range
// "from ... to") differ from the keys' (division, power): "６・３" must not give 2, nor
// "２〜３" give 8, to a reader who sees 6·3 or "2 to 3".
std::string TypedAsAscii(std::string_view typed);

// Whether `text` holds "・" or "〜", which TypedAsAscii leaves unread.
bool HasUnreadMarks(std::string_view text);

// Whether TypedAsAscii changes `text`.
bool HasTypedForms(std::string_view text);

// The form with its panel fields, Min and Max read as TypedAsAscii reads them.
FormState TypedAsAscii(const FormState& form);
bool HasTypedForms(const FormState& form);

}  // namespace sumlet
