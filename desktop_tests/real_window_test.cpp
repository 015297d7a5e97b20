// The desktop program in a real X session: a private Xvfb with openbox, the program copied into
// a folder of its own so that its files land beside it, input from xdotool.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"
#include "desktop_tests/x_session.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

using Ini = std::map<std::string, std::map<std::string, std::string>>;

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

Ini ParseIni(const std::string& text) {
  Ini ini;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[') && line.ends_with(']')) {
      section = line.substr(1, line.size() - 2);
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      ini[section][line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return ini;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

class RealWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    StartSession({"Xvfb", "openbox", "xdotool", "xmessage"}, "xvfb, openbox, xdotool, x11-utils");
  }

  void TearDown() override {
    sumlet_.Kill();
    other_.Kill();
    EndSession({"sumlet.log", "second.log", "xdotool.log", "openbox.log", "xvfb.log"});
  }

  ChildProcess StartSumlet() {
    return ChildProcess({(App() / "sumlet").string()}, session_->Env(), root_ / "sumlet.log");
  }

  void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunToEnd(argv, session_->Env(), root_ / "xdotool.log"), 0) << Joined(argv);
  }

  // Another client's window, made the active one.
  xcb_window_t ActivateOtherWindow() {
    other_ = ChildProcess({"xmessage", "-title", "other", "-geometry", "+600+500", "other"},
                          session_->Env(), root_ / "xmessage.log");
    const xcb_window_t other = WaitForWindow("other");
    if (other == 0) return 0;
    Xdotool({"windowactivate", std::to_string(other)});
    EXPECT_TRUE(WaitUntil([&] { return session_->ActiveWindow() == other; }));
    return other;
  }

  // Waits until the running copy has finished its start-up. It accepts a connection on its
  // single-instance socket only from its event loop, and an accepted connection is one more
  // socket among its descriptors; a connection that sends nothing asks for nothing.
  bool WaitForEventLoop() {
    fs::path socketPath;
    if (!WaitUntil([&] {
          std::error_code error;
          for (const auto& entry : fs::recursive_directory_iterator(root_ / "runtime", error)) {
            if (entry.is_socket()) socketPath = entry.path();
          }
          return !socketPath.empty();
        })) {
      return false;
    }
    const auto sockets = [this] {
      int count = 0;
      std::error_code error;
      for (const auto& fd :
           fs::directory_iterator("/proc/" + std::to_string(sumlet_.Pid()) + "/fd", error)) {
        count += fs::read_symlink(fd.path(), error).string().starts_with("socket:");
      }
      return count;
    };
    const int before = sockets();
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool accepted =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        WaitUntil([&] { return sockets() > before; });
    close(fd);
    return accepted;
  }

  ChildProcess sumlet_;
  ChildProcess other_;
};

TEST_F(RealWindowTest, StaysOnTopWithoutTaskbarEntryOrDecorations) {
  sumlet_ = StartSumlet();
  const xcb_window_t window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";

  // The window manager keeps _NET_WM_STATE and may add the states a moment after the map.
  std::vector<std::string> states;
  EXPECT_TRUE(WaitUntil([&] {
    states = session_->AtomNames(window, "_NET_WM_STATE");
    return Contains(states, "_NET_WM_STATE_ABOVE") &&
           Contains(states, "_NET_WM_STATE_SKIP_TASKBAR");
  })) << "_NET_WM_STATE = "
      << Joined(states);

  const std::vector<std::string> types = session_->AtomNames(window, "_NET_WM_WINDOW_TYPE");
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0], "_NET_WM_WINDOW_TYPE_UTILITY") << Joined(types);

  // Flags, functions, decorations, ...: the decorations field counts and is empty.
  const std::vector<std::uint32_t> motif = session_->Cardinals(window, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  EXPECT_NE(motif[0] & 2u, 0u);
  EXPECT_EQ(motif[2], 0u);
}

