/*
 * Holds the table of window commands against what users see and press: the README's key list, the
 * key names in hints, the lookup of a pressed key and the menus. The first three tests read the
 * program's own table or its key formatter. The last passes a table with a single row to
 * CommandBars and CommandKeys, to show that menu entry and key handling both follow from the row.
 */
#include "shell/window_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/texts.h"
#include "shell/command_bars.h"
#include "shell/command_keys.h"
#include "shell/options_panel.h"
#include "shell/pad_view.h"
#include "shell/tests/ui_language_scope.h"
#include "shell/ui_texts.h"

namespace sumlet {
namespace {

// The rows of README.md's key table ("| Key | Does |"): each key of the first column (", "
// between keys) with the second column.
std::map<std::string, std::string> ReadmeKeyTable() {
  std::ifstream readme(SUMLET_README);
  EXPECT_TRUE(readme) << SUMLET_README;
  std::map<std::string, std::string> keys;
  std::string line;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (line == "| Key | Does |") {
      inTable = true;
      // The separator row also starts with "| ", so it has to be consumed here or it would be read
      // as a key.
      std::getline(readme, line);  // | --- | --- |
      continue;
    }
    if (!inTable) continue;
    // The first line that is not a row ends the table; later tables in the README are not read.
    if (!line.starts_with("| ")) break;
    // The search starts at 2, past the leading "| ". For "| A, B | Does it |" it gives end = 6, so
    // the cell is "A, B" and the rest, from 9, is "Does it |" before its tail is cut.
    const std::size_t end = line.find(" | ", 2);
    EXPECT_NE(end, std::string::npos) << line;
    const std::string cell = line.substr(2, end - 2);
    std::string does = line.substr(end + 3);
    if (does.ends_with(" |")) does.resize(does.size() - 2);
    // Splits the cell at ", ". With "A, B" the first comma is at 1, giving "A" and at = 3; the
    // next search finds none and is capped at the size 4, giving "B"; at = 6 then ends the loop. A
    // comma with no space after it stays part of its key.
    for (std::size_t at = 0; at <= cell.size();) {
      const std::size_t comma = std::min(cell.find(", ", at), cell.size());
      // emplace() leaves an existing entry alone and reports false, so a key listed twice fails
      // instead of being overwritten.
      EXPECT_TRUE(keys.emplace(cell.substr(at, comma - at), does).second)
          << "listed twice: " << cell.substr(at, comma - at);
      at = comma + 2;
    }
  }
  EXPECT_FALSE(keys.empty()) << "no key table in " << SUMLET_README;
  return keys;
}

// The README's key table lists exactly the keys of the command table that the window and the
// pad read, and the row of a command's key names the command by its caption, in Japanese or
// in English.
TEST(WindowCommandsTest, TheReadmeKeyTableIsTheCommandTables) {
  const std::map<std::string, std::string> readme = ReadmeKeyTable();
  std::set<std::string> documented;
  for (const auto& [key, does] : readme) documented.insert(key);
  std::set<std::string> table;
  for (const WindowCommand& command : WindowCommands()) {
    for (const QString& key : DocumentedKeys(command)) {
      // Keys are gathered across all commands, so this also fails when two commands document the
      // same key.
      EXPECT_TRUE(table.insert(key.toStdString()).second)
          << "two commands on " << key.toStdString();
    }
  }
  // Comparing whole sets catches both directions: a command key the README leaves out, and a
  // README key that no command has.
  EXPECT_EQ(documented, table);

  // Under this scope WindowTr() yields the English caption while command.caption remains the
  // Japanese source, so both are at hand for the comparison.
  const testing::UiLanguageScope english(texts::kEnglish);
  for (const WindowCommand& command : WindowCommands()) {
    if (!command.caption) continue;
    const QString japanese = QString::fromUtf8(command.caption);
    const QString inEnglish = WindowTr(command.caption);
    for (const QString& key : DocumentedKeys(command)) {
      const auto row = readme.find(key.toStdString());
      // A key without a row has already failed the set comparison above; skipping it avoids
      // dereferencing end().
      if (row == readme.end()) continue;
      const QString does = QString::fromStdString(row->second);
      // Either language is enough. Only the English match ignores case, so a caption can stand in
      // the middle of a sentence.
      EXPECT_TRUE(does.contains(japanese) || does.contains(inEnglish, Qt::CaseInsensitive))
          << key.toStdString() << ": \"" << row->second << "\" names neither \""
          << japanese.toStdString() << "\" nor \"" << inEnglish.toStdString() << "\"";
    }
  }
}

TEST(WindowCommandsTest, KeysAreNamedAsTheHintsShowThem) {
  // The rows cover the names that differ from the key's identifier: Backtab with Shift reads
  // "Shift+Tab", Return reads "Enter", and a row with lastKey is written as a range with the
  // modifier on both ends.
  const struct {
    CommandKey key;
    const char* text;
  } rows[] = {
      {{.key = Qt::Key_O, .modifiers = Qt::ControlModifier}, "Ctrl+O"},
      {{.key = Qt::Key_F10, .modifiers = Qt::ShiftModifier}, "Shift+F10"},
      {{.key = Qt::Key_Backtab, .modifiers = Qt::ShiftModifier}, "Shift+Tab"},
      {{.key = Qt::Key_Return, .modifiers = Qt::ControlModifier}, "Ctrl+Enter"},
      {{.key = Qt::Key_Escape}, "Escape"},
      {{.key = Qt::Key_Delete}, "Del"},
      {{.key = Qt::Key_Home}, "Home"},
      {{.key = Qt::Key_Menu}, "Menu"},
      {{.key = Qt::Key_0, .modifiers = Qt::ControlModifier, .lastKey = Qt::Key_9},
       "Ctrl+0 … Ctrl+9"},
  };
  for (const auto& row : rows) EXPECT_EQ(KeyText(row.key).toStdString(), row.text);
}

// Which command a key is, in each scope: anywhere in the program Ctrl may come with other
// modifiers and Home with any; in the window the modifiers are exact.
TEST(WindowCommandsTest, KeysFindTheirCommandsInTheirScope) {
  const auto id = [](KeyScope scope, int key, Qt::KeyboardModifiers modifiers, bool keypad,
                     bool homeClear) {
    const WindowCommand* command =
        CommandForKey(WindowCommands(), scope, key, modifiers, keypad, homeClear);
    // No match comes back as a null command, turned into a word here so that a failed expectation
    // prints something readable.
    return std::string(command ? command->id : "(none)");
  };
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_B, ctrl | shift, false, true), "bin");
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_B, Qt::NoModifier, false, true), "(none)");
  // Ctrl and the keypad do not stop Home from clearing, but the homeClear option does when it is
  // off, as the next line shows.
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_Home, ctrl, true, true), "Clear");
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_Home, Qt::NoModifier, false, false), "(none)");
  // Ctrl+N depends on the same option the other way round: it clears only while homeClear is off.
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_N, ctrl, false, false), "Clear");
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_N, ctrl, false, true), "(none)");
  // 7 is matched as part of a range of digits, and only from the main keyboard.
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_7, ctrl, false, true), "Pages");
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_7, ctrl, true, true), "(none)");   // the keypad's
  EXPECT_EQ(id(KeyScope::kProgram, Qt::Key_O, ctrl, false, true), "(none)");  // the window's
  EXPECT_EQ(id(KeyScope::kWindow, Qt::Key_O, ctrl, false, true), "FileOpen");
  EXPECT_EQ(id(KeyScope::kWindow, Qt::Key_O, ctrl | shift, false, true), "(none)");
  // Backtab is found even when no Shift is reported with it.
  EXPECT_EQ(id(KeyScope::kWindow, Qt::Key_Backtab, Qt::NoModifier, false, true), "PanelTab");
  EXPECT_EQ(id(KeyScope::kWindow, Qt::Key_Tab, Qt::AltModifier, false, true), "(none)");
  EXPECT_EQ(id(KeyScope::kWindow, Qt::Key_F10, shift, false, true), "ContextMenu");
  EXPECT_EQ(id(KeyScope::kWindow, Qt::Key_Z, ctrl, false, true), "(none)");  // the editor's
}

