// The program on a real sway 1.7 desktop (headless, with its Xwayland), as a sway user runs
// it: sway binds Pause to `sumlet --toggle` in its configuration, and places the window itself.

#include <gtest/gtest.h>

#include <string>

#include "desktop_tests/child_process.h"
#include "desktop_tests/private_desktop_test.h"
#include "desktop_tests/sway_session.h"

namespace sumlet::testing {
namespace {

class SwayDesktopTest : public PrivateDesktopTest<SwaySession> {
 protected:
  void SetUp() override { StartSession("sumlet-sway-test"); }

  void TearDown() override {
    sumlet_.Kill();
    EndSession({"sumlet.log", "sway.log", "wtype.log"});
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
