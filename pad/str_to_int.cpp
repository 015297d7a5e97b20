/*
 * Reads integers byte by byte and throws EConvertError with the whole text as soon as a byte or
 * the value does not fit. The range checks sit inside the digit loops, so the running value cannot
 * overflow however long the text is.
 */
#include "pad/str_to_int.h"

#include "base/errors.h"
#include "base/texts.h"

namespace sumlet {
namespace {

[[noreturn]] void Fail(const std::string& text) {
  throw EConvertError(texts::NotAnInteger(text));
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) Fail(text);
  if (hex) {
    // A 32-bit pattern: "$FFFFFFFF" is -1.
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      // Above 0x0FFFFFFF the top four bits are in use and the shift would lose them; leading zeros
      // still pass.
      if (digit < 0 || value > 0x0FFFFFFFu) Fail(text);
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    // The negation wraps in unsigned arithmetic: "-$10" gives 0xFFFFFFF0, read as -16.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') Fail(text);
    value = value * 10 + (text[i] - '0');
    // 2147483648 is let through until the sign is applied, because -2147483648 is valid.
    if (value > 2147483648LL) Fail(text);
  }
  if (negative) value = -value;
  if (value > 2147483647LL) Fail(text);
  return static_cast<std::int32_t>(value);
}

std::int64_t HexLiteralToInt64(const std::string& hexText) {
  if (hexText.size() <= 2) Fail(hexText);
  std::uint64_t value = 0;
  for (std::size_t i = 2; i < hexText.size(); ++i) {
    const int digit = HexDigitValue(hexText[i]);
    if (digit < 0 || value > 0x0FFFFFFFFFFFFFFFull) Fail(hexText);
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace sumlet
