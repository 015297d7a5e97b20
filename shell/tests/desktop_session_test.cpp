#include "shell/desktop_session.h"

#include <gtest/gtest.h>

namespace sumlet {
namespace {

TEST(DesktopSessionTest, WaylandSessionAndPlatform) {
  const struct {
    SessionEnvironment environment;  // XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY, QT_QPA_PLATFORM
    bool wayland;
    const char* platform;
  } rows[] = {
      {{"x11", "", ":0", ""}, false, "xcb"},
      {{"", "", ":0", ""}, false, "xcb"},
      // XWayland: the window stays on X11, the hotkeys go through the portal.
      {{"wayland", "wayland-0", ":0", ""}, true, "xcb"},
      {{"", "wayland-0", ":1", ""}, true, "xcb"},
      {{"wayland", "", ":0", ""}, true, "xcb"},
      // No X server: Qt's Wayland platform rather than no start at all.
      {{"wayland", "wayland-0", "", ""}, true, "wayland"},
      {{"", "wayland-1", "", ""}, true, "wayland"},
      // The user's own choice stands.
      {{"wayland", "wayland-0", ":0", "wayland"}, true, ""},
      {{"", "", "", "offscreen"}, false, ""},
      {{"tty", "", "", ""}, false, ""},
  };
  for (const auto& row : rows) {
    const SessionEnvironment& e = row.environment;
    SCOPED_TRACE("XDG_SESSION_TYPE=" + e.sessionType + " WAYLAND_DISPLAY=" + e.waylandDisplay +
                 " DISPLAY=" + e.display + " QT_QPA_PLATFORM=" + e.qtPlatform);
    EXPECT_EQ(IsWaylandSession(e), row.wayland);
    EXPECT_EQ(ChoosePlatform(e), row.platform);
  }
}

}  // namespace
}  // namespace sumlet
