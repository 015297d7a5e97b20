#pragma once

#include <string>
#include <vector>

#include "pad/pad.h"

namespace sumlet {

// A pad held in memory: for tests and for the headless calculator.
class MemoryPad : public Pad {
 public:
  explicit MemoryPad(const std::string& text = "");

  int ControlLineCount() const override;
  std::string Line(int index) const override;
  int CaretLine() const override;
  std::string SelectedText() const override;
  void ReplaceLines(int first, int end, const std::string& text) override;
  void ScrollCaretIntoView() override { ++scrolls_; }

  // The whole text, lines joined by "\r\n".
  std::string Text() const;
  void SetText(const std::string& text);
  // Selects from anchor to caret (the caret may stand before the anchor).
  void Select(TextPosition anchor, TextPosition caret);
  void SetCaret(TextPosition caret) { Select(caret, caret); }
  TextPosition Caret() const { return caret_; }
  // What an editor does with a typed text: replaces the selection and leaves the caret
  // behind it. Typing "\r\n" is an Enter that passes on.
  void Type(const std::string& text);
  // Inserts text at a place (its "\r\n", "\r" and "\n" break lines) and leaves the caret
  // just behind it, with nothing selected: an edit made by hand in the meantime.
  void InsertText(TextPosition at, const std::string& text);
  int Scrolls() const { return scrolls_; }

 private:
  std::vector<std::string> lines_;
  TextPosition anchor_;
  TextPosition caret_;
  int scrolls_ = 0;
};

}  // namespace sumlet
