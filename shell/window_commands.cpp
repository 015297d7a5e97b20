/*
 * Holds the window's commands as rows of one static table, with the handlers they run and the
 * functions that match and name their keys. A key press goes through CommandForKey, which tries
 * the rows in order with Matches; the caller then has the row to run and the key that fitted.
 * Handlers keep no state: they act on the widgets and controllers in WindowParts, and a false
 * return lets the key go on to the focus widget. Holds ties the clearing key to the Home option
 * for both matching and ShownKeys, so a hint names the key that works.
 */
#include "shell/window_commands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QMenu>
#include <QStringList>
#include <QTabBar>
#include <QTextCursor>

#include "pad/pad_controller.h"
#include "shell/command_keys.h"
#include "shell/main_window.h"
#include "shell/options_panel.h"
#include "shell/pad_view.h"
#include "shell/ui_texts.h"
#include "shell/variables_panel.h"

namespace sumlet {
namespace {

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;

bool Clear(WindowParts& w, const CommandCall&) {
  w.form->ClearClick();
  return true;
}

// Home clears as the button does, and a user who only wanted the start of the line learns
// how to get the page back.
bool HomeOrCtrlNClear(WindowParts& w, const CommandCall& call) {
  // Both keys of the Clear row land here; call.key tells them apart, and Ctrl+N clears without the
  // notice.
  if (call.key != Qt::Key_Home) return Clear(w, call);
  // Must be read before ClearClick, while the text is still there. An empty or read-only page
  // gives no notice, since the user lost nothing there.
  const bool hadText = !w.view->isReadOnly() && !w.view->document()->isEmpty();
  w.form->ClearClick();
  if (hadText) w.form->ShowNotice(WindowTr(kHomeClearedNotice));
  return true;
}

// The options and the variables panel: shown while their toggle is down, and F2 and F3 move
// the keyboard into them and out again.
bool ShowOptions(WindowParts& w, const CommandCall& call) {
  // call.checked is the toggle's new state, so the panel follows the button and is not flipped by
  // itself.
  w.options->setVisible(call.checked);
  w.form->FocusPad();
  return true;
}
// Set as onKey, so F2 does not just flip the toggle as Ctrl+D does for "dec": PanelKey gets the
// toggle's action and its panel. The id must be spelled as in the table.
bool OptionsKey(WindowParts& w, const CommandCall&) {
  PanelKey(w.Action("ToolButton3"), w.options);
  return true;
}
bool ShowVariables(WindowParts& w, const CommandCall& call) {
  w.variables->setVisible(call.checked);
  w.form->FocusPad();
  return true;
}
bool VariablesKey(WindowParts& w, const CommandCall&) {
  PanelKey(w.Action("hensu"), w.variables);
  return true;
}

// Round the open panel: Tab in the pad stays a character of the text.
bool PanelTab(WindowParts& w, const CommandCall& call) {
  QWidget* panel = PanelWithFocus(w);
  if (!panel) return false;
  // The flag is true for a plain Tab only. Shift+Tab gives false whether it arrives as Backtab or
  // as Tab with Shift, and the table lists both forms.
  FocusInPanel(panel, call.key == Qt::Key_Tab && call.modifiers == Qt::NoModifier);
  return true;
}

// One step per press, in this order: from a panel back to the pad, then the selection's own use of
// the key, and only then hiding the window.
bool Escape(WindowParts& w, const CommandCall&) {
  if (PanelWithFocus(w)) {
    w.form->FocusPad();
    return true;
  }
  // With a selection, Escape belongs to the edit.
  if (w.view->textCursor().hasSelection()) return false;
  // The form is only hidden; ending the program is left to EndProgram, which Exit1 runs.
  w.form->hide();
  return true;
}

// The pad's menu, at the caret; a field of the variables panel keeps its own.
bool ContextMenu(WindowParts& w, const CommandCall&) {
  if (QApplication::focusWidget() != w.view) return false;
  // cursorRect() is in the viewport's coordinates, so the mapping goes through the viewport;
  // mapping from the view itself would be off by its frame and margins.
  w.viewMenu->popup(w.view->viewport()->mapToGlobal(w.view->cursorRect().bottomLeft()));
  return true;
}

bool ToggleTabs(WindowParts& w, const CommandCall&) {
  // toggle() emits toggled but not clicked, as Qt buttons do when changed from code, hence the
  // direct call to tabClick, made once the box has its new state.
  w.options->tab->toggle();
  w.form->tabClick();
  return true;
}

// The digit keys have consecutive codes, so Ctrl+3 gives Key_3 - Key_0 = 3, the tab at index 3.
// The table's range Key_0 to Key_9 keeps the index within 0 to 9.
bool SwitchPage(WindowParts& w, const CommandCall& call) {
  // Keeps setCurrentIndex from emitting currentChanged. The change is handled by the one call
  // below, which also runs when the page was already the current one. The block lasts until the
  // function returns.
  const QSignalBlocker quiet(w.tabs);
  w.tabs->setCurrentIndex(call.key - Qt::Key_0);
  w.form->TabControl1Change();
  return true;
}

// A key read anywhere in the program (Ctrl among any other modifiers), in the window (exactly
// these modifiers), by the pad's editor or by the pad itself.
CommandKey Anywhere(int key, Qt::KeyboardModifiers modifiers = kCtrl) {
  return {.key = key, .modifiers = modifiers, .scope = KeyScope::kProgram};
}
CommandKey InWindow(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {.key = key, .modifiers = modifiers, .scope = KeyScope::kWindow};
}
CommandKey InEditor(int key, Qt::KeyboardModifiers modifiers = kCtrl) {
  return {.key = key, .modifiers = modifiers, .scope = KeyScope::kEditor};
}
CommandKey InPad(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return {.key = key, .modifiers = modifiers, .scope = KeyScope::kPad};
}

// Built on the first call and kept to the program's end, so pointers into it stay valid. Row order
// counts twice: it is the order on the toolbar and in the menus, and the order in which
// CommandForKey searches.
const std::vector<WindowCommand>& Table() {
  // QT_TRANSLATE_NOOP only marks a caption for translation; the text must be translated where it
  // is used. `run` is null for separators, the submenu, "Enter" and toggles such as "dec", so it
  // needs a test before a call.
  static const std::vector<WindowCommand> table = {
      // The toolbar, left to right.
      {.id = "Clear",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "新規"),
       .place = Place::kToolBar,
       .glyph = 0,
       .keys = {{.key = Qt::Key_Home,
                 .modifiers = Qt::NoModifier,  // with any modifiers
                 .scope = KeyScope::kProgram,
                 .when = KeyWhen::kHomeClearOn},
                {.key = Qt::Key_N,
                 .modifiers = kCtrl,
                 .scope = KeyScope::kProgram,
                 .when = KeyWhen::kHomeClearOff}},
       .run = Clear,
       .onKey = HomeOrCtrlNClear},
      {.id = "FileOpen",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "開く"),
       .place = Place::kToolBar,
       .glyph = 1,
       .keys = {InWindow(Qt::Key_O, kCtrl)},
       .run = [](WindowParts& w, const CommandCall&) { return w.form->FileOpenClick(), true; }},
      {.id = "FileSave",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "名前を付けて保存"),
       .place = Place::kToolBar,
       .glyph = 2,
       .keys = {InWindow(Qt::Key_S, kCtrl)},
       .run = [](WindowParts& w, const CommandCall&) { return w.form->FileSaveClick(), true; }},
      {.id = "ToolButton4", .place = Place::kToolBar, .kind = Kind::kSeparator},
      {.id = "dec",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "10進数"),
       .place = Place::kToolBar,
       .kind = Kind::kToggle,
       .glyph = 3,
       .keys = {Anywhere(Qt::Key_D)}},
      {.id = "hex",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "16進数"),
       .place = Place::kToolBar,
       .kind = Kind::kToggle,
       .glyph = 4,
       .keys = {Anywhere(Qt::Key_H)}},
      {.id = "bin",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "2進数"),
       .place = Place::kToolBar,
       .kind = Kind::kToggle,
       .glyph = 5,
       .keys = {Anywhere(Qt::Key_B)}},
      {.id = "ToolButton1", .place = Place::kToolBar, .kind = Kind::kSeparator},
      {.id = "ToolButton3",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "オプション"),
       .place = Place::kToolBar,
       .kind = Kind::kToggle,
       .glyph = 6,
       .keys = {InWindow(Qt::Key_F2)},
       .run = ShowOptions,
       .onKey = OptionsKey},
      {.id = "hensu",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "変数機能"),
       .place = Place::kToolBar,
       .kind = Kind::kToggle,
       .glyph = 7,
       .keys = {InWindow(Qt::Key_F3)},
       .run = ShowVariables,
       .onKey = VariablesKey},
      {.id = "culc",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "計算優先"),
       .place = Place::kToolBar,
       .kind = Kind::kToggle,
       .glyph = 9,
       .captionBesideGlyph = true},
      {.id = "ToolButton2",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "簡易ヘルプ"),
       .place = Place::kToolBar,
       .glyph = 8,
       .keys = {InWindow(Qt::Key_F1)},
       .run = [](WindowParts& w, const CommandCall&) { return w.form->ToolButton2Click(), true; }},

      // The pad's menu.
      {.id = "UNDO1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "UNDO"),
       .place = Place::kViewMenu,
       .keys = {InEditor(Qt::Key_Z)},
       .run = [](WindowParts& w, const CommandCall&) { return w.view->UndoEdit(), true; }},
      {.place = Place::kViewMenu, .kind = Kind::kSeparator},
      {.id = "CUT1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "CUT"),
       .place = Place::kViewMenu,
       .keys = {InEditor(Qt::Key_X)},
       .run = [](WindowParts& w, const CommandCall&) { return w.view->cut(), true; }},
      {.id = "COPY1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "COPY"),
       .place = Place::kViewMenu,
       .keys = {InEditor(Qt::Key_C)},
       .run = [](WindowParts& w, const CommandCall&) { return w.view->copy(), true; }},
      {.id = "PASTE1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "PASTE"),
       .place = Place::kViewMenu,
       .keys = {InEditor(Qt::Key_V)},
       .run = [](WindowParts& w, const CommandCall&) { return w.view->paste(), true; }},
      {.id = "DELETE1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "DELETE"),
       .place = Place::kViewMenu,
       .keys = {InEditor(Qt::Key_Delete, Qt::NoModifier)},
       .run =
           [](WindowParts& w, const CommandCall&) {
             // textCursor() returns a copy, but the removal works on the document itself, so the
             // cursor need not be set back. Without a selection nothing happens.
             w.view->textCursor().removeSelectedText();
             return true;
           }},
      {.place = Place::kViewMenu, .kind = Kind::kSeparator},
      {.id = "SelectAll1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "SelectAll"),
       .place = Place::kViewMenu,
       .keys = {InEditor(Qt::Key_A)},
       .run = [](WindowParts& w, const CommandCall&) { return w.view->selectAll(), true; }},
      {.place = Place::kViewMenu, .kind = Kind::kSeparator},
      {.id = "N5",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "特殊操作"),
       .place = Place::kViewMenu,
       .kind = Kind::kSubmenu,
       .opens = Place::kSpecialMenu},
      {.id = "N6",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "文字 → アスキーコード変換"),
       .place = Place::kSpecialMenu,
       .run = [](WindowParts& w, const CommandCall&) { return w.controller->N6Click(), true; }},
      {.id = "N2",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "アスキーコード → 文字変換"),
       .place = Place::kSpecialMenu,
       .run = [](WindowParts& w, const CommandCall&) { return w.controller->N2Click(), true; }},
      {.id = "N7",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "反転"),
       .place = Place::kSpecialMenu,
       .run = [](WindowParts& w, const CommandCall&) { return w.controller->N7Click(), true; }},

      // The tray icon's menu.
      {.id = "Exit1",
       .caption = QT_TRANSLATE_NOOP("sumlet::TForm1", "終了"),
       .place = Place::kTrayMenu,
       .keys = {InWindow(Qt::Key_Q, kCtrl)},
       .run = [](WindowParts& w, const CommandCall&) { return w.form->EndProgram(), true; }},

      // Keys without a button or a menu entry.
      {.id = "Tabs",
       .keys =
           {{.key = Qt::Key_T, .modifiers = kCtrl, .scope = KeyScope::kProgram, .passOn = true}},
       .run = ToggleTabs},
      {.id = "Pages",
       .keys = {{.key = Qt::Key_0,
                 .modifiers = kCtrl,
                 .scope = KeyScope::kProgram,
                 .lastKey = Qt::Key_9,
                 .keypad = false,
                 .passOn = true}},
       .run = SwitchPage},
      {.id = "PanelTab",
       .keys = {InWindow(Qt::Key_Tab),
                InWindow(Qt::Key_Backtab, kShift),
                {.key = Qt::Key_Tab, .modifiers = kShift, .shown = false},
                {.key = Qt::Key_Backtab, .shown = false}},
       .run = PanelTab},
      {.id = "Escape", .keys = {InWindow(Qt::Key_Escape)}, .run = Escape},
      {.id = "ContextMenu",
       .keys = {InWindow(Qt::Key_Menu), InWindow(Qt::Key_F10, kShift)},
       .run = ContextMenu},
      // The pad's own keys: Enter and Shift+Enter calculate or break the line as 計算優先
      // says; Ctrl+Enter only breaks it.
      {.id = "Enter",
       .keys = {InPad(Qt::Key_Return), InPad(Qt::Key_Return, kShift),
                InPad(Qt::Key_Return, kCtrl)}},
  };
  return table;
}

