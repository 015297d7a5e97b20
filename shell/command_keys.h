#pragma once

// The keys of the window's commands: read from the command table, anywhere in the program or
// only in the window, as each key's scope says.

#include <QObject>
#include <span>

#include "shell/window_commands.h"

class QAction;
class QWidget;

namespace sumlet {

class CommandKeys : public QObject {
  Q_OBJECT

 public:
  // Watches the keys of the whole application while it lives; `window` is the main window.
  CommandKeys(QWidget* window, WindowParts& parts, std::span<const WindowCommand> table);
  ~CommandKeys() override;

  // A key typed anywhere in the program (ApplicationEvents1ShortCut); true when it is handled
  // and must go no further. `keypad`: the key is on the keypad.
  bool ProgramKey(int key, Qt::KeyboardModifiers modifiers, bool keypad);
  // A key typed in the window (CommandKey); true when it was a command's.
  bool WindowKey(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Give(const WindowCommand& command, const CommandKey& key, int pressed,
            Qt::KeyboardModifiers modifiers);

  QWidget* window_;
  WindowParts& parts_;
  std::span<const WindowCommand> table_;
};

// The options or variables panel when the keyboard is in it.
QWidget* PanelWithFocus(const WindowParts& parts);
// F2 and F3: opens the panel of `toggle` with the keyboard in it, or closes it when the
// keyboard is already there.
void PanelKey(QAction* toggle, QWidget* panel);
// Moves the keyboard to the next (or previous) control of `panel`, round its end.
void FocusInPanel(QWidget* panel, bool forward);

}  // namespace sumlet
