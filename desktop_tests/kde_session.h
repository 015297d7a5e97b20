#pragma once

// A real KDE Plasma Wayland session, headless, from Debian's packages: KWin on a virtual
// screen (optionally with Xwayland), a session bus of its own and the desktop portal with
// Plasma's backend, all in a private runtime folder. Keys are pressed through KWin's fake
// input, as its remote-desktop portal presses them; what KWin shows is read through its
// scripting interface.

#include <fcntl.h>
#include <glob.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"

namespace sumlet::testing {

class KdeSession {
 public:
  // The programs the session needs, and the Debian packages that bring them.
  static constexpr const char* kPackages =
      "kwin-wayland, xdg-desktop-portal, xdg-desktop-portal-kde, qtwayland5, xwayland, dbus";

  // What runs besides KWin and the bus.
  enum class Portal {
    kKde,             // xdg-desktop-portal with Plasma's backend: GlobalShortcuts, RemoteDesktop
    kWithoutBackend,  // xdg-desktop-portal alone: none of the interfaces a backend brings
    kNone,            // no portal on the bus at all
  };

  // Empty when everything the session needs is installed; otherwise what is missing.
  static std::string Missing() {
    for (const char* tool : {"dbus-daemon", "dbus-send", "kwin_wayland"}) {
      if (!InPath(tool)) return tool;
    }
    for (const char* program : {"/usr/libexec/xdg-desktop-portal"}) {
      if (access(program, X_OK) != 0) return program;
    }
    if (PortalBackend().empty()) return "xdg-desktop-portal-kde";
    if (access(KWIN_KEYS, X_OK) != 0) return "kwin_keys (plasma-wayland-protocols, libwayland-dev)";
    return {};
  }

  // Starts the session under `root` (which must exist): logs, runtime folder, home.
  KdeSession(const std::filesystem::path& root, Portal portal, bool xwayland) : root_(root) {
    namespace fs = std::filesystem;
    for (const char* folder : {"runtime", "home", "home/.config", "bin"}) {
      fs::create_directories(root_ / folder);
    }
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env_ = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "XDG_CURRENT_DESKTOP=KDE",
            "XDG_SESSION_TYPE=wayland",
            "WAYLAND_DISPLAY=wayland-sumlet",
            "LANG=C.UTF-8"};

    const std::string address = StartPrivateBus(bus_, root_ / "runtime", root_, env_);
    if (address.empty()) {
      problem_ = "dbus-daemon did not start: " + ReadFile(root_ / "bus.log");
      return;
    }
    env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);

    // kwin_wayland carries a file capability that a container may refuse to exec; a copy
    // carries none. KWin finds its own platform plugin only under its own name.
    const fs::path kwin = root_ / "bin" / "kwin_wayland";
    fs::copy_file(FindInPath("kwin_wayland"), kwin);
    std::vector<std::string> kwinEnv = env_;
    kwinEnv.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");  // fake input without a dialog
    kwinEnv.push_back("QT_LOGGING_RULES=kwin_scripting.debug=true");
    std::vector<std::string> kwinArgs{
        kwin.string(), "--virtual", "--socket", "wayland-sumlet",  "--width",
        "1280",        "--height",  "800",      "--no-lockscreen", "--no-kactivities"};
    if (xwayland) {
      if (!ReserveXDisplay()) {
        problem_ = "no free X display between :200 and :399";
        return;
      }
      kwinArgs.insert(kwinArgs.end(),
                      {"--xwayland", "--xwayland-fd", "3", "--xwayland-display", xDisplay_});
    }
    kwin_ = ChildProcess(kwinArgs, kwinEnv, root_ / "kwin.log", xSocket_);
    if (!WaitUntil([&] { return HasName("org.kde.KWin") && HasName("org.kde.kglobalaccel"); })) {
      problem_ = "KWin did not start: " + ReadFile(root_ / "kwin.log");
      return;
    }
    if (xwayland) {
      if (!WaitUntil([&] { return XwaylandDisplay() == xDisplay_; })) {
        problem_ = "KWin started no Xwayland: " + ReadFile(root_ / "kwin.log");
        return;
      }
      display_ = xDisplay_;
    }

