#pragma once

// The window's commands, each declared once: its id (the object name of its button, menu
// entry or separator), caption, keys, place on the toolbar or in a menu, and handler. The
// toolbar, the menus, the key hints, the key dispatch and the README's key table (checked by
// a test) all come from this table.

#include <QString>
#include <Qt>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QTabBar;

namespace sumlet {

class OptionsPanel;
class PadController;
class PadView;
class TForm1;
class VariablesPanel;

// Where a key of a command is read, and how its modifiers count.
enum class KeyScope {
  // In every window of the program, its dialogs and menus too (ApplicationEvents1ShortCut):
  // the modifiers held at the moment count, and others may be held besides.
  kProgram,
  // Typed in the main window itself (CommandKey): exactly these modifiers.
  kWindow,
  // The pad editor's own key: only shown in the menu entry's key column.
  kEditor,
  // The pad's own key handling (PadView, PadController): only listed, for the README.
  kPad,
};

// When a key is the command's: the clearing key follows "HOMEキーで画面クリア".
enum class KeyWhen { kAlways, kHomeClearOn, kHomeClearOff };

struct CommandKey {
  int key = 0;  // a Qt::Key
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  KeyScope scope = KeyScope::kWindow;
  KeyWhen when = KeyWhen::kAlways;
  int lastKey = 0;      // a range of keys, `key` … `lastKey` (Ctrl+0 … Ctrl+9)
  bool keypad = true;   // false: the same key on the keypad is not the command's
  bool passOn = false;  // the key acts and still reaches the focus widget
  bool shown = true;    // false: another way to type a shown key, named nowhere
};

enum class Place { kNone, kToolBar, kViewMenu, kSpecialMenu, kTrayMenu };
enum class Kind { kButton, kToggle, kSeparator, kSubmenu };

// The window's controls and pieces as the commands reach them.
struct WindowParts {
  TForm1* form = nullptr;
  PadView* view = nullptr;
  PadController* controller = nullptr;
  OptionsPanel* options = nullptr;
  VariablesPanel* variables = nullptr;
  QTabBar* tabs = nullptr;
  QMenu* viewMenu = nullptr;
  // The commands' buttons and menu entries, by id.
  std::map<std::string, QAction*, std::less<>> actions{};

  QAction* Action(std::string_view id) const;
  bool HomeClear() const;
};

// How a command was given: by one of its keys, or by its button or menu entry (key 0).
struct CommandCall {
  int key = 0;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool checked = false;  // a toggle's new state
};

// False when the key was not the command's after all: it goes on to the focus widget.
using CommandHandler = bool (*)(WindowParts& parts, const CommandCall& call);

struct WindowCommand {
  const char* id = nullptr;
  // Japanese, QT_TRANSLATE_NOOP in TForm1's context; a toolbar button's hint.
  const char* caption = nullptr;
  Place place = Place::kNone;
  Kind kind = Kind::kButton;
  int glyph = -1;                   // the toolbar button's glyph (ToolbarGlyph)
  bool captionBesideGlyph = false;  // the toolbar button shows its caption too
  Place opens = Place::kNone;       // a submenu: the place of its entries
  std::vector<CommandKey> keys{};
  // Its button or menu entry, a toggle's change, and its keys unless `onKey` is given.
  // A toggle without `onKey` is toggled by its keys.
  CommandHandler run = nullptr;
  CommandHandler onKey = nullptr;
};

// The window's commands, in the order of their places.
std::span<const WindowCommand> WindowCommands();

// A key as the hints, the menus and the README name it: "Ctrl+O", "Shift+F10",
// "Ctrl+0 … Ctrl+9".
QString KeyText(const CommandKey& key);
// The keys that a hint or a menu entry shows now, ", " between them.
QString ShownKeys(const WindowCommand& command, bool homeClear);
// The keys the README's key table lists for the command: those read by the window and the
// pad, whatever the options.
std::vector<QString> DocumentedKeys(const WindowCommand& command);
// The command whose key in `scope` this is, and that key; null when none.
const WindowCommand* CommandForKey(std::span<const WindowCommand> table, KeyScope scope, int key,
                                   Qt::KeyboardModifiers modifiers, bool keypad, bool homeClear,
                                   const CommandKey** which = nullptr);

}  // namespace sumlet
