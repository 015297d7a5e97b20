// The settings' and the pages' reports in both languages, raised by the code that reports
// them; the Japanese ones exactly as the calculator has always worded them.

#include "shell/storage/storage_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "base/tests/program_language.h"
#include "base/tests/text_tables.h"
#include "base/text_code_page.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/memo_pages.h"
#include "shell/storage/page_store.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

// The message of the FileError a step raises, or the text it returns.
std::string Said(const std::function<std::string()>& step) {
  // Only FileError is turned into text; any other exception escapes and fails the test. A step
  // that should have thrown but did not returns an empty string, which matches none of the
  // expected texts.
  try {
    return step();
  } catch (const FileError& error) {
    return error.what();
  }
}

TEST(StorageTextsTest, EveryReportSpeaksTheProgramsLanguage) {
  // A "%1" in a path is a name like any other and must not be filled in.
  const testing::TempFolder temp("sumlet-texts-%1");
  const fs::path folder = temp.path();
  const std::string missing = (folder / "missing" / "memo0.txt").string();
  // The reason's wording belongs to the C library, so it is fetched here rather than spelled out,
  // and both languages expect the same words.
  const std::string noSuchFile = std::generic_category().message(ENOENT);
  fs::create_directory(folder / "memo1.txt");
  const std::string aFolder = (folder / "memo1.txt").string();
  const std::string large = (folder / "memo2.txt").string();
  // Four bytes, one more than the limit of 3 that its row passes.
  testing::WriteFile(large, "1234");
  const std::string readOnly = (folder / "memo3.txt").string();
  const TextCodePage utf16 = TextCodePage::Open("UTF-16", nullptr);
  // The s suffix keeps the zero byte, where a plain C string would end. The bytes are FE FF 00 41,
  // a byte order mark and "A", so the page can be read but not written back as it was.
  testing::WriteFile(readOnly, "\xFE\xFF\0A"s);  // big-endian, which UTF-16 never writes
  const std::string unsaved = (folder / "memo4.txt").string();

  // Each step runs again for both languages in the loop below, so it has to fail the same way
  // every time and leave the folder as it found it.
  const std::vector<testing::LanguageRow> rows = {
      {"write into a missing folder",
       [&] {
         WriteFileAtomically(missing, "1");
         return ""s;
       },
       "'" + missing + "' に書き込めません: " + noSuchFile,
       "Cannot write '" + missing + "': " + noSuchFile},
      {"write over a folder",
       [&] {
         WriteFileAtomically(aFolder, "1");
         return ""s;
       },
       "'" + aFolder + "' に書き込めません: 通常のファイルではありません",
       "Cannot write '" + aFolder + "': Not a regular file"},
      {"read a folder", [&] { return ReadFileIfExists(aFolder, 10).value_or(""); },
       "'" + aFolder + "' を読み込めません: 通常のファイルではありません",
       "Cannot read '" + aFolder + "': Not a regular file"},
      {"read a file too large", [&] { return ReadFileIfExists(large, 3).value_or(""); },
       "'" + large + "' を読み込めません: 3 バイトを超えています",
       "Cannot read '" + large + "': Larger than 3 bytes"},
      {"a read-only page's problem", [&] { return LoadPage(readOnly, utf16).problem; },
       "'" + readOnly + "': コードページ UTF-16 では元のバイトに書き戻せません",
       "'" + readOnly + "': Code page UTF-16 cannot write the original bytes back"},
      {"an edit of a read-only page",
       [&] {
         PageFile page = LoadPage(readOnly, utf16);
         SavePage(readOnly, "B", utf16, page);
         return ""s;
       },
       "'" + readOnly + "' は読み取り専用のページのため保存できません",
       "Cannot save the read-only page '" + readOnly + "'"},
      {"a character the code page lacks",
       [&] {
         // The page is a fresh PageFile and nothing exists at the path, so it is the emoji, which
         // Shift_JIS has no code for, that stops the save.
         PageFile page;
         SavePage(unsaved, "😀", TextCodePage::Open("Shift_JIS", nullptr), page);
         return ""s;
       },
       "コードページ Shift_JIS で表せない文字があるため '" + unsaved + "' に保存できません",
       "Cannot save '" + unsaved + "': some characters are not in code page Shift_JIS"},
      {"pages with no folder at the end",
       [] {
         // The reason is itself "%2": it must come out as it stands, not be taken for a
         // placeholder of the pattern it is filled into.
         PageStore store(std::nullopt, "%2");
         store.StoreAtClose("1");
         return ""s;
       },
       "保存できる場所がないため、ページの内容は保存できません: %2",
       "No place to save the pages: %2"},
  };
  testing::ExpectEachLanguage(rows, Said);
  // Standard error gets the English of each error, its reason included, in either language.
  for (const int language : {texts::kJapanese, texts::kEnglish}) {
    testing::ProgramLanguageScope scope(language);
    for (const testing::LanguageRow& row : rows) {
      try {
        // A step that returns without throwing is passed over here, as with the read-only page's
        // problem, which is a returned text and has no FileError behind it.
        row.step();
      } catch (const FileError& error) {
        EXPECT_EQ(error.English(), row.english) << row.what << " in " << language;
      }
    }
  }
  // The refused save must not leave even an empty file behind.
  EXPECT_FALSE(fs::exists(unsaved));
}

