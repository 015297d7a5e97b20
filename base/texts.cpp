/*
 * Picks the language of the program's own messages and builds them from patterns. One process-wide
 * setting holds either a language or the marker for following the locale; the marker is resolved
 * by reading the environment at each query, so a later change of the variables shows in the next
 * text. The error texts take their row from the table by key and their column by language, then
 * pass through the placeholder filler.
 */
#include "base/texts.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace sumlet::texts {

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // "%1" gives index 0; "%0", "%%" and a final "%" give a negative one and stay as written, as
    // does a number beyond the arguments.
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
    // Drops only a CR directly before an LF, so a lone CR survives.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

std::optional<int> NamedLanguage(std::string_view word, std::span<const std::string_view> codes) {
  const auto found = std::find(codes.begin(), codes.end(), word);
  if (found == codes.end()) return std::nullopt;
  return static_cast<int>(found - codes.begin());
}

int LanguageOfLocale(std::string_view locale, std::span<const std::string_view> codes) {
  for (std::size_t language = 0; language < codes.size(); ++language) {
    if (locale.starts_with(codes[language])) return static_cast<int>(language);
  }
  return kEnglish;
}

int LanguageFromEnvironment() {
  // The first variable that is set decides, as for the C library's message locale.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // LC_ALL=C ends the search with English even when LANG is ja_JP.UTF-8.
    if (value != nullptr && *value != '\0') return LanguageOfLocale(value);
  }
  return kEnglish;
}

int ChosenLanguage(std::string_view choice) {
  // The argument of value_or is evaluated first, so the environment is read even when the choice
  // names a language.
  return NamedLanguage(choice).value_or(LanguageFromEnvironment());
}

namespace {

std::atomic<int> programLanguage{kLocaleLanguage};

constexpr TextTable<ToolkitText> kToolkitTexts = {{
    {"'%1' is not a valid integer value", "'%1' は整数ではありません"},
    {"'%1' is not a valid floating point value", "'%1' は浮動小数点数ではありません"},
    {"Invalid floating point operation", "不正な浮動小数点数演算命令"},
    {"Floating point division by zero", "0 による浮動小数点数除算"},
    {"Floating point overflow", "浮動小数点数のオーバーフロー"},
    {"Division by zero", "ゼロによる除算"},
}};

}  // namespace

int ProgramLanguage() {
  const int language = programLanguage.load(std::memory_order_relaxed);
  return language == kLocaleLanguage ? LanguageFromEnvironment() : language;
}

void SetProgramLanguage(int language) {
  // The marker must bypass Column, which would turn -1 into English; an unknown value such as 7 is
  // stored as 0.
  if (language != kLocaleLanguage) language = static_cast<int>(Column(language));
  programLanguage.store(language, std::memory_order_relaxed);
}

std::string Toolkit(ToolkitText text, int language) {
  return std::string(InLanguage(kToolkitTexts, text, language));
}

std::string NotAnInteger(std::string_view text, int language) {
  return Format(Toolkit(ToolkitText::kNotAnInteger, language), {text});
}

std::string NotAFloat(std::string_view text, int language) {
  return Format(Toolkit(ToolkitText::kNotAFloat, language), {text});
}

}  // namespace sumlet::texts
