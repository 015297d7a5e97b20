#pragma once

// The global hotkeys, each declared once: the X11 grabs and the desktop portal's shortcuts
// are both made from this table, and a press of either runs the row's handler.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/portal/portal_hot_keys.h"

namespace sumlet {

class THookHotKey;

struct HotKeyRow {
  int index;                // what the X11 grab and the portal report when it is pressed
  const char* id;           // the shortcut's name towards the desktop's portal
  std::uint16_t trigger;    // the default keys as a shortcut value (0x2013: Shift+Pause)
  const char* description;  // QT_TRANSLATE_NOOP in TForm1's context
  std::function<void()> handler;
};

using HotKeyTable = std::vector<HotKeyRow>;

// The row of `index`; null when there is none.
const HotKeyRow* FindHotKey(const HotKeyTable& table, int index);

// The shortcuts as the portal binds them: each row's id, description (translated) and keys.
std::vector<PortalHotKeys::HotKey> PortalShortcutList(const HotKeyTable& table);

// One X11 key grab: the hotkey's index and the keys grabbed.
struct X11Grab {
  int index;
  std::uint16_t key;
  friend bool operator==(const X11Grab&, const X11Grab&) = default;
};
std::vector<X11Grab> X11GrabList(const HotKeyTable& table);
// Grabs every row's keys on the X server; a key that another program holds is simply not
// ours. Release lets them go.
void GrabHotKeys(THookHotKey& hook, const HotKeyTable& table);
void ReleaseHotKeys(THookHotKey& hook, const HotKeyTable& table);

// The quick help's lines on the hotkeys, where the desktop bound other keys than the
// defaults (`triggers`, by index, as the desktop describes them); none otherwise.
std::vector<std::string> HotKeyHelpLines(const HotKeyTable& table,
                                         const std::map<int, QString>& triggers);

}  // namespace sumlet
