/*
 * Tries the variable fields in order with the integer parser and returns the first one that throws
 * EConvertError, with the parser's message.
 */
#include "pad/panel_fields.h"

#include "base/errors.h"
#include "pad/str_to_int.h"
#include "pad/typed_text.h"

namespace sumlet {

std::optional<UnreadableField> FindUnreadableField(const FormState& form) {
  for (int i = 0; i < static_cast<int>(form.fields.size()); ++i) {
    try {
      StrToInt(TypedAsAscii(form.fields[i]));
    } catch (const EConvertError& error) {
      return UnreadableField{i, error.Message()};
    }
  }
  return std::nullopt;
}

}  // namespace sumlet
