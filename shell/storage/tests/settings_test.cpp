/*
 * Checks how the window's settings are read from an INI file, brought within the screen and the
 * work area, and written back. Tests put raw bytes in place with Write and read them through Load;
 * those that save call SaveSettings on an IniFile, then its Save, before they look at the file
 * again. Two settings are the exception to the round trip: they are read, but a save leaves the
 * user's line alone.
 */
#include "shell/storage/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell/storage/tests/temp_folder.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;

// Positions are held against the screen and sizes against the work area. The two heights differ,
// so a test can tell which limit was applied.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The screen less a panel of 40 pixels.
constexpr int kWorkWidth = 1920;
constexpr int kWorkHeight = 1040;

class SettingsTest : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) { testing::WriteFile(path_, bytes); }
  std::string Read() const { return testing::ReadFile(path_); }
  // Builds a new IniFile on each call, so the result comes from the disk and not from an object
  // that a test changed earlier.
  FormSettings Load() const {
    return LoadSettings(IniFile(path_), {kScreenWidth, kScreenHeight}, {kWorkWidth, kWorkHeight});
  }

  testing::TempFolder folder_{"sumlet-settings"};
  fs::path path_ = folder_ / "sumlet.ini";
};

// The temporary folder is new and nothing has been written to path_, so these are the values used
// when the keys are absent.
TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
  const FormSettings s = Load();
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.width, 630);
  EXPECT_EQ(s.height, 460);
  EXPECT_TRUE(s.dec);
  EXPECT_FALSE(s.hex);
  EXPECT_FALSE(s.bin);
  EXPECT_TRUE(s.culc);
  EXPECT_FALSE(s.trans);
  EXPECT_TRUE(s.pittiri);
  EXPECT_FALSE(s.stay);
  EXPECT_TRUE(s.homeClear);
  EXPECT_FALSE(s.tab);
  EXPECT_EQ(s.nowTab, 0);
  EXPECT_FALSE(s.sepa);
  EXPECT_EQ(s.codePage, "");
  EXPECT_EQ(s.language, "");
}

// Each number is judged alone. A top or left below 0 or past the screen becomes 0, while one equal
// to the screen's size stays. A width or height of 0 or less falls back to 630 or 460, and one
// above the work area is cut to it: 5000 becomes 1920, and 1041 becomes 1040.
TEST_F(SettingsTest, KeepsTheWindowWithinReach) {
  struct Case {
    int top, left, width, height;
    int expectedTop, expectedLeft, expectedWidth, expectedHeight;
  };
  // The largest 32-bit int. The smallest is written as -kMax - 1, because 2147483648 does not fit
  // an int before the minus is applied.
  constexpr int kMax = 2147483647;
  const Case cases[] = {
      {-20, -5, 630, 460, 0, 0, 630, 460},
      {kScreenHeight, kScreenWidth, 630, 460, kScreenHeight, kScreenWidth, 630, 460},
      {kScreenHeight + 1, kScreenWidth + 1, 630, 460, 0, 0, 630, 460},
      {kScreenHeight + 1, 100, 630, 460, 0, 100, 630, 460},
      {100, kScreenWidth + 1, 630, 460, 100, 0, 630, 460},
      // A size beyond the work area would put the title strip out of reach.
      {0, 0, kMax, kMax, 0, 0, kWorkWidth, kWorkHeight},
      {300, 200, 5000, kWorkHeight + 1, 300, 200, kWorkWidth, kWorkHeight},
      {300, 200, kWorkWidth, kWorkHeight, 300, 200, kWorkWidth, kWorkHeight},
      {0, 0, 0, -1, 0, 0, 630, 460},
      {0, 0, -kMax - 1, 1, 0, 0, 630, 1},
  };
  for (const auto& c : cases) {
    Write("[Form]\r\nTop=" + std::to_string(c.top) + "\r\nLeft=" + std::to_string(c.left) +
          "\r\nWidth=" + std::to_string(c.width) + "\r\nHeight=" + std::to_string(c.height) +
          "\r\n");
    const FormSettings s = Load();
    const std::string row = "Top " + std::to_string(c.top) + ", Left " + std::to_string(c.left) +
                            ", Width " + std::to_string(c.width) + ", Height " +
                            std::to_string(c.height);
    EXPECT_EQ(s.top, c.expectedTop) << row;
    EXPECT_EQ(s.left, c.expectedLeft) << row;
    EXPECT_EQ(s.width, c.expectedWidth) << row;
    EXPECT_EQ(s.height, c.expectedHeight) << row;
  }
}

