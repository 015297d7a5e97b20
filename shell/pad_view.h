#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <optional>
#include <string>

#include "pad/pad.h"

namespace sumlet {

// The pad `View`: a plain text editor that the pad logic sees through the Pad interface.
// Positions and texts cross the boundary as UTF-8 with "\r\n" line breaks.
class PadView : public QPlainTextEdit, public Pad {
  Q_OBJECT

 public:
  explicit PadView(QWidget* parent = nullptr);

  // The key-press handler, with the Shift state of the key's event; it clears the key it
  // consumes.
  void SetKeyPressHandler(std::function<void(char& key, bool shift)> handler) {
    keyPress_ = std::move(handler);
  }

  int ControlLineCount() const override;
  std::string Line(int index) const override;
  int CaretLine() const override;
  std::string SelectedText() const override;
  void ReplaceLines(int first, int end, const std::string& text) override;
  void ScrollCaretIntoView() override;

  // The whole text, "\r\n" between lines, every character as it stands (a no-break space
  // stays one).
  std::string PadText() const;
  // Replaces the text and starts a new undo history (a page switch, a loaded file).
  void SetPadText(const std::string& text);
  // Removes the whole text as one step of the undo history, so that undoing it brings the
  // text back with the caret and the selection where they were. An empty pad is left alone.
  void ClearAsEdit();
  // Undoes the last edit: "UNDO" and Ctrl+Z.
  void UndoEdit();
  // A page that must not change: typing, Enter and the pad operations leave it alone;
  // SetPadText still replaces it.
  void SetReadOnlyPage(bool readOnly);

 signals:
  // The last clear cannot be undone any more: it was undone, or the history that held it
  // is gone.
  void ClearUndoGone();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The caret before the last clear, and the undo step that the clear is.
  struct CaretBeforeClear {
    int undoSteps = 0;
    int anchor = 0;
    int position = 0;
  };

  std::function<void(char& key, bool shift)> keyPress_;
  std::optional<CaretBeforeClear> caretBeforeClear_;
};

}  // namespace sumlet
