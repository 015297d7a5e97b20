#include "shell/storage/memo_pages.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/tests/program_language.h"
#include "instance/tests/other_user.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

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
    PageFile page;
    SavePage(path, c.text, c.codePage, page);
    EXPECT_EQ(Read(path), c.bytes) << c.codePage.Name() << " " << c.text;
    EXPECT_EQ(page.bytes, c.bytes);
    EXPECT_EQ(LoadPage(path, c.codePage).text, c.text) << c.codePage.Name() << " " << c.text;
  }
  EXPECT_EQ(Names(), std::set<std::string>{"memo1.txt"});
}

// Every code page that a user may name is a fair guess for a page that a program or a person
// put there. Each row of the table is a page of bytes that the code page may not read.
class HostilePagesTest : public MemoPagesTest {
 protected:
  struct Hostile {
    const char* name;
    std::string bytes;
  };

  static std::vector<Hostile> Lines() {
    std::mt19937 random(9);
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
      const char byte = static_cast<char>(random());
      if (byte != '\r' && byte != '\n') binary += byte;
    }
    return {
        {"Latin-1", "caf\xE9 cr\xE8me \xA0\xFF"},
        {"Shift_JIS", "\x82\xA0\x82\xA2 \x8C\x76\x8EZ \x83\x41"},
        {"NUL",
         "1\0+\0"
         "2"s},
        {"UTF-16 page",
         "\xFF\xFE"
         "1\0+\0"
         "2\0\xD8"s},
        {"escape range", "\xF4\x8F\xBC\x80"},
        {"random binary", binary},
    };
  }

  // The code pages of the program's own choice and the ones users name.
  static std::vector<TextCodePage> CodePages() {
    std::vector<TextCodePage> pages;
    for (const char* name : {"UTF-8", "SHIFT_JIS", "CP932", "EUC-JP", "ISO-8859-1", "UTF-16",
                             "UTF-16LE", "UTF-32BE", "ISO-2022-JP", "GB18030"}) {
      pages.push_back(TextCodePage::Open(name, nullptr));
      EXPECT_EQ(pages.back().Name(), name);
    }
    return pages;
  }
};

TEST_F(HostilePagesTest, AnUnchangedPageIsWrittenBackByteForByte) {
  std::vector<Hostile> pages = Lines();
  pages.push_back({"lone CR and LF", "a\rb\nc\r\n\r\rd\n"});
  std::mt19937 random(64);
  std::string binary(65536, '\0');
  for (char& byte : binary) byte = static_cast<char>(random());
  pages.push_back({"64 KiB of binary", binary});
  const fs::path path = PagePath(folder_, 0);
  for (const TextCodePage& codePage : CodePages()) {
    for (const Hostile& hostile : pages) {
      const std::string row = codePage.Name() + ", " + hostile.name;
      Write(path, hostile.bytes);
      PageFile page = LoadPage(path, codePage);
      EXPECT_EQ(page.text.find('\0'), std::string::npos) << row;
      SavePage(path, page.text, codePage, page);
      EXPECT_EQ(Read(path), hostile.bytes) << row;
      EXPECT_EQ(LoadPage(path, codePage).text, page.text) << row;
    }
  }
}

TEST_F(HostilePagesTest, AnEditKeepsTheBytesOfTheOtherLines) {
  const fs::path path = PagePath(folder_, 0);
  for (const TextCodePage& codePage : CodePages()) {
    const std::string first = *codePage.EncodeExactly("first");
    const std::string edited = *codePage.EncodeExactly("1+2\r\n=3");
    // Without shift states and byte-order marks every page can be edited; with them, a page
    // that the code page would write back otherwise is read-only.
    bool stateless = true;
    for (const std::string probe : {"A", "あ"}) {
      const auto once = codePage.EncodeExactly(probe);
      if (once && codePage.EncodeExactly(probe + probe) != *once + *once) stateless = false;
    }
    for (const Hostile& hostile : Lines()) {
      const std::string row = codePage.Name() + ", " + hostile.name;
      const std::string bytes = *codePage.EncodeExactly("first\r\n") + hostile.bytes +
                                *codePage.EncodeExactly("\r\nlast\r\n");
      Write(path, bytes);
      PageFile page = LoadPage(path, codePage);
      ASSERT_TRUE(page.text.starts_with("first\r\n")) << row;
      const std::string text = "1+2\r\n=3" + page.text.substr(5);
      if (stateless) {
        EXPECT_TRUE(page.editable) << row;
      }
      if (!page.editable) {
        EXPECT_THROW(SavePage(path, text, codePage, page), FileError) << row;
        EXPECT_EQ(Read(path), bytes) << row;
        continue;
      }
      SavePage(path, text, codePage, page);
      EXPECT_EQ(Read(path), edited + bytes.substr(first.size())) << row;
      EXPECT_EQ(LoadPage(path, codePage).text, text) << row;
    }
  }
}

