// The program on a real sway 1.7 desktop (headless, with its Xwayland), as a sway user runs
// it: sway binds Pause to `sumlet --toggle` in its configuration, and places the window itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "desktop_tests/child_process.h"
#include "desktop_tests/private_namespaces.h"
#include "desktop_tests/sway_session.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

class SwayDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = SwaySession::Missing(); !missing.empty()) {
      GTEST_SKIP() << missing << " is missing (Debian " << SwaySession::kPackages << ")";
    }
    namespaces_ = std::make_unique<PrivateNamespaces>();
    ASSERT_EQ(namespaces_->Problem(), "");
    folder_ = std::make_unique<TempFolder>("sumlet-sway-test");
    root_ = folder_->path();
    session_ = std::make_unique<SwaySession>(root_);
    ASSERT_TRUE(session_->Ready()) << session_->Problem();
  }

  void TearDown() override {
    sumlet_.Kill();
    session_.reset();
    if (!root_.empty() && HasFailure()) PrintLogs(root_, {"sumlet.log", "sway.log", "wtype.log"});
    folder_.reset();
    namespaces_.reset();
  }

  // The program on sway's Xwayland, once its window shows.
  void StartSumlet() {
    sumlet_ = ChildProcess(SwaySession::AsUser({SUMLET_EXECUTABLE}), session_->Env(),
                           root_ / "sumlet.log");
    ASSERT_TRUE(EventuallyShown(true)) << "the window did not appear";
  }

  bool Shown() { return session_->Tree().find("\"name\": \"SUMLET\"") != std::string::npos; }
  bool EventuallyShown(bool shown) {
    return WaitUntil([&] { return Shown() == shown; });
  }

  // Lines of the program's standard error that contain `text`.
  int LogLines(const std::string& text) { return Occurrences(root_ / "sumlet.log", text); }

  std::unique_ptr<PrivateNamespaces> namespaces_;
  std::unique_ptr<TempFolder> folder_;
  fs::path root_;
  std::unique_ptr<SwaySession> session_;
  ChildProcess sumlet_;
};

// sway's own binding runs `sumlet --toggle`, which the running copy answers.
TEST_F(SwayDesktopTest, PauseBoundInSwayHidesAndShowsTheWindow) {
  StartSumlet();
  ASSERT_TRUE(session_->Key("Pause"));
  EXPECT_TRUE(EventuallyShown(false)) << "Pause did not hide the window";
  ASSERT_TRUE(session_->Key("Pause"));
  EXPECT_TRUE(EventuallyShown(true)) << "Pause did not show the window";
}

// sway floats the tool window in the middle of the screen and keeps no window above the
// others: the program finds out after it shows and says so once, naming both.
TEST_F(SwayDesktopTest, SaysOnceThatTheDesktopPlacesTheWindowAndKeepsItNotOnTop) {
  StartSumlet();
  const std::string said =
      "does not honour the window's position (nor edge snapping) and staying on top";
  ASSERT_TRUE(WaitUntil([&] { return LogLines(said) > 0; })) << "nothing was said";
  ASSERT_TRUE(session_->Key("Pause"));
  ASSERT_TRUE(EventuallyShown(false));
  ASSERT_TRUE(session_->Key("Pause"));
  ASSERT_TRUE(EventuallyShown(true));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(LogLines("does not honour"), 1) << "said more than once";
}

}  // namespace
}  // namespace sumlet::testing
