#include "shell/pad_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <string>

#include "pad/pad_controller.h"
#include "pad/tests/pad_test_support.h"
#include "pad/tests/replace_lines_cases.h"

namespace sumlet {
namespace {

using testing::FakeHost;

// The caret as the pad logic counts it: line and UTF-8 byte offset.
TextPosition CaretOf(const PadView& view) {
  const int position = view.textCursor().position();
  const QTextBlock block = view.document()->findBlock(position);
  const QString before = block.text().left(position - block.position());
  return {block.blockNumber(), static_cast<int>(before.toUtf8().size())};
}

void Select(PadView& view, int anchor, int position) {
  QTextCursor cursor(view.document());
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  view.setTextCursor(cursor);
}

// The calculator's commands on a real editor, as the window wires them.
struct ViewFixture {
  ViewFixture()
      : codePage(TextCodePage::Open("UTF-8", &host)),
        controller(engine, view, PadServices{host, host, host, codePage}) {
    SetUpPadEngine(engine, texts::kJapanese);
  }

  TMathsParser engine;
  FakeHost host;
  PadView view;
  TextCodePage codePage;
  PadController controller;
};

TEST(PadViewTest, ReplaceLinesIsOneEdit) {
  for (const testing::ReplaceLinesCase& c : testing::ReplaceLinesCases()) {
    SCOPED_TRACE(c.name);
    PadView view;
    view.SetPadText(c.before);
    view.selectAll();
    view.ReplaceLines(c.first, c.end, c.text);
    EXPECT_EQ(view.PadText(), c.after);
    EXPECT_EQ(CaretOf(view), c.caret);
    EXPECT_FALSE(view.textCursor().hasSelection());
    view.UndoEdit();
    EXPECT_EQ(view.PadText(), c.before);
  }
}

// Which Enter evaluates is read from the key's event, not from the keyboard as it is when
// the event arrives: an input method hands a Shift+Enter on after Shift has gone up.
TEST(PadViewTest, EnterTakesShiftFromItsEvent) {
  ViewFixture fixture;
  fixture.host.form.culc = false;  // Shift+Enter evaluates
  fixture.view.SetKeyPressHandler(
      [&](char& key, bool shift) { fixture.controller.ViewKeyPress(key, shift); });
  fixture.view.SetPadText("1+2");
  fixture.view.moveCursor(QTextCursor::End);
  QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(&fixture.view, &shiftEnter);
  EXPECT_EQ(fixture.view.PadText(), "1+2\r\n=3\r\n");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(&fixture.view, &enter);
  EXPECT_EQ(fixture.view.PadText(), "1+2\r\n=3\r\n\r\n");
}

TEST(PadViewTest, AReadOnlyPageIsLeftAlone) {
  PadView view;
  view.SetPadText("a\r\nb");
  view.SetReadOnlyPage(true);
  view.ReplaceLines(0, 1, "X");
  view.ReplaceLines(2, 2, "Y");
  EXPECT_EQ(view.PadText(), "a\r\nb");
}

// Each conversion writes its line as one edit: one undo takes exactly that line away and
// leaves what was typed before it, with the caret back where the line began.
TEST(PadViewTest, AConversionIsUndoneByOneUndo) {
  const struct {
    const char* name;
    std::function<void(PadController&)> convert;
    const char* after;
  } rows[] = {
      {"characters to codes", [](PadController& c) { c.N6Click(); }, "4142\r\n=34313432\r\nend"},
      {"codes to characters", [](PadController& c) { c.N2Click(); }, "4142\r\n=AB\r\nend"},
      {"inverted digits", [](PadController& c) { c.N7Click(); }, "4142\r\n=BEBD\r\nend"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ViewFixture fixture;
    PadView& view = fixture.view;
    view.SetPadText("41\r\nend");
    view.moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClicks(&view, "42");  // an edit of its own, which the undo must leave
    Select(view, 0, 4);
    row.convert(fixture.controller);
    EXPECT_EQ(view.PadText(), row.after);
    EXPECT_EQ(CaretOf(view), (TextPosition{2, 0}));
    view.UndoEdit();
    EXPECT_EQ(view.PadText(), "4142\r\nend");
    EXPECT_EQ(CaretOf(view), (TextPosition{1, 0}));
    view.UndoEdit();
    EXPECT_EQ(view.PadText(), "41\r\nend");
    EXPECT_TRUE(fixture.host.errors.empty());
  }
}

}  // namespace
}  // namespace sumlet
