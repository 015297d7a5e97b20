/*
 * Checks what a program sees of a parser besides its arithmetic: the defaults of a new one, its
 * language, its properties, its help text and CountString. A new parser takes its language from
 * the program-wide choice or, failing that, from the locale variables. The tests therefore put a
 * ProgramLanguageScope and a LocaleEnvironment in place before they build the parser, and the
 * latter restores the variables when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/program_language.h"
#include "base/tests/text_tables.h"
#include "base/texts.h"
#include "engine/engine_texts.h"
#include "engine/functions.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

// Replaces the three locale variables of the whole process while it lives. A null pointer removes
// a variable and "" sets it to an empty text; the tests need both cases.
class LocaleEnvironment {
 public:
  LocaleEnvironment(const char* all, const char* messages, const char* lang) {
    Set("LC_ALL", all);
    Set("LC_MESSAGES", messages);
    Set("LANG", lang);
  }
  // A variable that did not exist before is removed again, not left empty.
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value.hasValue) {
        setenv(name.c_str(), value.text.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  struct Saved {
    bool hasValue;
    std::string text;
  };
  void Set(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv runs, since that may invalidate the pointer from
    // getenv. A null pointer must not reach the std::string, hence the "" beside hasValue.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, Saved>> saved_;
};

TEST(ComponentTest, NewComponentDefaults) {
  testing::ProgramLanguageScope locale(texts::kLocaleLanguage);
  LocaleEnvironment english(nullptr, nullptr, "en_US.UTF-8");
  TMathsParser parser;
  EXPECT_EQ(parser.Language(), 0);
  // The eighth name is "x"; the letters do not run on to "h".
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "x"};
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(parser.VariableName(i), names[i - 1]);
    EXPECT_EQ(parser.Variable(i), 0);
  }
  EXPECT_EQ(parser.Expression(), "");
  EXPECT_EQ(parser.GetDoubleValue(), 0);
  EXPECT_THROW(parser.SetExpression("(1"), EMissMatchingBracket);
  EXPECT_EQ(parser.LastMessage(), "Number of bracket is miss-matching. Review your expression.");
}

TEST(ComponentTest, LanguageFollowsTheMessageLocale) {
  // LC_ALL outweighs LC_MESSAGES, which outweighs LANG, and an empty value counts as unset: with
  // "C" in LC_ALL a Japanese LANG is ignored, with "" it decides. Neither country nor encoding
  // matters, and whatever is not Japanese gives English.
  const struct {
    const char *all, *messages, *lang;
    int expected;
  } rows[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", 1},
      {nullptr, "ja_JP.eucJP", "C", 1},
      {"ja", "C", "C", 1},
      {"C", nullptr, "ja_JP.UTF-8", 0},
      {"", "", "ja_JP.UTF-8", 1},
      {nullptr, nullptr, nullptr, 0},
      {nullptr, nullptr, "de_DE.UTF-8", 0},
  };
  testing::ProgramLanguageScope locale(texts::kLocaleLanguage);
  for (const auto& row : rows) {
    // Built anew for each row, so a variable set by one row cannot leak into the next.
    LocaleEnvironment environment(row.all, row.messages, row.lang);
    const std::string where = std::string(row.all ? row.all : "-") + ' ' +
                              (row.messages ? row.messages : "-") + ' ' +
                              (row.lang ? row.lang : "-");
    EXPECT_EQ(texts::LanguageFromEnvironment(), row.expected) << where;
    EXPECT_EQ(texts::ProgramLanguage(), row.expected) << where;
    EXPECT_EQ(TMathsParser().Language(), row.expected) << where;
    // The toolkit's texts follow the same language as a new engine.
    EXPECT_EQ(texts::Toolkit(texts::ToolkitText::kZeroDivide),
              row.expected == 1 ? "0 による浮動小数点数除算" : "Floating point division by zero")
        << where;
  }
}

TEST(ComponentTest, AChosenLanguageOutweighsTheLocale) {
  for (const char* lang : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    LocaleEnvironment environment(nullptr, nullptr, lang);
    for (const int language : {texts::kJapanese, texts::kEnglish}) {
      testing::ProgramLanguageScope chosen(language);
      EXPECT_EQ(TMathsParser().Language(), language) << lang;
      EXPECT_EQ(texts::ProgramLanguage(), language) << lang;
    }
    testing::ProgramLanguageScope locale(texts::kLocaleLanguage);
    // Enough to tell the two locales of this loop apart; it is no general test of a locale name.
    const int fromLocale = lang[0] == 'j' ? 1 : 0;
    EXPECT_EQ(TMathsParser().Language(), fromLocale) << lang;
    // A setting names a language, or leaves it to the locale.
    EXPECT_EQ(texts::ChosenLanguage("ja"), 1) << lang;
    EXPECT_EQ(texts::ChosenLanguage("en"), 0) << lang;
    EXPECT_EQ(texts::ChosenLanguage(""), fromLocale) << lang;
    // Only the short codes count as a choice; the full word is treated like an empty setting.
    EXPECT_EQ(texts::ChosenLanguage("Japanese"), fromLocale) << lang;
  }
}

TEST(ComponentTest, ExpressionAndValueProperties) {
  TMathsParser parser;
  parser.SetExpression("1+1");
  EXPECT_EQ(parser.Value(), 2);
  EXPECT_EQ(parser.Expression(), "1+1");
  parser.SetV8Name("x");
  parser.SetV1Name("q");
  parser.SetV8(5);
  parser.SetExpression("x*x");
  EXPECT_EQ(parser.Value(), 25);
  EXPECT_EQ(parser.V8(), 5);
}

// The lines the function table fills in the help of `language`.
std::size_t FunctionHelpLineCount(int language) {
  std::set<int> lines;
  for (const FunctionRow& row : kFunctions)
    lines.insert(row.help[texts::Column(language)].place.line);
  return lines.size();
}

TEST(ComponentTest, HelpTextsByLanguage) {
  TMathsParser parser;
  std::string shown;
  // Assigns instead of appending, so the checks of both the start and the end below also show that
  // the text arrives in one call.
  parser.SetHelpPresenter([&shown](const std::string& text) { shown = text; });
  parser.SetLanguage(1);
  parser.ShowHelp();
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(shown.rfind("括弧は(, ), [, ], {, }が使用可能です（使用順序・回数は自由）。\r\n", 0),
            0u);
  EXPECT_TRUE(shown.ends_with("\r\n==== 定義済み定数 ====\r\n円周率    pi"));
  // Nineteen lines besides the functions'.
  EXPECT_EQ(TMathsParser::CountString("\r\n", shown), 18 + FunctionHelpLineCount(1));

  parser.SetLanguage(2);
  parser.ShowHelp();
  EXPECT_EQ(shown.rfind("Three types of bracketing, ( ), [ ], { }, can be used.\r\n", 0), 0u);
  EXPECT_NE(shown.find("\r\n    -\t    Negation (as in -1)\r\n"), std::string::npos);
  EXPECT_NE(shown.find("\r\nBoth the order and number of use are free. \r\n"), std::string::npos);
  EXPECT_TRUE(shown.ends_with("\r\npi            3.14159265.."));
  // Twenty lines besides the functions'.
  EXPECT_EQ(TMathsParser::CountString("\r\n", shown), 19 + FunctionHelpLineCount(0));
}

TEST(ComponentTest, EveryMessageIsThereInEveryLanguage) {
  testing::ExpectEveryTextInEveryLanguage<texts::EngineText>(
      [](texts::EngineText text, int language) { return texts::EngineMessage(text, language); });
}

TEST(ComponentTest, HelpWithoutPresenterGoesToStandardOutput) {
  TMathsParser parser;
  parser.SetLanguage(0);
  ::testing::internal::CaptureStdout();
  parser.ShowHelp();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // On standard output the "\r\n" separators become plain line feeds, and one more closes the last
  // line, which a presenter does not get.
  EXPECT_EQ(printed.find('\r'), std::string::npos);
  EXPECT_EQ(printed.rfind("Three types of bracketing", 0), 0u);
  EXPECT_TRUE(printed.ends_with("3.14159265..\n"));
}

TEST(ComponentTest, CountString) {
  EXPECT_EQ(TMathsParser::CountString("(", "((a)(b))"), 3);
  // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
  EXPECT_EQ(TMathsParser::CountString("aa", "aaaa"), 2);
  EXPECT_EQ(TMathsParser::CountString("x", ""), 0);
}

}  // namespace
}  // namespace sumlet
