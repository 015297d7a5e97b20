// End-to-end tests of `sumlet calc` through the built executable.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/tests/cli_test_support.h"
#include "app/tests/locale_test_support.h"
#include "engine/engine_texts.h"
#include "pad/evaluate_line.h"
#include "pad/pad_controller.h"
#include "pad/pad_services.h"

namespace sumlet {
namespace {

using namespace sumlet::testing;

struct Row {
  std::vector<std::string> args;
  std::string out;
  int status;
};

void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const RunResult r = RunSumlet(row.args);
    EXPECT_EQ(r.out, row.out) << Joined(row.args);
    EXPECT_EQ(r.status, row.status) << Joined(row.args);
    EXPECT_EQ(r.err, "") << Joined(row.args);
  }
}

std::string NotAnInteger(const std::string& text) {
  return texts::NotAnInteger(text, texts::kJapanese);
}

TEST(CalcCliTest, PrintsTheResultLineThePadWrites) {
  const std::string overflow = "有効桁数オーバー";
  ExpectRows({
      {{"calc", "1+2", "1/2", "-1/8", "100000000000000000", "9007199254740992"},
       "=3\n= 0.500000\n= -0.125000\n" + overflow + "\n=9007199254740992\n",
       0},
      {{"calc", "--hex", "255", "-1"}, "=255(0xFF)\n=-1(0xFFFFFFFFFFFFFFFF)\n", 0},
      {{"calc", "--bin", "--hex", "--no-dec", "5", "0.25"}, "=0x5(0b0101)\n= 0.250000\n", 0},
      {{"calc", "--no-dec", "7"}, "=\n", 0},
      // LANG=C gives no separator, so the default ",".
      {{"calc", "--sepa", "1234567", "-1000", "999", "0"}, "=1,234,567\n=-1,000\n=999\n=0\n", 0},
      {{"calc", "0xff+0b11", "0x10*a"}, "=258\n=0\n", 0},
      // Lines the pad does not evaluate give an empty line and count as fine.
      {{"calc", "", "=3", "2"}, "\n\n=2\n", 0},
  });
}

TEST(CalcCliTest, ErrorsPrintTheirMessageAndExitOne) {
  ExpectRows({
      {{"calc", "1/0", "2", "0b12", "(1+2", "5%0", "10000000000000000000", "abc"},
       Error(texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese)) + "=2\n" +
           Error("Abnormal strings") + Error(texts::MissMatchingBracket(1)) +
           Error(texts::Toolkit(texts::ToolkitText::kDivByZero, texts::kJapanese)) +
           Error(texts::Toolkit(texts::ToolkitText::kInvalidOp, texts::kJapanese)) +
           Error(texts::SyntaxError(1)),
       1},
      {{"calc", "0xg"}, Error(NotAnInteger("0xg")), 1},
  });
}

// What a Japanese input method types for the keys is read as the keys' ASCII.
TEST(CalcCliTest, ReadsFullWidthInputAsItsKeys) {
  ExpectRows({
      {{"calc", "１＋２", "（１＋２）＊３", "０ｘFF", "１　＋２", "１−２", "＝３"},
       "=3\n=9\n=255\n=3\n=-1\n\n",
       0},
      {{"calc", "--set", "a=１０", "1+1", "a*２"}, "=2\n=20\n", 0},
      {{"calc", "--set", "a=１．５", "1+1"}, Error(NotAnInteger("1.5")), 1},
      {{"calc", "--loop", "１:３", "i"}, "i=1: =1\ni=2: =2\ni=3: =3\n", 0},
  });
}

TEST(CalcCliTest, SetGivesPanelFieldsTheirTextParsedAtEachEvaluation) {
  ExpectRows({
      {{"calc", "--set", "a=6", "--set=m=0x3", "--set", "n=-2", "a*m+n", "c+y+z", "j"},
       "=16\n=0\n=0\n",
       0},
      // A field that is no integer fails every evaluated line, as in the pad.
      {{"calc", "--set", "z=abc", "1", "=1", "2"},
       Error(NotAnInteger("abc")) + "\n" + Error(NotAnInteger("abc")),
       1},
      {{"calc", "--set", "y=", "1"}, Error(NotAnInteger("")), 1},
  });
}

