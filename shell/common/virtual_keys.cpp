/*
 * Translates shortcut values and virtual-key codes into X keysyms and their names. Both lookups
 * try the runs of letters, digits, function keys and keypad digits by arithmetic first, then
 * search kSingleKeys, and report an unknown code as 0 or an empty string. They repeat the same
 * ranges, so a run added to one must be added to the other.
 */
#include "shell/common/virtual_keys.h"

#include <string>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace sumlet {
namespace {

// Virtual keys that have a key of their own outside the runs below, with the keysym's name.
constexpr struct {
  int virtualKey;
  std::uint32_t keysym;
  // Spelled as Xlib knows it, without the XK_ prefix; the tests read it back through
  // XStringToKeysym.
  const char* name;
} kSingleKeys[] = {
    {0x08, XK_BackSpace, "BackSpace"},
    {0x09, XK_Tab, "Tab"},
    {0x0D, XK_Return, "Return"},
    {0x10, XK_Shift_L, "Shift_L"},
    {0x11, XK_Control_L, "Control_L"},
    {0x12, XK_Alt_L, "Alt_L"},
    {0x13, XK_Pause, "Pause"},
    {0x14, XK_Caps_Lock, "Caps_Lock"},
    {0x1B, XK_Escape, "Escape"},
    {0x20, XK_space, "space"},
    {0x21, XK_Prior, "Prior"},
    {0x22, XK_Next, "Next"},
    {0x23, XK_End, "End"},
    {0x24, XK_Home, "Home"},
    {0x25, XK_Left, "Left"},
    {0x26, XK_Up, "Up"},
    {0x27, XK_Right, "Right"},
    {0x28, XK_Down, "Down"},
    {0x2C, XK_Print, "Print"},
    {0x2D, XK_Insert, "Insert"},
    {0x2E, XK_Delete, "Delete"},
    {0x6A, XK_KP_Multiply, "KP_Multiply"},
    {0x6B, XK_KP_Add, "KP_Add"},
    {0x6D, XK_KP_Subtract, "KP_Subtract"},
    {0x6E, XK_KP_Decimal, "KP_Decimal"},
    {0x6F, XK_KP_Divide, "KP_Divide"},
    {0x90, XK_Num_Lock, "Num_Lock"},
    {0x91, XK_Scroll_Lock, "Scroll_Lock"},
};

}  // namespace

// 0x2013 gives key 0x13 with shift set; the bits 0x1F00 are ignored.
SplitShortCut ShortCutToKey(std::uint16_t shortcut) {
  return {shortcut & 0xFF, (shortcut & kShortCutShift) != 0, (shortcut & kShortCutCtrl) != 0,
          (shortcut & kShortCutAlt) != 0};
}

std::uint32_t KeysymForVirtualKey(int virtualKey) {
  // Runs of consecutive virtual keys that map onto consecutive keysyms.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
  // 0x87 is 23 above 0x70 and gives XK_F1 + 23, which is XK_F24.
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return XK_F1 + (virtualKey - 0x70);
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return XK_KP_0 + (virtualKey - 0x60);
  for (const auto& key : kSingleKeys) {
    if (key.virtualKey == virtualKey) return key.keysym;
  }
  return 0;
}

std::string KeysymNameForVirtualKey(int virtualKey) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') return std::string(1, char(virtualKey - 'A' + 'a'));
  if (virtualKey >= '0' && virtualKey <= '9') return std::string(1, char(virtualKey));
  // Subtracts 0x6F, not 0x70, as the names count from 1: 0x74 gives F5.
  if (virtualKey >= 0x70 && virtualKey <= 0x87) return "F" + std::to_string(virtualKey - 0x6F);
  if (virtualKey >= 0x60 && virtualKey <= 0x69) return "KP_" + std::to_string(virtualKey - 0x60);
  for (const auto& key : kSingleKeys) {
    if (key.virtualKey == virtualKey) return key.name;
  }
  return {};
}

}  // namespace sumlet
