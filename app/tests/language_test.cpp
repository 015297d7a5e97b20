// One language for every text a user reads outside the window: the engine's errors, the
// toolkit's conversion and arithmetic errors, the pad's result-line and loop texts and the
// command lines' error lines, Japanese exactly as the calculator always wrote them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/cli_test_support.h"
#include "base/errors.h"
#include "base/tests/program_language.h"
#include "base/texts.h"
#include "engine/maths_parser.h"
#include "pad/evaluate_line.h"
#include "pad/form_state.h"
#include "pad/loop.h"
#include "pad/pad_engine.h"

namespace sumlet {
namespace {

using namespace sumlet::testing;

// The text an evaluation raises, or the text it returns.
std::string Said(const std::function<std::string()>& step) {
  // Only Exception is turned into text; an exception of another type leaves this function and
  // fails the test. Since raised and returned texts come out alike, one table can mix engine
  // errors with refusals that are plain results.
  try {
    return step();
  } catch (const Exception& error) {
    return error.Message();
  }
}

// Takes no language: the engine's own errors have to follow the program's language without being
// told, whereas PadSays passes it in.
std::string EngineSays(const std::string& expression) {
  TMathsParser engine;  // a new engine, as every caller makes one
  engine.SetExpression(expression);
  // Reached only when nothing was raised. std::to_string gives six decimals, so a result of 3
  // would read "3.000000", which matches no expected message and shows up as a mismatch.
  return std::to_string(engine.GetDoubleValue());
}

std::string PadSays(const std::string& line, const FormState& form = {}) {
  TMathsParser engine;
  // Has to come before EvaluateLine. The language is looked up on each call, so a step run after a
  // change of language gets an engine set up for the new one.
  SetUpPadEngine(engine, texts::ProgramLanguage());
  return EvaluateLine(engine, line, form, ",");
}

// The first field is the one an expression reads as a: evaluating "a" with "q" here raises the
// conversion error that quotes 'q'.
FormState WithField(const std::string& text) {
  FormState form;
  form.fields[0] = text;
  return form;
}

// The bounds stay text, as typed, so a bound that is no number, such as "x", gets as far as
// LoopRangeRefusal and is refused there.
FormState WithRange(const std::string& min, const std::string& max) {
  FormState form;
  form.min = min;
  form.max = max;
  return form;
}

TEST(LanguageTest, EveryComponentSpeaksTheProgramsLanguage) {
  // Each row holds a name, a step, the Japanese text and the English one. The steps are lambdas,
  // so building the table evaluates nothing and no text is fixed before its language is in force.
  // In the loop rows value_or("") turns a missing refusal into an empty text, which fails the
  // comparison. The range 0 to 1001 is one wider than the 1000 allowed.
  const std::vector<testing::LanguageRow> rows = {
      {"engine: brackets", [] { return EngineSays("(1+2"); },
       "括弧の数が一致していません。式を再点検してください。",
       "Number of bracket is miss-matching. Review your expression."},
      {"engine: syntax", [] { return EngineSays("q"); }, "誤った表記が見られます。修正して下さい。",
       "The expression is improper. Please check it."},
      {"EConvertError: operand", [] { return EngineSays("1+"); }, "'' は整数ではありません",
       "'' is not a valid integer value"},
      {"EZeroDivide", [] { return EngineSays("1/0"); }, "0 による浮動小数点数除算",
       "Floating point division by zero"},
      {"EDivByZero", [] { return EngineSays("5%0"); }, "ゼロによる除算", "Division by zero"},
      {"EOverflow", [] { return EngineSays("10**5000"); }, "浮動小数点数のオーバーフロー",
       "Floating point overflow"},
      {"EConvertError: number run", [] { return EngineSays("1.2.3"); },
       "'1.2.3' は浮動小数点数ではありません", "'1.2.3' is not a valid floating point value"},
      {"EInvalidOp: beyond 64 bits", [] { return PadSays("10000000000000000000"); },
       "不正な浮動小数点数演算命令", "Invalid floating point operation"},
      {"EConvertError: panel field", [] { return PadSays("a", WithField("q")); },
       "'q' は整数ではありません", "'q' is not a valid integer value"},
      {"EConvertError: 64-bit literal", [] { return PadSays("0xg"); }, "'0xg' は整数ではありません",
       "'0xg' is not a valid integer value"},
      {"result line", [] { return PadSays("100000000000000000"); }, "有効桁数オーバー",
       "Too many digits"},
      {"loop: min above max", [] { return LoopRangeRefusal(WithRange("5", "4")).value_or(""); },
       "minの方がmaxより大きい", "min is greater than max"},
      {"loop: too wide", [] { return LoopRangeRefusal(WithRange("0", "1001")).value_or(""); },
       "min-maxの幅は1000以内にしてください", "Keep max - min within 1000"},
      {"loop: field", [] { return LoopRangeRefusal(WithRange("x", "1")).value_or(""); },
       "'x' は整数ではありません", "'x' is not a valid integer value"},
  };
  testing::ExpectEachLanguage(rows, Said);
}

// Every row runs under eight combinations of locale and --lang. The vars row expects the same
// output in both languages: a result that is not a message must not change.
TEST(LanguageTest, CommandLinesFollowTheLocaleAndLang) {
  const struct Row {
    std::vector<std::string> args;  // the subcommand first; --lang goes right after it
    // The whole standard output, final newline included. Error lines are expected there too, and
    // standard error has to stay empty.
    std::string japanese;
    std::string english;
  } rows[] = {
      {{"calc", "1/0"},
       "error: 0 による浮動小数点数除算\n",
       "error: Floating point division by zero\n"},
      {{"calc", "--set", "a=q", "a"},
       "error: 'q' は整数ではありません\n",
       "error: 'q' is not a valid integer value\n"},
      {{"calc", "100000000000000000"}, "有効桁数オーバー\n", "Too many digits\n"},
      {{"calc", "(1"},
       "error: 括弧の数が一致していません。式を再点検してください。\n",
       "error: Number of bracket is miss-matching. Review your expression.\n"},
      {{"calc", "--loop", "5:4", "i"}, "minの方がmaxより大きい\n", "min is greater than max\n"},
      {{"calc", "--loop", "0:1001", "i"},
       "min-maxの幅は1000以内にしてください\n",
       "Keep max - min within 1000\n"},
      {{"calc", "--loop", "1:2", "(i"}, "括弧が不一致\n", "Brackets do not match\n"},
      // The default report's rule about the final "." holds in both languages.
      {{"calc", "--loop", "q:2", "i"},
       "error: 'q' は整数ではありません.\n",
       "error: 'q' is not a valid integer value.\n"},
      {{"eval", "5%0"}, "error: ゼロによる除算\n", "error: Division by zero\n"},
      {{"eval", "10**5000"},
       "error: 浮動小数点数のオーバーフロー\n",
       "error: Floating point overflow\n"},
      {{"root", "x*x+1", "-1", "1", "0.001"},
       "error: 初期値区間が適切に設定されていません。解が存在しないか，複数あります。\n",
       "error: You specified invalid initial range. No root or plural root lies in the range.\n"},
      {{"integrate", "ln(x)", "0", "1", "10"},
       "error: 0 による浮動小数点数除算\n",
       "error: Floating point division by zero\n"},
      {{"optimum", "x+y", "0", "1", "0", "max"},
       "error: 誤った表記が見られます。修正して下さい。\n",
       "error: The expression is improper. Please check it.\n"},
      {{"vars", "x+y"}, "x,y,,,,,,\n", "x,y,,,,,,\n"},
  };
  const std::vector<std::string> japanese = {"LANG=ja_JP.UTF-8"};
  const std::vector<std::string> english = {"LANG=en_US.UTF-8"};
  for (const Row& row : rows) {
    auto withLang = [&row](const char* language) {
      std::vector<std::string> args = row.args;
      // Needs at least the subcommand in args. With "ja", {"calc", "1/0"} becomes calc --lang ja
      // 1/0; in front of the subcommand, --lang would not be taken as the subcommand's option.
      args.insert(args.begin() + 1, {"--lang", language});
      return args;
    };
    // The runs pin the order of precedence: --lang beats the locale, LC_ALL beats LANG even when
    // it is C, and LC_MESSAGES beats LANG. A locale of C, or none, means English. The eucJP run
    // expects the same bytes as the UTF-8 ones, so the locale's charset picks the language but
    // does not re-encode the output.
    const struct {
      std::vector<std::string> args;
      std::vector<std::string> locale;
      // A reference into the current row, valid because runs does not outlive this pass of the
      // loop.
      const std::string& expected;
    } runs[] = {
        {row.args, japanese, row.japanese},
        {row.args, english, row.english},
        {row.args, {"LC_ALL=ja_JP.UTF-8", "LANG=C"}, row.japanese},
        {row.args, {"LC_MESSAGES=ja_JP.eucJP", "LANG=en_US.UTF-8"}, row.japanese},
        {row.args, {"LC_ALL=C", "LANG=ja_JP.UTF-8"}, row.english},
        {row.args, {}, row.english},  // no locale at all
        {withLang("ja"), english, row.japanese},
        {withLang("en"), japanese, row.english},
    };
    for (const auto& run : runs) {
      const RunResult r = RunSumlet(run.args, run.locale);
      EXPECT_EQ(r.out, run.expected) << Joined(run.args) << " " << Joined(run.locale);
      EXPECT_EQ(r.err, "") << Joined(run.args);
    }
  }
}

// The usage texts are English for every locale; under an English one nothing a command line
// prints, its help included, holds a Japanese character.
TEST(LanguageTest, UsageAndHelpShowNoJapaneseUnderAnEnglishLocale) {
  // Help requests stand beside usage errors: an unknown option, a root call with too few operands,
  // and a range written 1-2 where the loop takes 1:2.
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"calc", "--help"},  {"eval", "--help"}, {"root", "--help"},
      {"help"},   {"calc", "--bogus"}, {"root", "x"},      {"calc", "--loop", "1-2", "i"},
  };
  for (const auto& args : cases) {
    const RunResult r = RunSumlet(args, {"LANG=en_US.UTF-8"});
    // Without this check a silent program would pass, because all_of is true for an empty text.
    // Either stream will do, as help and usage errors need not share one.
    EXPECT_FALSE(r.out.empty() && r.err.empty()) << Joined(args);
    for (const std::string& text : {r.out, r.err}) {
      // Every byte of a Japanese character in UTF-8 is 0x80 or above, which is negative in a
      // signed char: 除 starts with 0xE9, read as -23.
      const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0; });
      EXPECT_TRUE(ascii) << Joined(args) << ":\n" << text;
    }
  }
}

// The subcommands get no operands either, so the expected reason also shows that a bad language is
// reported ahead of anything missing.
TEST(LanguageTest, EverySubcommandRefusesAnUnknownLanguage) {
  for (const char* command : {"eval", "calc", "root", "integrate", "optimum", "vars", "help"}) {
    const std::vector<std::string> args = {command, "--lang", "de"};
    const RunResult r = RunSumlet(args);
    ExpectUsageError(r, args);
    EXPECT_NE(r.err.find("--lang takes ja or en, not 'de'"), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace sumlet
