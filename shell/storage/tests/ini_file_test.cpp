/*
 * Checks how IniFile reads, edits and saves a settings file. Tests write exact bytes, build an
 * IniFile from the path, set values, call Save and compare the whole file, so a lost comment or
 * changed line end shows up. Reading is lenient about spacing, case and malformed numbers; saving
 * keeps unrelated lines but ends lines with CR LF.
 */
#include "shell/storage/ini_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "shell/storage/atomic_file.h"
#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) { testing::WriteFile(path_, bytes); }
  std::string Read() const { return testing::ReadFile(path_); }

  testing::TempFolder folder_{"sumlet-ini"};
  // Built from folder_, so it must be declared after it.
  fs::path path_ = folder_ / "sumlet.ini";
};

// Joins lines with the given line end after each of them.
std::string Lines(std::initializer_list<const char*> lines, const std::string& end = "\r\n") {
  std::string text;
  for (const char* line : lines) text += std::string(line) + end;
  return text;
}

// The default of 42 tells a missing or empty value from one that is present but not a number,
// which gives 0. Leading digits are enough (7abc is 7), a value beyond int is clamped, and quotes
// are dropped only as a matching pair. Spaces are ignored around a section's brackets and inside
// them.
TEST_F(IniFileTest, ReadsValuesAsThePrivateProfileFunctionsDo) {
  const auto content = [](const std::string& end) {
    return Lines(
        {"Orphan=3", "; comment", "[Form]", "Top=7", "Left=  7 ", "Width=7abc", "Height=abc",
         "Empty=", "Negative=-20", "Plus=+5", "Quoted=\"12\"", "Mismatched='12\"",
         "Huge=99999999999", "Tiny=-99999999999", "no equals sign", "  [ tool ]  ", "Dec = 1"},
        end);
  };
  struct Case {
    const char* section;
    const char* key;
    int expected;  // with the default 42
  };
  // clang-format off
  const Case cases[] = {
      {"Form", "Top", 7},
      {"FORM", "top", 7},  // names match without regard to case
      {"Form", "Left", 7},
      {"Form", "Width", 7},
      {"Form", "Height", 0},  // present but not a number
      {"Form", "Empty", 42},
      {"Form", "Missing", 42},
      {"Missing", "Top", 42},
      {"Form", "Negative", -20},
      {"Form", "Plus", 5},
      {"Form", "Quoted", 12},
      {"Form", "Mismatched", 0},
      {"Form", "Huge", INT_MAX},
      {"Form", "Tiny", INT_MIN},
      {"Tool", "dec", 1},
      {"Form", "Dec", 42},     // a key of another section
      {"Form", "Orphan", 42},  // keys before the first section belong to none
      {"", "Orphan", 42},
  };
  // clang-format on
  for (const char* end : {"\r\n", "\n"}) {
    Write(content(end));
    const IniFile ini(path_);
    for (const auto& c : cases) {
      EXPECT_EQ(ini.GetInt(c.section, c.key, 42), c.expected)
          << c.section << "/" << c.key << (end[0] == '\r' ? " CR LF" : " LF");
    }
    EXPECT_EQ(ini.GetString("form", "LEFT"), "7");
    EXPECT_EQ(ini.GetString("Form", "Quoted"), "12");
    EXPECT_EQ(ini.GetString("Form", "Mismatched"), "'12\"");
    // GetString tells an empty value from a missing key, while GetInt gives the default for both.
    EXPECT_EQ(ini.GetString("Form", "Empty"), "");
    EXPECT_EQ(ini.GetString("Form", "Missing"), std::nullopt);
  }
}

