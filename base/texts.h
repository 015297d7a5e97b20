#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sumlet::texts {

// The languages, with the values of the engine's Language property.
inline constexpr int kEnglish = 0;
inline constexpr int kJapanese = 1;
// For SetProgramLanguage: whatever the locale says at the time of each text.
inline constexpr int kLocaleLanguage = -1;

// The code of each language, at the index of its value: the word that names it after --lang
// and in the settings, the start of a locale in it ("ja_JP.UTF-8"), and the name of the
// window's translation into it. A new language is a code here, a column in every table and
// the window's shell/translations/sumlet_<code>.ts.
inline constexpr std::array<std::string_view, 2> kLanguageCodes = {"en", "ja"};
inline constexpr std::size_t kLanguageCount = kLanguageCodes.size();

// One text in each language, in the order of the values above.
template <typename Text = std::string_view, std::size_t Languages = kLanguageCount>
using InEachLanguage = std::array<Text, Languages>;

// The column of `language` in a row of `Languages` texts: English for any value that names
// no language, and for a language that the row has no column for yet.
template <std::size_t Languages = kLanguageCount>
constexpr std::size_t Column(int language) {
  return language > 0 && static_cast<std::size_t>(language) < Languages
             ? static_cast<std::size_t>(language)
             : static_cast<std::size_t>(kEnglish);
}

// A table of texts: one row for each value of the enum Key, in its order up to Key::kCount,
// which is no text.
template <typename Key, std::size_t Languages = kLanguageCount>
using TextTable =
    std::array<InEachLanguage<std::string_view, Languages>, static_cast<std::size_t>(Key::kCount)>;

// The text of `key` in `language` from such a table.
template <typename Key, std::size_t Languages, std::size_t Rows>
constexpr std::string_view InLanguage(
    const std::array<InEachLanguage<std::string_view, Languages>, Rows>& table, Key key,
    int language) {
  static_assert(Rows == static_cast<std::size_t>(Key::kCount), "a row for each text");
  return table[static_cast<std::size_t>(key)][Column<Languages>(language)];
}

// The code of `language`; English's for a value that names none.
constexpr std::string_view LanguageCode(int language) {
  return kLanguageCodes[Column(language)];
}

// The language whose code is `word`; nothing for any other word ("Japanese", "").
std::optional<int> NamedLanguage(std::string_view word,
                                 std::span<const std::string_view> codes = kLanguageCodes);

// The language of a locale's name: the one whose code it begins with, English when none.
int LanguageOfLocale(std::string_view locale,
                     std::span<const std::string_view> codes = kLanguageCodes);

// The program's language from the locale: the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty decides, through LanguageOfLocale.
int LanguageFromEnvironment();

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
  kDivByZero,
  kCount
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
