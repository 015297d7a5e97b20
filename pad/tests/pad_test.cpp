/*
 * Checks the line operations on an in-memory pad: counting, inserting below the caret, adding at
 * the end, replacing and splitting. Most tests run rows of text before and after, joined by CR LF,
 * and compare the caret as a zero-based line and column. What matters throughout is the empty line
 * behind a final line break, which some operations count and others do not.
 */
#include "pad/pad.h"

#include <gtest/gtest.h>

#include "pad/memory_pad.h"
#include "pad/tests/replace_lines_cases.h"

namespace sumlet {
namespace {

TEST(PadTest, LineCountLeavesOutAFinalEmptyLine) {
  const std::pair<const char*, int> rows[] = {
      {"", 0}, {"a", 1}, {"a\r\n", 1}, {"a\r\n\r\n", 2}, {"a\r\nb", 2}, {"\r\n", 1},
  };
  for (const auto& [text, count] : rows) EXPECT_EQ(LineCount(MemoryPad(text)), count) << text;
}

struct PlacementRow {
  const char* name;
  const char* before;
  TextPosition caret;
  const char* after;
  TextPosition caretAfter;
};

// The caret goes to the start of the line after the inserted text, as in {2, 0}. If there is none,
// no break is added and the caret stays behind the text, as in {1, 2}.
TEST(PadTest, InsertBelowCaret) {
  const PlacementRow rows[] = {
      {"last line, no line break", "1+2", {0, 3}, "1+2\r\n=3", {1, 2}},
      {"a line follows", "1+2\r\nabc", {0, 3}, "1+2\r\n=3\r\nabc", {2, 0}},
      {"the final empty line follows", "1+2\r\n", {0, 3}, "1+2\r\n=3\r\n", {2, 0}},
      {"caret mid-line", "12\r\nx", {0, 1}, "12\r\n=3\r\nx", {2, 0}},
      // The empty last line still gets its line below it.
      {"caret on the final empty line", "a\r\n", {1, 0}, "a\r\n\r\n=3", {2, 2}},
      {"empty pad", "", {0, 0}, "\r\n=3", {1, 2}},
  };
  for (const PlacementRow& row : rows) {
    MemoryPad pad(row.before);
    pad.SetCaret(row.caret);
    PadInsertBelowCaret(pad, "=3");
    EXPECT_EQ(pad.Text(), row.after) << row.name;
    EXPECT_EQ(pad.Caret(), row.caretAfter) << row.name;
    EXPECT_EQ(pad.Scrolls(), 1) << row.name;
  }
}

TEST(PadTest, InsertBelowASelectionGoesBelowItsEnd) {
  MemoryPad pad("one\r\ntwo\r\nthree");
  // The later position counts as the end, not the one given last.
  pad.Select({2, 2}, {0, 1});  // made backwards: the end is still on line 2
  PadInsertBelowCaret(pad, "=x");
  EXPECT_EQ(pad.Text(), "one\r\ntwo\r\nthree\r\n=x");
  EXPECT_EQ(pad.SelectedText(), "");
  pad.Select({0, 0}, {1, 0});  // a selection ending with a line break ends on line 1
  PadInsertBelowCaret(pad, "=y");
  EXPECT_EQ(pad.Text(), "one\r\ntwo\r\n=y\r\nthree\r\n=x");
}

TEST(PadTest, InsertedTextMayHoldLineBreaks) {
  MemoryPad pad("a\r\nb");
  pad.SetCaret({0, 1});
  PadInsertBelowCaret(pad, "=1\r\n1");
  EXPECT_EQ(pad.Text(), "a\r\n=1\r\n1\r\nb");
  EXPECT_EQ(pad.Caret(), (TextPosition{3, 0}));
}

// The caret's position has no influence: the new line takes the index LineCount gives. For "a\r\n"
// that is 1, in front of the final empty line, so its break stays last; for "a\r\nb" it is 2, past
// the end, and no break follows.
TEST(PadTest, AddLine) {
  const struct {
    const char* name;
    const char* before;
    TextPosition caret;
    const char* text;
    const char* after;
    TextPosition caretAfter;
  } rows[] = {
      {"no final line break", "1+2\r\n=3", {1, 2}, "", "1+2\r\n=3\r\n", {2, 0}},
      {"final line break", "1+2\r\n=3\r\n", {2, 0}, "", "1+2\r\n=3\r\n\r\n", {3, 0}},
      {"empty pad", "", {0, 0}, "x", "x\r\n", {1, 0}},
      {"caret elsewhere", "a\r\nb", {0, 0}, "x", "a\r\nb\r\nx", {2, 1}},
      {"in front of the final empty line", "a\r\n", {0, 0}, "x", "a\r\nx\r\n", {2, 0}},
  };
  for (const auto& row : rows) {
    MemoryPad pad(row.before);
    pad.SetCaret(row.caret);
    PadAddLine(pad, row.text);
    EXPECT_EQ(pad.Text(), row.after) << row.name;
    EXPECT_EQ(pad.Caret(), row.caretAfter) << row.name;
  }
}

TEST(PadTest, InsertLineBeyondTheEndAppends) {
  MemoryPad pad("a\r\nb");
  InsertLine(pad, 7, "c");
  InsertLine(pad, 9, "d");
  EXPECT_EQ(pad.Text(), "a\r\nb\r\nc\r\nd");
  InsertLine(pad, -3, "z");
  EXPECT_EQ(pad.Text(), "z\r\na\r\nb\r\nc\r\nd");
}

TEST(PadTest, ReplaceLines) {
  for (const testing::ReplaceLinesCase& c : testing::ReplaceLinesCases()) {
    MemoryPad pad(c.before);
    // Selects something first, so that the check below proves the replacement clears it.
    pad.Select({0, 0}, {0, 1});
    pad.ReplaceLines(c.first, c.end, c.text);
    EXPECT_EQ(pad.Text(), c.after) << c.name;
    EXPECT_EQ(pad.Caret(), c.caret) << c.name;
    EXPECT_EQ(pad.SelectedText(), "") << c.name;
  }
}

// CR LF is one break, and a lone CR or LF is one too. "\r\r\n" therefore holds two breaks and
// gives three pieces. Unlike LineCount, the empty piece after a final break is kept, and an empty
// text gives one piece.
TEST(PadTest, SplitLines) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(SplitLines(""), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitLines("\r\r\n"), (std::vector<std::string>{"", "", ""}));
}

}  // namespace
}  // namespace sumlet
