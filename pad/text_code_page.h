#pragma once

#include <string>

namespace sumlet {

class ErrorReport;

// The code page in which the byte/hex conversions see the pad's text. Text inside the
// program is UTF-8; the code page is the locale's charset unless the user names one.
class TextCodePage {
 public:
  // The locale's charset, or `name` when it is not empty. An unknown name is reported once
  // through `report` (when given) and UTF-8 is used instead.
  static TextCodePage Open(const std::string& name, ErrorReport* report);
  // The charset of the user's locale; UTF-8 where the locale says plain ASCII.
  static std::string LocaleCharset();

  const std::string& Name() const { return name_; }
  // UTF-8 text to bytes in the code page; a character the code page lacks becomes "?".
  std::string Encode(const std::string& utf8) const;
  // Bytes in the code page to UTF-8. A byte that forms no character there, and the NUL
  // byte, which no pad line can hold, become U+FFFD.
  std::string Decode(const std::string& bytes) const;

 private:
  explicit TextCodePage(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace sumlet
