// The hotkeys on a real KDE Plasma 5.27 desktop (KWin, xdg-desktop-portal and Plasma's
// backend, headless), pressed as a keyboard presses them: what a user of that desktop gets,
// not what our reading of the portal's documentation says.

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/commanded_field.h"
#include "desktop_tests/kde_session.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPause = std::to_string(KEY_PAUSE);
const std::string kShift = std::to_string(KEY_LEFTSHIFT);

// The name of a row whose parameter says whether the program runs on Xwayland.
std::string ProgramName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "OnXwayland" : "WaylandOnly";
}

class KdeDesktopTest : public ::testing::Test {
 protected:
  void Start(KdeSession::Portal portal, bool xwayland) {
    if (const std::string missing = KdeSession::Missing(); !missing.empty()) {
      GTEST_SKIP() << missing << " is missing (Debian " << KdeSession::kPackages << ")";
    }
    folder_ = std::make_unique<TempFolder>("sumlet-kde-test");
    root_ = folder_->path();
    session_ = std::make_unique<KdeSession>(root_, portal, xwayland);
    ASSERT_TRUE(session_->Ready()) << session_->Problem();
  }

  void TearDown() override {
    sumlet_.Kill();
    field_.Kill();
    session_.reset();
    if (root_.empty()) return;
    if (HasFailure()) {
      PrintLogs(root_, {"sumlet.log", "field.log", "kwin.log", "portal.log", "portal-kde.log"});
    }
    folder_.reset();
  }

  // The session with Plasma's portal and the program in it, once its window shows and the
  // desktop has bound its hotkeys.
  void StartWithHotKeys(bool x11) {
    Start(KdeSession::Portal::kKde, x11);
    if (IsSkipped() || HasFatalFailure()) return;
    StartSumlet(x11);
    ASSERT_TRUE(EventuallyShown(true)) << "the window did not appear";
    ASSERT_TRUE(WaitUntil([&] { return session_->ShortcutsActive("sumlet"); }))
        << "the desktop bound no shortcuts";
  }

  // The program in the session: on Xwayland when `x11`, otherwise as a Wayland client.
  void StartSumlet(bool x11) {
    sumlet_ = ChildProcess({SUMLET_EXECUTABLE}, Env(x11), root_ / "sumlet.log");
  }

  // The environment of a program on Xwayland when `x11`, otherwise of a Wayland client.
  std::vector<std::string> Env(bool x11) const {
    std::vector<std::string> env = session_->Env();
    if (x11) {
      env.push_back("DISPLAY=" + session_->Display());
      env.push_back("QT_QPA_PLATFORM=xcb");
    } else {
      env.push_back("QT_QPA_PLATFORM=wayland");
    }
    return env;
  }

  // The text field program holding `text`, all selected, as the active window: on Xwayland
  // when `x11`, otherwise as a Wayland client.
  bool StartActiveField(const std::string& text, bool x11 = true) {
    field_ = CommandedField(Env(x11), root_ / "field.log", text);
    if (!field_.Started()) return false;
    return WaitUntil([&] { return Active().find("text_field") != std::string::npos; }) &&
           LastFieldText(root_ / "field.log") == text;
  }

  // Whether KWin shows a window of the program.
  bool Shown() {
    const std::vector<std::string> windows = session_->Windows();
    return std::any_of(windows.begin(), windows.end(), [](const std::string& window) {
      return window.find("sumlet") != std::string::npos;
    });
  }
  // The resource class of the active window; empty when none is active.
  std::string Active() {
    for (const std::string& window : session_->Windows()) {
      if (window.ends_with('*')) return window.substr(0, window.size() - 1);
    }
    return {};
  }
  bool EventuallyShown(bool shown) {
    return WaitUntil([&] { return Shown() == shown; });
  }

  // Lines of the program's standard error that contain `text`.
  int LogLines(const std::string& text) { return Occurrences(root_ / "sumlet.log", text); }

  std::unique_ptr<TempFolder> folder_;
  fs::path root_;
  std::unique_ptr<KdeSession> session_;
  ChildProcess sumlet_;
  CommandedField field_;
};

