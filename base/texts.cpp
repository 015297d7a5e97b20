#include "base/texts.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace sumlet::texts {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const int index = pattern[i] == '%' && i + 1 < pattern.size() ? pattern[i + 1] - '1' : -1;
    if (index >= 0 && index < static_cast<int>(args.size())) {
      text += args.begin()[index];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string ToLineFeeds(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

int LanguageFromEnvironment() {
  // The first variable that is set decides, as for the C library's message locale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return std::strncmp(value, "ja", 2) == 0 ? kJapanese : kEnglish;
    }
  }
  return kEnglish;
}

std::optional<int> NamedLanguage(std::string_view word) {
  if (word == "ja") return kJapanese;
  if (word == "en") return kEnglish;
  return std::nullopt;
}

int ChosenLanguage(std::string_view choice) {
  return NamedLanguage(choice).value_or(LanguageFromEnvironment());
}

namespace {

std::atomic<int> programLanguage{kLocaleLanguage};

// Japanese and English, in the order of ToolkitText.
constexpr std::array<std::array<std::string_view, 2>, 6> kToolkitTexts = {{
    {"'%1' は整数ではありません", "'%1' is not a valid integer value"},
    {"'%1' は浮動小数点数ではありません", "'%1' is not a valid floating point value"},
    {"不正な浮動小数点数演算命令", "Invalid floating point operation"},
    {"0 による浮動小数点数除算", "Floating point division by zero"},
    {"浮動小数点数のオーバーフロー", "Floating point overflow"},
    {"ゼロによる除算", "Division by zero"},
}};

}  // namespace

int ProgramLanguage() {
  const int language = programLanguage.load(std::memory_order_relaxed);
  return language == kLocaleLanguage ? LanguageFromEnvironment() : language;
}

void SetProgramLanguage(int language) {
  if (language != kLocaleLanguage) language = language == kJapanese ? kJapanese : kEnglish;
  programLanguage.store(language, std::memory_order_relaxed);
}

std::string Toolkit(ToolkitText text, int language) {
  return std::string(kToolkitTexts[static_cast<std::size_t>(text)][language == kJapanese ? 0 : 1]);
}

std::string NotAnInteger(std::string_view text, int language) {
  return Format(Toolkit(ToolkitText::kNotAnInteger, language), {text});
}

std::string NotAFloat(std::string_view text, int language) {
  return Format(Toolkit(ToolkitText::kNotAFloat, language), {text});
}

}  // namespace sumlet::texts
