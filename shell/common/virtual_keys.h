#pragma once

// The 16-bit shortcut values and virtual-key codes the program's hotkeys and synthetic keys
// are written in, and their X11 counterparts. No toolkit or X connection needed.

#include <cstdint>
#include <string>

namespace sumlet {

inline constexpr std::uint16_t kShortCutShift = 0x2000;
inline constexpr std::uint16_t kShortCutCtrl = 0x4000;
inline constexpr std::uint16_t kShortCutAlt = 0x8000;

struct SplitShortCut {
  int virtualKey;
  bool shift, ctrl, alt;

  bool operator==(const SplitShortCut&) const = default;
};

// Virtual key from the low byte; the modifier bits 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
SplitShortCut ShortCutToKey(std::uint16_t shortcut);

// The X keysym of a virtual key (letters as lower-case keysyms); 0 when there is none.
std::uint32_t KeysymForVirtualKey(int virtualKey);

// The name of that keysym ("Pause", "a", "F5"); empty when there is none.
std::string KeysymNameForVirtualKey(int virtualKey);

}  // namespace sumlet