// Names the key without its modifiers. Qt's own text would be "Return", "Esc" and "Backtab" for
// three of the keys named here.
QString KeyName(int key) {
  switch (key) {
    case Qt::Key_Return:
      return QStringLiteral("Enter");
    case Qt::Key_Escape:
      return QStringLiteral("Escape");
    case Qt::Key_Delete:
      return QStringLiteral("Del");
    case Qt::Key_Backtab:
      return QStringLiteral("Tab");  // Shift+Tab as Qt delivers it
    default:
      // PortableText is not translated, so the names stay the same in all interface languages.
      return QKeySequence(key).toString(QKeySequence::PortableText);
  }
}

// The two conditions exclude each other: with the option on, Home clears and Ctrl+N does not; with
// it off, the reverse. kAlways takes the default branch.
bool Holds(KeyWhen when, bool homeClear) {
  switch (when) {
    case KeyWhen::kHomeClearOn:
      return homeClear;
    case KeyWhen::kHomeClearOff:
      return !homeClear;
    default:
      return true;
  }
}

// `keypad` tells whether the key came from the keypad; `homeClear` is the current state of the
// option. The test of modifiers depends on the scope.
bool Matches(const CommandKey& k, KeyScope scope, int key, Qt::KeyboardModifiers modifiers,
             bool keypad, bool homeClear) {
  if (k.scope != scope || !Holds(k.when, homeClear)) return false;
  // A lastKey of 0 means a single key, so the upper limit falls back to k.key. Pages accepts Key_0
  // to Key_9, while "dec" accepts Key_D alone.
  if (key < k.key || key > (k.lastKey ? k.lastKey : k.key)) return false;
  // A key with `keypad` true matches from either place. Pages sets it false, so Ctrl with a keypad
  // digit does not switch the page.
  if (keypad && !k.keypad) return false;
  // Extra modifiers are allowed: Ctrl+Shift+D still matches Ctrl+D. For Home the required set is
  // empty, the test becomes 0 == 0, and Home matches with whatever is held.
  if (scope == KeyScope::kProgram) return (modifiers & k.modifiers) == k.modifiers;
  // Drops flags such as KeypadModifier, which Qt adds for keypad keys and which would make the
  // exact comparison fail.
  const Qt::KeyboardModifiers mods =
      modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  // Exact here: Ctrl+Shift+O is not Ctrl+O.
  return mods == k.modifiers;
}

}  // namespace

