#pragma once

// Whether the desktop honours where the window asks to stand and that it stays on top. Some
// X11 window managers (sway's, for one) place a window as they please and keep none above the
// others: the first time the window shows, the program looks, and says once what the desktop
// does not honour.

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

namespace sumlet {

class WindowPlacementCheck : public QObject {
 public:
  WindowPlacementCheck(QWidget* window, std::function<void(const QString& text)> notice);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Check();

  QWidget* window_;
  std::function<void(const QString& text)> notice_;
  QPoint asked_;
  bool shown_ = false;
  bool moved_ = false;  // by the window manager, before the check
};

}  // namespace sumlet
