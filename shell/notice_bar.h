#pragma once

#include <QFrame>
#include <QSet>
#include <QString>

class QLabel;
class QToolButton;

namespace sumlet {

// A bar above the pad for what the user must know: hotkeys that cannot work, window features
// the desktop keeps to itself, how to undo a clear, a recovered page. It neither blocks nor
// asks; each text is shown once in a run, one a line, until the close button dismisses them.
class NoticeBar : public QFrame {
  Q_OBJECT

 public:
  explicit NoticeBar(QWidget* parent = nullptr);

  // Adds `text` and shows the bar, unless this bar has shown it before; true when it is
  // shown now.
  bool ShowOnce(const QString& text);
  // Takes `text` off the bar, which goes when nothing is left on it.
  void Withdraw(const QString& text);
  // The texts now on the bar, one a line.
  QString Text() const;
  QToolButton* CloseButton() const { return close_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void InkTexts();

  QLabel* label_ = nullptr;
  QToolButton* close_ = nullptr;
  QSet<QString> shown_;
};

}  // namespace sumlet
