#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace sumlet::texts {

// The two languages, with the values of the engine's Language property.
inline constexpr int kEnglish = 0;
inline constexpr int kJapanese = 1;
// For SetProgramLanguage: whatever the locale says at the time of each text.
inline constexpr int kLocaleLanguage = -1;

// Every table of texts has one column per language, in the order of the values above.
inline constexpr std::size_t kLanguageCount = 2;
template <typename Text = std::string_view>
using InEachLanguage = std::array<Text, kLanguageCount>;

// The column of `language` in such a table: English for any value that names no language.
constexpr std::size_t Column(int language) {
  return language > 0 && static_cast<std::size_t>(language) < kLanguageCount
             ? static_cast<std::size_t>(language)
             : static_cast<std::size_t>(kEnglish);
}

// The program's language from the locale: the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty decides; a value beginning with "ja" is Japanese, all else English.
int LanguageFromEnvironment();

// The language a word names: "ja" Japanese, "en" English; nothing for any other word.
std::optional<int> NamedLanguage(std::string_view word);

// The language a setting names, or the locale's for any other value (an empty one).
int ChosenLanguage(std::string_view choice);

// The language of the texts that do not belong to one engine (the conversion and
// arithmetic errors below, the pad's and the storage's own texts), and of a new engine: the one set
// last, or LanguageFromEnvironment() while none is set or after kLocaleLanguage.
int ProgramLanguage();
void SetProgramLanguage(int language);

// The conversion and arithmetic errors, as the toolkit words them, in the program's
// language. The patterns hold "%1" for the text that failed.
enum class ToolkitText {
  kNotAnInteger,
  kNotAFloat,
  kInvalidOp,
  kZeroDivide,
  kOverflow,
  kDivByZero
};
std::string Toolkit(ToolkitText text, int language = ProgramLanguage());

// Fills a pattern's placeholders "%1" … "%9" with the arguments in that order, in one pass:
// what an argument brings is never read as a placeholder. Each language's pattern may place
// the arguments where it reads best.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

// "'text' は整数ではありません" / "'text' is not a valid integer value".
std::string NotAnInteger(std::string_view text, int language = ProgramLanguage());
// "'text' は浮動小数点数ではありません" / "'text' is not a valid floating point value".
std::string NotAFloat(std::string_view text, int language = ProgramLanguage());

// The texts join their lines with CR LF; a terminal wants plain line feeds.
std::string ToLineFeeds(std::string_view text);

}  // namespace sumlet::texts
