#pragma once

#include <xcb/xcb.h>

namespace sumlet {

// The X connection of the application's own platform; null when it does not run on X11
// (offscreen, Wayland) or before the application object exists.
xcb_connection_t* QtXcbConnection();

// The first screen's root window.
xcb_window_t RootWindow(xcb_connection_t* connection);

}  // namespace sumlet
