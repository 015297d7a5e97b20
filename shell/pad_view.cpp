#include "shell/pad_view.h"

#include <QKeyEvent>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "base/text_code_page.h"
#include "shell/glyphs.h"

namespace sumlet {
namespace {

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

// The editor's own line breaks are single "\n" (paragraph breaks).
QString ToEditorText(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  QString joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += QChar('\n');
    joined += QString::fromUtf8(lines[i]);
  }
  return joined;
}

// Marks the byte escapes, which no font draws, so that a byte the code page cannot show is
// seen where it stands.
class ByteEscapeMarker : public QSyntaxHighlighter {
 public:
  ByteEscapeMarker(QTextDocument* document, const QPalette& palette)
      : QSyntaxHighlighter(document) {
    SetColours(palette);
  }

  // A red tint of the pad's paper with red text that reads on it, in a tone for light and
  // dark paper.
  void SetColours(const QPalette& palette) {
    const QColor paper = palette.color(QPalette::Base);
    const bool dark = paper.lightness() < 128;
    const double share = dark ? 0.3 : 0.22;
    const auto tint = [&](int red, int paperChannel) {
      return static_cast<int>(red * share + paperChannel * (1 - share));
    };
    const QColor background(tint(255, paper.red()), tint(0, paper.green()), tint(0, paper.blue()));
    format_.setBackground(background);
    format_.setForeground(
        Legible(dark ? QColor(255, 150, 150) : QColor(192, 0, 0), background, 4.5));
    rehighlight();
  }

 protected:
  void highlightBlock(const QString& text) override {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (!text[i].isHighSurrogate() || !text[i + 1].isLowSurrogate()) continue;
      if (QChar::surrogateToUcs4(text[i], text[i + 1]) >= TextCodePage::kByteEscapeBase) {
        setFormat(static_cast<int>(i), 2, format_);
      }
      ++i;
    }
  }

 private:
  QTextCharFormat format_;
};

}  // namespace

PadView::PadView(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  new ByteEscapeMarker(document(), palette());
  // An edit made where the clear stood in the history (after undoing it) takes its place.
  connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
    if (caretBeforeClear_ && document()->availableUndoSteps() <= caretBeforeClear_->undoSteps) {
      caretBeforeClear_.reset();
      emit ClearUndoGone();
    }
  });
}

void PadView::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  if (auto* marker = document()->findChild<ByteEscapeMarker*>()) marker->SetColours(palette());
}

int PadView::ControlLineCount() const {
  return document()->blockCount();
}

std::string PadView::Line(int index) const {
  const QTextBlock block = document()->findBlockByNumber(index);
  return block.isValid() ? ToUtf8(block.text()) : std::string();
}

int PadView::CaretLine() const {
  const QTextCursor cursor = textCursor();
  return document()->findBlock(std::max(cursor.anchor(), cursor.position())).blockNumber();
}

std::string PadView::SelectedText() const {
  QString text = textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return ToUtf8(text);
}

void PadView::ReplaceLines(int first, int end, const std::string& text) {
  if (isReadOnly()) return;
  const int count = ControlLineCount();
  first = std::clamp(first, 0, count);
  end = std::clamp(end, first, count);
  QString lines = ToEditorText(text);
  QTextCursor cursor(document());
  if (first == count) {
    cursor.movePosition(QTextCursor::End);
    lines.prepend(QChar('\n'));
  } else {
    cursor.setPosition(document()->findBlockByNumber(first).position());
    if (end < count) {
      cursor.setPosition(document()->findBlockByNumber(end).position(), QTextCursor::KeepAnchor);
      lines += QChar('\n');
    } else {
      cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
  }
  // One step of the undo history also for a text without a line break that replaces
  // nothing, which the editor would otherwise merge with typing next to it.
  cursor.beginEditBlock();
  cursor.insertText(lines);
  cursor.endEditBlock();
  setTextCursor(cursor);
}

void PadView::ScrollCaretIntoView() {
  ensureCursorVisible();
}

std::string PadView::PadText() const {
  // Not toPlainText(), which turns a no-break space into a space.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  return ToUtf8(text);
}

void PadView::SetPadText(const std::string& text) {
  if (caretBeforeClear_) {
    caretBeforeClear_.reset();
    emit ClearUndoGone();
  }
  setPlainText(ToEditorText(text));
}

void PadView::ClearAsEdit() {
  if (isReadOnly() || document()->isEmpty()) return;
  // Plain numbers: a cursor kept over the removal would move with the text.
  const CaretBeforeClear before{0, textCursor().anchor(), textCursor().position()};
  QTextCursor all(document());
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  all.removeSelectedText();
  all.endEditBlock();
  setTextCursor(all);
  caretBeforeClear_ = before;
  caretBeforeClear_->undoSteps = document()->availableUndoSteps();
}

void PadView::UndoEdit() {
  if (isReadOnly()) return;
  // The document puts the caret behind the text it brings back; a clear restores it.
  const bool clearUndone =
      caretBeforeClear_ && document()->availableUndoSteps() == caretBeforeClear_->undoSteps;
  undo();
  if (!clearUndone) return;
  QTextCursor caret(document());
  caret.setPosition(caretBeforeClear_->anchor);
  caret.setPosition(caretBeforeClear_->position, QTextCursor::KeepAnchor);
  setTextCursor(caret);
  ensureCursorVisible();
  emit ClearUndoGone();
}

void PadView::SetReadOnlyPage(bool readOnly) {
  setReadOnly(readOnly);
  // Read-only hides the caret; the page can still be looked through with the keys.
  setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                   : Qt::TextEditorInteraction);
}

void PadView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Undo)) {
    UndoEdit();
    event->accept();
    return;
  }
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || isReadOnly()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+Enter is no calculation: it only breaks the line.
    insertPlainText(QStringLiteral("\n"));
    ensureCursorVisible();
    return;
  }
  char key = '\r';
  if (keyPress_) keyPress_(key, event->modifiers() & Qt::ShiftModifier);
  if (key == 0) return;
  // An Enter that passes on breaks the line; Shift+Enter too (the editor would otherwise
  // put a soft line break inside the line).
  insertPlainText(QStringLiteral("\n"));
  ensureCursorVisible();
}

}  // namespace sumlet
