// End-to-end tests of the engine subcommands through the built executable.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/tests/cli_test_support.h"
#include "engine/engine_texts.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

using namespace sumlet::testing;

// Each row is one run of the executable, and standard output is compared whole, so the order of
// answers and errors counts as well as their text. Error lines belong to standard output here, in
// the place of the answer they replace.
TEST(EngineCliEvalTest, PrintsOneLinePerExpressionAndFailsIfAnyFailed) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Language 1 is Japanese and 0 English, as the "--lang en" row below shows by expecting
  // SyntaxError(0).
  const std::string syntaxJa = texts::SyntaxError(1);
  // Some rows pin down rules of the arithmetic: 10**400 is beyond a double, yet dividing it by
  // 10**100 must give 1e+300; adjacent brackets multiply, so (1+2)(3+4) is 21; the power binds
  // before a leading minus, so -2**2 is -4. A default name that was not set counts as 0, which is
  // why -a prints 0.
  const std::vector<Row> rows = {
      {{"eval", "1+2*3", "0.1+0.2", "2**-2", "7%-3", "10**400/10**100", "(1+2)(3+4)"},
       "7\n0.3\n0.25\n-1\n1e+300\n21\n",
       0},
      // Errors do not stop the items after them; messages default to Japanese.
      {{"eval", "1/0", "abc", "(1+2", "5%0", "2"},
       Error(texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese)) + Error(syntaxJa) +
           Error(texts::MissMatchingBracket(1)) +
           Error(texts::Toolkit(texts::ToolkitText::kDivByZero, texts::kJapanese)) + "2\n",
       1},
      {{"eval", "--lang", "en", "abc", "(1+2"},
       Error(texts::SyntaxError(0)) + Error(texts::MissMatchingBracket(0)),
       1},
      {{"eval", "--lang=ja", "abc"}, Error(syntaxJa), 1},
      // Full-width input, as an input method types it, is read as its keys.
      {{"eval", "１＋２＊３", "（１−２）／４"}, "7\n-0.25\n", 0},
      // "--" lets an expression begin with any minus; before a digit it is never an option.
      {{"eval", "--", "-2**2", "-a", "-(1)"}, "-4\n0\n-1\n", 0},
      {{"eval", "-2**2", "-.5*4"}, "-4\n-2\n", 0},
      // The calculator's names, case-insensitive in expressions.
      {{"eval", "--set", "a=6", "--set=m=3", "a*A", "a<<m", "m%a", "j%a", "c+y+z+n+i"},
       "36\n48\n3\n0\n0\n",
       0},
      // --names replaces the defaults; names not given are empty, so "a" is no variable.
      {{"eval", "--names", "x,y", "--set", "x=1.5", "--set", "y=-0.25", "x*y", "x+a"},
       "-0.375\n" + Error(syntaxJa),
       1},
      {{"eval", "--names", "a,,rate", "--set", "rate=2.5", "--set", "a=-4", "rate*a"}, "-10\n", 0},
  };
  for (const Row& row : rows) {
    const RunResult r = RunSumlet(row.args);
    EXPECT_EQ(r.out, row.out) << Joined(row.args);
    EXPECT_EQ(r.status, row.status) << Joined(row.args);
    EXPECT_EQ(r.err, "") << Joined(row.args);
  }
}

TEST(EngineCliEvalTest, StreamsStandardInputLineByLine) {
  // Child is used directly because RunSumlet closes the input at once, while this test has to read
  // answers between writes.
  Child child({"eval", "--set", "a=2"});
  // Each answer must arrive while the input is still open.
  child.Write("1+2\r\n");
  // ReadLine waits up to the guard time with the input still open, so a program that held its
  // answers back until the end of input would fail here.
  EXPECT_EQ(child.ReadLine(), "3");
  child.Write("\n");  // an empty line is evaluated too, and fails
  EXPECT_TRUE(child.ReadLine().starts_with("error: "));
  child.Write("a*3");  // a last line without a line break
  const RunResult rest = child.Finish();
  // ReadLine has already taken the first two lines out of the buffer, so Finish returns only the
  // answer to the unterminated line, 2*3.
  EXPECT_EQ(rest.out, "6\n");
  // The empty line failed earlier, and a later success does not reset the status.
  EXPECT_EQ(rest.status, 1);

  Child good({"eval", "--lang", "en"});
  // The comma is read as a thousands separator, giving 1001. In plain double arithmetic the second
  // product is 2.0000000000000004, but the printed answer must be 2.
  good.Write("1,000+1\n2**0.5*2**0.5\n");
  const RunResult all = good.Finish();
  EXPECT_EQ(all.out, "1001\n2\n");
  EXPECT_EQ(all.status, 0);

  EXPECT_EQ(RunSumlet({"eval"}).status, 0) << "no input, nothing failed";
}

