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

// The environment belongs to the whole process, so the old value has to be put back after each
// test or later tests would use a deleted folder.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    setenv("XDG_CONFIG_HOME", temp_.path().c_str(), 1);
  }
  void TearDown() override {
    // Empty stands for both unset and set to nothing; ConfigFolder falls back to ~/.config in
    // either case.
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
  SetAutostart(true, "sumlet");
  EXPECT_TRUE(AutostartEntryExists());
  EXPECT_EQ(testing::ReadFile(entry), AutostartEntry("sumlet"));
  // The validator is an optional tool: where the shell does not find it, this check is skipped and
  // the test still passes.
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
  }
  SetAutostart(false, "sumlet");
  EXPECT_FALSE(fs::exists(entry));
  SetAutostart(false, "sumlet");  // already gone: nothing to do
}

// The program's path is one argument, whatever it holds; TryExec names the same program,
// so that the desktop skips the entry once the program is gone.
TEST_F(AutostartTest, TheProgramsPathIsQuotedForTheExecLine) {
  // The last row shows two layers of escaping. Quoting for Exec puts a backslash before a quote,
  // dollar sign, backquote or backslash, then the entry's string format doubles each backslash: a
  // quote ends up behind two backslashes, and one backslash becomes four. TryExec is not quoted,
  // so it gets the second layer alone and its backslash becomes two.
  const struct {
    const char* path;
    const char* exec;
    const char* tryExec;
  } rows[] = {
      {"sumlet", "Exec=sumlet", "TryExec=sumlet"},
      {"/usr/libexec/sumlet/sumlet-desktop", R"(Exec="/usr/libexec/sumlet/sumlet-desktop")",
       "TryExec=/usr/libexec/sumlet/sumlet-desktop"},
      {"/home/me/my apps/sumlet", R"(Exec="/home/me/my apps/sumlet")",
       "TryExec=/home/me/my apps/sumlet"},
      {R"(/a"b/$HOME/`x`/c\d)", R"(Exec="/a\\"b/\\$HOME/\\`x\\`/c\\\\d")",
       R"(TryExec=/a"b/$HOME/`x`/c\\d)"},
  };
  for (const auto& row : rows) {
    const std::string entry = AutostartEntry(row.path);
    // The line breaks on both sides make this match a whole line; without the first, "Exec=sumlet"
    // would also be found inside "TryExec=sumlet".
    EXPECT_NE(entry.find(std::string("\n") + row.exec + "\n"), std::string::npos)
        << row.path << "\n"
        << entry;
    EXPECT_NE(entry.find(std::string("\n") + row.tryExec + "\n"), std::string::npos)
        << row.path << "\n"
        << entry;
  }
}

// Makes an executable placeholder together with its parent folders, since a file without execute
// permission would not count as a program.
void MakeProgram(const fs::path& path) {
  fs::create_directories(path.parent_path());
  testing::WriteFile(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
}

// The entry names `sumlet` only when the launcher found on PATH is this copy's own: a
// portable copy or one outside PATH must not start another copy at login.
TEST_F(AutostartTest, CommandIsTheBareNameOnlyForTheLauncherOnPath) {
  const fs::path installed = temp_.path() / "usr/libexec/sumlet/sumlet-desktop";
  // The launcher's folder is given relative to the desktop program's folder; normalizing it yields
  // the plain path that the expected commands are compared with.
  const fs::path bin = (installed.parent_path() / SUMLET_BIN_FROM_DESKTOP).lexically_normal();
  const fs::path portable = temp_.path() / "stick/sumlet-desktop";
  const fs::path alone = temp_.path() / "alone/sumlet-desktop";
  MakeProgram(installed);
  MakeProgram(bin / "sumlet");
  MakeProgram(portable);
  MakeProgram(portable.parent_path() / "sumlet");
  // A sumlet.ini beside the executable is what marks a copy as portable.
  testing::WriteFile(portable.parent_path() / "sumlet.ini", "");
  MakeProgram(alone);
  MakeProgram(temp_.path() / "other/sumlet");
  // A second name for the same folder: a launcher reached through a link still counts as this
  // copy's own.
  fs::create_directory_symlink(bin, temp_.path() / "linked");

  const std::string other = (temp_.path() / "other").string();
  // An empty or nonexistent PATH element does not stop the search. When another copy comes first
  // on PATH, the bare name would start that one, so the full path is expected even though the
  // right launcher follows. The copy standing alone has no launcher and is named by its own path.
  const struct {
    fs::path desktop;
    std::string searchPath;
    std::string command;
  } rows[] = {
      {installed, "/nowhere::" + bin.string(), "sumlet"},
      {installed, (temp_.path() / "linked").string(), "sumlet"},
      {installed, "/nowhere", (bin / "sumlet").string()},
      {installed, other + ":" + bin.string(), (bin / "sumlet").string()},
      {portable, bin.string(), (portable.parent_path() / "sumlet").string()},
      {alone, bin.string(), alone.string()},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AutostartCommand(row.desktop, row.searchPath), row.command)
        << row.desktop << " PATH=" << row.searchPath;
  }
}

