#include "shell/storage/page_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/tests/program_language.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

class PageStoreTest : public ::testing::Test {
 protected:
  testing::TempFolder temp_{"sumlet-store"};
  fs::path folder_ = temp_.path();
};

// A page file that cannot be read at start or on a switch: the page shows empty and
// read-only, and its file stays exactly what it was, whatever the pad is asked to store.
TEST_F(PageStoreTest, AnUnreadablePageIsNeverWrittenOver) {
  const fs::path fifo = PagePath(folder_, 1);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(PagePath(folder_, 2));
  fs::create_symlink("/dev/zero", PagePath(folder_, 3));
  WriteFile(PagePath(folder_, 4), "");
  fs::resize_file(PagePath(folder_, 4), kMaxPageBytes + 1);
  PageStore store(folder_, "");
  for (int number : {1, 2, 3, 4}) {
    const PageFile& page = store.Open(number);
    EXPECT_EQ(store.CurrentNumber(), number);
    EXPECT_EQ(page.kind, PageFile::Kind::kUnreadable) << number;
    EXPECT_EQ(page.text, "") << number;
    EXPECT_FALSE(page.editable) << number;
    EXPECT_NE(page.problem.find(PagePath(folder_, number).string()), std::string::npos)
        << page.problem;
    store.Store("");  // unchanged: nothing to write
    EXPECT_THROW(store.Store("typed"), FileError) << number;
    EXPECT_THROW(store.StoreAtClose("typed"), FileError) << number;
    store.StoreAtClose("");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(PagePath(folder_, 2)));
  EXPECT_TRUE(fs::is_symlink(PagePath(folder_, 3)));
  EXPECT_EQ(fs::file_size(PagePath(folder_, 4)), kMaxPageBytes + 1);
}

TEST_F(PageStoreTest, PagesGoToTheirFilesInTheCodePage) {
  PageStore store(folder_, "");
  store.SetCodePage(TextCodePage::Open("Shift_JIS", nullptr));
  store.Open(2);
  store.Store("あ\r\n");
  EXPECT_EQ(ReadFile(PagePath(folder_, 2)), "\x82\xA0\r\n");
  EXPECT_EQ(store.Open(5).kind, PageFile::Kind::kMissing);
  store.StoreAtClose("");
  EXPECT_EQ(ReadFile(PagePath(folder_, 5)), "");  // created by its first save
  EXPECT_EQ(store.Open(2).text, "あ\r\n");
}

// Without a folder, the pages live as long as the program does; the end would lose them.
TEST_F(PageStoreTest, WithoutAFolderThePagesLiveInMemory) {
  PageStore store(std::nullopt, "'/nowhere' を作成できません: Permission denied");
  EXPECT_EQ(store.Open(0).text, "");
  store.Store("zero");
  store.Open(7);
  store.Store("seven");
  EXPECT_EQ(store.Open(0).text, "zero");
  EXPECT_TRUE(store.Open(0).editable);
  try {
    store.StoreAtClose("zero, changed");
    ADD_FAILURE() << "the end would lose the pages";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "保存できる場所がないため、ページの内容は保存できません: "
              "'/nowhere' を作成できません: Permission denied");
  }
  EXPECT_EQ(store.Open(0).text, "zero, changed");
  store.Store("");
  store.Open(7);
  store.StoreAtClose("");  // every page empty: nothing is lost
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace sumlet
