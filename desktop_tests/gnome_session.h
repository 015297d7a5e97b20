#pragma once

// A real GNOME 43 Wayland session, headless, from Debian's packages: gnome-shell on a virtual
// monitor with its Xwayland, a session bus and an empty system bus of its own, and the desktop
// portal with GNOME's and GTK's backends. It runs in a mount and network namespace of the test
// process's own: this machine has seats but no system bus, so /run/systemd is hidden there (or
// GNOME looks for logind), and /tmp is private (mutter takes X displays :0 and :1 and the X
// sockets of other tests' servers would be in the way). Keys and clicks go through mutter's
// own remote-desktop interface (see mutter_keys); windows are read on Xwayland.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/private_namespaces.h"

namespace sumlet::testing {

class GnomeSession {
 public:
  // The programs the session needs, and the Debian packages that bring them.
  static constexpr const char* kPackages =
      "gnome-shell, xdg-desktop-portal, xdg-desktop-portal-gnome, xdg-desktop-portal-gtk, "
      "xwayland, dbus";

  static std::string Missing() {
    for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-shell", "Xwayland"}) {
      if (!InPath(tool)) return tool;
    }
    for (const char* program :
         {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome",
          "/usr/share/xdg-desktop-portal/portals/gnome.portal"}) {
      if (access(program, F_OK) != 0) return program;
    }
    if (getuid() != 0) return "root (for the namespaces)";
    return {};
  }

  // Starts the session under `root`, a folder in the private /tmp.
  explicit GnomeSession(const std::filesystem::path& root) : root_(root) {
    namespace fs = std::filesystem;
    for (const char* folder : {"runtime", "home", "home/.config/glib-2.0/settings", "portals"}) {
      fs::create_directories(root_ / folder);
    }
    // Xwayland repeats a key that mutter has not released after GNOME's half a second: on a
    // busy machine the Tab meant for the consent dialog's switch repeated, and the keys then
    // cancelled the dialog. A held key still repeats within the two seconds the tests watch.
    WriteFile(root_ / "home/.config/glib-2.0/settings/keyfile",
              "[org/gnome/desktop/peripherals/keyboard]\ndelay=uint32 1500\n");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env_ = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "XDG_CURRENT_DESKTOP=GNOME",
            "XDG_SESSION_TYPE=wayland",
            "WAYLAND_DISPLAY=wayland-sumlet",
            "GSETTINGS_BACKEND=keyfile",  // no dconf service on the private bus
            "NO_AT_BRIDGE=1",
            "GTK_A11Y=none",
            "LANG=C.UTF-8"};