TEST_F(RealWindowTest, TypedLineAndSettingsAreWrittenOnSigterm) {
  sumlet_ = StartSumlet();
  const xcb_window_t window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";
  const auto [width, height] = session_->Size(window);

  Xdotool({"mousemove", "--window", std::to_string(window), std::to_string(width / 2),
           std::to_string(height / 2), "click", "1"});
  Xdotool({"type", "1+2"});
  Xdotool({"key", "Return"});
  ASSERT_TRUE(session_->Sync(window)) << "the program did not answer a ping";

  sumlet_.Signal(SIGTERM);
  EXPECT_EQ(sumlet_.WaitExit(), 0);

  EXPECT_EQ(ReadFile(Files() / "memo0.txt"), "1+2\r\n=3\r\n");
  // A first close writes every key; nothing was changed, so each holds its default.
  const Ini expected{
      {"Form", {{"Top", "0"}, {"Left", "0"}, {"Width", "630"}, {"Height", "460"}}},
      {"Tool",
       {{"dec", "1"},
        {"hex", "0"},
        {"bin", "0"},
        {"culc", "1"},
        {"Trans", "0"},
        {"Pittiri", "1"},
        {"Stay", "0"},
        {"HomeClear", "1"},
        {"tab", "0"},
        {"NowTab", "0"},
        {"sepa", "0"},
        {"Autostart", "0"}}},
  };
  EXPECT_EQ(ParseIni(ReadFile(Files() / "sumlet.ini")), expected);
}

TEST_F(RealWindowTest, SecondStartEndsWithOneAndActivatesTheRunningCopy) {
  sumlet_ = StartSumlet();
  const xcb_window_t window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";
  ASSERT_NE(ActivateOtherWindow(), 0u);

  EXPECT_EQ(RunToEnd({(App() / "sumlet").string()}, session_->Env(), root_ / "second.log"), 1);
  EXPECT_TRUE(WaitUntil([&] { return session_->ActiveWindow() == window; }))
      << "active window: " << session_->ActiveWindow() << ", SUMLET: " << window;
  // Neither copy has written anything: the first writes only when it ends.
  EXPECT_EQ(Entries(Files()), std::set<std::string>{});
  EXPECT_FALSE(sumlet_.ExitCode().has_value()) << "the first copy ended";
}

TEST_F(RealWindowTest, SecondStartShowsAResidentCopy) {
  const std::string settings = "[Tool]\r\nStay=1\r\n";
  WriteFile(Files() / "sumlet.ini", settings);
  session_->OwnSystemTray();
  sumlet_ = StartSumlet();
  ASSERT_TRUE(WaitForEventLoop()) << "the first copy does not accept connections";
  // A window shown during the start would be on the screen once the window manager has
  // handled the program's requests.
  if (const xcb_window_t early = session_->FindWindow("SUMLET"); early != 0) {
    ASSERT_TRUE(session_->Sync(early) && session_->SyncWindowManager());
    EXPECT_FALSE(session_->IsViewable(early)) << "a resident start shows its window";
  }

  EXPECT_EQ(RunToEnd({(App() / "sumlet").string()}, session_->Env(), root_ / "second.log"), 1);
  EXPECT_NE(WaitForWindow(), 0u) << "the second start did not show the first copy";
  EXPECT_EQ(ReadFile(Files() / "sumlet.ini"), settings);
}

TEST_F(RealWindowTest, ResidentWithoutATrayShowsItsWindowAtStart) {
  WriteFile(Files() / "sumlet.ini", "[Tool]\r\nStay=1\r\n");
  sumlet_ = StartSumlet();
  EXPECT_NE(WaitForWindow(), 0u) << "a resident start without a tray shows nothing";
}

TEST_F(RealWindowTest, TheWindowIsNamedSumletAlone) {
  sumlet_ = StartSumlet();
  const xcb_window_t window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";
  EXPECT_EQ(session_->Text(window, "_NET_WM_NAME"), std::optional<std::string>("SUMLET"));
}

// A signal while a start-up error box is open ends the program once the start is complete,
// without a hang and without touching what stands where its folder should be.
TEST_F(RealWindowTest, SigtermDuringAStartUpErrorBoxEndsTheProgram) {
  const fs::path config = Files().parent_path();
  fs::remove_all(config);
  WriteFile(config, "not a folder");  // no place for the settings and pages
  sumlet_ = StartSumlet();
  ASSERT_NE(WaitForWindow("Sumlet"), 0u) << "no error box appeared";
  sumlet_.Signal(SIGTERM);
  EXPECT_EQ(sumlet_.WaitExit(), 0);
  EXPECT_EQ(ReadFile(config), "not a folder");
}