// Plasma 5.27 binds only what CreateSession names, and keys its shortcuts by the session's
// name: every start must find the same component, or the first start keeps Pause for itself.
TEST_F(KdeDesktopTest, PauseHidesAndShowsTheWindowOnEveryStart) {
  Start(KdeSession::Portal::kKde, false);
  if (IsSkipped() || HasFatalFailure()) return;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    StartSumlet(false);
    ASSERT_TRUE(EventuallyShown(true)) << "the window did not appear";
    ASSERT_TRUE(WaitUntil([&] { return session_->ShortcutsActive("sumlet"); }))
        << "the desktop bound no shortcuts";

    ASSERT_TRUE(session_->Keys({kPause}));
    EXPECT_TRUE(EventuallyShown(false)) << "Pause did not hide the window";
    ASSERT_TRUE(session_->Keys({kPause}));
    EXPECT_TRUE(EventuallyShown(true)) << "Pause did not show the window";

    sumlet_.Signal(SIGTERM);
    EXPECT_EQ(sumlet_.WaitExit(), 0);
    // The next start must bind the keys anew, not find them still held.
    EXPECT_TRUE(WaitUntil([&] { return !session_->ShortcutsActive("sumlet"); }))
        << "the ended program's shortcuts are still active";
  }
  // One component for the program, not one for each start.
  std::vector<std::string> components = session_->ShortcutComponents();
  std::erase_if(components, [](const std::string& name) {
    return name == "kwin" || name.starts_with("KDE_") || name.starts_with("kcm_");
  });
  EXPECT_EQ(components, std::vector<std::string>{"sumlet"});
  EXPECT_EQ(LogLines("global shortcuts"), 0) << "a notice about the shortcuts was given";
}

// The program on Xwayland with Plasma's portal: Shift+Pause comes from the desktop, and the
// keys go through its remote-desktop portal (KWin's fake input). None may be lost, reordered
// or left held: each run must paste once, and afterwards typing and Pause still work.
TEST_F(KdeDesktopTest, ShiftPauseCalculatesInAnXwaylandFieldTwentyTimesInARow) {
  StartWithHotKeys(true);
  if (IsSkipped() || HasFatalFailure()) return;

  ASSERT_TRUE(StartActiveField("")) << "the field did not become the active window";
  constexpr int kRuns = 20;
  int correct = 0;
  std::vector<long> times;
  for (int run = 1; run <= kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(field_.Set("1+2"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session_->Keys({"+" + kShift, kPause, "-" + kShift}));
    const bool typed = WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2=3"; },
                                 std::chrono::seconds(10));
    times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    EXPECT_TRUE(typed) << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
    correct += typed && LastFieldText(root_ / "field.log") == "1+2=3";
  }
  std::sort(times.begin(), times.end());
  std::cout << correct << " of " << kRuns << " in-place calculations correct; median "
            << times[times.size() / 2] << " ms from the key to the result\n";
  RecordProperty("in_place_median_ms", static_cast<int>(times[times.size() / 2]));
  EXPECT_EQ(correct, kRuns);

  // No key is left held: letters arrive as letters, and Pause still reaches the program.
  ASSERT_TRUE(session_->Keys({std::to_string(KEY_X)}));
  EXPECT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2=3x"; }))
      << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  const bool shown = Shown();
  ASSERT_TRUE(session_->Keys({kPause}));
  EXPECT_TRUE(EventuallyShown(!shown)) << "Pause no longer reaches the program";
}

// Plasma 5.27's portal has no clipboard, and KWin hands the clipboard to Xwayland only while
// an X11 window has the focus: the selection of a Wayland window cannot reach the program.
// Shift+Pause then says so, once, and sends no key that would cut the user's text.
class KdeWaylandFieldTest : public KdeDesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KdeWaylandFieldTest, ShiftPauseSaysWhyAndLeavesTheFieldAlone) {
  StartWithHotKeys(GetParam());
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(StartActiveField("1+2", false)) << "the field did not become the active window";

  const std::string reason = "cannot read the selection of a Wayland window";
  ASSERT_TRUE(session_->Keys({"+" + kShift, kPause, "-" + kShift}));
  EXPECT_TRUE(WaitUntil([&] { return LogLines(reason) == 1; })) << "no reason was given";
  ASSERT_TRUE(session_->Keys({"+" + kShift, kPause, "-" + kShift}));
  // The hotkeys arrive in order: once Pause has hidden the window, both were handled.
  ASSERT_TRUE(session_->Keys({kPause}));
  EXPECT_TRUE(EventuallyShown(false)) << "Pause did not hide the window";
  EXPECT_EQ(LogLines(reason), 1) << "said more than once";
  EXPECT_EQ(LastFieldText(root_ / "field.log"), "1+2");
  EXPECT_EQ(ReadFile(root_ / "field.log").find("text: \n"), std::string::npos)
      << "the selection was cut";
}

