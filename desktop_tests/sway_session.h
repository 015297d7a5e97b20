#pragma once

// A real sway 1.7 session, headless (wlroots' headless backend and software renderer), with its
// Xwayland, run as another user: sway refuses root. Everything in it runs as that user: the
// programs under test, swaymsg and wtype. Its configuration binds Pause to `sumlet --toggle`,
// as a sway user does: sway has no portal for global shortcuts.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"

namespace sumlet::testing {

class SwaySession {
 public:
  static constexpr const char* kPackages = "sway, wtype, xwayland, util-linux (setpriv)";
  // The account the session runs as. Xwayland lets in the clients of its own user by name, so
  // the user needs an entry in the password database; nobody has one everywhere.
  static constexpr uid_t kUser = 65534;

  static std::string Missing() {
    for (const char* tool : {"sway", "swaymsg", "wtype", "Xwayland", "setpriv"}) {
      if (!InPath(tool)) return tool;
    }
    if (getuid() != 0) return "root (to run the session as another user)";
    return {};
  }

  // Starts the session under `root`, a folder in the private /tmp, which it gives to the user.
  explicit SwaySession(const std::filesystem::path& root) : root_(root) {
    namespace fs = std::filesystem;
    for (const char* folder : {"runtime", "home", "home/.config"}) {
      fs::create_directories(root_ / folder);
    }
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    WriteFile(root_ / "sway.config",
              "output HEADLESS-1 resolution 1280x800\n"
              "bindsym Pause exec " SUMLET_EXECUTABLE
              " --toggle\n"
              // What sway gives the programs it starts: its Xwayland's DISPLAY among them.
              "exec env > " +
                  (root_ / "sway.env").string() + "\n");
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      chown(entry.path().c_str(), kUser, kUser);
    }
    chown(root_.c_str(), kUser, kUser);
    const char* path = std::getenv("PATH");
    env_ = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "LANG=C.UTF-8",
            kNoSessionBus};
    std::vector<std::string> swayEnv = env_;
    for (const char* entry :
         {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"}) {
      swayEnv.push_back(entry);
    }
    sway_ = ChildProcess(AsUser({"sway", "-c", (root_ / "sway.config").string()}), swayEnv,
                         root_ / "sway.log");
    std::string said;
    if (!WaitUntil([&] {
          said = ReadFile(root_ / "sway.env");
          return said.find("SWAYSOCK=") != std::string::npos &&
                 said.find("DISPLAY=") != std::string::npos;
        })) {
      problem_ = "sway did not start with Xwayland: " + ReadFile(root_ / "sway.log");
      return;
    }
    for (const char* name : {"SWAYSOCK=", "WAYLAND_DISPLAY=", "DISPLAY="}) {
      const std::size_t at = said.find(std::string("\n") + name);
      if (at == std::string::npos) continue;
      env_.push_back(said.substr(at + 1, said.find('\n', at + 1) - at - 1));
    }
    ready_ = true;
  }

  // sway's Xwayland ends only when it notices that sway has gone.
  ~SwaySession() { sway_.EndWithChildren(); }

  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Problem() const { return problem_; }
  // The environment of a program that sway would start.
  const std::vector<std::string>& Env() const { return env_; }

  // `argv` run as the session's user.
  static std::vector<std::string> AsUser(const std::vector<std::string>& argv) {
    std::vector<std::string> all{"setpriv", "--reuid=" + std::to_string(kUser),
                                 "--regid=" + std::to_string(kUser), "--clear-groups", "--"};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
  }

  // Presses and releases a key by its name, through the virtual keyboard (wtype -k NAME).
  bool Key(const std::string& name) {
    return RunToEnd(AsUser({"wtype", "-k", name}), env_, root_ / "wtype.log") == 0;
  }

  // sway's tree of outputs, workspaces and windows, as swaymsg prints it (JSON).
  std::string Tree() {
    const std::filesystem::path out = root_ / "tree.json";
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    RunToEnd(AsUser({"swaymsg", "-t", "get_tree"}), env_, out);
    return ReadFile(out);
  }

 private:
  std::filesystem::path root_;
  std::vector<std::string> env_;
  ChildProcess sway_;
  std::string problem_;
  bool ready_ = false;
};

}  // namespace sumlet::testing
