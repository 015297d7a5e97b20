// The language list and the tables of texts: a language is a code in the list and a column in
// every table, so a third one must work without a change to the machinery.

#include "base/texts.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/tests/program_language.h"
#include "base/tests/text_tables.h"

namespace sumlet {
namespace {

// A third language that only the tests speak, with a code that the program never ships.
constexpr int kTestLanguage = 2;
constexpr std::string_view kTestCode = "xx";
constexpr std::array<std::string_view, 3> kThreeCodes = {"en", "ja", kTestCode};

enum class Greeting { kHello, kBye, kCount };

constexpr texts::TextTable<Greeting, 3> kGreetings = {{
    {"hello", "こんにちは", "hallo"},
    {"bye", "さようなら", "tschüss"},
}};

TEST(TextsTest, AThirdColumnIsChosenByItsValueAndAnyOtherValueFallsBackToEnglish) {
  const struct {
    int language;
    std::string_view hello, bye;
  } rows[] = {
      {texts::kEnglish, "hello", "bye"},
      {texts::kJapanese, "こんにちは", "さようなら"},
      {kTestLanguage, "hallo", "tschüss"},
      {texts::kLocaleLanguage, "hello", "bye"},
      {3, "hello", "bye"},
      {-7, "hello", "bye"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(texts::InLanguage(kGreetings, Greeting::kHello, row.language), row.hello)
        << row.language;
    EXPECT_EQ(texts::InLanguage(kGreetings, Greeting::kBye, row.language), row.bye) << row.language;
  }
  // A table without the new language's column yet speaks English in it.
  constexpr texts::TextTable<Greeting, 2> older = {
      {{"hello", "こんにちは"}, {"bye", "さようなら"}}};
  EXPECT_EQ(texts::InLanguage(older, Greeting::kBye, kTestLanguage), "bye");
  EXPECT_EQ(texts::InLanguage(older, Greeting::kBye, texts::kJapanese), "さようなら");
}

TEST(TextsTest, TheCodesNameTheLanguagesAndStartTheirLocales) {
  for (std::size_t value = 0; value < texts::kLanguageCount; ++value) {
    const int language = static_cast<int>(value);
    const std::string code(texts::LanguageCode(language));
    EXPECT_EQ(texts::NamedLanguage(code), language) << code;
    EXPECT_EQ(texts::LanguageOfLocale(code + "_XX.UTF-8"), language) << code;
  }
  EXPECT_EQ(texts::LanguageCode(texts::kJapanese), "ja");
  EXPECT_EQ(texts::LanguageCode(texts::kEnglish), "en");
  EXPECT_EQ(texts::LanguageCode(texts::kLocaleLanguage), "en");

  // Nothing but a code names a language; a locale that begins with none is English's.
  for (const std::string_view word : std::initializer_list<std::string_view>{
           "", "j", "JA", "ja_JP", "japanese", " en", kTestCode}) {
    EXPECT_EQ(texts::NamedLanguage(word), std::nullopt) << word;
  }
  const struct {
    std::string_view locale;
    int language;
  } locales[] = {{"ja_JP.eucJP", texts::kJapanese},
                 {"ja", texts::kJapanese},
                 {"en_GB.UTF-8", texts::kEnglish},
                 {"C.UTF-8", texts::kEnglish},
                 {"POSIX", texts::kEnglish},
                 {"xx_XX.UTF-8", texts::kEnglish},
                 {"j", texts::kEnglish},
                 {"JA_JP", texts::kEnglish}};
  for (const auto& row : locales) {
    EXPECT_EQ(texts::LanguageOfLocale(row.locale), row.language) << row.locale;
  }

  // A third code in the list is found like the shipped ones.
  EXPECT_EQ(texts::NamedLanguage(kTestCode, kThreeCodes), kTestLanguage);
  EXPECT_EQ(texts::NamedLanguage("ja", kThreeCodes), texts::kJapanese);
  EXPECT_EQ(texts::NamedLanguage("fr", kThreeCodes), std::nullopt);
  EXPECT_EQ(texts::LanguageOfLocale("xx_YY.UTF-8", kThreeCodes), kTestLanguage);
  EXPECT_EQ(texts::LanguageOfLocale("fr_FR.UTF-8", kThreeCodes), texts::kEnglish);
}

TEST(TextsTest, AProgramLanguageThatNamesNoLanguageIsEnglish) {
  for (const int language : {static_cast<int>(texts::kLanguageCount), 99, -2}) {
    testing::ProgramLanguageScope scope(language);
    EXPECT_EQ(texts::ProgramLanguage(), texts::kEnglish) << language;
    EXPECT_EQ(texts::Toolkit(texts::ToolkitText::kDivByZero), "Division by zero") << language;
  }
}

TEST(TextsTest, EveryToolkitTextIsThereInEveryLanguage) {
  testing::ExpectEveryTextInEveryLanguage<texts::ToolkitText>(
      [](texts::ToolkitText text, int language) { return texts::Toolkit(text, language); });
}

}  // namespace
}  // namespace sumlet
