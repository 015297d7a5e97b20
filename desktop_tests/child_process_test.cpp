#include "desktop_tests/child_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

// What D-Bus autolaunch does: a process starts a daemon in a session of its own and ends, so
// the daemon has no parent that could end it.
TEST(EndLeftBehindTest, FindsAndEndsADaemonWhoseParentHasGone) {
  std::string pattern = (fs::temp_directory_path() / "sumlet-left-behind-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  BecomeReaper();
  const std::string start =
      "setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! >'" + (folder / "pid").string() + "'";
  ASSERT_EQ(RunToEnd({"sh", "-c", start}, {"PATH=/usr/bin:/bin"}, folder / "log"), 0);
  std::string pid;
  std::ifstream(folder / "pid") >> pid;
  fs::remove_all(folder);
  ASSERT_FALSE(pid.empty());

  const std::vector<std::string> left = EndLeftBehind();
  ASSERT_EQ(left.size(), 1u);
  // Named by its process id and command line (setsid may not have become sleep yet).
  EXPECT_TRUE(left[0].starts_with(pid + " ")) << left[0];
  EXPECT_NE(left[0].find("sleep 300"), std::string::npos) << left[0];
  EXPECT_EQ(kill(std::stoi(pid), 0), -1) << "the daemon still runs";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(EndLeftBehind().empty());
}

}  // namespace
}  // namespace sumlet::testing
