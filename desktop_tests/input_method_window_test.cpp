// The program with a real Japanese input method: fcitx5 with mozc, reached through fcitx5's
// Qt 6 module, as a Japanese desktop has it. mozc types digits and operators full-width in
// its default mode, keeps the keys of an open composition, and hands every other key on a
// little later than the keyboard had it; fcitx5 switches input methods on a lone Shift tap.
//
// mozc_server refuses to run as root: as root, the test runs the input method, its session
// bus and the programs under test as an unprivileged user (setpriv). openbox starts without
// XMODIFIERS, as it would otherwise hang in XIM code when the input method ends.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"
#include "desktop_tests/x_session.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kMozcServer[] = "/usr/lib/mozc/mozc_server";
constexpr char kQtModule[] =
    "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/"
    "libfcitx5platforminputcontextplugin.so";
// The user the input method runs as when the test runs as root ("nobody").
constexpr uid_t kUser = 65534;

// Keyboard US and mozc, as a Japanese user sets them up; mozc is what "fcitx5-remote -o"
// turns on.
constexpr char kProfile[] =
    "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=mozc\n\n"
    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
    "[Groups/0/Items/1]\nName=mozc\nLayout=\n\n"
    "[GroupOrder]\n0=Default\n";

class InputMethodWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    StartSession({"Xvfb", "openbox", "xdotool", "xclip", "fcitx5", "fcitx5-remote", "setpriv"},
                 "xvfb, openbox, xdotool, xclip, fcitx5, util-linux");
    if (IsSkipped() || HasFatalFailure()) return;
    if (access(kMozcServer, X_OK) != 0 || access(kQtModule, R_OK) != 0) {
      GTEST_SKIP() << "mozc or fcitx5's Qt 6 module is not installed (Debian fcitx5-mozc, "
                      "fcitx5-frontend-qt6)";
    }
    fs::create_directories(root_ / "home" / ".config" / "fcitx5");
    WriteFile(root_ / "home" / ".config" / "fcitx5" / "profile", kProfile);
    if (geteuid() == 0) {
      // Everything the user's programs write is theirs; the logs stay the test's.
      for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        ASSERT_EQ(lchown(entry.path().c_str(), kUser, kUser), 0) << entry.path();
      }
      ASSERT_EQ(chown(root_.c_str(), kUser, kUser), 0);
      asUser_ = {"setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                 "--clear-groups", "--"};
    }
    WriteFile(root_ / "bus.conf", PrivateBusConfig((root_ / "runtime").string()));
    chmod((root_ / "bus.conf").c_str(), 0644);
    bus_ = ChildProcess(User({"dbus-daemon", "--config-file=" + (root_ / "bus.conf").string(),
                              "--nofork", "--print-address=1"}),
                        session_->Env(), root_ / "bus.log");
    std::string address;
    ASSERT_TRUE(WaitUntil([&] {
      address = ReadFile(root_ / "bus.log");
      return address.find('\n') != std::string::npos;
    })) << "the session bus did not start";
    env_ = WithEntry(session_->Env(),
                     "DBUS_SESSION_BUS_ADDRESS=" + address.substr(0, address.find('\n')));
    env_.push_back("QT_IM_MODULE=fcitx");
    fcitx_ = ChildProcess(User({"fcitx5"}), env_, root_ / "fcitx5.log");
    ASSERT_TRUE(WaitUntil([&] { return Remote({"-q"}) == "Default"; }))
        << "fcitx5 did not answer: " << ReadFile(root_ / "fcitx5.log");
  }

  void TearDown() override {
    // End waits for a process that was never started.
    for (ChildProcess* program : {&sumlet_, &field_, &clipboardOwner_}) {
      if (program->Pid() > 0) program->End();
    }
    // fcitx5 starts mozc_server, which outlives it and takes no SIGTERM while it works.
    fcitx_.EndWithChildren();
    if (bus_.Pid() > 0) bus_.End();
    EndSession({"sumlet.log", "field.log", "fcitx5.log", "remote.log", "xdotool.log", "openbox.log",
                "xvfb.log"});
  }

  std::vector<std::string> User(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), asUser_.begin(), asUser_.end());
    return argv;
  }

  // What fcitx5-remote prints with `args` (without its line break).
  std::string Remote(const std::vector<std::string>& args) {
    const fs::path out = root_ / "remote.out";
    std::error_code ignored;
    fs::remove(out, ignored);
    std::vector<std::string> argv =
        User({"sh", "-c", "exec \"$0\" \"$@\" > '" + out.string() + "'", "fcitx5-remote"});
    argv.insert(argv.end(), args.begin(), args.end());
    RunToEnd(argv, env_, root_ / "remote.log");
    std::string text = ReadFile(out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Turns the focused window's input method on (mozc) or off (keyboard-us) and waits until
  // fcitx5 says so. fcitx5 names mozc before it has loaded it, and keys typed meanwhile
  // pass as they are: its log says when it has.
  void InputMethod(bool on) {
    const std::string name = on ? "mozc" : "keyboard-us";
    EXPECT_TRUE(WaitUntil([&] {
      Remote({on ? "-o" : "-c"});
      return Remote({"-n"}) == name;
    })) << "fcitx5 did not switch to "
        << name;
    if (on) {
      EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(root_ / "fcitx5.log").find("Loaded addon mozc") != std::string::npos;
      })) << "fcitx5 did not load mozc";
    }
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunToEnd(argv, env_, root_ / "xdotool.log"), 0);
  }

  void Activate(xcb_window_t window) {
    Xdotool({"windowactivate", std::to_string(window)});
    EXPECT_TRUE(WaitUntil([&] { return session_->ActiveWindow() == window; }));
  }

  xcb_window_t StartSumlet() {
    sumlet_ = ChildProcess(User({(App() / "sumlet").string()}), env_, root_ / "sumlet.log");
    const xcb_window_t window = WaitForWindow("SUMLET");
    if (window != 0) Activate(window);
    return window;
  }

  // Types `keys` (ASCII) with mozc on until they make the composition `preedit` in the text
  // field, which holds `text`. mozc sometimes hands a field's first keys on as they are, on a
  // busy machine; what they typed is taken back and they are typed again.
  bool Compose(const std::string& keys, const std::string& preedit, const std::string& text) {
    const fs::path log = root_ / "field.log";
    for (int attempt = 0; attempt < 10; ++attempt) {
      InputMethod(true);
      Xdotool({"type", keys});
      if (WaitUntil([&] { return LastFieldText(log, "preedit: ") == preedit; }, 3s)) return true;
      Xdotool({"key", "Escape"});  // ends any composition of a part of them
      WaitUntil([&] { return LastFieldText(log, "preedit: ").empty(); });
      for (std::size_t typed = LastFieldText(log).size(); typed > text.size(); --typed) {
        Xdotool({"key", "BackSpace"});
      }
      if (!WaitUntil([&] { return LastFieldText(log) == text; })) return false;
    }
    return false;
  }

  // Ctrl+1 saves page 0, behind every key sent before it: the input method hands keys on in
  // order. Its text once written, or what it held when the guard ran out.
  std::string PageAfterCtrl1() {
    const fs::path page = Files() / "memo0.txt";
    Xdotool({"key", "ctrl+1"});
    WaitUntil([&] { return fs::exists(page); });
    return ReadFile(page);
  }

  xcb_window_t StartTextField(const std::string& text) {
    field_ = ChildProcess(User({TEXT_FIELD_APP, "--preedit", text}), env_, root_ / "field.log");
    const xcb_window_t window = WaitForWindow("text field");
    if (window != 0) Activate(window);
    return window;
  }

  std::vector<std::string> asUser_;
  std::vector<std::string> env_;
  ChildProcess bus_;
  ChildProcess fcitx_;
  ChildProcess sumlet_;
  ChildProcess field_;
  ChildProcess clipboardOwner_;
};

