#include "shell/storage/autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "shell/storage/tests/temp_folder.h"
#include "sumlet/app_info.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
  }

  testing::TempFolder temp_{"sumlet-autostart"};
  std::string saved_;
};

TEST_F(AutostartTest, OnWritesTheEntryAndOffRemovesIt) {
  const fs::path entry = temp_.path() / "autostart" / (std::string(kAppId) + ".desktop");
  EXPECT_EQ(AutostartEntryPath(), entry);
  EXPECT_FALSE(AutostartEntryExists());
  SetAutostart(true, "/opt/sumlet/sumlet-desktop");
  EXPECT_TRUE(AutostartEntryExists());
  EXPECT_EQ(testing::ReadFile(entry), AutostartEntry("/opt/sumlet/sumlet-desktop"));
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
  }
  SetAutostart(false, "/opt/sumlet/sumlet-desktop");
  EXPECT_FALSE(fs::exists(entry));
  SetAutostart(false, "/opt/sumlet/sumlet-desktop");  // already gone: nothing to do
}

// The program's path is one argument, whatever it holds.
TEST_F(AutostartTest, TheProgramsPathIsQuotedForTheExecLine) {
  const struct {
    const char* path;
    const char* exec;
  } rows[] = {
      {"/usr/libexec/sumlet/sumlet-desktop", R"(Exec="/usr/libexec/sumlet/sumlet-desktop")"},
      {"/home/me/my apps/sumlet-desktop", R"(Exec="/home/me/my apps/sumlet-desktop")"},
      {R"(/a"b/$HOME/`x`/c\d)", R"(Exec="/a\\"b/\\$HOME/\\`x\\`/c\\\\d")"},
  };
  for (const auto& row : rows) {
    const std::string entry = AutostartEntry(row.path);
    EXPECT_NE(entry.find(std::string("\n") + row.exec + "\n"), std::string::npos)
        << row.path << "\n"
        << entry;
  }
}

}  // namespace
}  // namespace sumlet
