/*
 * Drives PadController through PadFixture and compares the pad's lines, the caret and the reported
 * errors with what each key or command should leave. PressEnter also lets the pad act on a key the
 * controller leaves, while direct ViewKeyPress calls show whether the key was consumed. Positions
 * are {line, byte column}, so one "あ" spans three columns. Several tests run commands in sequence
 * on one pad, where each result line shifts the lines below it.
 */
#include "pad/pad_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pad/tests/pad_test_support.h"

namespace sumlet {
namespace {

using Lines = std::vector<std::string>;
using testing::PadFixture;

TEST(ViewKeyPressTest, EnterWritesTheResultBelowTheLine) {
  const struct {
    const char* name;
    const char* text;
    int caretLine;
    Lines after;
    TextPosition caret;
  } rows[] = {
      {"last line", "1+2", 0, {"1+2", "=3", ""}, {2, 0}},
      {"a line follows", "1+2\r\nabc", 0, {"1+2", "=3", "abc"}, {2, 0}},
      {"final line break", "1+2\r\n", 0, {"1+2", "=3", "", ""}, {3, 0}},
      {"result line is no input", "=3", 0, {"=3", ""}, {1, 0}},
      {"empty line is no input", "1\r\n\r\n2", 1, {"1", "", "", "2"}, {2, 0}},
      {"syntax error breaks the line", "abc", 0, {"abc", ""}, {1, 0}},
      {"convert error breaks the line", "2(3)", 0, {"2(3)", ""}, {1, 0}},
      {"bracket text, then the break", "(1+2", 0, {"(1+2", "括弧が不一致", ""}, {2, 0}},
      {"bracket text above a line", "(1+2\r\nabc", 0, {"(1+2", "括弧が不一致", "", "abc"}, {3, 0}},
      {"overflow text",
       "10000000000000000000",
       0,
       {"10000000000000000000", "内部処理オーバーフロー", ""},
       {2, 0}},
  };
  for (const auto& row : rows) {
    PadFixture fixture(row.text);
    fixture.CaretAtEndOf(row.caretLine);
    fixture.PressEnter();
    EXPECT_EQ(fixture.Lines(), row.after) << row.name;
    EXPECT_EQ(fixture.pad.Caret(), row.caret) << row.name;
    EXPECT_TRUE(fixture.host.errors.empty()) << row.name;
  }
}

TEST(ViewKeyPressTest, ErrorsThatLeaveTheHandlerGoToTheReport) {
  const std::pair<const char*, const char*> rows[] = {
      {"0b12", "Abnormal strings."},
      {"1/0", "0 による浮動小数点数除算."},
      {"5%0", "ゼロによる除算."},
      {"10**5000", "浮動小数点数のオーバーフロー."},
  };
  for (const auto& [line, report] : rows) {
    PadFixture fixture(line);
    fixture.CaretAtEndOf(0);
    char key = '\r';
    // Called directly, since the key must be seen afterwards: a reported error consumes it, so the
    // pad stays unchanged.
    fixture.controller.ViewKeyPress(key, false);
    EXPECT_EQ(key, 0) << line;  // no line break either
    EXPECT_EQ(fixture.pad.Text(), line);
    EXPECT_EQ(fixture.host.errors, Lines{report}) << line;
  }
}

// Enter and the loop answer an error alike, but for a value beyond 64 bits, which only Enter
// has a line for.
TEST(AnswerToErrorTest, EachErrorByCommand) {
  // AnswerToError takes no language, so the program's language is set to match the Japanese texts
  // expected below.
  testing::ProgramLanguageScope japanese(texts::kJapanese);
  using Action = ErrorAnswer::Action;
  const EConvertError convert("'x' bad");
  const ESyntaxError syntax("syntax");
  const EMissMatchingBracket bracket("b");
  const EInvalidOp invalid("op");
  const EZeroDivide zero("除算");
  const EOverflow overflow("over!");
  const Exception other("Abnormal strings");
  // The errors are held by reference: a copy into an Exception member would lose the derived type
  // that decides the answer.
  const struct {
    const Exception& error;
    PadCommand command;
    Action action;
    const char* text;
  } rows[] = {
      {convert, PadCommand::kEnter, Action::kNone, "'x' bad"},
      {convert, PadCommand::kLoop, Action::kNone, "'x' bad"},
      {syntax, PadCommand::kEnter, Action::kNone, "syntax"},
      {syntax, PadCommand::kLoop, Action::kNone, "syntax"},
      {bracket, PadCommand::kEnter, Action::kWriteLine, "括弧が不一致"},
      {bracket, PadCommand::kLoop, Action::kWriteLine, "括弧が不一致"},
      {invalid, PadCommand::kEnter, Action::kWriteLine, "内部処理オーバーフロー"},
      {invalid, PadCommand::kLoop, Action::kReport, "op."},
      {zero, PadCommand::kEnter, Action::kReport, "除算."},
      {overflow, PadCommand::kLoop, Action::kReport, "over!"},
      {other, PadCommand::kEnter, Action::kReport, "Abnormal strings."},
  };
  for (const auto& row : rows) {
    const ErrorAnswer answer = AnswerToError(row.error, row.command);
    EXPECT_EQ(answer.action, row.action) << row.text;
    EXPECT_EQ(answer.text, row.text);
  }
}

// "!" (0x21) and ")" (0x29) come before "." (0x2E), so nothing is added; "0" (0x30) comes after
// it. "除算" ends in byte 0x97, which must compare as unsigned to count as after ".". Empty text
// stays empty.
TEST(ViewKeyPressTest, ReportTextGainsAFullStop) {
  EXPECT_EQ(ErrorReportText("abc"), "abc.");
  EXPECT_EQ(ErrorReportText("abc."), "abc.");
  EXPECT_EQ(ErrorReportText("abc!"), "abc!");
  EXPECT_EQ(ErrorReportText("(x)"), "(x)");
  EXPECT_EQ(ErrorReportText("1/0"), "1/0.");
  EXPECT_EQ(ErrorReportText("除算"), "除算.");
  EXPECT_EQ(ErrorReportText(""), "");
}

TEST(ViewKeyPressTest, WhichEnterEvaluates) {
  for (bool culc : {true, false}) {
    for (bool shift : {false, true}) {
      PadFixture fixture("1+2");
      fixture.host.form.culc = culc;
      fixture.CaretAtEndOf(0);
      fixture.PressEnter(shift);
      // Shift inverts the toggle: with culc on, plain Enter evaluates; with culc off, Shift+Enter
      // does.
      const bool evaluated = culc != shift;
      const Lines expected = evaluated ? Lines{"1+2", "=3", ""} : Lines{"1+2", ""};
      EXPECT_EQ(fixture.Lines(), expected) << "culc " << culc << " shift " << shift;
    }
  }
  PadFixture fixture("1+2");
  char key = '\n';  // Ctrl+Enter
  fixture.controller.ViewKeyPress(key, false);
  EXPECT_EQ(key, '\n');
  EXPECT_EQ(fixture.pad.Text(), "1+2");
}

TEST(ViewKeyPressTest, TheLineHoldingTheSelectionEndIsEvaluated) {
  PadFixture fixture("2*3\r\n4*5\r\nx");
  fixture.pad.Select({0, 1}, {1, 2});
  fixture.PressEnter();
  EXPECT_EQ(fixture.Lines(), (Lines{"2*3", "4*5", "=20", "x"}));
  EXPECT_EQ(fixture.pad.SelectedText(), "");
}

TEST(ViewKeyPressTest, UsesTheFormAsItIsAtThePress) {
  PadFixture fixture("a*2+0x10");
  fixture.host.form.fields[0] = "21";
  fixture.host.form.hex = true;
  fixture.CaretAtEndOf(0);
  fixture.PressEnter();
  // 21*2 + 16 = 58, which is 0x3A.
  EXPECT_EQ(fixture.pad.Line(1), "=58(0x3A)");
  fixture.host.form.fields[0] = "1.5";  // any bad field: the line is not evaluated
  fixture.CaretAtEndOf(0);
  fixture.PressEnter();
  // The key broke the line instead, so an empty line now stands above the earlier result.
  EXPECT_EQ(fixture.pad.Line(1), "");
}

TEST(ConversionCommandsTest, WriteBelowTheSelectionEnd) {
  PadFixture fixture("1\r\n1\r\nend");
  fixture.pad.Select({0, 0}, {1, 1});
  fixture.controller.N6Click();
  // The line break inside the selection counts as bytes too: 31, 0D 0A, 31.
  EXPECT_EQ(fixture.Lines(), (Lines{"1", "1", "=310D0A31", "end"}));

  fixture.pad.Select({2, 1}, {2, 9});  // "310D0A31"
  fixture.controller.N2Click();
  // The decoded 0D 0A becomes a real line break, so the result takes two lines.
  EXPECT_EQ(fixture.Lines(), (Lines{"1", "1", "=310D0A31", "=1", "1", "end"}));

  fixture.pad.Select({2, 1}, {2, 5});  // "310D"
  fixture.controller.N7Click();
  // Each byte is complemented: 0x31 gives 0xCE and 0x0D gives 0xF2.
  EXPECT_EQ(fixture.pad.Line(3), "=CEF2");
}

TEST(ConversionCommandsTest, NothingSelectedOrOddLengthWritesNothing) {
  PadFixture fixture("41424\r\nx");
  fixture.controller.N6Click();
  fixture.controller.N2Click();
  fixture.controller.N7Click();
  // Five digits cannot be split into pairs; this is passed over without a report.
  fixture.pad.Select({0, 0}, {0, 5});
  fixture.controller.N2Click();
  EXPECT_EQ(fixture.pad.Text(), "41424\r\nx");
  EXPECT_TRUE(fixture.host.errors.empty());
}

// The pairs are "41", " 0" and "42". The second fails after a good first one, and even then no
// partial result is written.
TEST(ConversionCommandsTest, ABadPairIsReportedAndNothingWritten) {
  PadFixture fixture("41 042");
  fixture.pad.Select({0, 0}, {0, 6});
  fixture.controller.N2Click();
  EXPECT_EQ(fixture.pad.Text(), "41 042");
  EXPECT_EQ(fixture.host.errors, Lines{"'0x 0' は整数ではありません."});
}

TEST(ConversionCommandsTest, InTheTextCodePage) {
  PadFixture sjis("あ", "SHIFT_JIS");
  sjis.pad.Select({0, 0}, {0, 3});
  sjis.controller.N6Click();
  // The pad holds "あ" as three UTF-8 bytes, but the digits show its two bytes in the pad's code
  // page.
  EXPECT_EQ(sjis.pad.Line(1), "=82A0");
  sjis.pad.Select({1, 1}, {1, 5});
  sjis.controller.N2Click();
  EXPECT_EQ(sjis.pad.Line(2), "=あ");

  PadFixture utf8("あ\r\n82\r\n00", "UTF-8");
  utf8.pad.Select({0, 0}, {0, 3});
  utf8.controller.N6Click();
  EXPECT_EQ(utf8.pad.Line(1), "=E38182");
  // Bytes that are no text in the code page never reach the pad as they are.
  utf8.pad.Select({2, 0}, {2, 2});
  utf8.controller.N2Click();
  // 0x82 alone is a UTF-8 continuation byte, so U+FFFD (EF BF BD) stands in for it; the zero byte
  // below is replaced likewise.
  EXPECT_EQ(utf8.pad.Line(3), "=\xEF\xBF\xBD");
  utf8.pad.Select({4, 0}, {4, 2});
  utf8.controller.N2Click();
  EXPECT_EQ(utf8.pad.Line(5), "=\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sumlet
