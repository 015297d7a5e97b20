#pragma once

// The toolbar's buttons and the menus' entries of the window's commands, with their keys in
// the hints and the menus' key column, all from the command table.

#include <span>

#include "shell/window_commands.h"

class QMenu;
class QPalette;
class QToolBar;

namespace sumlet {

class CommandBars {
 public:
  CommandBars(WindowParts& parts, std::span<const WindowCommand> table)
      : parts_(parts), table_(table) {}

  // The commands placed on the toolbar, left to right.
  void BuildToolBar(QToolBar* toolBar);
  // The commands placed in `place`, top to bottom (a submenu with its own entries).
  void BuildMenu(QMenu* menu, Place place);
  // The keys in the toolbar's hints and the menus' key column; the clearing key follows
  // "HOMEキーで画面クリア".
  void ShowKeyHints();
  // Draws the toolbar's glyphs again from `palette` (a change of the theme).
  void PaintGlyphs(const QPalette& palette);

 private:
  QAction* Add(QAction* action, const WindowCommand& command);

  WindowParts& parts_;
  std::span<const WindowCommand> table_;
};

}  // namespace sumlet