// A character of the escape range that the page's file did not give, typed or pasted, is no
// byte: it is written as the character it is, and comes back as the bytes it was written as;
// the escapes that the file gave stay their bytes.
TEST_F(MemoPagesTest, OnlyTheEscapesThatTheFileGaveAreWrittenAsBytes) {
  const std::string typed = TextCodePage::ByteEscape('A') + TextCodePage::ByteEscape('\n') +
                            TextCodePage::ByteEscape('\0');
  const std::string typedBytes = "\xF4\x8F\xBD\x81\xF4\x8F\xBC\x8A\xF4\x8F\xBC\x80";
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string added;  // to the page's text
    std::string bytes;  // the file after the save
  };
  const Case cases[] = {
      {"a new page", std::nullopt, "1" + typed, "1" + typedBytes},
      {"beside an escape of the file", "a\x80\r\n"s, typed, "a\x80\r\n" + typedBytes},
      {"the file's escape copied", "a\x80"s, TextCodePage::ByteEscape(0x80), "a\x80\x80"},
  };
  const fs::path path = PagePath(folder_, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path);
    if (c.file) Write(path, *c.file);
    PageFile page = LoadPage(path, utf8_);
    SavePage(path, page.text + c.added, utf8_, page);
    EXPECT_EQ(Read(path), c.bytes);
    // Read again, the same bytes, unchanged and after an edit elsewhere.
    page = LoadPage(path, utf8_);
    SavePage(path, page.text, utf8_, page);
    EXPECT_EQ(Read(path), c.bytes);
    SavePage(path, "x" + page.text, utf8_, page);
    EXPECT_EQ(Read(path), "x" + c.bytes);
  }
  // A code page that has no such character refuses the save, as for any other.
  fs::remove(path);
  PageFile page;
  EXPECT_THROW(SavePage(path, "1" + typed, shiftJis_, page), FileError);
  EXPECT_FALSE(fs::exists(path));
}

// As Windows' Notepad writes UTF-8: the mark is kept in front, and the page is an ordinary one.
TEST_F(MemoPagesTest, AByteOrderMarkStaysInFrontOfAnEditablePage) {
  const std::string mark = "\xEF\xBB\xBF";
  const fs::path path = PagePath(folder_, 0);
  Write(path, mark + "1+2\r\n");
  PageFile page = LoadPage(path, utf8_);
  EXPECT_EQ(page.text, "1+2\r\n");
  EXPECT_TRUE(page.editable);
  SavePage(path, page.text, utf8_, page);
  EXPECT_EQ(Read(path), mark + "1+2\r\n");
  SavePage(path, "1+2\r\n=3\r\n", utf8_, page);
  EXPECT_EQ(Read(path), mark + "1+2\r\n=3\r\n");
  EXPECT_EQ(LoadPage(path, utf8_).text, "1+2\r\n=3\r\n");
  // In another code page those bytes are characters like any other.
  Write(path, mark + "x");
  EXPECT_EQ(LoadPage(path, TextCodePage::Open("ISO-8859-1", nullptr)).text, "ï»¿x");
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
    EXPECT_EQ(LoadPage(path, shiftJis_).text, c.text) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(MemoPagesTest, MissingPageIsEmptyAndUnreadablePageIsAnError) {
  const PageFile missing = LoadPage(PagePath(folder_, 4), shiftJis_);
  EXPECT_EQ(missing.kind, PageFile::Kind::kMissing);
  EXPECT_EQ(missing.text, "");
  fs::create_directory(PagePath(folder_, 5));
  EXPECT_THROW(LoadPage(PagePath(folder_, 5), shiftJis_), FileError);
}

TEST_F(MemoPagesTest, AReadOnlyPageRefusesAnEditAndKeepsItsFile) {
  const TextCodePage utf16 = TextCodePage::Open("UTF-16", nullptr);
  const fs::path path = PagePath(folder_, 0);
  const std::string bytes =
      "\xFE\xFF\0"
      "A\0\r\0\n"s;  // big-endian, which UTF-16 never writes
  Write(path, bytes);
  PageFile page = LoadPage(path, utf16);
  EXPECT_EQ(page.text, "A\r\n");
  EXPECT_FALSE(page.editable);
  EXPECT_NE(page.problem.find(path.string()), std::string::npos) << page.problem;
  try {
    SavePage(path, "B\r\n", utf16, page);
    ADD_FAILURE() << "a read-only page was written";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "'" + path.string() + "' は読み取り専用のページのため保存できません");
  }
  SavePage(path, "A\r\n", utf16, page);
  EXPECT_EQ(Read(path), bytes);
}

TEST_F(MemoPagesTest, ACharacterTheCodePageLacksIsNeverWrittenAsAQuestionMark) {
  const fs::path path = PagePath(folder_, 0);
  PageFile page;
  try {
    SavePage(path, "あ😀", shiftJis_, page);
    ADD_FAILURE() << "the page was written";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), "コードページ Shift_JIS で表せない文字があるため '" +
                                             path.string() + "' に保存できません");
  }
  EXPECT_FALSE(fs::exists(path));
  SavePage(path, "あ", shiftJis_, page);
  EXPECT_EQ(Read(path), "\x82\xA0");
}

