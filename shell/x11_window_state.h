#pragma once

class QWidget;

namespace sumlet {

// Asks the X11 window manager to keep the window off the taskbar and the pager. Qt gives a
// tool window the utility type, which most taskbars still list. Does nothing elsewhere.
void KeepOffTaskbar(QWidget* window);

}  // namespace sumlet
