/*
 * Builds the tray icon and its menu once, in the constructor, and routes plain clicks on the icon
 * to the caller's function. Menu and icon are children of the window, which deletes them.
 */
#include "shell/window_tray.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "shell/command_bars.h"
#include "shell/glyphs.h"

namespace sumlet {

WindowTray::WindowTray(QWidget* window, CommandBars& commands, std::function<void()> show)
    : QObject(window) {
  check_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  popupMenu1_ = new QMenu(window);
  popupMenu1_->setObjectName("PopupMenu1");
  commands.BuildMenu(popupMenu1_, Place::kTrayMenu);
  trayIcon1_ = new QSystemTrayIcon(ProgramIcon(), window);
  trayIcon1_->setObjectName("TrayIcon1");
  trayIcon1_->setToolTip(QStringLiteral("SUMLET"));
  // The icon does not take ownership of the menu, hence the window as the menu's parent.
  trayIcon1_->setContextMenu(popupMenu1_);
  connect(trayIcon1_, &QSystemTrayIcon::activated, this,
          [show = std::move(show)](QSystemTrayIcon::ActivationReason reason) {
            // Trigger is the plain click; double clicks, middle clicks and the context menu's
            // request also arrive here and are ignored.
            if (reason == QSystemTrayIcon::Trigger) show();
          });
  trayIcon1_->show();
}

void WindowTray::SetToolTip(const QString& tip) {
  trayIcon1_->setToolTip(tip);
}

}  // namespace sumlet
