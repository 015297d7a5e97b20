#pragma once

#include <string>
#include <vector>

namespace sumlet {

// A place in the pad: line index and byte offset in that line's UTF-8 text.
struct TextPosition {
  int line = 0;
  int column = 0;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The multi-line text control the calculator writes into, as the pad logic sees it. Lines
// are numbered from 0; a text that ends with a line break shows a final empty line, and an
// empty text shows one empty line. Text handed in and out uses "\r\n" as its line break.
class Pad {
 public:
  virtual ~Pad() = default;

  // Lines as the control shows them, a final empty line included (at least 1).
  virtual int ControlLineCount() const = 0;
  virtual std::string Line(int index) const = 0;
  // The line that holds the end of the selection (or the caret).
  virtual int CaretLine() const = 0;
  virtual std::string SelectedText() const = 0;
  // Replaces control lines [first, end) by the lines of text (its "\r\n", "\r" and "\n"
  // break lines; an empty text is one empty line) as one edit, which one undo takes back.
  // The range is half-open so that an empty one inserts: first == end puts the lines in
  // front of line first, or after the last line when first is ControlLineCount(). first is
  // taken into [0, ControlLineCount()], end into [first, ControlLineCount()]. The caret then
  // stands at the start of the line that follows the new lines, or at the end of the last
  // new line when none follows, with nothing selected.
  virtual void ReplaceLines(int first, int end, const std::string& text) = 0;
  virtual void ScrollCaretIntoView() = 0;
};

// The pad's line count as the calculator counts: a final empty line does not count, so an
// empty pad has 0 lines.
int LineCount(const Pad& pad);

// The lines of a text whose line breaks are "\r\n", "\r" or "\n": "a\r\n" gives "a", "".
std::vector<std::string> SplitLines(const std::string& text);

// Inserts text as line k, as the toolkit's line list does: in front of control line k when
// it exists (the caret then stands at the start of the line that followed), else after the
// last line (the caret then stands at the end of the new line). k beyond the end is taken
// as the end. Does not scroll.
void InsertLine(Pad& pad, int k, const std::string& text);

// Writes text as a new line below the caret line, and scrolls the caret into view.
void PadInsertBelowCaret(Pad& pad, const std::string& text);
// Writes text as the line after the last counted line, and scrolls the caret into view.
void PadAddLine(Pad& pad, const std::string& text);

}  // namespace sumlet