// Null when no action is stored under the id. The map's transparent comparison lets a string_view
// be looked up without building a std::string.
QAction* WindowParts::Action(std::string_view id) const {
  const auto at = actions.find(id);
  return at == actions.end() ? nullptr : at->second;
}

// Reads the check box at the time of the call, so a change of the option counts at once. `options`
// must be set.
bool WindowParts::HomeClear() const {
  return options->homeClear->isChecked();
}

std::span<const WindowCommand> WindowCommands() {
  return Table();
}

// Modifiers come in a fixed order: Ctrl, Alt, Shift, Meta. Shift with Backtab gives "Shift+Tab",
// the same text as Shift with Tab, so PanelTab marks the second form as not shown.
QString KeyText(const CommandKey& key) {
  QString modifiers;
  if (key.modifiers & Qt::ControlModifier) modifiers += QStringLiteral("Ctrl+");
  if (key.modifiers & Qt::AltModifier) modifiers += QStringLiteral("Alt+");
  if (key.modifiers & Qt::ShiftModifier) modifiers += QStringLiteral("Shift+");
  if (key.modifiers & Qt::MetaModifier) modifiers += QStringLiteral("Meta+");
  QString text = modifiers + KeyName(key.key);
  if (key.lastKey) text += QStringLiteral(" … ") + modifiers + KeyName(key.lastKey);
  return text;
}

