#include "shell/window_placement_check.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <iostream>

#include "shell/session_notices.h"
#include "shell/ui_texts.h"
#include "shell/x11/x11_window_state.h"

namespace sumlet {
namespace {

// How long the window manager may take to place a window it has mapped (sway moves it once
// Xwayland has handed it over, which takes its time on a busy machine); a move before then
// that puts it elsewhere counts too.
constexpr int kPlacementMilliseconds = 1500;

}  // namespace

WindowPlacementCheck::WindowPlacementCheck(QWidget* window,
                                           std::function<void(const QString& text)> notice)
    : QObject(window), window_(window), notice_(std::move(notice)) {
  window_->installEventFilter(this);
}

bool WindowPlacementCheck::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  if (event->type() == QEvent::Show && !shown_) {
    // Where the window asks to stand; the manager answers once it has mapped it.
    shown_ = true;
    asked_ = window_->geometry().topLeft();
    QTimer::singleShot(kPlacementMilliseconds, this, [this] { Check(); });
  } else if (event->type() == QEvent::Move && shown_ && window_->pos() != asked_) {
    moved_ = true;
  }
  return false;
}

void WindowPlacementCheck::Check() {
  window_->removeEventFilter(this);
  if (!window_->isVisible()) return;
  const std::optional<HonouredPlacement> placement = ReadHonouredPlacement(window_, asked_);
  if (!placement) return;
  const bool onTop = window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  const bool position = moved_ || !placement->position;
  const bool above = onTop && !placement->above;
  if (!position && !above) return;
  std::cerr << "sumlet: this desktop does not honour the window's "
            << (position ? "position (nor edge snapping)" : "")
            << (position && above ? " and " : "") << (above ? "staying on top" : "") << "\n";
  notice_(WindowTr(position && above ? kPlacementAndTopNotHonouredNotice
                   : position        ? kPlacementNotHonouredNotice
                                     : kTopNotHonouredNotice));
}

}  // namespace sumlet