INSTANTIATE_TEST_SUITE_P(Programs, KdeWaylandFieldTest, ::testing::Values(true, false),
                         ProgramName);

// The compositor ends with a line typed and not yet written: the program loses its display
// (its Xwayland, or the compositor itself), and the page is on disk all the same, as after a
// SIGTERM.
class KdeLostDisplayTest : public KdeDesktopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KdeLostDisplayTest, ThePageIsOnDisk) {
  const bool x11 = GetParam();
  Start(KdeSession::Portal::kKde, x11);
  if (IsSkipped() || HasFatalFailure()) return;
  StartSumlet(x11);
  ASSERT_TRUE(EventuallyShown(true)) << "the window did not appear";
  ASSERT_TRUE(WaitUntil([&] { return Active().find("sumlet") != std::string::npos; }));
  // Escape hides the window: once it is gone, the keys before it have reached the pad.
  ASSERT_TRUE(
      session_->Keys({std::to_string(KEY_4), std::to_string(KEY_2), std::to_string(KEY_ESC)}));
  ASSERT_TRUE(EventuallyShown(false)) << "Escape did not hide the window";
  const fs::path page = root_ / "home" / ".config" / "sumlet" / "memo0.txt";
  ASSERT_FALSE(ReadFile(page).find("42") != std::string::npos) << "written before the end";

  session_->EndCompositor();
  EXPECT_TRUE(sumlet_.WaitExit().has_value()) << "the program outlived its display";
  EXPECT_NE(ReadFile(page).find("42"), std::string::npos)
      << "the page reads \"" << ReadFile(page) << "\"";
  EXPECT_TRUE(fs::exists(root_ / "home" / ".config" / "sumlet" / "sumlet.ini"));
}

INSTANTIATE_TEST_SUITE_P(Programs, KdeLostDisplayTest, ::testing::Values(true, false), ProgramName);

// Without the portal's shortcuts the program says so once and, on Xwayland, grabs the keys
// on the X server: they reach it while an X11 window has the focus, and the in-place
// calculation types into that window.
class KdeWithoutShortcutsTest : public KdeDesktopTest,
                                public ::testing::WithParamInterface<KdeSession::Portal> {};

TEST_P(KdeWithoutShortcutsTest, PauseAndShiftPauseComeThroughXwayland) {
  Start(GetParam(), true);
  if (IsSkipped() || HasFatalFailure()) return;
  StartSumlet(true);
  ASSERT_TRUE(EventuallyShown(true)) << "the window did not appear";
  ASSERT_TRUE(WaitUntil([&] { return LogLines("global shortcuts") > 0; }))
      << "nothing was said about the missing shortcuts";
  // KWin puts the window where it asks and keeps it above the others: the program, which
  // looks within two seconds of showing, says nothing.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(LogLines("does not honour"), 0);
  ASSERT_TRUE(session_->Keys({kPause}));
  EXPECT_TRUE(EventuallyShown(false)) << "Pause did not reach the X11 grab";
  EXPECT_EQ(LogLines("global shortcuts"), 1);

  // Shift+Pause in an X11 field: XTest and the X11 clipboard reach it.
  ASSERT_TRUE(StartActiveField("1+2")) << "the field did not become the active window";
  ASSERT_TRUE(session_->Keys({"+" + kShift, kPause, "-" + kShift}));
  EXPECT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2=3"; }))
      << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  EXPECT_EQ(LogLines("global shortcuts"), 1);
}

INSTANTIATE_TEST_SUITE_P(Portals, KdeWithoutShortcutsTest,
                         ::testing::Values(KdeSession::Portal::kWithoutBackend,
                                           KdeSession::Portal::kNone),
                         [](const ::testing::TestParamInfo<KdeSession::Portal>& info) {
                           return std::string(info.param == KdeSession::Portal::kNone
                                                  ? "NoPortal"
                                                  : "PortalWithoutGlobalShortcuts");
                         });

}  // namespace
}  // namespace sumlet::testing
