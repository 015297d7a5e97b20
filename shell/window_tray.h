#pragma once

// The window's icon in the notification area, with its menu from the command table.

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace sumlet {

class CommandBars;

class WindowTray : public QObject {
  Q_OBJECT

 public:
  // A click on the icon runs `show`.
  WindowTray(QWidget* window, CommandBars& commands, std::function<void()> show);

  void SetToolTip(const QString& tip);
  // Whether a notification area holds the icon; the check is replaceable for tests.
  bool Available() const { return check_ && check_(); }
  void SetCheck(std::function<bool()> check) { check_ = std::move(check); }

 private:
  QMenu* popupMenu1_ = nullptr;
  QSystemTrayIcon* trayIcon1_ = nullptr;
  std::function<bool()> check_;
};

}  // namespace sumlet
