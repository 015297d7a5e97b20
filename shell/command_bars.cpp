/*
 * Turns the command table into toolbar buttons and menu entries and keeps their texts, hints and
 * icons up to date. BuildToolBar and BuildMenu pick the rows of one place, and Add wires each
 * row's QAction and files it under the command's id in parts_.actions. ShowKeyHints and
 * PaintGlyphs later find the actions again by that id, so they can run when the keys or the theme
 * change, without rebuilding anything.
 */
#include "shell/command_bars.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "shell/glyphs.h"
#include "shell/ui_texts.h"

namespace sumlet {
namespace {

QString Caption(const WindowCommand& command) {
  return command.caption ? WindowTr(command.caption) : QString();
}

}  // namespace

// Separators and submenus leave early: they get a name but are neither filed in parts_ nor
// connected.
QAction* CommandBars::Add(QAction* action, const WindowCommand& command) {
  if (command.id) action->setObjectName(QString::fromLatin1(command.id));
  if (command.kind == Kind::kSeparator || command.kind == Kind::kSubmenu) return action;
  action->setCheckable(command.kind == Kind::kToggle);
  parts_.actions[command.id] = action;
  if (!command.run) return action;
  if (command.kind == Kind::kToggle) {
    // The handlers hold this object and the table row by reference, so both must outlive the
    // action. toggled also fires when code changes the check mark, so a key that toggles the
    // action runs the command too.
    QObject::connect(action, &QAction::toggled, action, [this, &command](bool checked) {
      command.run(parts_, CommandCall{.checked = checked});
    });
  } else {
    QObject::connect(action, &QAction::triggered, action,
                     [this, &command] { command.run(parts_, CommandCall{}); });
  }
  return action;
}

void CommandBars::BuildToolBar(QToolBar* toolBar) {
  for (const WindowCommand& command : table_) {
    if (command.place != Place::kToolBar) continue;
    if (command.kind == Kind::kSeparator) {
      Add(toolBar->addSeparator(), command);
      continue;
    }
    QAction* action = Add(toolBar->addAction(ToolbarGlyph(command.glyph), QString()), command);
    if (command.captionBesideGlyph) {
      action->setText(Caption(command));
      // The caption beside the glyph says what the toggle is.
      if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action))) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      }
    }
  }
  // A button never keeps the keyboard from the pad.
  for (QToolButton* tool : toolBar->findChildren<QToolButton*>()) {
    tool->setFocusPolicy(Qt::NoFocus);
  }
  // Sets the style on the buttons that exist now, so it must follow the loop that adds them.
  KeepGlyphsSharp(toolBar);
  ShowKeyHints();
}

void CommandBars::BuildMenu(QMenu* menu, Place place) {
  for (const WindowCommand& command : table_) {
    if (command.place != place) continue;
    if (command.kind == Kind::kSeparator) {
      Add(menu->addSeparator(), command);
    } else if (command.kind == Kind::kSubmenu) {
      QMenu* submenu = menu->addMenu(Caption(command));
      submenu->setObjectName(QString::fromLatin1(command.id));
      // Fills the submenu from the rows placed in command.opens; a chain of submenus leading back
      // to its own place would recurse without end.
      BuildMenu(submenu, command.opens);
    } else {
      Add(menu->addAction(QString()), command);
    }
  }
  ShowKeyHints();
}

void CommandBars::ShowKeyHints() {
  const bool homeClear = parts_.HomeClear();
  for (const WindowCommand& command : table_) {
    QAction* action = command.id ? parts_.Action(command.id) : nullptr;
    if (!action) continue;
    const QString keys = ShownKeys(command, homeClear);
    if (command.place == Place::kToolBar) {
      action->setToolTip(keys.isEmpty() ? Caption(command)
                                        : Caption(command) + QStringLiteral(" (") + keys +
                                              QStringLiteral(")"));
    } else {
      // The text after the tab is the entry's key, shown in the menu's key column.
      action->setText(keys.isEmpty() ? Caption(command)
                                     : Caption(command) + QLatin1Char('\t') + keys);
    }
  }
}

void CommandBars::PaintGlyphs(const QPalette& palette) {
  for (const WindowCommand& command : table_) {
    // Rows with a negative glyph have no picture to redraw.
    if (command.glyph < 0) continue;
    if (QAction* action = parts_.Action(command.id)) {
      action->setIcon(ToolbarGlyph(command.glyph, palette));
    }
  }
}

}  // namespace sumlet
