#pragma once

#include <optional>
#include <string>

#include "pad/form_state.h"

namespace sumlet {

struct UnreadableField {
  int field;           // 0 to 5: a c y z m n
  std::string reason;  // the integer parser's message
};

// The first variable field whose text, read as typed (full-width digits too), is no 32-bit
// integer: the field that makes every evaluation fail.
std::optional<UnreadableField> FindUnreadableField(const FormState& form);

}  // namespace sumlet