// Whether text is exactly one well-formed UTF-8 character beyond ASCII.
bool IsOneNonAsciiUtf8Character(const std::string& text) {
  if (text.empty()) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || text.size() != length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

// fr_FR.ISO-8859-1 stores its separator as the single byte 0xA0; the output is UTF-8 all
// the same, also when only LC_NUMERIC names that locale.
TEST(CalcCliTest, SepaPrintsTheLocaleSeparatorInUtf8) {
  GeneratedLocale latin1("fr_FR", "ISO-8859-1");
  if (!latin1.Made()) GTEST_SKIP() << "localedef cannot make " << latin1.Name();
  const std::string locpath = "LOCPATH=" + latin1.Folder();
  const std::vector<std::vector<std::string>> environments = {
      {locpath, "LC_ALL=" + latin1.Name()},
      {locpath, "LANG=C.UTF-8", "LC_NUMERIC=" + latin1.Name()},
  };
  for (const auto& environment : environments) {
    const RunResult r = RunSumlet({"calc", "--sepa", "1234567", "-1000", "999"}, environment);
    const std::size_t end = r.out.find("234");
    ASSERT_TRUE(r.out.starts_with("=1") && end != std::string::npos) << r.out;
    const std::string separator = r.out.substr(2, end - 2);
    EXPECT_TRUE(IsOneNonAsciiUtf8Character(separator)) << Joined(environment) << ": " << r.out;
    EXPECT_EQ(r.out, "=1" + separator + "234" + separator + "567\n=-1" + separator + "000\n=999\n")
        << Joined(environment);
    EXPECT_EQ(r.status, 0) << Joined(environment);
  }
}

TEST(CalcCliTest, ValuePrintsTheShortestRoundTripDouble) {
  ExpectRows({
      {{"calc", "--value", "1/4", "0.1+0.2", "100000000000000000", "0x10+a", "--set", "a=2"},
       "0.25\n0.3\n1e+17\n18\n",
       0},
      {{"calc", "--value", "1/0", "", "-1/8"},
       Error(texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese)) + "\n-0.125\n",
       1},
  });
}

TEST(CalcCliTest, LoopPrintsItsLinesOrItsMessage) {
  const std::string zeroDivide =
      ErrorReportText(texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese));
  ExpectRows({
      {{"calc", "--loop", "1:3", "i*i"}, "i=1: =1\ni=2: =4\ni=3: =9\n", 0},
      {{"calc", "--loop=-1:1", "--hex", "1/(i+2)", "i-1"},
       "i=-1: =1(0x1)\ni=0: = 0.500000\ni=1: = 0.333333\n"
       "i=-1: =-2(0xFFFFFFFFFFFFFFFE)\ni=0: =-1(0xFFFFFFFFFFFFFFFF)\ni=1: =0(0x0)\n",
       0},
      {{"calc", "--loop", "2147483646:0x7FFFFFFF", "i"},
       "i=2147483646: =2147483646\ni=2147483647: =2147483647\n",
       0},
      {{"calc", "--loop", "5:4", "i"}, "minの方がmaxより大きい\n", 1},
      {{"calc", "--loop", "0:1001", "i"}, "min-maxの幅は1000以内にしてください\n", 1},
      // Passes before an error stay; the error is what the default report would show.
      {{"calc", "--loop", "1:3", "6/(i-2)"}, "i=1: =-6\nerror: " + zeroDivide + "\n", 1},
      {{"calc", "--loop", "1:2", "(i"}, "括弧が不一致\n", 1},
      {{"calc", "--loop", "q:2", "i"}, "error: " + ErrorReportText(NotAnInteger("q")) + "\n", 1},
      // Where the pad stops silently (a syntax error, a field or literal that is no integer)
      // the line still gets one line: the reason.
      {{"calc", "--loop", "1:2", "abc", "i"},
       Error(texts::SyntaxError(1)) + "i=1: =1\ni=2: =2\n",
       1},
      {{"calc", "--set", "a=x", "--loop", "1:2", "a+i"}, Error(NotAnInteger("x")), 1},
      {{"calc", "--loop", "1:2", "0xg+i"}, Error(NotAnInteger("0xg")), 1},
      {{"calc", "--loop", "1:2", "", "=1"}, "\n\n", 0},
  });
}

// The loop button checks Min and Max before it looks at the line, so a line it will not
// evaluate still gets the range's message.
TEST(CalcCliTest, LoopChecksTheRangeBeforeTheLine) {
  for (const std::string line : {"=i", "", "=", "i"}) {
    ExpectRows({
        {{"calc", "--loop", "5:4", "--", line}, "minの方がmaxより大きい\n", 1},
        {{"calc", "--loop", "0:1001", "--", line}, "min-maxの幅は1000以内にしてください\n", 1},
        {{"calc", "--loop", "1:q", "--", line},
         "error: " + ErrorReportText(NotAnInteger("q")) + "\n",
         1},
    });
  }
}

// With one pass per line, every input line gives exactly one output line, whatever it does.
TEST(CalcCliTest, LoopKeepsOneOutputLinePerInputLine) {
  const struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"i*3", "i=1: =3"},
      {"", ""},
      {"=5", ""},
      {"abc", Error(texts::SyntaxError(1))},
      {"(i", "括弧が不一致"},
      {"1/(i-1)", "error: " + ErrorReportText(texts::Toolkit(texts::ToolkitText::kZeroDivide,
                                                             texts::kJapanese))},
      {"0xg", Error(NotAnInteger("0xg"))},
      {"i\r2", Error(texts::SyntaxError(1))},
      {"i+1\r", "i=1: =2"},  // a CR LF line end
  };
  std::string input, expected;
  for (const auto& row : rows) {
    input += row.in + "\n";
    expected += row.out + (row.out.ends_with("\n") ? "" : "\n");
  }
  Child child({"calc", "--loop", "1:1"});
  child.Write(input);
  const RunResult r = child.Finish();
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 1);
}