TEST_F(MemoPagesTest, APageBeyondTheLimitIsRefusedNotCut) {
  const fs::path path = PagePath(folder_, 0);
  Write(path, "");
  fs::resize_file(path, kMaxPageBytes + 1);
  EXPECT_THROW(LoadPage(path, utf8_), FileError);
  fs::resize_file(path, kMaxPageBytes);
  const PageFile page = LoadPage(path, utf8_);
  EXPECT_EQ(page.bytes.size(), kMaxPageBytes);
  EXPECT_TRUE(page.editable);
}

// Whatever a save writes, the next start reads: a page grown past the limit is not written.
TEST_F(MemoPagesTest, APageBeyondTheLimitIsNotWritten) {
  const fs::path path = PagePath(folder_, 0);
  for (const TextCodePage* codePage : {&utf8_, &shiftJis_}) {
    SCOPED_TRACE(codePage->Name());
    Write(path, "old");
    PageFile page = LoadPage(path, *codePage);
    EXPECT_THROW(SavePage(path, std::string(kMaxPageBytes + 1, 'x'), *codePage, page), FileError);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(page.text, "old");
    SavePage(path, std::string(kMaxPageBytes, 'y'), *codePage, page);
    EXPECT_EQ(LoadPage(path, *codePage).text, std::string(kMaxPageBytes, 'y'));
  }
  // The limit is the file's: a text that grows in the code page counts as what it becomes.
  PageFile page;
  const TextCodePage utf16 = TextCodePage::Open("UTF-16LE", nullptr);
  EXPECT_THROW(SavePage(path, std::string(kMaxPageBytes / 2 + 1, 'z'), utf16, page), FileError);
  EXPECT_EQ(Names(), std::set<std::string>{"memo0.txt"});
}

TEST_F(MemoPagesTest, FailedSaveThrowsAndLeavesNothingBehind) {
  const fs::path missing = folder_ / "missing" / "memo0.txt";
  try {
    PageFile page;
    SavePage(missing, "1", shiftJis_, page);
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
  // A folder where the page should be: the rename fails after the temporary file was written.
  fs::create_directory(PagePath(folder_, 2));
  PageFile page;
  EXPECT_THROW(SavePage(PagePath(folder_, 2), "1", shiftJis_, page), FileError);
  EXPECT_EQ(Names(), std::set<std::string>{"memo2.txt"});
}

TEST_F(MemoPagesTest, UnwritableFolderThrows) {
  // 0 when the save is refused with a FileError.
  const auto refused = [this] {
    try {
      PageFile page;
      SavePage(PagePath(folder_, 0), "1", shiftJis_, page);
      return 1;
    } catch (const FileError&) {
      return 0;
    }
  };
  if (testing::RunningAsRoot()) {
    // Root may write into any folder: the save runs as a user who may only read this one.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    testing::OtherUserProcess other(testing::UnusedUserId(), refused);
    ASSERT_TRUE(other.Started());
    EXPECT_EQ(other.Wait(), 0);
  } else {
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(refused(), 0);
    fs::permissions(folder_, fs::perms::owner_all);
  }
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
  PageFile page = LoadPage(path, shiftJis_);
  try {
    SavePage(path, std::string(65536, 'x'), shiftJis_, page);
  } catch (const FileError&) {
    threw = true;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(Read(path), "old page\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"memo0.txt"});
  EXPECT_EQ(page.text, "old page\r\n");  // what the file still holds

  // A shorter text replaces the whole file.
  SavePage(path, "new", shiftJis_, page);
  EXPECT_EQ(Read(path), "new");
}

TEST_F(MemoPagesTest, SaveKeepsPermissionsAndLinks) {
  const mode_t savedMask = umask(022);
  const fs::path fresh = PagePath(folder_, 0);
  PageFile page;
  SavePage(fresh, "1", utf8_, page);  // a page is private
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0600));

  // A page's own narrower mode stays; a wider one is never kept.
  const fs::path existing = PagePath(folder_, 1);
  for (const auto& [before, after] : {std::pair{0640, 0600}, {0400, 0400}, {0666, 0600}}) {
    Write(existing, "old");
    fs::permissions(existing, fs::perms(before));
    SavePage(existing, "2", utf8_, page);
    EXPECT_EQ(fs::status(existing).permissions(), fs::perms(after)) << std::oct << before;
  }
  umask(savedMask);

  const fs::path target = folder_ / "elsewhere.txt";
  const fs::path link = PagePath(folder_, 2);
  Write(target, "old");
  fs::create_symlink(target, link);
  SavePage(link, "3", utf8_, page);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(target), "3");
}

}  // namespace
}  // namespace sumlet
