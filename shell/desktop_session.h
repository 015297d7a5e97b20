#pragma once

// What kind of desktop session the program runs in, from the environment it was started
// with. Plain functions of the variables' values, so that every combination can be tested.

#include <string>

namespace sumlet {

struct SessionEnvironment {
  std::string sessionType;     // XDG_SESSION_TYPE
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string display;         // DISPLAY
  std::string qtPlatform;      // QT_QPA_PLATFORM
};

// The variables of this process.
SessionEnvironment CurrentSessionEnvironment();

// A Wayland session: X11 key grabs see keys only while an X11 window has the focus there.
bool IsWaylandSession(const SessionEnvironment& environment);

// The Qt platform to start on, or empty to leave Qt's choice: X11 whenever DISPLAY is set
// (always-on-top, position, snapping and translucency need it), Wayland when only
// WAYLAND_DISPLAY is, and whatever QT_QPA_PLATFORM already names.
std::string ChoosePlatform(const SessionEnvironment& environment);

}  // namespace sumlet
