/*
 * Holds the text as a vector of lines without their breaks, and the selection as an anchor and a
 * caret into it. SplitLines gives at least one line even for an empty text, so the vector never
 * runs empty, and the clamping in Select relies on that. InsertText takes its position through
 * Select, which brings it into the text; Type cuts out the selection and leaves the rest to
 * InsertText.
 */
#include "pad/memory_pad.h"

#include <algorithm>

namespace sumlet {
namespace {

// Ranks by line first, so {1, 9} comes before {2, 0}.
bool Before(TextPosition a, TextPosition b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

}  // namespace

MemoryPad::MemoryPad(const std::string& text) {
  SetText(text);
}

void MemoryPad::SetText(const std::string& text) {
  lines_ = SplitLines(text);
  anchor_ = caret_ = {};
}

std::string MemoryPad::Text() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // Breaks stand between lines only: "a", "" gives "a\r\n", which SplitLines turns back into the
    // same two lines.
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

int MemoryPad::ControlLineCount() const {
  return static_cast<int>(lines_.size());
}

std::string MemoryPad::Line(int index) const {
  return index >= 0 && index < ControlLineCount() ? lines_[index] : std::string();
}

int MemoryPad::CaretLine() const {
  return std::max(anchor_, caret_, Before).line;
}

std::string MemoryPad::SelectedText() const {
  const TextPosition from = std::min(anchor_, caret_, Before);
  const TextPosition to = std::max(anchor_, caret_, Before);
  if (from.line == to.line) return lines_[from.line].substr(from.column, to.column - from.column);
  std::string text = lines_[from.line].substr(from.column);
  for (int line = from.line + 1; line < to.line; ++line) text += "\r\n" + lines_[line];
  return text + "\r\n" + lines_[to.line].substr(0, to.column);
}

void MemoryPad::Select(TextPosition anchor, TextPosition caret) {
  auto clampPosition = [this](TextPosition p) {
    // The line comes first, since the column's limit is the length of the clamped line.
    p.line = std::clamp(p.line, 0, ControlLineCount() - 1);
    p.column = std::clamp(p.column, 0, static_cast<int>(lines_[p.line].size()));
    return p;
  };
  anchor_ = clampPosition(anchor);
  caret_ = clampPosition(caret);
}

void MemoryPad::InsertText(TextPosition at, const std::string& text) {
  Select(at, at);
  at = caret_;
  const std::string tail = lines_[at.line].substr(at.column);
  std::vector<std::string> pieces = SplitLines(text);
  lines_[at.line].resize(at.column);
  lines_[at.line] += pieces.front();
  lines_.insert(lines_.begin() + at.line + 1, pieces.begin() + 1, pieces.end());
  const int endLine = at.line + static_cast<int>(pieces.size()) - 1;
  // Measured before the tail returns, so the caret lands in front of it: "x\r\ny" put into "ab" at
  // column 1 gives "ax", "yb" and the caret {1, 1}.
  const int endColumn = static_cast<int>(lines_[endLine].size());
  lines_[endLine] += tail;
  anchor_ = caret_ = {endLine, endColumn};
}

void MemoryPad::ReplaceLines(int first, int end, const std::string& text) {
  const int count = ControlLineCount();
  first = std::clamp(first, 0, count);
  end = std::clamp(end, first, count);
  const std::vector<std::string> pieces = SplitLines(text);
  lines_.erase(lines_.begin() + first, lines_.begin() + end);
  lines_.insert(lines_.begin() + first, pieces.begin(), pieces.end());
  const int next = first + static_cast<int>(pieces.size());
  if (next < ControlLineCount()) {
    anchor_ = caret_ = {next, 0};
  } else {
    anchor_ = caret_ = {next - 1, static_cast<int>(lines_[next - 1].size())};
  }
}

void MemoryPad::Type(const std::string& text) {
  const TextPosition from = std::min(anchor_, caret_, Before);
  const TextPosition to = std::max(anchor_, caret_, Before);
  if (from != to) {
    // Joined before the erase, while to.line still names the selection's last line.
    lines_[from.line] =
        lines_[from.line].substr(0, from.column) + lines_[to.line].substr(to.column);
    lines_.erase(lines_.begin() + from.line + 1, lines_.begin() + to.line + 1);
  }
  InsertText(from, text);
}

}  // namespace sumlet