// A new command is a row: its menu entry with the key in the key column, and the key that
// runs its handler, come from the row alone.
TEST(WindowCommandsTest, ANewCommandIsOneRow) {
  // Static, so that the handler can count its runs without capturing anything.
  static int runs = 0;
  const WindowCommand table[] = {
      {.id = "SortLines",
       .caption = "sort the selected lines",
       .place = Place::kViewMenu,
       .keys = {{.key = Qt::Key_L, .modifiers = Qt::ControlModifier | Qt::ShiftModifier}},
       .run = [](WindowParts&, const CommandCall&) { return ++runs, true; }},
  };
  // Declared before its children: the panel and the view are destroyed first and detach
  // themselves, so the window does not delete objects that live on the stack.
  QWidget window;
  OptionsPanel options(&window);
  PadView view(&window);
  WindowParts parts{.view = &view, .options = &options};
  CommandBars bars(parts, table);
  QMenu menu;
  bars.BuildMenu(&menu, Place::kViewMenu);
  // The action carries the row's id as its object name, which is how it is found here.
  auto* entry = menu.findChild<QAction*>("SortLines");
  ASSERT_NE(entry, nullptr);
  // The tab separates the caption from the menu's key column.
  EXPECT_EQ(entry->text(), "sort the selected lines\tCtrl+Shift+L");
  entry->trigger();
  EXPECT_EQ(runs, 1);
  CommandKeys keys(&window, parts, table);
  // The return value tells whether a command took the key; the counter proves that its handler
  // ran.
  EXPECT_TRUE(keys.WindowKey(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(runs, 2);
  // Neither call may run the handler: the first lacks Shift, and the second asks in the program
  // scope, where this row's key does not apply. The count therefore stays at 2.
  EXPECT_FALSE(keys.WindowKey(Qt::Key_L, Qt::ControlModifier));
  EXPECT_FALSE(keys.ProgramKey(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, false));
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace sumlet