// Clear gives "Home" or "Ctrl+N" depending on homeClear, and ContextMenu gives "Menu, Shift+F10".
// A command without keys, such as "culc", gives an empty string.
QString ShownKeys(const WindowCommand& command, bool homeClear) {
  QStringList keys;
  for (const CommandKey& key : command.keys) {
    if (key.shown && key.scope != KeyScope::kPad && Holds(key.when, homeClear)) {
      keys << KeyText(key);
    }
  }
  return keys.join(QStringLiteral(", "));
}

// Holds is not asked here, so Clear lists both "Home" and "Ctrl+N". UNDO1 lists nothing, because
// its key belongs to the editor, while "Enter" lists its three pad keys.
std::vector<QString> DocumentedKeys(const WindowCommand& command) {
  std::vector<QString> keys;
  for (const CommandKey& key : command.keys) {
    if (key.shown && key.scope != KeyScope::kEditor) keys.push_back(KeyText(key));
  }
  return keys;
}

// The first matching row wins, so a new row must not claim a key that an earlier row takes in the
// same scope. The results point into `table`, whose rows must outlive them.
const WindowCommand* CommandForKey(std::span<const WindowCommand> table, KeyScope scope, int key,
                                   Qt::KeyboardModifiers modifiers, bool keypad, bool homeClear,
                                   const CommandKey** which) {
  for (const WindowCommand& command : table) {
    for (const CommandKey& k : command.keys) {
      if (!Matches(k, scope, key, modifiers, keypad, homeClear)) continue;
      // Tells the caller which of the command's keys fitted, with its own flags such as passOn.
      // When nothing matches, *which is left untouched.
      if (which) *which = &k;
      return &command;
    }
  }
  return nullptr;
}

}  // namespace sumlet
