/*
 * Checks that one table of rows feeds the portal's shortcuts, the X11 grabs, the handler a press
 * runs and the lines of the help. The third row is there to show that nothing is tied to the two
 * real hotkeys. The tests that compare Japanese text hold a language scope while they do.
 */
#include "shell/hot_key_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/texts.h"
#include "shell/session_notices.h"
#include "shell/tests/ui_language_scope.h"

namespace sumlet {
namespace {

// The window's two hotkeys and a third, test-only row: each gets its own keys and text.
HotKeyTable ThreeHotKeys(std::vector<int>* ran = nullptr) {
  // The pointer may be null as long as no handler is run; the tests that leave it out only build
  // lists.
  return {
      {1, "show-hide", 0x0013, kShowHideDescription, [ran] { ran->push_back(1); }},
      {2, "calculate-in-place", 0x2013, kInPlaceDescription, [ran] { ran->push_back(2); }},
      {3, "third-hotkey", 0xC074, "the third hotkey", [ran] { ran->push_back(3); }},
  };
}

TEST(HotKeyTableTest, ThePortalsShortcutsComeFromTheRows) {
  const testing::UiLanguageScope japanese(texts::kJapanese);
  const std::vector<PortalHotKeys::HotKey> shortcuts = PortalShortcutList(ThreeHotKeys());
  ASSERT_EQ(shortcuts.size(), 3u);
  const struct {
    int index;
    const char* id;
    const char* description;
    std::uint16_t key;
  } expected[] = {
      {1, "show-hide", "SUMLET を表示/非表示", 0x0013},
      {2, "calculate-in-place", "選択した式をその場で計算", 0x2013},
      {3, "third-hotkey", "the third hotkey", 0xC074},
  };
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    EXPECT_EQ(shortcuts[i].index, expected[i].index);
    EXPECT_EQ(shortcuts[i].id.toStdString(), expected[i].id);
    EXPECT_EQ(shortcuts[i].description.toStdString(), expected[i].description);
    EXPECT_EQ(shortcuts[i].key, expected[i].key) << i;
  }
  EXPECT_EQ(PortalTrigger(shortcuts[2].key), "CTRL+ALT+F5");
}

TEST(HotKeyTableTest, TheX11GrabsComeFromTheRows) {
  EXPECT_EQ(X11GrabList(ThreeHotKeys()),
            (std::vector<X11Grab>{{1, 0x0013}, {2, 0x2013}, {3, 0xC074}}));
}

TEST(HotKeyTableTest, APressRunsItsRowsHandler) {
  std::vector<int> ran;
  const HotKeyTable table = ThreeHotKeys(&ran);
  // Pressing in the order 3, 1, 2 shows that each index reaches its own handler. An index without
  // a row gives null, so a caller has to check before using the handler.
  for (int index : {3, 1, 2}) FindHotKey(table, index)->handler();
  EXPECT_EQ(ran, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(FindHotKey(table, 4), nullptr);
}

// The quick help names the keys the desktop bound, each with its own row's text, and only
// where one of them differs from its row's default.
TEST(HotKeyTableTest, TheHelpLinesNameEachRowsKeysAndText) {
  const testing::UiLanguageScope japanese(texts::kJapanese);
  const HotKeyTable table = ThreeHotKeys();
  EXPECT_TRUE(
      HotKeyHelpLines(table, {{1, "Pause"}, {2, "SHIFT+Pause"}, {3, "CTRL+ALT+F5"}}).empty());
  // One changed key, META+F5, is enough to bring back all three lines, the unchanged two included.
  // The empty first string separates the heading from what stands before.
  EXPECT_EQ(HotKeyHelpLines(table, {{1, "Pause"}, {2, "SHIFT+Pause"}, {3, "META+F5"}}),
            (std::vector<std::string>{"", "[ホットキー]", " Pause  SUMLET を表示/非表示",
                                      " SHIFT+Pause  選択した式をその場で計算",
                                      " META+F5  the third hotkey"}));
}

}  // namespace
}  // namespace sumlet
