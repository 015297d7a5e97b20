#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QToolButton;

namespace sumlet {

// A slim bar above the pad for what the user must know but need not answer (no hotkeys, a
// file that could not be read). Each text is shown once per run; "×" dismisses the bar.
class NoticeBar : public QWidget {
  Q_OBJECT

 public:
  explicit NoticeBar(QWidget* parent = nullptr);

  // Adds `text` to the bar and shows it, unless the text has been shown before.
  void Show(const QString& text);
  // The lines the bar shows now (none once dismissed).
  QStringList Lines() const { return lines_; }

 private:
  QLabel* label_;
  QToolButton* dismiss_;
  QStringList lines_;
  QStringList shown_;
};

}  // namespace sumlet
