// The program as on a Wayland session whose desktop has the portal: a private session bus
// (dbus-daemon) with the fake portal on it, the window on Xvfb as under XWayland. The portal's
// Activated signal, not a key grab, drives the hotkeys.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"
#include "desktop_tests/x_session.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

class PortalWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    StartSession({"Xvfb", "openbox", "xdotool", "dbus-daemon", "dbus-send"},
                 "xvfb, openbox, xdotool, dbus");
    if (IsSkipped() || HasFatalFailure()) return;
    // Only the fake portal owns a name on the bus.
    const std::string address = StartPrivateBus(bus_, root_, root_, session_->Env());
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    env_ = WithEntry(session_->Env(), "DBUS_SESSION_BUS_ADDRESS=" + address);
    env_.push_back("XDG_SESSION_TYPE=wayland");
    portal_ = ChildProcess({FAKE_PORTAL}, env_, root_ / "portal.log");
    ASSERT_TRUE(WaitUntil([&] {
      return ReadFile(root_ / "portal.log").find("ready") != std::string::npos;
    })) << ReadFile(root_ / "portal.log");
  }

  void TearDown() override {
    sumlet_.Kill();
    portal_.Kill();
    bus_.Kill();
    EndSession({"sumlet.log", "portal.log", "bus.log", "dbus-send.log", "openbox.log"});
  }

  // Starts the program and waits until the portal has bound both hotkeys.
  xcb_window_t StartSumlet() {
    sumlet_ = ChildProcess({(App() / "sumlet").string()}, env_, root_ / "sumlet.log");
    xcb_window_t window = 0;
    WaitUntil([&] {
      window = session_->FindWindow("SUMLET");
      return window != 0 && session_->IsViewable(window);
    });
    if (window == 0 || !WaitUntil([&] {
          return AskPortal("Calls").find("shortcut calculate-in-place") != std::string::npos;
        })) {
      return 0;
    }
    return window;
  }

  // Calls a method of the fake portal's control interface; its reply as dbus-send prints it.
  std::string AskPortal(const std::string& method, const std::string& argument = "") {
    std::vector<std::string> argv{"dbus-send",
                                  "--session",
                                  "--print-reply",
                                  "--dest=org.freedesktop.portal.Desktop",
                                  "/org/freedesktop/portal/desktop",
                                  "org.sumlet.FakePortal." + method};
    if (!argument.empty()) argv.push_back("string:" + argument);
    const fs::path out = root_ / "reply.txt";
    std::error_code ignored;
    fs::remove(out, ignored);
    ChildProcess(argv, env_, out).WaitExit();
    return ReadFile(out);
  }

  // The text field behind the portal's keys.
  std::string Field() {
    std::smatch match;
    const std::string reply = AskPortal("Field");
    return std::regex_search(reply, match, std::regex("string \"(.*)\"")) ? match[1].str() : "";
  }

  std::vector<std::string> env_;
  ChildProcess bus_;
  ChildProcess portal_;
  ChildProcess sumlet_;
};

TEST_F(PortalWindowTest, ActivatedOneHidesAndShowsTheWindow) {
  const xcb_window_t window = StartSumlet();
  ASSERT_NE(window, 0u) << "the program did not start or did not bind its hotkeys";

  AskPortal("Activate", "show-hide");
  EXPECT_TRUE(WaitUntil([&] { return !session_->IsViewable(window); }))
      << "the portal's hotkey 1 did not hide the window";
  AskPortal("Activate", "show-hide");
  EXPECT_TRUE(WaitUntil([&] { return session_->IsViewable(window); }))
      << "the portal's hotkey 1 did not show the window";

  // The desktop has the keys now: the program holds no X11 grab of Pause besides.
  EXPECT_EQ(RunToEnd({"xdotool", "key", "Pause"}, env_, root_ / "xdotool.log"), 0);
  ASSERT_TRUE(session_->Sync(window));
  EXPECT_TRUE(session_->IsViewable(window)) << "Pause reached the program through X11 too";
}

TEST_F(PortalWindowTest, ActivatedTwoCalculatesInPlaceThroughThePortal) {
  const xcb_window_t window = StartSumlet();
  ASSERT_NE(window, 0u) << "the program did not start or did not bind its hotkeys";
  // The portal's field stands for a Wayland window in front: no X11 window is on the screen.
  AskPortal("Activate", "show-hide");
  ASSERT_TRUE(WaitUntil([&] { return !session_->IsViewable(window); }));
  AskPortal("SetField", "6*7");
  AskPortal("Activate", "calculate-in-place");
  EXPECT_TRUE(WaitUntil([&] { return Field() == "6*7=42"; })) << "the field reads " << Field();
  EXPECT_NE(ReadFile(Files() / "sumlet.ini").find("RestoreToken="), std::string::npos)
      << "the remote-desktop restore token was not kept";
}

}  // namespace
}  // namespace sumlet::testing
