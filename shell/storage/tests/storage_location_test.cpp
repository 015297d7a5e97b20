#include "shell/storage/storage_location.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sumlet {
namespace {

namespace fs = std::filesystem;

// A temporary folder and the environment variables of one test, both put back afterwards.
class StorageLocationTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sumlet-storage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all);
    }
    fs::remove_all(folder_);
  }

  void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  fs::path folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(StorageLocationTest, ASettingsFileBesideTheExecutableKeepsEverythingThere) {
  SetEnvironment("XDG_CONFIG_HOME", (folder_ / "xdg").string());
  { std::ofstream(folder_ / "sumlet.ini"); }
  EXPECT_EQ(StorageFolder(folder_ / "sumlet"), folder_);
  EXPECT_FALSE(fs::exists(folder_ / "xdg"));
  EXPECT_EQ(SettingsPath(folder_), folder_ / "sumlet.ini");
}

TEST_F(StorageLocationTest, OtherwiseThePrivateConfigFolderIsCreated) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    fs::path expected;
  };
  const fs::path home = folder_ / "home";
  const Case cases[] = {
      {"XDG_CONFIG_HOME set", (folder_ / "xdg").string(), folder_ / "xdg" / "sumlet"},
      {"XDG_CONFIG_HOME empty", "", home / ".config" / "sumlet"},
      {"XDG_CONFIG_HOME unset", std::nullopt, home / ".config" / "sumlet"},
      {"XDG_CONFIG_HOME relative", "relative", home / ".config" / "sumlet"},
  };
  // A writable folder without a settings file is no portable folder.
  const fs::path executable = folder_ / "sumlet";
  SetEnvironment("HOME", home.string());
  for (const auto& c : cases) {
    SetEnvironment("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(StorageFolder(executable), c.expected) << c.name;
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
    EXPECT_EQ(fs::status(c.expected).permissions(), fs::perms::owner_all) << c.name;
    EXPECT_EQ(StorageFolder(executable), c.expected) << c.name << ", second start";
    fs::remove_all(c.expected);
  }
}

TEST_F(StorageLocationTest, ExecutablePathIsThisProgram) {
  const fs::path path = ExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace sumlet