// mozc types "1+2" as "１＋２": Enter commits it (the program never sees that Enter), and the
// next Enter evaluates it as "1+2"; the line stays as typed.
TEST_F(InputMethodWindowTest, FullWidthInputGivesItsResult) {
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  InputMethod(true);
  Xdotool({"type", "1+2"});
  Xdotool({"key", "Return", "Return"});
  Xdotool({"type", "(1+2)*3"});
  Xdotool({"key", "Return", "Return"});
  EXPECT_EQ(PageAfterCtrl1(), "１＋２\r\n=3\r\n（１＋２）＊３\r\n=9\r\n");
}

// The value "１０" typed into the field of variable a with mozc on is read as 10.
TEST_F(InputMethodWindowTest, AFullWidthFieldIsRead) {
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  Xdotool({"key", "F3"});  // into the panel, its first field (a) selected
  InputMethod(true);
  Xdotool({"type", "10"});
  Xdotool({"key", "Return"});  // commits "１０"
  InputMethod(false);
  Xdotool({"key", "Escape"});  // back to the pad
  Xdotool({"type", "a+1"});
  Xdotool({"key", "Return"});
  EXPECT_EQ(PageAfterCtrl1(), "a+1\r\n=11\r\n");
}

// mozc hands Shift+Enter on after the keyboard has released Shift: the event still says
// Shift, and with 計算優先 down Shift+Enter only breaks the line.
TEST_F(InputMethodWindowTest, ShiftEnterStaysShiftEnter) {
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    InputMethod(false);
    Xdotool({"type", "1+2"});
    InputMethod(true);
    Xdotool({"keydown", "--delay", "0", "shift", "key", "--delay", "0", "Return", "keyup",
             "--delay", "0", "shift"});
    expected += "1+2\r\n";
  }
  EXPECT_EQ(PageAfterCtrl1(), expected);
}

