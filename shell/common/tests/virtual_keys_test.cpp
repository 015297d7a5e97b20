/*
 * Checks the shortcut splitting and the two virtual-key lookups against hand-written rows and
 * against Xlib. The first two tests compare fixed inputs with expected values; the last walks the
 * one-byte codes and checks that the keysym and name functions agree with each other.
 * XStringToKeysym only looks up a name, so no X server is needed.
 */
#include "shell/common/virtual_keys.h"

#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

// From Xlib, whose header's macros (None, Bool, Status) would clash with the test framework's.
extern "C" unsigned long XStringToKeysym(const char* name);

namespace sumlet {
namespace {

TEST(VirtualKeysTest, SplitsKeyAndModifiers) {
  // 0xE041 is 0x8000 + 0x4000 + 0x2000 + 0x41, so all three flags are set; 0x00FF shows that a
  // full low byte sets none.
  const struct {
    std::uint16_t shortcut;
    SplitShortCut split;
  } rows[] = {
      {0x0013, {0x13, false, false, false}}, {0x2013, {0x13, true, false, false}},
      {0x4056, {0x56, false, true, false}},  {0x8013, {0x13, false, false, true}},
      {0xE041, {0x41, true, true, true}},    {0x00FF, {0xFF, false, false, false}},
  };
  for (const auto& row : rows) {
    const SplitShortCut split = ShortCutToKey(row.shortcut);
    EXPECT_EQ(split, row.split) << std::hex << "shortcut 0x" << row.shortcut << ": key 0x"
                                << split.virtualKey << " shift " << split.shift << " ctrl "
                                << split.ctrl << " alt " << split.alt;
  }
}

TEST(VirtualKeysTest, MapsTheKeysOfHotkeysAndSyntheticStrokes) {
  // 0x1234 ends in the byte of '4' (0x34) and must still give 0: the lookup may not cut its
  // argument down to a byte.
  const struct {
    int virtualKey;
    std::uint32_t keysym;
  } rows[] = {
      {0x13, XK_Pause},
      {0x10, XK_Shift_L},
      {0x11, XK_Control_L},
      {0x2D, XK_Insert},
      {0x2E, XK_Delete},
      {0x24, XK_Home},
      {0x23, XK_End},
      {0x41, XK_a},
      {0x56, XK_v},
      {0x5A, XK_z},
      {0x30, XK_0},
      {0x39, XK_9},
      {0x70, XK_F1},
      {0x7B, XK_F12},
      {0x87, XK_F24},
      {0x0D, XK_Return},
      {0x09, XK_Tab},
      {0x1B, XK_Escape},
      {0x25, XK_Left},
      {0x26, XK_Up},
      {0x27, XK_Right},
      {0x28, XK_Down},
      {0x20, XK_space},
      // Codes with no key of their own, and the neighbours of the ranges.
      {0x00, 0},
      {0x2F, 0},
      {0x3A, 0},
      {0x40, 0},
      {0x5B, 0},
      {0x88, 0},
      {0xFF, 0},
      {0x1234, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KeysymForVirtualKey(row.virtualKey), row.keysym)
        << std::hex << "virtual key 0x" << row.virtualKey;
  }
}

TEST(VirtualKeysTest, NamesTheSameKeysymAsXlibDoes) {
  // Every virtual key with a keysym has its name, and Xlib reads the name back as that keysym.
  for (int virtualKey = 0; virtualKey <= 0xFF; ++virtualKey) {
    const std::string name = KeysymNameForVirtualKey(virtualKey);
    const std::uint32_t keysym = KeysymForVirtualKey(virtualKey);
    // A code known to only one of the two functions fails here.
    EXPECT_EQ(name.empty(), keysym == 0) << std::hex << "virtual key 0x" << virtualKey;
    if (!name.empty()) {
      EXPECT_EQ(XStringToKeysym(name.c_str()), keysym) << name;
    }
  }
  // The loop would also pass if both functions knew no key at all, so a few names are pinned down.
  EXPECT_EQ(KeysymNameForVirtualKey(0x13), "Pause");
  EXPECT_EQ(KeysymNameForVirtualKey(0x41), "a");
  EXPECT_EQ(KeysymNameForVirtualKey(0x87), "F24");
  EXPECT_EQ(KeysymNameForVirtualKey(0x1234), "");
}

}  // namespace
}  // namespace sumlet