// Loading keeps only whether the number was zero, so the 7 and the -1 are gone once the settings
// are saved.
TEST_F(SettingsTest, AnyNonZeroValueChecksAndIsWrittenBackAsOne) {
  Write("[Tool]\r\nTrans=7\r\nPittiri=0\r\nStay=-1\r\n");
  FormSettings s = Load();
  EXPECT_TRUE(s.trans);
  EXPECT_FALSE(s.pittiri);
  EXPECT_TRUE(s.stay);
  IniFile ini(path_);
  SaveSettings(ini, s);
  ini.Save();
  // A second IniFile shows what reached the disk, not what `ini` still holds in memory.
  const IniFile reread(path_);
  EXPECT_EQ(reread.GetString("Tool", "Trans"), "1");
  EXPECT_EQ(reread.GetString("Tool", "Pittiri"), "0");
  EXPECT_EQ(reread.GetString("Tool", "Stay"), "1");
}

TEST_F(SettingsTest, NewFileHoldsAllKeysWithToolBeforeForm) {
  FormSettings s;
  s.top = 12;
  s.left = 34;
  s.width = 567;
  s.height = 89;
  s.dec = false;
  s.hex = true;
  s.bin = true;
  s.culc = false;
  s.trans = true;
  s.pittiri = false;
  s.stay = true;
  s.homeClear = false;
  s.tab = true;
  s.nowTab = 3;
  s.sepa = true;
  s.autostart = true;
  s.codePage = "EUC-JP";  // never written
  s.language = "en";      // nor this
  IniFile ini(path_);
  SaveSettings(ini, s);
  ini.Save();
  // Comparing the whole text also covers the order of the keys, the CRLF line ends and the absence
  // of CodePage and Language.
  EXPECT_EQ(Read(),
            "[Tool]\r\nNowTab=3\r\ndec=0\r\nhex=1\r\nbin=1\r\nculc=0\r\nTrans=1\r\nPittiri=0\r\n"
            "Stay=1\r\nHomeClear=0\r\ntab=1\r\nsepa=1\r\nAutostart=1\r\n"
            "[Form]\r\nTop=12\r\nLeft=34\r\nWidth=567\r\nHeight=89\r\n");
  // The file has neither key, so both load as empty; clearing them lets the comparison of the
  // whole struct hold.
  s.codePage.clear();
  s.language.clear();
  EXPECT_EQ(Load(), s);
}

// With CodePage=Shift_JIS in the file and EUC-JP set in memory, a load after the save must still
// give Shift_JIS.
TEST_F(SettingsTest, CodePageAndLanguageAreReadButNeverWritten) {
  const struct {
    const char* key;
    // A pointer to member lets one loop read and change either setting.
    std::string FormSettings::*member;
    const char* stored;
    const char* changed;
  } rows[] = {
      {"CodePage", &FormSettings::codePage, "Shift_JIS", "EUC-JP"},
      {"Language", &FormSettings::language, "ja", "en"},
      {"Language", &FormSettings::language, "en", "ja"},
  };
  for (const auto& row : rows) {
    Write(std::string("[Tool]\r\n") + row.key + "=" + row.stored + "\r\n");
    FormSettings s = Load();
    EXPECT_EQ(s.*row.member, row.stored) << row.key;
    s.*row.member = row.changed;
    IniFile ini(path_);
    SaveSettings(ini, s);
    ini.Save();
    EXPECT_EQ(Load().*row.member, row.stored) << row.key;
    // Catches a second line with the changed value, which the load above would miss if the first
    // line won.
    EXPECT_EQ(Read().find(std::string(row.key) + "=" + row.changed), std::string::npos) << row.key;
  }
}

}  // namespace
}  // namespace sumlet
