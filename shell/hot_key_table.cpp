/*
 * Derives from one hotkey table the portal's shortcut list, the X11 grabs and the help lines on
 * changed keys. The row index ties these together: it goes out with each shortcut and grab, and
 * comes back to find the row again. Two rows with one index would therefore clash, and the lookup
 * would return the first.
 */
#include "shell/hot_key_table.h"

#include "shell/ui_texts.h"
#include "shell/x11/hot_key.h"

namespace sumlet {
namespace {

// A trigger as the desktop describes it against our preferred one: "Shift+Pause" and
// "SHIFT+Pause" are the same keys.
bool SameTrigger(const QString& described, const QString& preferred) {
  auto plain = [](QString text) { return text.remove(QLatin1Char(' ')).toLower(); };
  return plain(described) == plain(preferred);
}

}  // namespace

const HotKeyRow* FindHotKey(const HotKeyTable& table, int index) {
  for (const HotKeyRow& row : table) {
    // The pointer leads into the caller's table and holds only while that table is neither changed
    // nor destroyed.
    if (row.index == index) return &row;
  }
  return nullptr;
}

std::vector<PortalHotKeys::HotKey> PortalShortcutList(const HotKeyTable& table) {
  std::vector<PortalHotKeys::HotKey> shortcuts;
  for (const HotKeyRow& row : table) {
    shortcuts.push_back(
        {row.index, QString::fromLatin1(row.id), WindowTr(row.description), row.trigger});
  }
  return shortcuts;
}

std::vector<X11Grab> X11GrabList(const HotKeyTable& table) {
  std::vector<X11Grab> grabs;
  for (const HotKeyRow& row : table) grabs.push_back({row.index, row.trigger});
  return grabs;
}

void GrabHotKeys(THookHotKey& hook, const HotKeyTable& table) {
  for (const X11Grab& grab : X11GrabList(table)) hook.AddHotKey(grab.index, grab.key);
}

void ReleaseHotKeys(THookHotKey& hook, const HotKeyTable& table) {
  // Release goes by index alone, so the table needs the same indexes as when the keys were
  // grabbed.
  for (const X11Grab& grab : X11GrabList(table)) hook.RemoveHotKey(grab.index);
}

std::vector<std::string> HotKeyHelpLines(const HotKeyTable& table,
                                         const std::map<int, QString>& triggers) {
  bool differ = false;
  for (const auto& [index, trigger] : triggers) {
    const HotKeyRow* row = FindHotKey(table, index);
    // One changed key is enough to list all the bound ones, defaults included. An index without a
    // row counts as no difference and gets no line.
    differ |= row && !SameTrigger(trigger, PortalTrigger(row->trigger));
  }
  if (!differ) return {};
  std::vector<std::string> lines{
      "", WindowTr(QT_TRANSLATE_NOOP("sumlet::TForm1", "[ホットキー]")).toStdString()};
  for (const auto& [index, trigger] : triggers) {
    if (const HotKeyRow* row = FindHotKey(table, index)) {
      lines.push_back(" " + trigger.toStdString() + "  " +
                      WindowTr(row->description).toStdString());
    }
  }
  return lines;
}

}  // namespace sumlet