    // GNOME asks the system bus for logind, accounts and the rest: an empty one answers
    // that none of them is there.
    fs::create_directories(root_ / "system");
    std::string systemConfig = PrivateBusConfig((root_ / "system").string());
    const std::string sessionType = "<type>session</type>";
    systemConfig.replace(systemConfig.find(sessionType), sessionType.size(), "<type>system</type>");
    WriteFile(root_ / "system" / "bus.conf", systemConfig);
    systemBus_ =
        ChildProcess({"dbus-daemon", "--config-file=" + (root_ / "system" / "bus.conf").string(),
                      "--nofork", "--print-address=1"},
                     env_, root_ / "system" / "bus.log");
    std::string systemAddress;
    WaitUntil([&] {
      systemAddress = ReadFile(root_ / "system" / "bus.log");
      return systemAddress.find('\n') != std::string::npos;
    });
    env_.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemAddress.substr(0, systemAddress.find('\n')));
    const std::string address = StartPrivateBus(bus_, root_ / "runtime", root_, env_);
    if (address.empty() || systemAddress.empty()) {
      problem_ = "dbus-daemon did not start: " + ReadFile(root_ / "bus.log");
      return;
    }
    env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);

    shell_ = ChildProcess({"gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                           "1280x800", "--wayland-display=wayland-sumlet"},
                          env_, root_ / "shell.log");
    // It opens its overview once it has started, which would take the keys: wait for that.
    if (!WaitUntil([&] {
          return ReadFile(root_ / "shell.log").find("GNOME Shell started") != std::string::npos &&
                 !XwaylandDisplay().empty();
        })) {
      problem_ = "gnome-shell did not start with Xwayland: " + ReadFile(root_ / "shell.log");
      return;
    }
    display_ = XwaylandDisplay();
    xauthority_ = XwaylandAuthority();
    // Closes the overview.
    Call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Set",
         {"string:org.gnome.Shell", "string:OverviewActive", "variant:boolean:false"});
    if (!WaitUntil([&] {
          return Call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                      {"string:org.gnome.Shell", "string:OverviewActive"})
                     .find("boolean false") != std::string::npos;
        })) {
      problem_ = "the overview did not close: " + ReadFile(root_ / "shell.log");
      return;
    }

    // As in a GNOME session, the portal's backend has the X display too: it needs it to put
    // its dialogs above an X11 window that asks.
    std::vector<std::string> portalEnv = X11Env();
    backend_ = ChildProcess({"/usr/libexec/xdg-desktop-portal-gnome"}, portalEnv,
                            root_ / "portal-gnome.log");
    if (!WaitUntil([&] { return HasName("org.freedesktop.impl.portal.desktop.gnome"); })) {
      problem_ = "xdg-desktop-portal-gnome did not start: " + ReadFile(root_ / "portal-gnome.log");
      return;
    }
    // GNOME's and GTK's backends only, whatever else is installed.
    for (const char* name : {"gnome.portal", "gtk.portal"}) {
      const fs::path file = fs::path("/usr/share/xdg-desktop-portal/portals") / name;
      if (fs::exists(file)) fs::copy_file(file, root_ / "portals" / name);
    }
    portalEnv.push_back("XDG_DESKTOP_PORTAL_DIR=" + (root_ / "portals").string());
    portal_ = ChildProcess({"/usr/libexec/xdg-desktop-portal"}, portalEnv, root_ / "portal.log");
    if (!WaitUntil([&] { return HasName("org.freedesktop.portal.Desktop"); })) {
      problem_ = "xdg-desktop-portal did not start: " + ReadFile(root_ / "portal.log");
      return;
    }

    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
      problem_ = "no pipe for mutter_keys";
      return;
    }
    keys_ = ChildProcess({MUTTER_KEYS}, env_, root_ / "mutter_keys.log", -1, input[0]);
    close(input[0]);
    keysInput_ = input[1];
    // Mutter loses the first keys of the session's new keyboard: Shifts that nobody needs.
    if (!Keys("42 w200 42 w200 42 w200 42")) {
      problem_ = "mutter took no keys: " + ReadFile(root_ / "mutter_keys.log");
      return;
    }
    ready_ = true;
  }

  ~GnomeSession() {
    if (keysInput_ >= 0) close(keysInput_);
    keys_.End();
    portal_.Kill();
    backend_.Kill();
    shell_.EndWithChildren();
    bus_.Kill();
    systemBus_.Kill();
  }

  GnomeSession(const GnomeSession&) = delete;
  GnomeSession& operator=(const GnomeSession&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Problem() const { return problem_; }
  // The environment of a Wayland client in this session.
  const std::vector<std::string>& Env() const { return env_; }
  // The same with Xwayland's display, as GNOME gives it to every program it starts.
  std::vector<std::string> X11Env() const {
    std::vector<std::string> env = env_;
    env.push_back("DISPLAY=" + display_);
    env.push_back("XAUTHORITY=" + xauthority_);
    return env;
  }
  const std::string& Display() const { return display_; }
  const std::string& XAuthority() const { return xauthority_; }

  // Sends one line of mutter_keys' words (see there); true once mutter has taken them.
  bool Keys(const std::string& words) {
    const std::string line = words + "\n";
    if (write(keysInput_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return false;
    }
    const std::string answer = "done " + std::to_string(++keyLines_) + "\n";
    return WaitUntil(
        [&] { return ReadFile(root_ / "mutter_keys.log").find(answer) != std::string::npos; });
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
  // mutter starts Xwayland as its child: the display and its cookie file are its arguments.
  std::vector<std::string> XwaylandArguments() const {
    for (const pid_t child : ChildrenOf(shell_.Pid())) {
      std::ifstream in("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
      std::vector<std::string> words;
      for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
      if (!words.empty() && words[0].ends_with("Xwayland")) return words;
    }
    return {};
  }
  std::string XwaylandDisplay() const {
    const std::vector<std::string> words = XwaylandArguments();
    return words.size() > 1 && words[1].starts_with(":") ? words[1] : std::string();
  }
  std::string XwaylandAuthority() const {
    const std::vector<std::string> words = XwaylandArguments();
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "-auth") return words[i + 1];
    }
    return {};
  }

  std::filesystem::path root_;
  std::vector<std::string> env_;
  ChildProcess systemBus_, bus_, shell_, backend_, portal_, keys_;
  int keysInput_ = -1;
  int keyLines_ = 0;
  std::string display_, xauthority_;
  std::string problem_;
  bool ready_ = false;
};

}  // namespace sumlet::testing
