// The hotkeys on a real GNOME 43 desktop (gnome-shell and its Xwayland, xdg-desktop-portal
// with GNOME's backend, headless), pressed as a keyboard presses them. GNOME binds no global
// shortcuts for a program and its portal has no clipboard: the program says so once, takes
// Pause and Shift+Pause through X11 grabs while an X11 window has the focus, and calculates in
// that window through XTest.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/commanded_field.h"
#include "desktop_tests/gnome_session.h"
#include "desktop_tests/private_desktop_test.h"
#include "desktop_tests/x_client.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPause = std::to_string(KEY_PAUSE);
const std::string kShift = std::to_string(KEY_LEFTSHIFT);
const std::string kShiftPause = "+" + kShift + " " + kPause + " -" + kShift;

class GnomeDesktopTest : public PrivateDesktopTest<GnomeSession> {
 protected:
  void SetUp() override {
    StartSession("sumlet-gnome-test");
    if (IsSkipped() || HasFatalFailure()) return;
    setenv("XAUTHORITY", session_->XAuthority().c_str(), 1);
    ASSERT_TRUE(x_.Connect(session_->Display().c_str())) << "no connection to Xwayland";
  }

  void TearDown() override {
    sumlet_.Kill();
    field_.Kill();
    unsetenv("XAUTHORITY");
    EndSession({"sumlet.log", "field.log", "shell.log", "portal.log", "portal-gnome.log",
                "mutter_keys.log"});
  }

  // The program on Xwayland, as GNOME starts it, once its window shows.
  void StartSumlet() {
    sumlet_ = ChildProcess({SUMLET_EXECUTABLE}, ProgramEnv(), root_ / "sumlet.log");
    ASSERT_TRUE(EventuallyShown(true)) << "the window did not appear";
  }
  std::vector<std::string> ProgramEnv() const {
    std::vector<std::string> env = session_->X11Env();
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
  }

  // The text field program on Xwayland holding `text`, all selected, as the active window.
  bool StartActiveField(const std::string& text) {
    field_ = CommandedField(ProgramEnv(), root_ / "field.log", text);
    if (!field_.Started()) return false;
    // Mutter gives no new window the focus while the program's own has it: a pager asks.
    xcb_window_t field = 0;
    return WaitUntil([&] { return (field = x_.FindWindow("text field", true)) != 0; }) &&
           WaitUntil([&] {
             if (x_.ActiveWindow() == field) return true;
             x_.AskWindowManager(field, "_NET_ACTIVE_WINDOW");
             return false;
           }) &&
           LastFieldText(root_ / "field.log") == text;
  }

  // Mutter loses the first keys of its remote-desktop keyboard: letters until one arrives.
  bool WarmUpKeys() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (!session_->Keys(std::to_string(KEY_X))) return false;
      if (WaitUntil(
              [&] { return LastFieldText(root_ / "field.log").find('x') != std::string::npos; },
              std::chrono::milliseconds(300))) {
        return true;
      }
    }
    return false;
  }

  // Shift+Pause on "1+2" in a new X11 field gives "1+2=3", once: nothing more arrives for
  // 2 s, and a letter then types that letter.
  void ShiftPauseCalculatesOnce() {
    ASSERT_TRUE(StartActiveField("")) << "the field did not become the active window";
    ASSERT_TRUE(WarmUpKeys()) << "no key of mutter's reached the field";
    ASSERT_TRUE(field_.Set("1+2"));
    ASSERT_TRUE(session_->Keys(kShiftPause));
    ASSERT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2=3"; }))
        << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
    const std::string log = ReadFile(root_ / "field.log");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(ReadFile(root_ / "field.log"), log) << "the field received more after the result";
    ASSERT_TRUE(session_->Keys(std::to_string(KEY_X)));
    EXPECT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2=3x"; }))
        << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  }

  bool Shown() { return x_.FindWindow("SUMLET", true) != 0; }
  bool EventuallyShown(bool shown) {
    return WaitUntil([&] { return Shown() == shown; });
  }

  XClient x_;
  ChildProcess sumlet_;
  CommandedField field_;
};

// GNOME binds no shortcuts for the program: it says so once, and Pause still works through
// the X11 grab while an X11 window (its own) has the focus.
TEST_F(GnomeDesktopTest, SaysOnceThatThereAreNoGlobalShortcutsAndPauseWorksInX11Windows) {
  StartSumlet();
  ASSERT_TRUE(WaitUntil([&] { return LogLines("global shortcuts") > 0; }))
      << "nothing was said about the missing shortcuts";
  // Mutter puts the window where it asks and keeps it above the others: the program, which
  // looks within two seconds of showing, says nothing.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(LogLines("does not honour"), 0);
  ASSERT_TRUE(WaitUntil([&] { return x_.ActiveWindow() == x_.FindWindow("SUMLET", true); }))
      << "the window did not take the focus: active " << x_.ActiveWindow() << " SUMLET "
      << x_.FindWindow("SUMLET", true);
  ASSERT_TRUE(session_->Keys(kPause));
  EXPECT_TRUE(EventuallyShown(false)) << "Pause did not hide the window";
  EXPECT_EQ(LogLines("global shortcuts"), 1);
}

// What a GNOME user binds in the desktop's keyboard settings.
TEST_F(GnomeDesktopTest, ToggleHidesAndShowsTheWindow) {
  StartSumlet();
  for (const bool shown : {false, true}) {
    EXPECT_EQ(RunToEnd({SUMLET_EXECUTABLE, "--toggle"}, ProgramEnv(), root_ / "toggle.log"), 0);
    EXPECT_TRUE(EventuallyShown(shown)) << (shown ? "not shown again" : "not hidden");
  }
}

