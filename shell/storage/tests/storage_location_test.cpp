/*
 * Checks which folder is chosen for the settings and pages, that choosing changes nothing on disk,
 * and that the folder is closed to other users or refused before it is used. The tests steer the
 * choice through HOME, XDG_CONFIG_HOME and a sumlet.ini beside a made-up executable path, all
 * inside a temporary folder. The tests with two users set up owners and modes as root, run the
 * code under another user id and get the outcome back as an exit status.
 */
#include "shell/storage/storage_location.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "instance/tests/other_user.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

// A temporary folder and the environment variables of one test, both put back afterwards.
class StorageLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sumlet-storage-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` is the real path only after this call.
    // The new folder has mode 0700.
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
    // The iterator enters a folder only when it is advanced, so each folder gets its owner's
    // access back before its contents are read and removed.
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all);
    }
    fs::remove_all(folder_);
  }

  void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied into a string before setenv or unsetenv runs, as either may
    // invalidate the pointer that getenv returned. A variable that was not set is recorded as
    // nullopt.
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
  // No file named sumlet exists here: only the folder part of the executable's path matters.
  EXPECT_EQ(StorageFolder(folder_ / "sumlet"), folder_);
  EXPECT_FALSE(fs::exists(folder_ / "xdg"));
  EXPECT_EQ(SettingsPath(folder_), folder_ / "sumlet.ini");
}

// An absolute XDG_CONFIG_HOME is used as it is; an empty, unset or relative one gives way to
// .config under HOME. Neither parent folder exists at first, so the whole path has to be made.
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
    // The second call finds the folder already there and must accept it as its own.
    EXPECT_EQ(StorageFolder(executable), c.expected) << c.name << ", second start";
    // Three rows expect the same folder. Without the removal, the later ones would pass on what an
    // earlier row had made.
    fs::remove_all(c.expected);
  }
}

TEST_F(StorageLocationTest, ChoosingTheFolderMakesNothing) {
  const fs::path home = folder_ / "home";
  SetEnvironment("HOME", home.string());
  SetEnvironment("XDG_CONFIG_HOME", std::nullopt);
  const StorageChoice config = ChooseStorageFolder(folder_ / "sumlet");
  EXPECT_EQ(config.folder, home / ".config" / "sumlet");
  EXPECT_FALSE(config.portable);
  EXPECT_FALSE(fs::exists(home));

  { std::ofstream(folder_ / "sumlet.ini"); }
  // mkdtemp made the folder 0700, so there would be nothing to close. The added group write bit
  // must still be there after the choice and be gone after PrepareStorageFolder.
  fs::permissions(folder_, fs::perms::group_write, fs::perm_options::add);
  const StorageChoice portable = ChooseStorageFolder(folder_ / "sumlet");
  EXPECT_EQ(portable.folder, folder_);
  EXPECT_TRUE(portable.portable);
  EXPECT_NE(fs::status(folder_).permissions() & fs::perms::group_write, fs::perms::none)
      << "the choice closed the folder";
  EXPECT_EQ(PrepareStorageFolder(portable), folder_);
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::group_write, fs::perms::none);
}

// The folders of two users, for real: `user_` runs the program, `other_` is someone else on
// the machine. Only root can make them.
class TwoUsersTest : public StorageLocationTest {
 protected:
  void SetUp() override {
    if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to act as two users";
    StorageLocationTest::SetUp();
    // The folder is root's with mode 0700; without 0755 neither of the two users could reach
    // anything below it.
    fs::permissions(folder_, fs::perms(0755));
  }

  // A folder (or with `file`, a file) at `path` of `owner` with `mode`.
  static void Make(const fs::path& path, uid_t owner, mode_t mode, bool file = false) {
    if (file) {
      testing::WriteFile(path, "");
    } else {
      fs::create_directory(path);
    }
    // The user id doubles as the group id.
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    // Sets the exact mode, since the umask may have taken bits away when the file or folder was
    // created.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // stat follows links, so for a linked folder this is the mode of the folder it leads to.
  static mode_t Mode(const fs::path& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }

  // Runs `body` as `id`; its exit status.
  static int As(uid_t id, const std::function<int()>& body) {
    testing::OtherUserProcess process(id, body);
    // -1 stands for a process that did not start; the bodies below return 0 to 3, so the two
    // cannot be confused.
    return process.Started() ? process.Wait() : -1;
  }

  const uid_t user_ = testing::UnusedUserId();
  // The reasons expected below spell this number out, so they have to change with it.
  const uid_t other_ = 65534;
};

// Each is the folder of the settings and the pages as the user finds it; the start either
// closes an open one or refuses it, naming the reason.
TEST_F(TwoUsersTest, TheFolderMustBeTheUsersOwnAndClosedToOthers) {
  struct Case {
    const char* name;
    // Runs as root after the ordinary folders exist, and changes just what the row is about.
    std::function<void(const fs::path& config, const fs::path& portable)> make;
    bool portable;
    mode_t mode;         // the folder's mode after the start, when it is taken
    const char* reason;  // in the message, when it is refused
  };
  // The path the start should settle on, or name in its refusal.
  const auto folder = [](const fs::path& config, const fs::path& portable, bool isPortable) {
    return isPortable ? portable : config / "sumlet";
  };
  const Case cases[] = {
      {"open to everyone", [&](auto& config, auto&) { Make(config / "sumlet", user_, 0777); },
       false, 0700, nullptr},
      {"readable by others", [&](auto& config, auto&) { Make(config / "sumlet", user_, 0755); },
       false, 0700, nullptr},
      {"made now", [](auto&, auto&) {}, false, 0700, nullptr},
      {"another user's", [&](auto& config, auto&) { Make(config / "sumlet", other_, 0700); }, false,
       0, "belongs to another user (uid 65534)"},
      {"a file", [&](auto& config, auto&) { Make(config / "sumlet", user_, 0600, true); }, false, 0,
       "it is not a folder"},
      {"a link to a folder of the user's",
       [&](auto& config, auto&) {
         // The user's own folder may be reached through a link. It starts at 0755, and the 0700
         // expected afterwards shows that the target itself was closed.
         Make(config / "real", user_, 0755);
         fs::create_symlink(config / "real", config / "sumlet");
       },
       false, 0700, nullptr},
      {"a link to another user's folder",
       [&](auto& config, auto&) {
         // Mode 0777 would let the user write here, so the refusal rests on the owner and not on a
         // lack of access.
         Make(config / "real", other_, 0777);
         fs::create_symlink(config / "real", config / "sumlet");
       },
       false, 0, "belongs to another user (uid 65534)"},
      {"a link that leads nowhere",
       [&](auto& config, auto&) { fs::create_symlink(config / "gone", config / "sumlet"); }, false,
       0, "it is a symbolic link"},
      {"in a folder open to others",
       [&](auto& config, auto&) {
         // The folder itself is the user's and closed, but anyone who may write to its parent
         // could rename it and put another in its place.
         ASSERT_EQ(chmod(config.c_str(), 0777), 0);
         Make(config / "sumlet", user_, 0700);
       },
       false, 0, "other users may replace what is in its parent folder"},
      {"a portable folder open to everyone",
       [&](auto&, auto& portable) { ASSERT_EQ(chmod(portable.c_str(), 0777), 0); }, true, 0755,
       nullptr},
      {"another user's portable folder",
       [&](auto&, auto& portable) { ASSERT_EQ(chown(portable.c_str(), other_, other_), 0); }, true,
       0, "belongs to another user (uid 65534)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = folder_ / "home";
    const fs::path config = home / ".config";
    const fs::path portable = folder_ / "app";
    Make(home, user_, 0700);
    Make(config, user_, 0755);
    Make(portable, user_, 0755);
    // This file is what makes the folder portable; without it the start goes to the config folder.
    if (c.portable) Make(portable / "sumlet.ini", user_, 0600, true);
    c.make(config, portable);
    SetEnvironment("HOME", home.string());
    SetEnvironment("XDG_CONFIG_HOME", std::nullopt);
    // The exit status carries the outcome: 0 for the expected folder, 1 for a different one, 2 for
    // a refusal that names both the reason and the folder, 3 for a refusal with some other
    // message.
    const int started = As(user_, [&] {
      try {
        return StorageFolder(portable / "sumlet-desktop") == folder(config, portable, c.portable)
                   ? 0
                   : 1;
      } catch (const FileError& error) {
        // `reason` is null in rows that expect success, so it is tested before the search; a
        // FileError in such a row ends as 3.
        const bool named = c.reason && error.English().find(c.reason) != std::string::npos &&
                           error.English().find(folder(config, portable, c.portable).string()) !=
                               std::string::npos;
        // The message would otherwise end with the process, leaving just the number 3 to go by.
        if (!named) std::fprintf(stderr, "%s\n", error.English().c_str());
        return named ? 2 : 3;
      }
    });
    EXPECT_EQ(started, c.reason ? 2 : 0);
    // A config folder must end at 0700. The portable one goes from 0777 to 0755: others lose the
    // right to write but can still read.
    if (!c.reason) EXPECT_EQ(Mode(folder(config, portable, c.portable)), c.mode);
    // The next row makes the same paths again with their own owners and modes. remove_all deletes
    // a link itself, not what it leads to.
    fs::remove_all(home);
    fs::remove_all(portable);
  }
}

// Another user put a file of theirs where a page is while the folder was open to them; what
// the user writes there at the close is theirs to read no more.
TEST_F(TwoUsersTest, AnotherUsersFileInPlaceOfAPageNeverGetsTheText) {
  const fs::path config = folder_ / "config";
  const fs::path pages = config / "sumlet";
  Make(config, user_, 0755);
  // Mode 0777 is what lets the other user create a file in here.
  Make(pages, user_, 0777);
  const fs::path page = PagePath(pages, 0);
  ASSERT_EQ(As(other_,
               [&] {
                 // O_EXCL makes the open fail if the file exists, so the bait is sure to be a new
                 // file that belongs to the other user.
                 const int fd = open(page.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                 // The umask may have narrowed 0666 at creation. Open to everyone, the bait could
                 // be written in place, and the text would then be readable by its owner.
                 fchmod(fd, 0666);
                 return fd >= 0 && write(fd, "bait", 4) == 4 ? 0 : 1;
               }),
            0);
  SetEnvironment("XDG_CONFIG_HOME", config.string());
  ASSERT_EQ(As(user_,
               [&] {
                 const TextCodePage utf8 = TextCodePage::Open("UTF-8", nullptr);
                 // As in a real start, the folder is settled and closed before a page in it is
                 // read or written.
                 const fs::path folder = StorageFolder(folder_ / "app" / "sumlet-desktop");
                 PageFile file = LoadPage(PagePath(folder, 0), utf8);
                 SavePage(PagePath(folder, 0), "secret", utf8, file);
                 return 0;
               }),
            0);
  struct stat status {};
  ASSERT_EQ(stat(page.c_str(), &status), 0);
  // An ordinary user cannot take over the ownership of a file, so a page that is now the user's is
  // a new file in the bait's place and not the bait with new contents.
  EXPECT_EQ(status.st_uid, user_);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(testing::ReadFile(page), "secret");
  // 0: the other user could not read it.
  EXPECT_EQ(As(other_, [&] { return open(page.c_str(), O_RDONLY) < 0 ? 0 : 1; }), 0);
}

TEST_F(StorageLocationTest, ExecutablePathIsThisProgram) {
  const fs::path path = ExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::is_regular_file(path));
  // On Linux this link leads to the running program. equivalent compares the files themselves, so
  // another spelling of the same path passes.
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace sumlet