// The same for Ctrl: Ctrl+H, handed on after Ctrl has gone up, still turns hexadecimal on.
TEST_F(InputMethodWindowTest, CtrlShortcutsKeepTheirCtrl) {
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  InputMethod(true);
  Xdotool({"keydown", "--delay", "0", "ctrl", "key", "--delay", "0", "h", "keyup", "--delay", "0",
           "ctrl"});
  InputMethod(false);
  Xdotool({"type", "255"});
  Xdotool({"key", "Return"});
  EXPECT_EQ(PageAfterCtrl1(), "255\r\n=255(0xFF)\r\n");
}

// Shift+Pause in another application's field leaves its input method as it was: fcitx5
// switches on a lone Shift tap, which the calculation must not hand it. Shift is held as a
// person holds it, until the result is there: the field never sees the grabbed Pause, so a
// Shift let go before the program has even seen the hotkey is a lone tap of the user's own.
TEST_F(InputMethodWindowTest, ShiftPauseKeepsTheFieldsInputMethod) {
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  ASSERT_NE(StartTextField(""), 0u) << "the text field did not start";
  // Typed through the input method: once it is in the field, fcitx5 has the field's focus,
  // and turns mozc on there, not in the window that had the focus before.
  InputMethod(false);
  Xdotool({"type", "1+2"});
  ASSERT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2"; }));
  Xdotool({"key", "ctrl+a"});
  InputMethod(true);
  Xdotool({"keydown", "shift", "key", "Pause"});
  EXPECT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "1+2=3"; }))
      << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  Xdotool({"keyup", "shift"});
  EXPECT_EQ(Remote({"-n"}), "mozc");
}

// With a composition open ("１＋２" behind "7*8"), the cut takes nothing: the calculation
// types nothing, rather than the result of what the clipboard held before, and says why.
TEST_F(InputMethodWindowTest, ShiftPauseTypesNothingDuringAComposition) {
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  WriteFile(root_ / "clipboard.txt", "100+1");
  clipboardOwner_ = ChildProcess(
      {"xclip", "-quiet", "-selection", "clipboard", (root_ / "clipboard.txt").string()}, env_,
      root_ / "xclip.log");
  const xcb_window_t field = StartTextField("");
  ASSERT_NE(field, 0u) << "the text field did not start";
  InputMethod(false);
  Xdotool({"type", "7*8"});
  ASSERT_TRUE(WaitUntil([&] { return LastFieldText(root_ / "field.log") == "7*8"; }));
  ASSERT_TRUE(Compose("1+2", "１＋２", "7*8")) << ReadFile(root_ / "field.log");
  Xdotool({"key", "shift+Pause"});
  const fs::path log = root_ / "sumlet.log";
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).find("typed nothing") != std::string::npos; }))
      << ReadFile(log);
  // The reason comes once the calculation has ended; what it sent has reached the field.
  ASSERT_TRUE(session_->Sync(field));
  EXPECT_EQ(LastFieldText(root_ / "field.log"), "7*8");
}

}  // namespace
}  // namespace sumlet::testing
