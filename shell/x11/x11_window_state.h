#pragma once

#include <QPoint>
#include <optional>

class QWidget;

namespace sumlet {

// Asks the X11 window manager to keep the window off the taskbar and the pager. Qt gives a
// tool window the utility type, which most taskbars still list. Does nothing elsewhere.
void KeepOffTaskbar(QWidget* window);

// Whether some window is active on the X display (the window manager's _NET_ACTIVE_WINDOW).
// True where it cannot be told.
bool HasActiveWindow();

// The window manager's _NET_ACTIVE_WINDOW; 0 where there is none, or it cannot be told.
unsigned ActiveX11Window();

// Whether an X11 window is in front: the window manager names an active window, and it is on
// the screen (some window managers keep naming a window they hid). False where it cannot be
// told, and on Xwayland while a Wayland window is active.
bool X11WindowActive();

// What the X11 window manager made of a mapped window's requests: whether it stands where it
// asked to stand (`asked`, the top left corner on the screen) and whether it is kept above the
// other windows (the manager's _NET_WM_STATE_ABOVE). Nothing where the window is not on X11.
struct HonouredPlacement {
  bool position = true;
  bool above = true;
};
std::optional<HonouredPlacement> ReadHonouredPlacement(QWidget* window, QPoint asked);

}  // namespace sumlet
