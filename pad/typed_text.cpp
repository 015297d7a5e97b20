#include "pad/typed_text.h"

#include <algorithm>

namespace sumlet {
namespace {

// The ASCII character that the UTF-8 character at `text[i]` reads as, with its length in
// bytes; 0 for a character that is not read so.
struct Typed {
  char ascii = 0;
  std::size_t length = 0;
};

Typed TypedAt(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size()) return {};
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char b0 = byte(0), b1 = byte(1), b2 = byte(2);
  if (b0 == 0xEF) {
    // U+FF01 ... U+FF3F are EF BC 81 ... EF BC BF; U+FF40 ... U+FF5E are EF BD 80 ... EF BD 9E.
    if (b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) return {static_cast<char>(b2 - 0x81 + '!'), 3};
    if (b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) return {static_cast<char>(b2 - 0x80 + '`'), 3};
    return {};
  }
  if (b0 == 0xE3 && b1 == 0x80) {
    if (b2 == 0x80) return {' ', 3};  // U+3000 ideographic space
    if (b2 == 0x8C) return {'[', 3};  // U+300C 「
    if (b2 == 0x8D) return {']', 3};  // U+300D 」
    return {};
  }
  if (b0 == 0xE2 && b1 == 0x88 && b2 == 0x92) return {'-', 3};  // U+2212 minus sign
  return {};
}

}  // namespace

bool HasUnreadMarks(std::string_view text) {
  return text.find("・") != std::string_view::npos || text.find("〜") != std::string_view::npos;
}

bool HasTypedForms(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0xE2 && TypedAt(text, i).ascii != 0) return true;
  }
  return false;
}

std::string TypedAsAscii(std::string_view typed) {
  std::string text;
  text.reserve(typed.size());
  std::size_t i = 0;
  while (i < typed.size()) {
    const Typed t = static_cast<unsigned char>(typed[i]) >= 0xE2 ? TypedAt(typed, i) : Typed{};
    if (t.ascii != 0) {
      text += t.ascii;
      i += t.length;
    } else {
      text += typed[i++];
    }
  }
  return text;
}

FormState TypedAsAscii(const FormState& form) {
  FormState ascii = form;
  for (std::string& field : ascii.fields) field = TypedAsAscii(field);
  ascii.min = TypedAsAscii(form.min);
  ascii.max = TypedAsAscii(form.max);
  return ascii;
}

bool HasTypedForms(const FormState& form) {
  return std::any_of(form.fields.begin(), form.fields.end(),
                     [](const std::string& field) { return HasTypedForms(field); }) ||
         HasTypedForms(form.min) || HasTypedForms(form.max);
}

}  // namespace sumlet