// Shift+Pause in an X11 field: the grab takes it, XTest types. The result arrives once, and
// nothing follows it: no key is left held (a held key repeats), and a letter types a letter.
TEST_F(GnomeDesktopTest, ShiftPauseCalculatesOnceInAnX11FieldAndLeavesNoKeyHeld) {
  StartSumlet();
  ShiftPauseCalculatesOnce();
}

// GNOME's remote-desktop dialog is answered with the keys, as a user would: Tab to the switch
// "Allow remote interaction", Space turns it on, Alt+S is "Share". That needs the dialog to
// have the focus, which GNOME gives it only above the window it names as its parent.
constexpr char kAllowRemoteInteraction[] = "w300 15 w300 57 w300 +56 31 -56";

// A start that brings a remote-desktop permission this desktop does not know (one from
// another desktop, say) asks the desktop for it, and GNOME asks the user. Its dialog must be the
// program's: above its window, with the focus, where the user sees it and can answer it with the
// keys.
TEST_F(GnomeDesktopTest, TheRemoteDesktopDialogBelongsToTheWindowAndShiftPauseTypesOnceAfterIt) {
  fs::create_directories(root_ / "home" / ".config" / "sumlet");
  WriteFile(root_ / "home" / ".config" / "sumlet" / "sumlet.ini",
            "[Portal]\r\nRestoreToken=from-another-session\r\n");
  StartSumlet();
  const xcb_window_t window = x_.FindWindow("SUMLET", true);
  xcb_window_t dialog = 0;
  ASSERT_TRUE(WaitUntil([&] { return (dialog = x_.FindWindow("Remote desktop", true)) != 0; }))
      << "no dialog above the program's X11 window";
  EXPECT_EQ(x_.Cardinals(dialog, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{window});
  ASSERT_TRUE(WaitUntil([&] { return x_.ActiveWindow() == dialog; }))
      << "the dialog does not have the focus";
  ASSERT_TRUE(session_->Keys(kAllowRemoteInteraction));
  ASSERT_TRUE(WaitUntil([&] { return x_.FindWindow("Remote desktop", true) == 0; }))
      << "the keys did not answer the dialog";
  // After the consent the in-place calculation still types once and leaves nothing held.
  ShiftPauseCalculatesOnce();
}

// The program's keys through GNOME's remote-desktop portal, after the user allowed them: each
// call waits for the answer to the one before, or mutter receives them out of order (a Shift
// after its letter, a release before its press, which leaves the key held and repeating); and
// the end of a sequence releases what it still holds.
TEST_F(GnomeDesktopTest, RemoteDesktopKeysArriveInOrderAndNoneStaysHeld) {
  ASSERT_TRUE(StartActiveField("")) << "the field did not become the active window";
  ASSERT_TRUE(WarmUpKeys()) << "no key of mutter's reached the field";
  ASSERT_TRUE(field_.Set(""));
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  char parent[32];
  std::snprintf(parent, sizeof parent, "x11:%x", x_.FindWindow("text field", true));
  ChildProcess keys({PORTAL_KEYS, "--parent", parent}, session_->X11Env(),
                    root_ / "portal_keys.log", -1, input[0]);
  close(input[0]);
  const auto said = [&](const std::string& line, int times = 1) {
    return WaitUntil([&] {
      const std::string log = ReadFile(root_ / "portal_keys.log");
      int count = 0;
      for (std::size_t at = log.find(line + "\n"); at != std::string::npos;
           at = log.find(line + "\n", at + 1)) {
        ++count;
      }
      return count >= times;
    });
  };
  const auto send = [&](const std::string& line) {
    const std::string text = line + "\n";
    return write(input[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  };
  xcb_window_t dialog = 0;
  ASSERT_TRUE(WaitUntil([&] {
    dialog = x_.FindWindow("Remote desktop", true);
    return dialog != 0 && x_.ActiveWindow() == dialog;
  })) << "no dialog with the focus";
  ASSERT_TRUE(session_->Keys(kAllowRemoteInteraction));
  ASSERT_TRUE(said("ready")) << ReadFile(root_ / "portal_keys.log");
  ASSERT_TRUE(WaitUntil([&] { return x_.ActiveWindow() == x_.FindWindow("text field", true); }));

  // Shift+A, B, ten times, as fast as the calls go: "AbAb...".
  std::string line = "keys";
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    line += " 10:1 41:1 41:0 10:0 42:1 42:0";
    expected += "Ab";
  }
  ASSERT_TRUE(send(line));
  ASSERT_TRUE(said("sent"));
  EXPECT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == expected; }))
      << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  // A sequence that ends with Shift and C still down leaves neither held.
  ASSERT_TRUE(send("keys 10:1 43:1"));
  ASSERT_TRUE(said("sent", 2));
  ASSERT_TRUE(send("release"));
  ASSERT_TRUE(said("released"));
  expected += "C";
  const auto settled = [&] {
    const std::string before = ReadFile(root_ / "field.log");
    std::this_thread::sleep_for(2s);
    return ReadFile(root_ / "field.log") == before;
  };
  EXPECT_TRUE(settled()) << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  EXPECT_EQ(LastFieldText(root_ / "field.log"), expected);
  ASSERT_TRUE(session_->Keys(std::to_string(KEY_X)));
  EXPECT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == expected + "x"; }))
      << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  close(input[1]);
  EXPECT_TRUE(keys.WaitExit().has_value());
}

}  // namespace
}  // namespace sumlet::testing