TEST(StorageTextsTest, EveryTextIsThereInEveryLanguage) {
  testing::ExpectEveryTextInEveryLanguage<StorageText>(
      [](StorageText text, int language) { return StorageMessage(text, language); });
}

// Every pattern fills in exactly the arguments it names, in both languages, and the English
// ones are plain ASCII.
TEST(StorageTextsTest, EveryPatternTakesEachOfItsArgumentsOnce) {
  // The number is how many leading placeholders a text takes. Only the rows listed here are
  // checked, so a new StorageText needs a row of its own.
  const struct Row {
    StorageText text;
    int arguments;
  } rows[] = {
      {StorageText::kCannotWrite, 2},
      {StorageText::kCannotRead, 2},
      {StorageText::kCannotCreate, 2},
      {StorageText::kCannotRemove, 2},
      {StorageText::kNotARegularFile, 0},
      {StorageText::kLargerThan, 1},
      {StorageText::kReadOnlyPage, 1},
      {StorageText::kCodePageLosesBytes, 1},
      {StorageText::kCodePageCannotSave, 2},
      {StorageText::kNowhereToSave, 1},
      {StorageText::kRecoveryNamesTaken, 2},
      {StorageText::kExecutableNotFound, 1},
      {StorageText::kUnsafeFolder, 2},
      {StorageText::kIsSymbolicLink, 0},
      {StorageText::kNotAFolder, 0},
      {StorageText::kOwnedByOther, 1},
      {StorageText::kOthersMayWrite, 2},
      {StorageText::kParentOwnedByOther, 2},
      {StorageText::kParentOthersMayRename, 2},
      {StorageText::kPageTooLarge, 2},
  };
  for (const int language : {texts::kJapanese, texts::kEnglish}) {
    for (const Row& row : rows) {
      // Three arguments are passed though no row takes more than two, so a pattern that names one
      // too many shows it in the message.
      const std::string message =
          StorageMessage(row.text, {"<first>", "<second>", "<third>"}, language);
      const auto count = [&](const std::string& part) {
        int found = 0;
        for (auto at = message.find(part); at != std::string::npos;
             at = message.find(part, at + 1)) {
          ++found;
        }
        return found;
      };
      // For kLargerThan, with one argument, the counts must be 1, 0 and 0; a placeholder used
      // twice would give 2.
      EXPECT_EQ(count("<first>"), row.arguments >= 1 ? 1 : 0) << message;
      EXPECT_EQ(count("<second>"), row.arguments >= 2 ? 1 : 0) << message;
      EXPECT_EQ(count("<third>"), 0) << message;
      // A percent sign left over would be a placeholder with nothing to fill it, so no pattern may
      // contain a literal one.
      EXPECT_EQ(message.find('%'), std::string::npos) << message;
      // Where char is signed, each byte of a UTF-8 character outside ASCII is negative, so one
      // such byte fails the check.
      if (language == texts::kEnglish) {
        // An English desktop shows no Japanese, not even a stray character.
        for (const char c : message) EXPECT_GE(c, 0) << message;
      }
    }
  }
}

}  // namespace
}  // namespace sumlet