TEST_F(IniFileTest, WritesKeysInPlaceAndKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    std::string before;
  };
  // The last line holds bytes that are not valid UTF-8; they must come through a save unchanged.
  const std::initializer_list<const char*> original = {
      "; settings", "[Form]",   "Top=1",         "\t Left = 2 ", "; Width=1",
      "",           "[Empty]",  "; nothing yet", "[Tool]",       "dec=1",
      "# hex = 1",  "odd line", "\x82\xA0 memo"};
  // All three inputs give the same result: LF becomes CR LF, and a missing final line end is
  // added. Dropping one character is enough there because LF is a single byte.
  const Case cases[] = {
      {"CR LF", Lines(original)},
      {"LF", Lines(original, "\n")},
      {"LF without a final line end",
       Lines(original, "\n").substr(0, Lines(original, "\n").size() - 1)},
  };
  // Comments are no keys: a new key goes before a commented-out one.
  const std::string expected =
      Lines({"; settings", "[Form]", "Top=5", "\t Left = 2 ", "Width=630", "; Width=1", "",
             "[Empty]", "a=1", "; nothing yet", "[Tool]", "dec=1", "hex=0", "# hex = 1", "odd line",
             "\x82\xA0 memo", "[Extra]", "k=v"});
  for (const auto& c : cases) {
    Write(c.before);
    IniFile ini(path_);
    ini.SetString("form", "TOP", "5");  // keeps the spelling of the file
    // A new key follows the last real key of its section, here Left, rather than going to the
    // section's end. In [Empty], which has none, it comes straight after the header.
    ini.SetString("Form", "Width", "630");
    ini.SetString("Empty", "a", "1");
    ini.SetString("Tool", "hex", "0");
    // A section that does not exist yet is appended at the end of the file.
    ini.SetString("Extra", "k", "v");
    ini.Save();
    EXPECT_EQ(Read(), expected) << c.name;
    const IniFile reread(path_);
    EXPECT_EQ(reread.GetInt("Form", "Top", 0), 5) << c.name;
    EXPECT_EQ(reread.GetInt("Tool", "hex", 1), 0) << c.name;
  }
}

// Names match without regard to case, so [a] repeats [A]. Reads and writes both use the first, and
// the second keeps its x=2; a write to the later one would not be seen by the next read.
TEST_F(IniFileTest, RepeatedSectionNameUsesTheFirstSection) {
  Write(Lines({"[A]", "x=1", "[B]", "[a]", "x=2"}));
  IniFile ini(path_);
  EXPECT_EQ(ini.GetInt("A", "x", 0), 1);
  ini.SetString("a", "x", "4");
  ini.SetString("A", "y", "3");
  ini.Save();
  EXPECT_EQ(Read(), Lines({"[A]", "x=4", "y=3", "[B]", "[a]", "x=2"}));
}

TEST_F(IniFileTest, AByteOrderMarkBeforeTheFirstSectionIsNoPartOfIt) {
  // Two marks (found by the fuzzer): the second must not turn up as the first at the next read.
  for (const std::string marks : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF"}) {
    Write(marks + Lines({"[Form]", "Top=7", "[Tool]", "dec=0"}));
    IniFile ini(path_);
    EXPECT_EQ(ini.GetInt("Form", "Top", 0), 7);
    // The key lands in the section that is there, not in a second [Form] at the end.
    ini.SetString("Form", "Left", "5");
    ini.Save();
    // The save drops the marks altogether, however many there were.
    EXPECT_EQ(Read(), Lines({"[Form]", "Top=7", "Left=5", "[Tool]", "dec=0"}));
  }
}

TEST_F(IniFileTest, MissingFileIsEmptyAndCreatedBySave) {
  IniFile ini(path_);
  EXPECT_EQ(ini.GetInt("Tool", "dec", 1), 1);
  EXPECT_FALSE(fs::exists(path_));
  ini.SetString("Tool", "dec", "0");
  ini.SetString("Form", "Top", "3");
  // Joins the [Tool] section made earlier although [Form] was added in between; sections keep the
  // order in which they were first set.
  ini.SetString("Tool", "hex", "1");
  ini.Save();
  EXPECT_EQ(Read(), Lines({"[Tool]", "dec=0", "hex=1", "[Form]", "Top=3"}));
}

TEST_F(IniFileTest, UnreadableFileIsAnError) {
  // A folder at the path exists but cannot be read as a file, so it must not pass for a missing
  // file and give empty settings.
  fs::create_directory(path_);
  // Braces matter: with parentheses the statement would declare a variable named path_ instead of
  // opening the file.
  EXPECT_THROW(IniFile{path_}, FileError);
}

}  // namespace
}  // namespace sumlet
