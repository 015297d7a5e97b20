#pragma once

#include <cstdint>
#include <string>

namespace sumlet {

// The toolkit's integer conversion: leading blanks, an optional sign, then decimal digits
// or a hexadecimal form introduced by "$", "x", "X", "0x" or "0X"; nothing may follow.
// A value outside the signed 32-bit range (hexadecimal: outside 32 bits) raises
// EConvertError "'text' は整数ではありません" (in English "'text' is not a valid integer value").
std::int32_t StrToInt(const std::string& text);

// The 64-bit conversion of a "0x" literal: hexText is "0x" followed by the digits. The
// value is built as an unsigned 64-bit pattern and read as signed. No digits, a byte that
// is not a hexadecimal digit, or more than 64 bits raise EConvertError.
std::int64_t HexLiteralToInt64(const std::string& hexText);

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace sumlet