// Summoned in each way, the window takes the keys at once: no click before typing.
struct Summons {
  const char* name;
  void (*summon)(class TypingWithoutAClickTest& test);
  const char* typed;  // xdotool keys after the summons, each one a `key` argument
  const char* page;   // the page's file after SIGTERM
  const char* file = "memo0.txt";
};

void PrintTo(const Summons& summons, std::ostream* out) {
  *out << summons.name;
}

class TypingWithoutAClickTest : public RealWindowTest,
                                public ::testing::WithParamInterface<Summons> {
 public:
  using RealWindowTest::Files;
  using RealWindowTest::session_;
  using RealWindowTest::WaitForWindow;
  void Toggle() {
    EXPECT_EQ(
        RunToEnd({(App() / "sumlet").string(), "--toggle"}, session_->Env(), root_ / "second.log"),
        0);
  }
  void SecondStart() {
    EXPECT_EQ(RunToEnd({(App() / "sumlet").string()}, session_->Env(), root_ / "second.log"), 1);
  }
  void Key(const std::string& key) { Xdotool({"key", key}); }
  void OtherActive() { ASSERT_NE(ActivateOtherWindow(), 0u); }
  void Click(int x, int y) {
    Xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y),
             "click", "1"});
  }
  // Ends the program with a page that cannot be written: a box asks what to do.
  void QuitWithAnUnwritablePage() {
    fs::create_directory(Files() / "memo0.txt");
    Key("ctrl+q");
    EXPECT_NE(WaitForWindow("Sumlet"), 0u) << "no question appeared";
  }
  void WaitUntilGone(const std::string& name) {
    EXPECT_TRUE(WaitUntil([&] { return session_->FindWindow(name, true) == 0; })) << name;
  }
  xcb_window_t window_ = 0;
};

