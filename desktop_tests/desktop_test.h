#pragma once

// The base of the real-window tests: a private X session (Xvfb and openbox) and a folder
// holding a copy of the program, so that its files land beside it, with a home and a
// runtime folder that no real session shares (the single-instance socket lives there).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/x_session.h"

namespace sumlet::testing {

// The names in `folder`.
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class DesktopTest : public ::testing::Test {
 protected:
  // Skips the test when one of `tools` is missing (`packages` names the Debian packages).
  void StartSession(std::initializer_list<const char*> tools, const char* packages) {
    for (const char* tool : tools) {
      if (!InPath(tool)) GTEST_SKIP() << tool << " is not installed (Debian " << packages << ")";
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sumlet-desktop-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = pattern;
    for (const char* folder : {"app", "home", "home/.config", "home/.config/sumlet", "runtime"}) {
      ASSERT_EQ(mkdir((root_ / folder).c_str(), 0700), 0) << std::strerror(errno);
    }
    for (const std::filesystem::path program : {SUMLET_EXECUTABLE, SUMLET_DESKTOP_EXECUTABLE}) {
      std::filesystem::copy_file(program, App() / program.filename());
    }
    const char* path = std::getenv("PATH");
    session_ = std::make_unique<XSession>(
        root_, std::vector<std::string>{
                   "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                   "HOME=" + (root_ / "home").string(),
                   "XDG_CONFIG_HOME=" + (root_ / "home" / ".config").string(),
                   "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                   "LANG=C.UTF-8",
                   "QT_QPA_PLATFORM=xcb",
                   kNoSessionBus,
               });
    ASSERT_TRUE(session_->Ready()) << session_->Problem();
  }

  // Ends the session and removes the folder; on a failure the logs are shown first.
  void EndSession(std::initializer_list<const char*> logs) {
    session_.reset();
    if (root_.empty()) return;
    if (HasFailure()) PrintLogs(root_, logs);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The window named `name` once it is on the screen; 0 when it did not appear.
  xcb_window_t WaitForWindow(const std::string& name = "SUMLET") {
    xcb_window_t window = 0;
    WaitUntil([&] {
      window = session_->FindWindow(name, true);
      return window != 0 && session_->IsViewable(window);
    });
    return window && session_->IsViewable(window) ? window : 0;
  }

  std::filesystem::path App() const { return root_ / "app"; }
  // Where the program keeps its settings and pages: $XDG_CONFIG_HOME/sumlet.
  std::filesystem::path Files() const { return root_ / "home" / ".config" / "sumlet"; }

  std::filesystem::path root_;
  std::unique_ptr<XSession> session_;
};

}  // namespace sumlet::testing