// A CR inside a line is part of the line in both modes: the loop evaluates what the plain
// calculator evaluates, never only the text after the CR.
TEST(CalcCliTest, ABareCrInsideALineIsTheSameInLoopAndPlainMode) {
  for (const std::string line : {"i\r2", "1\r+2", "\r", "2\r*i", "i+\r"}) {
    const RunResult plain = RunSumlet({"calc", "--", line});
    const RunResult loop = RunSumlet({"calc", "--loop", "0:0", "--", line});
    // i is 0 in plain mode, as in the loop's only pass.
    const std::string expected = plain.out.starts_with("=") ? "i=0: " + plain.out : plain.out;
    EXPECT_EQ(loop.out, expected) << Joined({line});
    EXPECT_EQ(loop.status, plain.status) << Joined({line});
    EXPECT_FALSE(plain.out.empty());
  }
}

TEST(CalcCliTest, StreamsStandardInputAnsweringEachLineWhileItIsOpen) {
  Child child({"calc", "--hex"});
  child.Write("255\r\n");
  EXPECT_EQ(child.ReadLine(), "=255(0xFF)");
  child.Write("\n");
  EXPECT_EQ(child.ReadLine(), "");
  child.Write("1/0\n");
  EXPECT_EQ(child.ReadLine(),
            "error: " + texts::Toolkit(texts::ToolkitText::kZeroDivide, texts::kJapanese));
  child.Write("2*3");  // a last line without a line break
  const RunResult rest = child.Finish();
  EXPECT_EQ(rest.out, "=6(0x6)\n");
  EXPECT_EQ(rest.status, 1);

  Child loop({"calc", "--loop", "1:2"});
  loop.Write("i*10\n");
  EXPECT_EQ(loop.ReadLine(), "i=1: =10");
  EXPECT_EQ(loop.ReadLine(), "i=2: =20");
  EXPECT_EQ(loop.Finish().status, 0);

  EXPECT_EQ(RunSumlet({"calc"}).out, "");
}

TEST(CalcCliTest, StreamsManyLinesWithoutLosingOrJoiningAny) {
  // Far more than one read's worth, so lines straddle the chunks the program reads.
  constexpr int kLines = 100'000;
  std::string input;
  for (int i = 0; i < kLines; ++i) {
    input += std::to_string(i) + "*3+" + std::to_string(i % 7) + (i % 2 ? "\r\n" : "\n");
  }
  Child child({"calc"});
  std::thread writer([&] {
    child.Write(input);
    child.CloseInput();
  });
  int wrong = 0;
  for (int i = 0; i < kLines; ++i) {
    const std::string expected = "=" + std::to_string(i * 3 + i % 7);
    const std::string line = child.ReadLine();
    if (line != expected && ++wrong <= 3) ADD_FAILURE() << "line " << i << ": " << line;
  }
  writer.join();
  const RunResult rest = child.Finish();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(rest.out, "");
  EXPECT_EQ(rest.status, 0);
}

TEST(CalcCliTest, OptionsEndAtDoubleDashAndNegativeNumbersAreNoOptions) {
  ExpectRows({
      {{"calc", "-1", "-.5*4", "--hex"}, "=-1(0xFFFFFFFFFFFFFFFF)\n=-2(0xFFFFFFFFFFFFFFFE)\n", 0},
      {{"calc", "--", "-a", "--hex"}, "=0\n" + Error(texts::SyntaxError(1)), 1},
  });
}

TEST(CalcCliTest, HelpPrintsTheUsage) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"calc", "--help"}, {"calc", "-h"}, {"--help"}}) {
    const RunResult r = RunSumlet(args);
    EXPECT_NE(r.out.find("sumlet calc [--lang ja|en] [--hex]"), std::string::npos) << Joined(args);
    EXPECT_EQ(r.status, 0) << Joined(args);
  }
}

TEST(CalcCliTest, BadUsageGivesAReasonAndTheUsageAndNoResult) {
  const std::vector<std::vector<std::string>> cases = {
      {"calc", "--bogus", "1"},    {"calc", "-a"},
      {"calc", "--hex=1", "1"},    {"calc", "1", "--set", "q=1"},
      {"calc", "--set", "a", "1"}, {"calc", "--set", "=1", "1"},
      {"calc", "--set"},           {"calc", "--loop", "1-3", "i"},
      {"calc", "--loop"},          {"calc", "--loop", "1:3", "--value", "i"},
  };
  for (const auto& args : cases) {
    Child child(args);
    child.Write("1+2\n");  // never read: usage is checked before any input
    const RunResult r = child.Finish();
    ExpectUsageError(r, args);
  }
}

}  // namespace
}  // namespace sumlet
