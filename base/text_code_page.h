#pragma once

#include <bitset>
#include <optional>
#include <string>

namespace sumlet {

class ErrorReport;

// The code page in which the byte/hex conversions see the pad's text and in which pages and
// opened files are stored. Text inside the program is UTF-8; the code page is the locale's
// charset unless the user names one.
//
// A byte that cannot reach the pad as a character of the code page travels through it as a
// byte escape: one character of the private-use range U+10FF00 to U+10FFFF, U+10FF00 plus
// the byte. Encode writes it back as that byte, so that a page keeps bytes that its code page
// cannot show. A page writes only the escapes that its file gave as bytes: a character of
// that range that was typed or pasted is a character like any other there.
class TextCodePage {
 public:
  static constexpr char32_t kByteEscapeBase = 0x10FF00;
  // The UTF-8 of the escape of `byte`.
  static std::string ByteEscape(unsigned char byte);
  // A set of bytes, by value.
  using Bytes = std::bitset<256>;
  // The bytes whose escapes `utf8` holds.
  static Bytes EscapedBytes(const std::string& utf8);

  // The locale's charset, or `name` when it is not empty. An unknown name is reported once
  // through `report` (when given) and UTF-8 is used instead.
  static TextCodePage Open(const std::string& name, ErrorReport* report);
  // The charset of the user's locale; UTF-8 where the locale says plain ASCII.
  static std::string LocaleCharset();

  const std::string& Name() const { return name_; }
  // UTF-8 by any of its names.
  bool IsUtf8CodePage() const;
  // UTF-8 text to bytes in the code page; a byte escape becomes its byte, a character the
  // code page lacks becomes "?".
  std::string Encode(const std::string& utf8) const;
  // As Encode; nullopt when a character would become "?".
  std::optional<std::string> EncodeExactly(const std::string& utf8) const;
  // As EncodeExactly, with only the escapes of `escaped` bytes written as their bytes; any
  // other character of the escape range is written as the character it is.
  std::optional<std::string> EncodeExactly(const std::string& utf8, const Bytes& escaped) const;
  // Bytes in the code page to UTF-8 for reading. A byte that forms no character there, and
  // the NUL byte, which no pad line can hold, become U+FFFD.
  std::string Decode(const std::string& bytes) const;

  struct Exact {
    std::string text;
    // False when even with escapes Encode would not give the bytes back (a code page with
    // shift states or a byte-order mark, bytes in an order or a shift it does not write):
    // the text is then only to be read.
    bool exact = true;
  };
  // Bytes in the code page to UTF-8 that Encode turns back into the very same bytes. A byte
  // that forms no character, a character that the pad cannot hold (NUL, the line and
  // paragraph separators U+2028 and U+2029, the editor's U+FDD0 and U+FDD1, the escape range)
  // and a character that the code page would write with other bytes become byte escapes.
  Exact DecodeExactly(const std::string& bytes) const;

 private:
  explicit TextCodePage(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> Encode(const std::string& utf8, bool exactly,
                                    const Bytes& escaped) const;
  bool Stateless() const;
  std::string DecodeWholly(const std::string& bytes) const;
  std::string DecodeByCharacter(const std::string& bytes) const;

  std::string name_;
};

}  // namespace sumlet