// At start, an entry of ours whose program is gone is written anew while the option is on
// and removed while it is off; an older entry without TryExec is brought up to date.
TEST_F(AutostartTest, RepairRewritesOrRemovesAnEntryWhoseProgramIsGone) {
  const fs::path entry = AutostartEntryPath();
  const fs::path bin = temp_.path() / "bin";
  MakeProgram(bin / "sumlet");
  MakeProgram(temp_.path() / "kept/sumlet-desktop");
  const std::string kept = (temp_.path() / "kept/sumlet-desktop").string();
  const std::string gone = (temp_.path() / "gone/sumlet-desktop").string();
  // The start of an entry without TryExec; the rows add the program's path and the closing quote.
  const std::string old = "[Desktop Entry]\nType=Application\nExec=\"";
  // A bare "sumlet" counts as gone when the search path lacks it. An existing program is left
  // alone even if it is not the current command, but an entry without TryExec is rewritten when
  // the option is on, and then names "sumlet" instead of the kept program.
  const struct {
    std::string entry;  // empty: none
    bool on;
    std::string searchPath;
    AutostartRepair repair;
  } rows[] = {
      {AutostartEntry(gone), true, bin.string(), AutostartRepair::kRewritten},
      {AutostartEntry(gone), false, bin.string(), AutostartRepair::kRemoved},
      {AutostartEntry("sumlet"), true, "/nowhere", AutostartRepair::kRewritten},
      {AutostartEntry("sumlet"), false, "/nowhere", AutostartRepair::kRemoved},
      {AutostartEntry("sumlet"), false, bin.string(), AutostartRepair::kNone},
      {AutostartEntry(kept), true, bin.string(), AutostartRepair::kNone},
      {old + gone + "\"\n", false, bin.string(), AutostartRepair::kRemoved},
      {old + kept + "\"\n", true, bin.string(), AutostartRepair::kRewritten},
      {old + kept + "\"\n", false, bin.string(), AutostartRepair::kNone},
      {"", true, bin.string(), AutostartRepair::kNone},
  };
  for (const auto& row : rows) {
    // Rows share one path, so each starts without the entry that the row before may have left.
    fs::remove(entry);
    fs::create_directories(entry.parent_path());
    if (!row.entry.empty()) testing::WriteFile(entry, row.entry);
    const std::string where = row.entry + (row.on ? "on" : "off") + " PATH=" + row.searchPath;
    EXPECT_EQ(RepairAutostart(row.on, "sumlet", row.searchPath), row.repair) << where;
    switch (row.repair) {
      case AutostartRepair::kRewritten:
        EXPECT_EQ(testing::ReadFile(entry), AutostartEntry("sumlet")) << where;
        break;
      case AutostartRepair::kRemoved:
        EXPECT_FALSE(fs::exists(entry)) << where;
        break;
      case AutostartRepair::kNone:
        // A missing file reads as "", which matches the row that starts with no entry: repair must
        // not create one even while the option is on.
        EXPECT_EQ(fs::exists(entry) ? testing::ReadFile(entry) : "", row.entry) << where;
        break;
    }
  }
}

}  // namespace
}  // namespace sumlet
