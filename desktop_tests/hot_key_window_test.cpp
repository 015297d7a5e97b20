// The global hotkeys in a real X session: Pause shows and hides the program, Shift+Pause
// calculates the selection of another application's text field in place.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"
#include "desktop_tests/x_session.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPauseKeysym = 0xff13;

// The last "text: ..." line the text field program printed.
class HotKeyWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    StartSession({"Xvfb", "openbox", "xdotool", "xclip"}, "xvfb, openbox, xdotool, xclip");
  }

  void TearDown() override {
    sumlet_.Kill();
    field_.Kill();
    if (grabber_) xcb_disconnect(grabber_);
    EndSession({"sumlet.log", "field.log", "xdotool.log", "xclip.log", "openbox.log", "xvfb.log"});
  }

  // Starts the program and waits until its start has ended: the window is on the screen and
  // the event loop, which runs only after the hotkeys are registered, answers a ping.
  xcb_window_t StartSumlet() {
    sumlet_ = ChildProcess({(App() / "sumlet").string()}, session_->Env(), root_ / "sumlet.log");
    const xcb_window_t window = WaitForWindow("SUMLET");
    if (window == 0 || !session_->Sync(window)) return 0;
    return window;
  }

  bool WaitForMapState(xcb_window_t window, bool viewable) {
    return WaitUntil([&] { return session_->IsViewable(window) == viewable; });
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunToEnd(argv, session_->Env(), root_ / "xdotool.log"), 0);
  }

  std::string Clipboard() {
    const fs::path out = root_ / "clipboard.txt";
    std::error_code ignored;
    fs::remove(out, ignored);
    RunToEnd({"sh", "-c", "xclip -o -selection clipboard > '" + out.string() + "'"},
             session_->Env(), root_ / "xclip.log");
    return ReadFile(out);
  }

  // The text field program holding `text`, all selected, as the active window; with a key
  // delay it spends that many milliseconds on every key event, as a slow application does.
  xcb_window_t StartActiveTextField(const std::string& text, int keyDelay = 0) {
    field_ = ChildProcess({TEXT_FIELD_APP, "--key-delay", std::to_string(keyDelay), text},
                          session_->Env(), root_ / "field.log");
    const xcb_window_t window = WaitForWindow("text field");
    if (window == 0) return 0;
    Xdotool({"windowactivate", std::to_string(window)});
    if (!WaitUntil([&] { return session_->ActiveWindow() == window; })) return 0;
    return session_->Sync(window) ? window : 0;
  }

  ChildProcess sumlet_;
  ChildProcess field_;
  xcb_connection_t* grabber_ = nullptr;
};

struct InPlaceCase {
  const char* name;
  const char* settings;
  const char* selection;
  const char* fieldAfter;
  const char* clipboardAfter;
  int keyDelay;  // milliseconds the field spends on each key event
};

void PrintTo(const InPlaceCase& c, std::ostream* out) {
  *out << '"' << c.selection << '"';
}

class InPlaceWindowTest : public HotKeyWindowTest,
                          public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceWindowTest, ShiftPauseTypesTheResultBehindTheSelection) {
  const InPlaceCase& row = GetParam();
  std::ofstream(Files() / "sumlet.ini", std::ios::binary) << row.settings;
  ASSERT_NE(StartSumlet(), 0u) << "the program did not start";
  const xcb_window_t field = StartActiveTextField(row.selection, row.keyDelay);
  ASSERT_NE(field, 0u) << "the text field program did not become the active window";
  ASSERT_EQ(LastFieldText(root_ / "field.log"), row.selection);

  const auto start = std::chrono::steady_clock::now();
  Xdotool({"key", "shift+Pause"});
  const bool typed =
      WaitUntil([&] { return LastFieldText(root_ / "field.log") == row.fieldAfter; });
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(typed) << "the field reads \"" << LastFieldText(root_ / "field.log") << "\"";
  if (typed) {
    std::cout << "in-place calculation of \"" << row.selection << "\": " << took.count()
              << " ms from the key to the result in the field\n";
    RecordProperty("in_place_ms", static_cast<int>(took.count()));
  }
  EXPECT_EQ(Clipboard(), row.clipboardAfter);
  EXPECT_EQ(session_->ActiveWindow(), field) << "the hotkey took the focus";
}

// The slow field handles each key later than the program sends the next: the calculation must
// wait for its cut and its paste, not for a fixed time.
INSTANTIATE_TEST_SUITE_P(Selections, InPlaceWindowTest,
                         ::testing::Values(InPlaceCase{"Decimal", "", "1+2", "1+2=3", "=3", 0},
                                           InPlaceCase{"WithHex", "[Tool]\r\nhex=1\r\n", "255",
                                                       "255=255(0xFF)", "=255(0xFF)", 0},
                                           InPlaceCase{"SlowField", "", "1+2", "1+2=3", "=3", 150}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HotKeyWindowTest, PauseHidesAndShowsTheWindow) {
  const xcb_window_t window = StartSumlet();
  ASSERT_NE(window, 0u) << "the program did not start";

  Xdotool({"key", "Pause"});
  EXPECT_TRUE(WaitForMapState(window, false)) << "Pause did not hide the window";
  Xdotool({"key", "Pause"});
  EXPECT_TRUE(WaitForMapState(window, true)) << "Pause did not show the window again";
  EXPECT_TRUE(WaitUntil([&] { return session_->ActiveWindow() == window; }))
      << "the shown window is not the active one";
}

TEST_F(HotKeyWindowTest, AltPauseRaisesNothing) {
  const xcb_window_t window = StartSumlet();
  ASSERT_NE(window, 0u) << "the program did not start";

  Xdotool({"key", "alt+Pause"});
  // Events reach the program in order: once it answers a ping sent after the key, it has
  // handled any hotkey the key raised.
  ASSERT_TRUE(session_->Sync(window));
  EXPECT_TRUE(session_->IsViewable(window)) << "alt+Pause hid the window";
  Xdotool({"key", "Pause"});
  EXPECT_TRUE(WaitForMapState(window, false)) << "Pause did not hide the window";
}

TEST_F(HotKeyWindowTest, KeyGrabbedByAnotherClientLeavesTheProgramRunning) {
  grabber_ = xcb_connect(session_->Display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(grabber_));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(grabber_)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(grabber_);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kPauseKeysym);
  const xcb_keycode_t pause = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  ASSERT_NE(pause, 0) << "no keycode for Pause";
  xcb_generic_error_t* error = xcb_request_check(
      grabber_,
      xcb_grab_key_checked(grabber_, 0, root, 0, pause, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr) << "the test could not grab Pause";

  const xcb_window_t window = StartSumlet();
  ASSERT_NE(window, 0u) << "the program did not start";
  EXPECT_FALSE(sumlet_.ExitCode().has_value()) << "the program ended";

  // Pause still belongs to the first client, and the program does not see it.
  Xdotool({"key", "Pause"});
  bool pressed = false;
  WaitUntil([&] {
    while (xcb_generic_event_t* event = xcb_poll_for_event(grabber_)) {
      const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
      pressed |= (event->response_type & 0x7f) == XCB_KEY_PRESS && key->detail == pause;
      std::free(event);
    }
    return pressed;
  });
  EXPECT_TRUE(pressed) << "the first client lost its grab of Pause";
  ASSERT_TRUE(session_->Sync(window)) << "the program does not answer";
  EXPECT_TRUE(session_->IsViewable(window));
  EXPECT_FALSE(sumlet_.ExitCode().has_value()) << "the program ended";
}

}  // namespace
}  // namespace sumlet::testing