// The numerical methods must print exactly what the engine computes for the same arguments.
TEST(EngineCliNumericalTest, RootIntegrateOptimumMatchTheEngine) {
  // This engine runs in the test's own process and supplies the expected values. All blocks below
  // share it, so the names set here hold for each of them: x is variable 1 and the others are
  // emptied.
  TMathsParser engine;
  engine.SetVariableName(1, "x");
  for (int i = 2; i <= TMathsParser::kVariables; ++i) engine.SetVariableName(i, "");

  {
    const RunResult r = RunSumlet({"root", "x*x-2", "0", "2", "0.000001"});
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    const double expected = engine.FindRoot("x*x-2", 0, 2, 0.000001);
    // Exact equality of doubles requires the program to print enough digits for the text to parse
    // back to the same value.
    EXPECT_EQ(Number(out[0]), expected);
    // Checking against the true root catches an error that the engine and the program would share,
    // which the comparison above cannot see.
    EXPECT_NEAR(Number(out[0]), std::sqrt(2.0), 1e-6);
    // The count fits repeated halving of an interval of width 2: 2/2^20 is about 1.9e-6, still
    // above the tolerance, and 2/2^21 is about 9.5e-7.
    EXPECT_EQ(out[1], "iterations=21");
    EXPECT_EQ(r.status, 0);
  }
  {
    // Negative bounds need no "--"; a reversed interval is allowed.
    const RunResult r = RunSumlet({"root", "x**3+8", "0", "-3", "0"});
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(Number(out[0]), engine.FindRoot("x**3+8", 0, -3, 0));
    // A tolerance of 0 must still end the search.
    EXPECT_EQ(out[1], "iterations=20");
  }
  {
    const RunResult r = RunSumlet({"integrate", "x*x", "0", "3", "4"});
    EXPECT_EQ(Number(Lines(r.out).at(0)), engine.Integrate("x*x", 0, 3, 4));
    // Four trapezoids would give 9.28125, so this bound needs a rule that is exact for a
    // quadratic.
    EXPECT_NEAR(Number(Lines(r.out).at(0)), 9, 1e-12);
    EXPECT_EQ(Lines(r.out).size(), 1u);
    EXPECT_EQ(r.status, 0);
  }
  {
    const RunResult r = RunSumlet({"integrate", "sin(x)", "0", "3.14159265358979", "100"});
    EXPECT_EQ(Number(Lines(r.out).at(0)), engine.Integrate("sin(x)", 0, 3.14159265358979, 100));
    EXPECT_NEAR(Number(Lines(r.out).at(0)), 2, 1e-6);
  }
  struct OptimumRow {
    std::string expression;
    std::string direction;
    int engineDirection;
  };
  // On [-3, 5] x*(4-x) peaks inside the interval at x=2 but is lowest at the end -3, so the rows
  // cover both an inner optimum and one on the boundary.
  for (const OptimumRow& row : std::vector<OptimumRow>{{"(x-1)**2", "min", -1},
                                                       {"-(x-1)**2", "max", 1},
                                                       {"x*(4-x)", "max", 1},
                                                       {"x*(4-x)", "min", -1}}) {
    // The "--" is needed because one expression starts with "-(", which would otherwise be taken
    // for an option.
    const RunResult r = RunSumlet({"optimum", "--", row.expression, "-3", "5", "0", row.direction});
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 2u) << row.expression << " " << r.out;
    const double expected = engine.FindOptimumValue(row.expression, -3, 5, 0, row.engineDirection);
    EXPECT_EQ(Number(out[0]), expected) << row.expression << " " << row.direction;
    // IterationCount takes no arguments, so it has to be read after this row's FindOptimumValue
    // call and before the next one.
    EXPECT_EQ(out[1], "iterations=" + std::to_string(engine.IterationCount()));
    EXPECT_EQ(r.status, 0);
  }
  // The result is the position of the optimum, not the height: the peak is at x=1, where the
  // expression is 0.
  EXPECT_NEAR(engine.FindOptimumValue("-(x-1)**2", -3, 5, 0, 1), 1, 1e-4);
}

