/*
 * Checks that recovered text goes into a new file under the first free numbered name, and that
 * whatever stands at the earlier names stays as it was. The writing tests each work in a temporary
 * folder of their own: they block some of the names that RecoveryPath gives, call
 * WriteRecoveryFile and compare the folder's listing with what it should be. A refusal has to
 * arrive as a FileError and leave no new entry.
 */
#include "shell/storage/recovery_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>

#include "shell/storage/atomic_file.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

// Takes links and subfolders too, by name only. A set makes two listings comparable, as the order
// in which a directory is read is not fixed.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(RecoveryFile, TheFirstFreeNameTakesTheTextAndNothingIsReplaced) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> occupy;  // what stands at the names taken
    int taken;
  };
  const Case cases[] = {
      {"no earlier file", [](const fs::path&) {}, 0},
      {"a file", [](const fs::path& p) { WriteFile(p, "older"); }, 1},
      {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); },
       1},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, 1},
      {"two files", [](const fs::path& p) { WriteFile(p, "older"); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp("sumlet-recovery");
    // With taken = 2, copies 1 and 2 are occupied, so the text must land in copy 3,
    // memo4.recovered-3.txt.
    for (int copy = 1; copy <= c.taken; ++copy) c.occupy(RecoveryPath(temp.path(), 4, copy));
    const std::set<std::string> before = Names(temp.path());

    const fs::path written = WriteRecoveryFile(temp.path(), 4, "line 1\r\n\x82\xA0\r\n");
    EXPECT_EQ(written, RecoveryPath(temp.path(), 4, c.taken + 1));
    EXPECT_EQ(ReadFile(written), "line 1\r\n\x82\xA0\r\n");
    // lstat does not follow links, so a link left at the name fails the check for a regular file.
    struct stat info {};
    ASSERT_EQ(lstat(written.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, kPrivateFileMode);
    std::set<std::string> after = Names(temp.path());
    after.erase(written.filename().string());
    EXPECT_EQ(after, before);
    for (int copy = 1; copy <= c.taken; ++copy) {
      const fs::path earlier = RecoveryPath(temp.path(), 4, copy);
      // The dangling link and the folder have no text to compare; symlink_status looks at the
      // entry itself, so the link is not followed.
      if (fs::is_regular_file(fs::symlink_status(earlier))) {
        EXPECT_EQ(ReadFile(earlier), "older");
      }
    }
  }
}

TEST(RecoveryFile, NamesFollowThePage) {
  EXPECT_EQ(RecoveryPath("/f", 0, 1), fs::path("/f/memo0.recovered.txt"));
  EXPECT_EQ(RecoveryPath("/f", 9, 2), fs::path("/f/memo9.recovered-2.txt"));
  EXPECT_EQ(RecoveryPath("/f", 3, 12), fs::path("/f/memo3.recovered-12.txt"));
}

// Root writes into a read-only folder: a folder that is a file cannot be written by anyone.
TEST(RecoveryFile, AFolderThatCannotTakeFilesThrowsNamingTheFile) {
  testing::TempFolder temp("sumlet-recovery");
  const fs::path notAFolder = temp / "plain";
  WriteFile(notAFolder, "");
  try {
    WriteRecoveryFile(notAFolder, 0, "text");
    FAIL() << "no error";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(RecoveryPath(notAFolder, 0, 1).string()),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Names(temp.path()), std::set<std::string>{"plain"});
}

TEST(RecoveryFile, WhenEveryNameIsTakenNothingIsWritten) {
  testing::TempFolder temp("sumlet-recovery");
  for (int copy = 1; copy <= kMaxRecoveryFiles; ++copy) {
    WriteFile(RecoveryPath(temp.path(), 1, copy), "");
  }
  EXPECT_THROW(WriteRecoveryFile(temp.path(), 1, "text"), FileError);
  // The count is unchanged, so no name past the last one was tried and no temporary file stayed.
  EXPECT_EQ(Names(temp.path()).size(), static_cast<std::size_t>(kMaxRecoveryFiles));
}

}  // namespace
}  // namespace sumlet