const Summons kSummons[] = {
    {"Start", [](TypingWithoutAClickTest&) {}, "1 plus 2 Return", "1+2\r\n=3\r\n"},
    {"PauseTwice",
     [](TypingWithoutAClickTest& test) {
       test.OtherActive();
       test.Key("Pause");
       test.Key("Pause");
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n"},
    {"ToggleTwice",
     [](TypingWithoutAClickTest& test) {
       test.OtherActive();
       test.Toggle();
       test.Toggle();
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n"},
    {"SecondStart",
     [](TypingWithoutAClickTest& test) {
       test.OtherActive();
       test.SecondStart();
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n"},
    {"AfterAnErrorBox",
     [](TypingWithoutAClickTest& test) {
       for (const char* key : {"1", "slash", "0", "Return"}) test.Key(key);
       // The box takes the next Enter; then the keys are the pad's again.
       EXPECT_NE(test.WaitForWindow("Sumlet"), 0u) << "no error box appeared";
       test.Key("Return");
       EXPECT_TRUE(WaitUntil([&] { return test.session_->FindWindow("Sumlet", true) == 0; }));
     },
     "BackSpace 1 Return", "1/1\r\n=1\r\n"},
    // The close that cannot write the page stays open, and the pad has the keys again; the
    // page goes to a recovery file at SIGTERM.
    {"AfterARefusedClose",
     [](TypingWithoutAClickTest& test) {
       test.QuitWithAnUnwritablePage();
       test.Key("Escape");  // "終了しない"
       test.WaitUntilGone("Sumlet");
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n", "memo0.recovered.txt"},
    {"AfterACancelledSaveDialog",
     [](TypingWithoutAClickTest& test) {
       test.QuitWithAnUnwritablePage();
       test.Key("Return");  // save it elsewhere
       EXPECT_NE(test.WaitForWindow("Save As"), 0u) << "no file dialog appeared";
       test.Key("Escape");
       test.WaitUntilGone("Save As");
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n", "memo0.recovered.txt"},
    {"HotKeysAfterARefusedClose",
     [](TypingWithoutAClickTest& test) {
       test.QuitWithAnUnwritablePage();
       test.Key("Escape");
       test.WaitUntilGone("Sumlet");
       test.Key("Pause");
       EXPECT_TRUE(WaitUntil([&] { return !test.session_->IsViewable(test.window_); }))
           << "the hotkey went with the refused close";
       test.Key("Pause");
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n", "memo0.recovered.txt"},
    // A click on an option ticks it and leaves the keys with the pad.
    {"AfterAClickOnAnOption",
     [](TypingWithoutAClickTest& test) {
       test.Key("F2");
       test.Key("Escape");
       // The first option, at the options panel's place below the toolbar.
       test.Click(3 + 152 + 12, 3 + 12 + 25 + 14);
     },
     "1 plus 2 Return", "1+2\r\n=3\r\n"},
    {"FromTheVariablesPanel",
     [](TypingWithoutAClickTest& test) {
       test.Key("F3");
       test.Key("5");
       test.Key("Escape");
     },
     "a Return", "a\r\n=5\r\n"},
};

TEST_P(TypingWithoutAClickTest, TypedKeysReachThePad) {
  sumlet_ = StartSumlet();
  window_ = WaitForWindow();
  ASSERT_NE(window_, 0u) << "no window named SUMLET appeared";
  ASSERT_TRUE(WaitForEventLoop()) << "the program does not accept connections";
  GetParam().summon(*this);
  ASSERT_TRUE(WaitUntil([&] { return session_->ActiveWindow() == window_; }))
      << "active window: " << session_->ActiveWindow() << ", SUMLET: " << window_;
  std::istringstream keys(GetParam().typed);
  for (std::string key; keys >> key;) Key(key);
  ASSERT_TRUE(session_->Sync(window_)) << "the program did not answer a ping";
  sumlet_.Signal(SIGTERM);
  EXPECT_EQ(sumlet_.WaitExit(), 0);
  EXPECT_EQ(ReadFile(Files() / GetParam().file), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Summons, TypingWithoutAClickTest, ::testing::ValuesIn(kSummons),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealWindowTest, ToggleHidesAndShowsTheRunningCopy) {
  sumlet_ = StartSumlet();
  const xcb_window_t window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";
  ASSERT_TRUE(WaitForEventLoop()) << "the running copy does not accept connections";
  const std::vector<std::string> toggle{(App() / "sumlet").string(), "--toggle"};

  EXPECT_EQ(RunToEnd(toggle, session_->Env(), root_ / "second.log"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !session_->IsViewable(window); }))
      << "the first toggle did not hide the window";

  ASSERT_NE(ActivateOtherWindow(), 0u);
  EXPECT_EQ(RunToEnd(toggle, session_->Env(), root_ / "second.log"), 0);
  EXPECT_TRUE(WaitUntil([&] { return session_->IsViewable(window); }))
      << "the second toggle did not show the window";
  EXPECT_TRUE(WaitUntil([&] { return session_->ActiveWindow() == window; }))
      << "active window: " << session_->ActiveWindow() << ", SUMLET: " << window;
  EXPECT_FALSE(sumlet_.ExitCode().has_value()) << "the running copy ended";
}

TEST_F(RealWindowTest, ToggleWithoutARunningCopyStartsTheProgram) {
  sumlet_ = ChildProcess({(App() / "sumlet").string(), "--toggle"}, session_->Env(),
                         root_ / "sumlet.log");
  EXPECT_NE(WaitForWindow(), 0u) << "sumlet --toggle did not start the program";
  EXPECT_FALSE(sumlet_.ExitCode().has_value()) << "the started program ended";
}

TEST_F(RealWindowTest, TranslucentWhileAnotherWindowIsActive) {
  WriteFile(Files() / "sumlet.ini", "[Tool]\r\nTrans=1\r\n");
  sumlet_ = StartSumlet();
  const xcb_window_t window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";

  // Qt writes the opacity as a fraction of 0xffffffff, rounded; no property means opaque.
  const auto opacity = [&] {
    const std::vector<std::uint32_t> value = session_->Cardinals(window, "_NET_WM_WINDOW_OPACITY");
    return value.empty() ? 0xffffffffu : value[0];
  };
  const auto translucent = static_cast<std::uint32_t>(std::llround(150.0 / 255.0 * 0xffffffffu));
  const auto near = [](std::uint32_t value, std::uint32_t wanted) {
    return value + 1 >= wanted && value <= wanted + 1;
  };
  EXPECT_EQ(opacity(), 0xffffffffu);

  ASSERT_NE(ActivateOtherWindow(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return near(opacity(), translucent); }))
      << "opacity " << opacity() << ", wanted " << translucent;

  Xdotool({"windowactivate", std::to_string(window)});
  EXPECT_TRUE(WaitUntil([&] { return opacity() == 0xffffffffu; })) << "opacity " << opacity();
}

}  // namespace
}  // namespace sumlet::testing
