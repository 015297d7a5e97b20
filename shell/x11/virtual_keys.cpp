/*
 * Translates shortcut values into X keysyms in two steps: ShortCutToKey separates the key from its
 * modifier bits, then KeysymForVirtualKey looks the key up, first in consecutive runs and then in
 * a table of single keys.
 */
#include "shell/x11/virtual_keys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace sumlet {
namespace {

// Virtual keys that have a key of their own outside the runs below.
constexpr struct {
  int virtualKey;
  std::uint32_t keysym;
} kSingleKeys[] = {
    {0x08, XK_BackSpace},  {0x09, XK_Tab},         {0x0D, XK_Return},   {0x10, XK_Shift_L},
    {0x11, XK_Control_L},  {0x12, XK_Alt_L},       {0x13, XK_Pause},    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},     {0x20, XK_space},       {0x21, XK_Prior},    {0x22, XK_Next},
    {0x23, XK_End},        {0x24, XK_Home},        {0x25, XK_Left},     {0x26, XK_Up},
    {0x27, XK_Right},      {0x28, XK_Down},        {0x2C, XK_Print},    {0x2D, XK_Insert},
    {0x2E, XK_Delete},     {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},   {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},   {0x90, XK_Num_Lock}, {0x91, XK_Scroll_Lock},
};

}  // namespace

// For example 0x4043 splits into virtual key 0x43 with only Ctrl set.
SplitShortCut ShortCutToKey(std::uint16_t shortcut) {
  return {shortcut & 0xFF, (shortcut & kShortCutShift) != 0, (shortcut & kShortCutCtrl) != 0,
          (shortcut & kShortCutAlt) != 0};
}

// Letters give the lower-case keysym, so 0x43 ('C') becomes XK_c; Shift is carried separately. By
// offset, 0x74 becomes XK_F1 + 4, which is XK_F5, and 0x63 becomes XK_KP_3.
std::uint32_t KeysymForVirtualKey(int virtualKey) {
  // Runs of consecutive virtual keys that map onto consecutive keysyms.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return XK_F1 + (virtualKey - 0x70);
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return XK_KP_0 + (virtualKey - 0x60);
  for (const auto& key : kSingleKeys) {
    if (key.virtualKey == virtualKey) return key.keysym;
  }
  // 0 means no keysym is known; AddHotKey then refuses the key.
  return 0;
}

}  // namespace sumlet
