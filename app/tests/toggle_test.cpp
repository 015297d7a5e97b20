// `sumlet --toggle` against a running copy that does not answer.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/tests/cli_test_support.h"
#include "instance/tests/stuck_copy.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

// A copy that is stopped with a full backlog: the toggle gives up after its two seconds and
// says why, instead of starting a second copy that would wait for the same one.
TEST(ToggleTest, ACopyThatDoesNotAnswerIsReported) {
  std::string root = (fs::temp_directory_path() / "sumlet-toggle-test-XXXXXX").string();
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  const std::string folder = root + "/sumlet";
  {
    StuckCopy stuck(folder);
    ASSERT_TRUE(stuck.Ready());
    const RunResult r = RunSumlet(
        {"--toggle"}, {"LANG=C", "XDG_RUNTIME_DIR=" + root, "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(r.err.starts_with("sumlet: " + folder +
                                  "/instance.sock: the running copy does "
                                  "not answer"))
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace sumlet::testing
