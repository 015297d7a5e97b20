#pragma once

// The single-instance socket seen from outside Qt: the launcher talks to the running copy
// with plain POSIX calls, and the desktop program takes its socket's name from here too, so
// that both sides always meet at the same path.

#include <string>
#include <string_view>

namespace sumlet {

// What the running copy accepts, one per connection, as exactly these bytes.
inline constexpr std::string_view kShowRequest = "visible";
inline constexpr std::string_view kToggleRequest = "toggle";

// The per-user server name: "$XDG_RUNTIME_DIR/sumlet.sock" when that folder exists (it is
// private to the user), else "sumlet-<uid>", a name relative to the temporary folder.
std::string InstanceServerName();

// The file QLocalServer listens on for `name` on Linux: an absolute name as it is, a relative
// one inside the canonical temporary folder ($TMPDIR, else /tmp; nothing when that folder
// does not exist, as in Qt).
std::string LocalSocketPath(const std::string& name);

// Connects to the socket at `path` and sends `request`; false when nobody listens there or
// the bytes could not be written.
bool SendInstanceRequest(const std::string& path, std::string_view request);

}  // namespace sumlet
