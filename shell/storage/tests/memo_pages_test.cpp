#include "shell/storage/memo_pages.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "shell/storage/atomic_file.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

class MemoPagesTest : public ::testing::Test {
 protected:
  static void Write(const fs::path& path, const std::string& bytes) {
    testing::WriteFile(path, bytes);
  }
  static std::string Read(const fs::path& path) { return testing::ReadFile(path); }
  // The names in the folder, so that a leftover temporary file shows.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  const TextCodePage shiftJis_ = TextCodePage::Open("Shift_JIS", nullptr);
  const TextCodePage utf8_ = TextCodePage::Open("UTF-8", nullptr);
  testing::TempFolder temp_{"sumlet-pages"};
  fs::path folder_ = temp_.path();
};

TEST_F(MemoPagesTest, PagesAreNamedByNumber) {
  EXPECT_EQ(PagePath("/some/folder", 0), fs::path("/some/folder/memo0.txt"));
  EXPECT_EQ(PagePath("/some/folder", 9), fs::path("/some/folder/memo9.txt"));
}

TEST_F(MemoPagesTest, RoundTripsThroughTheCodePage) {
  struct Case {
    const TextCodePage& codePage;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {shiftJis_, "1+2\r\n=3\r\nあ", "1+2\r\n=3\r\n\x82\xA0"},
      {shiftJis_, "ｱ\r\n", "\xB1\r\n"},
      {utf8_, "あ\r\n\r\n", "\xE3\x81\x82\r\n\r\n"},
      {utf8_, "", ""},
  };
  const fs::path path = PagePath(folder_, 1);
  for (const auto& c : cases) {
    SavePage(path, c.text, c.codePage);
    EXPECT_EQ(Read(path), c.bytes) << c.codePage.Name() << " " << c.text;
    EXPECT_EQ(LoadPage(path, c.codePage), c.text) << c.codePage.Name() << " " << c.text;
  }
  EXPECT_EQ(Names(), std::set<std::string>{"memo1.txt"});
}

TEST_F(MemoPagesTest, LoadTurnsLoneLineBreaksIntoCrLf) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"a\rb", "a\r\nb"},       {"a\nb", "a\r\nb"},       {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"\n\r", "\r\n\r\n"},     {"\r\r\n", "\r\n\r\n"},   {"x\n", "x\r\n"},
      {"a\n\nb", "a\r\n\r\nb"}, {"\x82\xA0\r", "あ\r\n"},
  };
  const fs::path path = PagePath(folder_, 0);
  for (const auto& c : cases) {
    Write(path, c.bytes);
    EXPECT_EQ(LoadPage(path, shiftJis_), c.text) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(MemoPagesTest, MissingPageIsEmptyAndUnreadablePageIsAnError) {
  EXPECT_EQ(LoadPage(PagePath(folder_, 4), shiftJis_), "");
  fs::create_directory(PagePath(folder_, 5));
  EXPECT_THROW(LoadPage(PagePath(folder_, 5), shiftJis_), FileError);
}

TEST_F(MemoPagesTest, FailedSaveThrowsAndLeavesNothingBehind) {
  const fs::path missing = folder_ / "missing" / "memo0.txt";
  try {
    SavePage(missing, "1", shiftJis_);
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
  // A folder where the page should be: the rename fails after the temporary file was written.
  fs::create_directory(PagePath(folder_, 2));
  EXPECT_THROW(SavePage(PagePath(folder_, 2), "1", shiftJis_), FileError);
  EXPECT_EQ(Names(), std::set<std::string>{"memo2.txt"});
}

TEST_F(MemoPagesTest, UnwritableFolderThrows) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(SavePage(PagePath(folder_, 0), "1", shiftJis_), FileError);
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_TRUE(Names().empty());
}

TEST_F(MemoPagesTest, PreviousPageSurvivesAFailedWrite) {
  const fs::path path = PagePath(folder_, 0);
  Write(path, "old page\r\n");
  // A file size limit makes the write itself fail, as a full disk would.
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  bool threw = false;
  try {
    SavePage(path, std::string(65536, 'x'), shiftJis_);
  } catch (const FileError&) {
    threw = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(Read(path), "old page\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"memo0.txt"});

  // A shorter text replaces the whole file.
  SavePage(path, "new", shiftJis_);
  EXPECT_EQ(Read(path), "new");
}

TEST_F(MemoPagesTest, SaveKeepsPermissionsAndLinks) {
  const mode_t savedMask = umask(022);
  const fs::path fresh = PagePath(folder_, 0);
  SavePage(fresh, "1", utf8_);
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));

  const fs::path existing = PagePath(folder_, 1);
  Write(existing, "old");
  fs::permissions(existing, fs::perms(0640));
  SavePage(existing, "2", utf8_);
  EXPECT_EQ(fs::status(existing).permissions(), fs::perms(0640));
  umask(savedMask);

  const fs::path target = folder_ / "elsewhere.txt";
  const fs::path link = PagePath(folder_, 2);
  Write(target, "old");
  fs::create_symlink(target, link);
  SavePage(link, "3", utf8_);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target), "3");
}

}  // namespace
}  // namespace sumlet
