#include "pad/pad.h"

#include <algorithm>

namespace sumlet {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

int LineCount(const Pad& pad) {
  const int shown = pad.ControlLineCount();
  return pad.Line(shown - 1).empty() ? shown - 1 : shown;
}

void InsertLine(Pad& pad, int k, const std::string& text) {
  // Also after an empty last line, where the toolkit's list gave up and silently dropped a
  // conversion or a message written below it.
  k = std::clamp(k, 0, pad.ControlLineCount());
  pad.ReplaceLines(k, k, text);
}

void PadInsertBelowCaret(Pad& pad, const std::string& text) {
  InsertLine(pad, pad.CaretLine() + 1, text);
  pad.ScrollCaretIntoView();
}

void PadAddLine(Pad& pad, const std::string& text) {
  InsertLine(pad, LineCount(pad), text);
  pad.ScrollCaretIntoView();
}

}  // namespace sumlet
