// The timer of bench/in_place.sh: on $DISPLAY, with a running sumlet, starts the test text
// field program and calculates its selection in place RUNS times through Shift+Pause:
//   in_place_time TEXT_FIELD_APP KEY_DELAY_MS RUNS SELECTION EXPECTED
// Each run puts SELECTION into the field, all selected, presses Shift+Pause through XTest
// and waits (at most 5 s) for the field to read EXPECTED; it prints one line a run,
//   "run=3 ms=41.2 ok=1 text=1+2=3"
// where ms is the time from the hotkey to the result in the field (-1 when it never came)
// and ok says whether the field still reads EXPECTED once both programs have handled every
// key. Between runs, the driver waits until the field has handled every key (the field
// answers a property change, which reaches it in order with the keys), so that no key of one
// run reaches the next, and an error box that sumlet opened is closed.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop_tests/x_client.h"

namespace sumlet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kGuard = std::chrono::seconds(30);
constexpr auto kResultLimit = std::chrono::seconds(5);
constexpr std::uint32_t kShiftKeysym = 0xffe1;
constexpr std::uint32_t kPauseKeysym = 0xff13;

class Display : public testing::XClient {
 public:
  Display() { ok_ = Connect(nullptr); }

  bool Ok() const { return ok_; }

  // Changes a property of the window: its owner is told in order with the keys sent before.
  void TouchProperty(xcb_window_t window) {
    const std::uint32_t value = ++touches_;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("SUMLET_SYNC"),
                        XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(connection_);
  }

  xcb_keycode_t Keycode(std::uint32_t keysym) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
  }

  void Key(xcb_keycode_t code, bool down) {
    xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
  }
  void Flush() { xcb_flush(connection_); }

 private:
  std::uint32_t touches_ = 0;
  bool ok_ = false;
};

// The field program with its standard input and output on pipes.
class Field {
 public:
  Field(const char* program, const char* keyDelay) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execl(program, program, "--commands", "--key-delay", keyDelay, "", nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Field() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("in_place_time: write");
    }
  }

  // The next line, or nothing when none comes before `deadline`.
  std::optional<std::string> ReadLine(Clock::time_point deadline) {
    for (;;) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() < 0) return {};
      pollfd fd{from_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      const ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads lines until one satisfies `match` or the deadline passes.
  bool WaitFor(const std::function<bool(const std::string&)>& match, Clock::time_point deadline) {
    while (const auto line = ReadLine(deadline)) {
      if (line->starts_with("text: ")) text_ = line->substr(6);
      if (match(*line)) return true;
    }
    return false;
  }

  // The last text the field reported.
  const std::string& Text() const { return text_; }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_, text_;
};

int Run(const char* program, const char* keyDelay, int runs, const std::string& selection,
        const std::string& expected) {
  Display display;
  if (!display.Ok()) {
    std::fprintf(stderr, "in_place_time: cannot connect to the X display\n");
    return 2;
  }
  const std::vector<xcb_window_t> sumlet = display.FindWindows("SUMLET");
  if (sumlet.empty()) {
    std::fprintf(stderr, "in_place_time: no sumlet window on the display\n");
    return 2;
  }
  Field field(program, keyDelay);
  if (!field.WaitFor([](const std::string& line) { return line.starts_with("text: "); },
                     Clock::now() + kGuard)) {
    std::fprintf(stderr, "in_place_time: the text field program did not start\n");
    return 2;
  }
  xcb_window_t window = 0;
  for (const auto deadline = Clock::now() + kGuard; window == 0 && Clock::now() < deadline;) {
    const auto found = display.FindWindows("text field");
    if (!found.empty()) window = found[0];
    if (window == 0) poll(nullptr, 0, 20);
  }
  const xcb_keycode_t shift = display.Keycode(kShiftKeysym);
  const xcb_keycode_t pause = display.Keycode(kPauseKeysym);
  if (window == 0 || shift == 0 || pause == 0) {
    std::fprintf(stderr, "in_place_time: no text field window or no keys for Shift+Pause\n");
    return 2;
  }

  const auto sync = [&] {
    display.TouchProperty(window);
    return field.WaitFor([](const std::string& line) { return line == "synced"; },
                         Clock::now() + kGuard);
  };
  for (int run = 1; run <= runs; ++run) {
    // Nothing of the last run may still be on its way.
    // Nothing of the last run may still be on its way; an error box of sumlet's is closed.
    for (xcb_window_t box : display.FindWindows("Sumlet")) {
      if (display.IsViewable(box)) display.AskWindowManager(box, "_NET_CLOSE_WINDOW");
    }
    if (!sync()) {
      std::fprintf(stderr, "in_place_time: the text field program does not answer\n");
      return 1;
    }
    for (const auto deadline = Clock::now() + kGuard;
         display.ActiveWindow() != window && Clock::now() < deadline;) {
      display.AskWindowManager(window, "_NET_ACTIVE_WINDOW");
      poll(nullptr, 0, 20);
    }
    field.Send("set " + selection);
    if (!field.WaitFor([&](const std::string& line) { return line == "ready: " + selection; },
                       Clock::now() + kGuard)) {
      std::fprintf(stderr, "in_place_time: the field did not take the selection\n");
      return 1;
    }

    const Clock::time_point start = Clock::now();
    display.Key(shift, true);
    display.Key(pause, true);
    display.Key(pause, false);
    display.Key(shift, false);
    display.Flush();
    const bool typed = field.WaitFor(
        [&](const std::string& line) { return line == "text: " + expected; }, start + kResultLimit);
    const double ms =
        typed ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1;
    // The field has handled every key sent so far, sumlet's last paste among them.
    sync();
    std::printf("run=%d ms=%.1f ok=%d text=%s\n", run, ms, field.Text() == expected ? 1 : 0,
                field.Text().c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace sumlet

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: in_place_time TEXT_FIELD_APP KEY_DELAY_MS RUNS SELECTION EXPECTED\n");
    return 2;
  }
  return sumlet::Run(argv[1], argv[2], std::atoi(argv[3]), argv[4], argv[5]);
}
