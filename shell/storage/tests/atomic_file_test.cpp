#include "shell/storage/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "instance/tests/other_user.h"
#include "shell/storage/storage_location.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

class AtomicFileTest : public ::testing::Test {
 protected:
  std::set<std::string> Names(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempFolder temp_{"sumlet-atomic"};
  fs::path folder_ = temp_.path();
};

// Pages and settings are private notes; a file the user saves follows the umask; a file that
// exists keeps whatever mode its owner gave it, within the widest mode asked for. A file of
// another user's gives its mode to nobody: they chose it.
TEST_F(AtomicFileTest, NewFilesGetTheirModeAndExistingFilesKeepTheirs) {
  const mode_t oldMask = umask(022);
  WriteFileAtomically(folder_ / "page", "a", kPrivateFileMode);
  WriteFileAtomically(folder_ / "saved", "b");
  WriteFile(folder_ / "shared", "c");
  fs::permissions(folder_ / "shared", fs::perms(0640));
  WriteFileAtomically(folder_ / "shared", "d", kPrivateFileMode);
  WriteFile(folder_ / "opened", "e");
  fs::permissions(folder_ / "opened", fs::perms(0666));
  WriteFileAtomically(folder_ / "opened", "f", kPrivateFileMode, kPrivateFileMode);
  WriteFile(folder_ / "read-only", "g");
  fs::permissions(folder_ / "read-only", fs::perms(0444));
  WriteFileAtomically(folder_ / "read-only", "h", kPrivateFileMode, kPrivateFileMode);
  const fs::path others = folder_ / "others";
  if (testing::RunningAsRoot()) {
    WriteFile(others, "i");
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    fs::permissions(others, fs::perms(0666));
    WriteFileAtomically(others, "j", kPrivateFileMode);
  }
  umask(oldMask);
  EXPECT_EQ(fs::status(folder_ / "page").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(folder_ / "saved").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(folder_ / "shared").permissions(), fs::perms(0640));
  EXPECT_EQ(ReadFile(folder_ / "shared"), "d");
  EXPECT_EQ(fs::status(folder_ / "opened").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(folder_ / "read-only").permissions(), fs::perms(0400));
  if (testing::RunningAsRoot()) {
    struct stat status {};
    ASSERT_EQ(stat(others.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(ReadFile(others), "j");
  }
}

// Each is refused at once: none may block the start, eat memory or be read as a page.
TEST_F(AtomicFileTest, OnlyRegularFilesUpToTheLimitAreRead) {
  constexpr std::size_t kLimit = 1000;
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socketPath = folder_ / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(folder_ / "folder");
  fs::create_symlink("/dev/zero", folder_ / "zero");
  fs::create_symlink("/dev/null", folder_ / "null");
  fs::create_symlink(fifo, folder_ / "link-to-fifo");
  WriteFile(folder_ / "large", std::string(kLimit + 1, 'x'));
  const char* const refused[] = {"fifo", "socket",       "folder", "zero",
                                 "null", "link-to-fifo", "large"};
  for (const char* name : refused) {
    try {
      ReadFileIfExists(folder_ / name, kLimit);
      ADD_FAILURE() << name << " was read";
    } catch (const FileError& error) {
      EXPECT_NE(std::string(error.what()).find((folder_ / name).string()), std::string::npos)
          << error.what();
    }
  }
  close(listener);

  WriteFile(folder_ / "full", std::string(kLimit, 'y'));
  fs::create_symlink(folder_ / "full", folder_ / "link-to-full");
  EXPECT_EQ(ReadFileIfExists(folder_ / "full", kLimit), std::string(kLimit, 'y'));
  EXPECT_EQ(ReadFileIfExists(folder_ / "link-to-full", kLimit), std::string(kLimit, 'y'));
  EXPECT_EQ(ReadFileIfExists(folder_ / "missing", kLimit), std::nullopt);
  fs::create_symlink(folder_ / "missing", folder_ / "dangling");
  EXPECT_EQ(ReadFileIfExists(folder_ / "dangling", kLimit), std::nullopt);
}

TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheFileThatIsReplaced) {
  fs::create_directory(folder_ / "elsewhere");
  const fs::path target = folder_ / "elsewhere" / "page.txt";
  WriteFile(target, "old");
  fs::create_symlink("elsewhere/page.txt", folder_ / "relative");
  WriteFileAtomically(folder_ / "relative", "new");
  EXPECT_TRUE(fs::is_symlink(folder_ / "relative"));
  EXPECT_EQ(ReadFile(target), "new");
  // A link to a file that does not exist yet creates that file.
  fs::create_symlink(folder_ / "elsewhere" / "later.txt", folder_ / "dangling");
  WriteFileAtomically(folder_ / "dangling", "created");
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
  EXPECT_EQ(ReadFile(folder_ / "elsewhere" / "later.txt"), "created");
  EXPECT_EQ(Names(folder_ / "elsewhere"), (std::set<std::string>{"page.txt", "later.txt"}));
}

TEST_F(AtomicFileTest, NothingButARegularFileIsReplaced) {
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", folder_ / "null");
  fs::create_symlink(folder_ / "loop-b", folder_ / "loop-a");
  fs::create_symlink(folder_ / "loop-a", folder_ / "loop-b");
  for (const char* name : {"fifo", "null", "loop-a"}) {
    EXPECT_THROW(WriteFileAtomically(folder_ / name, "x"), FileError) << name;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"fifo", "null", "loop-a", "loop-b"}));
}