TEST(EngineCliNumericalTest, EngineErrorsPrintAnErrorLineAndExitOne) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> locale;
    std::string out;
  };
  // x*x+1 is 2 at both -1 and 1, so there is no change of sign and the interval is refused. ln(x)
  // fails at the lower bound 0. In the last row y is not a known name, hence a syntax error.
  const std::vector<Row> rows = {
      {{"root", "--lang", "en", "x*x+1", "-1", "1", "0.001"},
       {"LANG=C"},
       Error(texts::InvalidInterval(0))},
      {{"root", "x*x+1", "-1", "1", "0.001", "--lang", "ja"},
       {"LANG=C"},
       Error(texts::InvalidInterval(1))},
      // Without --lang the engine's own default, which follows the locale.
      {{"root", "x*x+1", "-1", "1", "0.001"},
       {"LANG=ja_JP.UTF-8"},
       Error(texts::InvalidInterval(1))},
      {{"root", "x*x+1", "-1", "1", "0.001"},
       {"LANG=en_US.UTF-8"},
       Error(texts::InvalidInterval(0))},
      // The toolkit's errors follow the same switch as the engine's own.
      {{"integrate", "ln(x)", "0", "1", "10"},
       {"LANG=C"},
       Error("Floating point division by zero")},
      {{"integrate", "ln(x)", "0", "1", "10"},
       {"LANG=ja_JP.UTF-8"},
       Error("0 による浮動小数点数除算")},
      {{"integrate", "--lang", "ja", "ln(x)", "0", "1", "10"},
       {"LANG=en_US.UTF-8"},
       Error("0 による浮動小数点数除算")},
      {{"optimum", "--lang", "en", "x+y", "0", "1", "0", "max"},
       {"LANG=C"},
       Error(texts::SyntaxError(0))},
  };
  for (const Row& row : rows) {
    const RunResult r = RunSumlet(row.args, row.locale);
    EXPECT_EQ(r.out, row.out) << Joined(row.args);
    // Status 1 means the calculation failed; a malformed command line gives 2 instead.
    EXPECT_EQ(r.status, 1) << Joined(row.args);
  }
}

TEST(EngineCliVarsTest, PrintsTheEightDetectedNames) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  // The output always has eight fields and so seven commas, with unused ones empty. Detection
  // keeps a and A apart, but the optional second argument excludes a name in either case:
  // excluding A leaves only b. A ninth name, k, is dropped.
  const std::vector<Row> rows = {
      {{"vars", "x*x+y*sin(z)"}, "x,y,z,,,,,\n"},
      {{"vars", "a+b+A"}, "a,b,A,,,,,\n"},
      {{"vars", "a+b+A", "A"}, "b,,,,,,,\n"},
      {{"vars", "--", "-t1+t2"}, "t1,t2,,,,,,\n"},
      {{"vars", "2*pi"}, ",,,,,,,\n"},
      {{"vars", "a+b+c+d+e+f+g+h+k"}, "a,b,c,d,e,f,g,h\n"},
  };
  for (const Row& row : rows) {
    const RunResult r = RunSumlet(row.args);
    EXPECT_EQ(r.out, row.out) << Joined(row.args);
    EXPECT_EQ(r.status, 0) << Joined(row.args);
  }
}

