// The desktop program's own command line: which words `sumlet` hands to the window, and how
// the window program refuses a bad value.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_support.h"
#include "app/tests/cli_test_support.h"
#include "app/window_options.h"
#include "base/texts.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

// A private runtime folder: no running copy is found there, and Qt has nothing to complain of.
class WindowCommandLineTest : public ::testing::Test {
 protected:
  TempFolder runtimeFolder_{"sumlet-window-args"};
  const std::string runtime_ = runtimeFolder_.path().string();
};

// Without a display, a start of the window says so and ends with 1; every other command
// line is a usage error of the command lines.
TEST_F(WindowCommandLineTest, OnlyTheWindowsOwnOptionsStartTheWindow) {
  const struct {
    std::vector<std::string> args;
    bool window;
  } rows[] = {
      {{}, true},
      {{"--lang", "ja"}, true},
      {{"--lang", "en"}, true},
      {{"--lang", "xx"}, true},  // the window program checks the value
      {{"--toggle"}, true},      // no copy runs: the toggle starts one
      {{"--lang"}, false},
      {{"--lang=ja"}, false},
      {{"--lang", "ja", "--lang", "en"}, false},
      {{"--lang", "ja", "calc"}, false},
      {{"--toggle", "--lang", "ja"}, false},
      {{"--toggle", "x"}, false},
  };
  for (const auto& row : rows) {
    const RunResult r = RunSumlet(row.args, {"LANG=C", "DISPLAY=", "WAYLAND_DISPLAY=",
                                             "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=" + runtime_});
    EXPECT_EQ(r.out, "") << Joined(row.args);
    if (row.window) {
      EXPECT_EQ(r.status, 1) << Joined(row.args);
      EXPECT_TRUE(r.err.starts_with("sumlet: no display to show the window on")) << r.err;
    } else {
      EXPECT_EQ(r.status, 2) << Joined(row.args);
      EXPECT_TRUE(r.err.starts_with("sumlet: unknown subcommand '" + row.args[0] + "'\n")) << r.err;
    }
  }
}

TEST_F(WindowCommandLineTest, TheWindowRefusesALanguageItDoesNotSpeak) {
  if (!fs::exists(fs::path(SUMLET_EXECUTABLE).parent_path() / "sumlet-desktop")) {
    GTEST_SKIP() << "built without the desktop program";
  }
  for (const std::string value : {"xx", "", "--help", "JA"}) {
    const RunResult r = RunSumlet(
        {"--lang", value}, {"LANG=C", "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_});
    EXPECT_EQ(r.status, 2) << value;
    EXPECT_EQ(r.out, "") << value;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_FALSE(lines.empty()) << value;
    EXPECT_EQ(lines.back(), "sumlet: --lang takes ja or en, not '" + value + "'") << r.err;
  }
}

// The window program finds its options among what Qt leaves of its own, as the last one says.
TEST(WindowOptionsTest, TheWindowReadsItsOptionsAmongOtherWords) {
  const struct {
    std::vector<std::string> words;
    std::optional<int> language;
    std::string refusal;  // the UsageError's reason; empty: none
  } rows[] = {
      {{}, std::nullopt, ""},
      {{"--lang", "en"}, texts::kEnglish, ""},
      {{"-style", "fusion", "--lang", "ja", "memo.txt"}, texts::kJapanese, ""},
      {{"--lang", "ja", "--lang", "en"}, texts::kEnglish, ""},
      {{"--lang=ja"}, std::nullopt, ""},
      {{"--lang"}, std::nullopt, "--lang takes ja or en, not ''"},
      {{"--lang", "--lang", "ja"}, std::nullopt, "--lang takes ja or en, not '--lang'"},
      {{"--lang", "ja", "--lang", "xx"}, std::nullopt, "--lang takes ja or en, not 'xx'"},
  };
  for (const auto& row : rows) {
    try {
      const WindowOptions options = ReadWindowOptions(row.words);
      EXPECT_EQ(row.refusal, "") << Joined(row.words);
      EXPECT_EQ(options.language, row.language) << Joined(row.words);
    } catch (const UsageError& error) {
      EXPECT_EQ(error.reason, row.refusal) << Joined(row.words);
    }
  }
}

}  // namespace
}  // namespace sumlet::testing