// A save killed at any moment leaves the old file or the new one, and the next start
// removes whatever name the save had made.
TEST_F(AtomicFileTest, AKilledSaveLeavesAWholeFileAndNoTemporaryName) {
  const fs::path page = folder_ / "memo0.txt";
  std::string old(1 << 20, 'o');
  WriteFile(page, old);
  for (int round = 0; round < 5; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string large(16 << 20, static_cast<char>('a' + round));
      while (true) WriteFileAtomically(page, large);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + 37 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string content = ReadFile(page);
    EXPECT_TRUE(content == old || content == std::string(16 << 20, static_cast<char>('a' + round)))
        << "round " << round << ": a part of a file, " << content.size() << " bytes";
    RemoveStaleTemporaryFiles(folder_);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"memo0.txt"}) << "round " << round;
    // A child killed before its first save leaves the file of an earlier round.
    old = content;
  }
}

// Run for real by a user of its own (as root, by a user id that no account has), among its
// own files that look like temporaries and another user's file that is one.
TEST_F(AtomicFileTest, TheStartRemovesOnlyOurOwnStaleTemporaries) {
  fs::create_directory(folder_ / "docs");
  fs::create_symlink(folder_ / "docs" / "notes.txt", folder_ / "memo0.txt");
  const char* const stale[] = {".memo1.txt.sumlet-tmp-Ab3dE9", ".memo9.txt.sumlet-tmp-000000",
                               ".sumlet.ini.sumlet-tmp-zZzZzZ",
                               "docs/.notes.txt.sumlet-tmp-qwerty"};
  const char* const kept[] = {
      // The user's own files of the shape the temporaries once had.
      "docs/.notes.txt.backup", ".sumlet.ini.old123", ".memo3.txt.Backup", ".memo1.txt.Ab3dE9",
      // Near misses, and temporaries of names that are not ours or not written there.
      ".memo1.txt.sumlet-tmp-Ab3dE", ".memo1.txt.sumlet-tmp-Ab3dE9x",
      ".memo1.txt.sumlet-tmp-Ab-dE9", "memo1.txt.sumlet-tmp-Ab3dE9", ".notes.txt.sumlet-tmp-abcdef",
      ".memo10.txt.sumlet-tmp-abcdef", ".memo0.txt.sumlet-tmp-abcdef",
      "docs/.memo0.txt.sumlet-tmp-abcdef"};
  for (const char* name : stale) WriteFile(folder_ / name, "stale");
  for (const char* name : kept) WriteFile(folder_ / name, "kept");
  fs::create_directory(folder_ / ".memo2.txt.sumlet-tmp-folder");
  const fs::path others = folder_ / ".memo4.txt.sumlet-tmp-Others";
  const bool asRoot = testing::RunningAsRoot();
  const uid_t user = asRoot ? testing::UnusedUserId() : geteuid();
  if (asRoot) {
    WriteFile(others, "kept");
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.path() != others) ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
    }
    ASSERT_EQ(chown(folder_.c_str(), user, user), 0);
    testing::OtherUserProcess start(user, [&] {
      RemoveStaleTemporaryFiles(folder_);
      return 0;
    });
    ASSERT_TRUE(start.Started());
    ASSERT_EQ(start.Wait(), 0);
  } else {
    RemoveStaleTemporaryFiles(folder_);
  }
  for (const char* name : stale) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  for (const char* name : kept) EXPECT_EQ(ReadFile(folder_ / name), "kept") << name;
  EXPECT_TRUE(fs::is_directory(folder_ / ".memo2.txt.sumlet-tmp-folder"));
  if (asRoot) EXPECT_EQ(ReadFile(others), "kept");
}

}  // namespace
}  // namespace sumlet
