/*
 * Tabulates line replacements: a starting text, a half-open range of lines, the new text, and the
 * text and caret expected afterwards. Each row starts from its own `before`, so rows can run in
 * any order. The expected caret is at the start of the line after the new text, or at the end of
 * the pad when no line follows.
 */
#pragma once

// What Pad::ReplaceLines does, as a table that every pad (in memory, the window's editor) must
// pass alike.

#include <string>
#include <vector>

#include "pad/pad.h"

namespace sumlet::testing {

struct ReplaceLinesCase {
  const char* name;
  std::string before;
  // Counted from 0; a negative value is taken as 0.
  int first;
  // One past the last replaced line. It is cut to the end of the pad, and a value below `first`
  // makes the range empty.
  int end;
  // May break lines with CR, LF or both; the pad stores each break as CR LF.
  std::string text;
  std::string after;
  // Line and byte column, so one three-byte character puts the caret at column 3.
  TextPosition caret;
};

inline const std::vector<ReplaceLinesCase>& ReplaceLinesCases() {
  // An empty pad counts as one empty line: the range 0 to 1 replaces it, while 1 to 1 adds a line
  // after it.
  static const std::vector<ReplaceLinesCase> cases = {
      {"one line", "a\r\nb\r\nc", 1, 2, "X", "a\r\nX\r\nc", {2, 0}},
      {"the first line", "a\r\nb", 0, 1, "X", "X\r\nb", {1, 0}},
      {"the last line", "a\r\nb\r\nc", 2, 3, "XY", "a\r\nb\r\nXY", {2, 2}},
      {"lines by more lines",
       "a\r\nb\r\nc\r\nd",
       1,
       3,
       "X\r\nY\r\nZ",
       "a\r\nX\r\nY\r\nZ\r\nd",
       {4, 0}},
      {"lines by fewer lines", "a\r\nb\r\nc\r\nd", 0, 3, "X", "X\r\nd", {1, 0}},
      {"the last lines", "a\r\nb\r\nc", 1, 3, "X\nY", "a\r\nX\r\nY", {2, 1}},
      {"the whole pad", "a\r\nb", 0, 2, "X\rY", "X\r\nY", {1, 1}},
      {"an empty text is an empty line", "a\r\nb\r\nc", 1, 2, "", "a\r\n\r\nc", {2, 0}},
      {"an empty text for the last lines", "a\r\nb\r\nc", 1, 3, "", "a\r\n", {1, 0}},
      {"a final line break is a final empty line", "a\r\nb", 0, 1, "X\r\n", "X\r\n\r\nb", {2, 0}},
      {"the final empty line", "a\r\n", 1, 2, "X", "a\r\nX", {1, 1}},
      {"an empty pad", "", 0, 1, "X", "X", {0, 1}},
      {"an empty range inserts", "a\r\nb", 1, 1, "X", "a\r\nX\r\nb", {2, 0}},
      {"an empty range at the end appends", "a\r\nb", 2, 2, "X", "a\r\nb\r\nX", {2, 1}},
      {"appends after a final empty line", "a\r\n", 2, 2, "X", "a\r\n\r\nX", {2, 1}},
      {"appends to an empty pad", "", 1, 1, "", "\r\n", {1, 0}},
      {"a range beyond the pad is the pad", "a\r\nb", -2, 9, "X", "X", {0, 1}},
      {"an end before the first inserts", "a\r\nb", 1, 0, "X", "a\r\nX\r\nb", {2, 0}},
      {"columns count bytes",
       "\xE3\x81\x82\r\nb",
       1,
       2,
       "\xE3\x81\x84",
       "\xE3\x81\x82\r\n\xE3\x81\x84",
       {1, 3}},
  };
  return cases;
}

}  // namespace sumlet::testing
