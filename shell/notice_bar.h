#pragma once

// A bar above the pad for what the user must know about the session (hotkeys that cannot
// work, window features the desktop keeps to itself): each text shown once, until the bar's
// close button dismisses them all.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace sumlet {

class NoticeBar : public QWidget {
 public:
  explicit NoticeBar(QWidget* parent);

  // Adds `text` unless it was shown before; shows the bar.
  void Show(const QString& text);
  // The texts now on the bar, one a line.
  QString Text() const;

 private:
  QLabel* label_;
  QStringList shown_;
};

}  // namespace sumlet
