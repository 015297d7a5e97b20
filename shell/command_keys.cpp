#include "shell/command_keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "shell/options_panel.h"
#include "shell/variables_panel.h"

namespace sumlet {

CommandKeys::CommandKeys(QWidget* window, WindowParts& parts, std::span<const WindowCommand> table)
    : QObject(window), window_(window), parts_(parts), table_(table) {
  qApp->installEventFilter(this);
}

CommandKeys::~CommandKeys() {
  qApp->removeEventFilter(this);
}

bool CommandKeys::ProgramKey(int key, Qt::KeyboardModifiers modifiers, bool keypad) {
  const CommandKey* which = nullptr;
  const WindowCommand* command =
      CommandForKey(table_, KeyScope::kProgram, key, modifiers, keypad, parts_.HomeClear(), &which);
  return command && Give(*command, *which, key, modifiers);
}

bool CommandKeys::WindowKey(int key, Qt::KeyboardModifiers modifiers) {
  // Drops the keypad flag, among others, so that a keypad key is looked up like its plain twin.
  const Qt::KeyboardModifiers mods =
      modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  const CommandKey* which = nullptr;
  const WindowCommand* command =
      CommandForKey(table_, KeyScope::kWindow, key, mods, false, parts_.HomeClear(), &which);
  return command && Give(*command, *which, key, mods);
}

// onKey wins over the command's kind. A toggle is flipped through its QAction, so the check mark
// changes and the handler connected to toggled runs the command.
bool CommandKeys::Give(const WindowCommand& command, const CommandKey& key, int pressed,
                       Qt::KeyboardModifiers modifiers) {
  const CommandCall call{.key = pressed, .modifiers = modifiers};
  bool handled = false;
  if (command.onKey) {
    handled = command.onKey(parts_, call);
  } else if (command.kind == Kind::kToggle) {
    if (QAction* toggle = parts_.Action(command.id)) toggle->toggle();
    handled = true;
  } else if (command.run) {
    handled = command.run(parts_, call);
  }
  // Ctrl+T and Ctrl+digit act and still reach the pad, as they did in the original edit.
  return handled && !key.passOn;
}

bool CommandKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // A key goes first to the focus widget (or, without one, to the window) and travels up
  // to the parents while ignored: act once, at the first.
  QWidget* focus = QApplication::focusWidget();
  if (watched != (focus ? focus : static_cast<QWidget*>(watched)->window())) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The event's modifiers, not the keyboard's now: an input method hands keys on late.
  if (ProgramKey(key->key(), key->modifiers(), key->modifiers() & Qt::KeypadModifier)) {
    return true;
  }
  // The command keys act only in this window, not in its dialogs and menus.
  return static_cast<QWidget*>(watched)->window() == window_ &&
         WindowKey(key->key(), key->modifiers());
}

QWidget* PanelWithFocus(const WindowParts& parts) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return nullptr;
  for (QWidget* panel :
       {static_cast<QWidget*>(parts.options), static_cast<QWidget*>(parts.variables)}) {
    // isAncestorOf is false for the panel itself, so only focus on a widget inside it counts.
    if (panel->isAncestorOf(focus)) return panel;
  }
  return nullptr;
}

void PanelKey(QAction* toggle, QWidget* panel) {
  const QWidget* focus = QApplication::focusWidget();
  if (toggle->isChecked() && focus && panel->isAncestorOf(focus)) {
    toggle->setChecked(false);  // the pad takes the keys back
    return;
  }
  // Changes nothing when the toggle is already checked and the focus is elsewhere; then only the
  // focus moves.
  toggle->setChecked(true);
  FocusInPanel(panel, true);
}

void FocusInPanel(QWidget* panel, bool forward) {
  std::vector<QWidget*> controls;
  // The focus chain is a ring through the window's widgets, so the walk ends when it comes back to
  // the panel.
  for (QWidget* widget = panel->nextInFocusChain(); widget != panel;
       widget = widget->nextInFocusChain()) {
    if (panel->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
        widget->isEnabled() && widget->isVisibleTo(panel)) {
      controls.push_back(widget);
    }
  }
  if (controls.empty()) return;
  const auto at = std::find(controls.begin(), controls.end(), QApplication::focusWidget());
  std::size_t next = 0;
  if (at != controls.end()) {
    const std::size_t here = at - controls.begin();
    // With three controls, forward from index 2 gives 3 % 3 = 0 and backward from 0 gives (0 + 3 -
    // 1) % 3 = 2; adding the size first keeps the unsigned value from wrapping below zero.
    next = forward ? (here + 1) % controls.size() : (here + controls.size() - 1) % controls.size();
  }
  controls[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace sumlet
