/*
 * Reads the session variables into a plain struct, from which the other functions decide without
 * touching the environment.
 */
#include "shell/desktop_session.h"

#include <cstdlib>

namespace sumlet {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same from here on.
  return value ? value : "";
}

}  // namespace

SessionEnvironment CurrentSessionEnvironment() {
  return {Variable("XDG_SESSION_TYPE"), Variable("WAYLAND_DISPLAY"), Variable("DISPLAY"),
          Variable("QT_QPA_PLATFORM")};
}

bool IsWaylandSession(const SessionEnvironment& environment) {
  // Either sign alone is enough.
  return environment.sessionType == "wayland" || !environment.waylandDisplay.empty();
}

std::string ChoosePlatform(const SessionEnvironment& environment) {
  if (!environment.qtPlatform.empty()) return {};
  if (!environment.display.empty()) return "xcb";
  if (!environment.waylandDisplay.empty()) return "wayland";
  return {};
}

}  // namespace sumlet