TEST(EngineCliHelpTest, PrintsTheHelpTextWithPlainLineFeeds) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> locale;
    int language;
    std::string firstLine;
    std::size_t lineCount;
  };
  const std::string ja = "括弧は(, ), [, ], {, }が使用可能です（使用順序・回数は自由）。";
  const std::string en = "Three types of bracketing, ( ), [ ], { }, can be used.";
  // The rows check precedence: --lang wins over the locale, and LC_ALL wins over LANG.
  const std::vector<Row> rows = {
      {{"help", "--lang", "ja"}, {"LANG=C"}, 1, ja, 26},
      {{"help", "--lang", "en"}, {"LANG=ja_JP.UTF-8"}, 0, en, 33},
      {{"help"}, {"LANG=ja_JP.UTF-8"}, 1, ja, 26},
      {{"help"}, {"LC_ALL=C", "LANG=ja_JP.UTF-8"}, 0, en, 33},
  };
  for (const Row& row : rows) {
    const RunResult r = RunSumlet(row.args, row.locale);
    const auto out = Lines(r.out);
    // This must stop the test, since front() on an empty vector is undefined.
    ASSERT_FALSE(out.empty()) << Joined(row.args);
    EXPECT_EQ(out.front(), row.firstLine) << Joined(row.args);
    EXPECT_EQ(out.size(), row.lineCount) << Joined(row.args);
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << Joined(row.args);
    EXPECT_TRUE(r.out.ends_with("\n")) << Joined(row.args);
    TMathsParser engine;
    engine.SetLanguage(row.language);
    std::string expected = engine.HelpText();
    for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) {
      expected.replace(at, 2, "\n");
    }
    // The engine's text has no final line break of its own; the program adds it.
    EXPECT_EQ(r.out, expected + "\n") << Joined(row.args);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(EngineCliUsageTest, HelpOptionPrintsUsageAndSucceeds) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"eval", "--help"}, {"root", "-h"}}) {
    // A single argument means the program's own help. If its intro has n characters, line breaks
    // sit at n and n+1 and "Usage:" starts at n+2. Without any line break, npos + 2 wraps to 1,
    // intro becomes empty and the checks on it fail.
    const RunResult r = RunSumlet(args);
    // The program's own help first says, in one line, what it is and how the window starts.
    const std::size_t usage = args.size() == 1 ? r.out.find('\n') + 2 : 0;
    if (args.size() == 1) {
      const std::string intro = r.out.substr(0, usage - 1);
      EXPECT_NE(intro.find("calculator"), std::string::npos) << intro;
      EXPECT_NE(intro.find("`sumlet` without arguments"), std::string::npos) << intro;
      // The intro still includes its line break, so the visible text may have at most 79
      // characters.
      EXPECT_LE(intro.size(), 80u) << intro;
      EXPECT_EQ(r.out.substr(usage - 1, 1), "\n") << "a blank line before the usage";
    }
    EXPECT_EQ(r.out.substr(usage, 6), "Usage:") << Joined(args);
    EXPECT_NE(r.out.find("sumlet eval"), std::string::npos) << Joined(args);
    EXPECT_EQ(r.err, "") << Joined(args);
    EXPECT_EQ(r.status, 0) << Joined(args);
  }
}

TEST(EngineCliUsageTest, BadInputGivesAReasonAndTheUsageAndNoResult) {
  // The case with "1" before a bad --lang shows that the whole command line must be checked before
  // anything is evaluated, as no answer may appear. Others sit just past a limit: nine names for
  // eight variables, 99999999999 for an int, 1e999 for a double.
  const std::vector<std::vector<std::string>> cases = {
      {"frobnicate"},
      {"eval", "--bogus", "1"},
      {"eval", "-a"},
      {"eval", "1", "--lang", "fr"},
      {"eval", "--lang"},
      {"eval", "--set", "q=1", "1"},
      {"eval", "--set", "a=1e", "1"},
      {"eval", "--set", "a=inf", "1"},
      {"eval", "--set", "a=1,5", "1"},
      {"eval", "--set", "a= 1", "1"},
      {"eval", "--set", "=1", "1"},
      {"eval", "--set", "a", "1"},
      {"eval", "--names", "a,b,c,d,e,f,g,h,k", "1"},
      {"eval", "--names", "x", "--set", "a=1", "x"},
      {"root", "x*x-2", "0", "2"},
      {"root", "x*x-2", "0", "2", "0.1", "9"},
      {"root", "x*x-2", "zero", "2", "0.1"},
      {"root", "--names", "x", "x*x-2", "0", "2", "0.1"},
      {"integrate", "x", "0", "1", "2.5"},
      {"integrate", "x", "0", "1", "99999999999"},
      {"integrate", "x", "0", "1e999", "4"},
      {"optimum", "x", "0", "1", "0", "middle"},
      {"optimum", "x", "0", "1", "0"},
      {"vars"},
      {"vars", "x", "y", "z"},
      {"vars", "--lang", "de", "x"},
      {"help", "extra"},
      {"--help", "extra"},
  };
  for (const auto& args : cases) {
    const RunResult r = RunSumlet(args);
    // A failed ASSERT inside the helper returns only from the helper, so the remaining cases still
    // run.
    ExpectUsageError(r, args);
  }
}

}  // namespace
}  // namespace sumlet