    if (portal == Portal::kKde) {
      backend_ = ChildProcess({PortalBackend()}, env_, root_ / "portal-kde.log");
      if (!WaitUntil([&] { return HasName("org.freedesktop.impl.portal.desktop.kde"); })) {
        problem_ = "xdg-desktop-portal-kde did not start: " + ReadFile(root_ / "portal-kde.log");
        return;
      }
    }
    if (portal != Portal::kNone) {
      // The portal picks its backends by the desktop's name.
      std::vector<std::string> portalEnv = env_;
      if (portal == Portal::kWithoutBackend) {
        portalEnv = WithEntry(portalEnv, "XDG_CURRENT_DESKTOP=sumlet-test");
      }
      portal_ = ChildProcess({"/usr/libexec/xdg-desktop-portal"}, portalEnv, root_ / "portal.log");
      if (!WaitUntil([&] { return HasName("org.freedesktop.portal.Desktop"); })) {
        problem_ = "xdg-desktop-portal did not start: " + ReadFile(root_ / "portal.log");
        return;
      }
    }
    ready_ = true;
  }

  // KWin ends with SIGTERM, so that Xwayland's socket and lock go with it.
  ~KdeSession() {
    portal_.Kill();
    backend_.Kill();
    kwin_.EndWithChildren();
    bus_.Kill();
    if (xSocket_ >= 0) {
      close(xSocket_);
      unlink(XSocketPath(xNumber_).c_str());
      unlink(XLockPath(xNumber_).c_str());
    }
  }

  KdeSession(const KdeSession&) = delete;
  KdeSession& operator=(const KdeSession&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Problem() const { return problem_; }
  // The environment of a program in this session (Wayland only; see Display).
  const std::vector<std::string>& Env() const { return env_; }
  // Xwayland's display (":1"), when the session has one.
  const std::string& Display() const { return display_; }

  // Ends KWin while its clients run; its Xwayland goes with it. By SIGTERM, so that KWin
  // removes Xwayland's socket and lock: a display number left behind would be another test's.
  void EndCompositor() { kwin_.End(); }

  // Presses keys as a keyboard would (see kwin_keys); true once KWin has handled them.
  bool Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv{KWIN_KEYS};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return RunToEnd(argv, env_, root_ / "kwin_keys.log") == 0;
  }

  // The resource classes of the windows KWin manages, in its stacking order; the active one
  // ends with "*".
  std::vector<std::string> Windows() {
    const std::string marker = "windows" + std::to_string(++scripts_) + ":";
    const std::filesystem::path script = root_ / (marker.substr(0, marker.size() - 1) + ".js");
    std::ofstream(script) << "const list = workspace.clientList();\n"
                             "let text = '"
                          << marker
                          << "';\n"
                             "for (let i = 0; i < list.length; ++i) {\n"
                             "  text += ' ' + list[i].resourceClass +\n"
                             "          (workspace.activeClient === list[i] ? '*' : '');\n"
                             "}\n"
                             "print(text);\n";
    const std::string name = script.stem().string();
    Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.loadScript",
         {"string:" + script.string(), "string:" + name});
    Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.start", {});
    std::string line;
    WaitUntil([&] {
      const std::string log = ReadFile(root_ / "kwin.log");
      const std::size_t at = log.find(marker);
      if (at == std::string::npos) return false;
      line = log.substr(at + marker.size(), log.find('\n', at) - at - marker.size());
      return true;
    });
    Call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.unloadScript", {"string:" + name});
    std::vector<std::string> windows;
    std::istringstream words(line);
    for (std::string word; words >> word;) windows.push_back(word);
    return windows;
  }

  // The names of kglobalaccel's components ("sumlet", "kwin" ...).
  std::vector<std::string> ShortcutComponents() {
    const std::string reply =
        Call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel.allComponents", {});
    std::vector<std::string> names;
    const std::regex path("object path \"/component/([^\"]*)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), path);
         it != std::sregex_iterator(); ++it) {
      names.push_back((*it)[1]);
    }
    return names;
  }

  // Whether kglobalaccel's component `name` has an active shortcut: a program's session holds
  // it (a component stays when its program ends, inactive).
  bool ShortcutsActive(const std::string& name) {
    return Call("org.kde.kglobalaccel", "/component/" + name,
                "org.kde.kglobalaccel.Component.isActive", {})
               .find("boolean true") != std::string::npos;
  }

  // Calls a method on the session bus with dbus-send's typed arguments; its printed reply.
  std::string Call(const std::string& destination, const std::string& object,
                   const std::string& method, const std::vector<std::string>& arguments) {
    return SessionBusCall(env_, root_ / "dbus-send.txt", destination, object, method, arguments);
  }

  bool HasName(const std::string& name) {
    return SessionBusHasName(env_, root_ / "dbus-send.txt", name);
  }

 private:
  // Debian installs the backend in the multiarch libexec folder.
  static std::string PortalBackend() {
    glob_t found{};
    std::string path;
    if (glob("/usr/lib/*/libexec/xdg-desktop-portal-kde", 0, nullptr, &found) == 0 &&
        found.gl_pathc > 0) {
      path = found.gl_pathv[0];
    }
    globfree(&found);
    return path;
  }

  static std::string XSocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
  static std::string XLockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }

  // Xwayland's display, taken here as KDE's own start-up wrapper takes it and handed to KWin:
  // a number far above those Xvfb counts up from 0, held by the X servers' lock file before its
  // socket is bound. Left to choose, KWin removes the socket of an Xvfb that has bound it but
  // not yet locked it, and the two tests' programs then meet on one display.
  bool ReserveXDisplay() {
    mkdir("/tmp/.X11-unix", 01777);
    for (int number = 200; number < 400; ++number) {
      const int lock =
          open(XLockPath(number).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (lock < 0) continue;
      // The convention: the holder's process id in ten columns. The test holds it.
      char pid[16];
      const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(lock, pid, length) == length;
      close(lock);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", XSocketPath(number).c_str());
      const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (written && socket >= 0 &&
          bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
          listen(socket, 64) == 0) {
        xSocket_ = socket;
        xNumber_ = number;
        xDisplay_ = ":" + std::to_string(number);
        return true;
      }
      // A socket file of a server that did not lock: not ours to take.
      if (socket >= 0) close(socket);
      unlink(XLockPath(number).c_str());
    }
    return false;
  }

  // KWin starts Xwayland itself, as its child, with the display as its first argument.
  std::string XwaylandDisplay() const {
    for (const pid_t child : ChildrenOf(kwin_.Pid())) {
      std::ifstream in("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
      std::string program, display;
      std::getline(in, program, '\0');
      std::getline(in, display, '\0');
      if (program.ends_with("Xwayland") && display.starts_with(":")) return display;
    }
    return {};
  }

  std::filesystem::path root_;
  std::vector<std::string> env_;
  ChildProcess bus_, kwin_, backend_, portal_;
  std::string display_;
  int xSocket_ = -1, xNumber_ = -1;
  std::string xDisplay_;
  std::string problem_;
  int scripts_ = 0;
  bool ready_ = false;
};

}  // namespace sumlet::testing
