#pragma once

// Waiting for an event without blocking the program: the event loop runs (another hotkey may
// run in the meantime, with a loop of its own) until a condition holds or a limit passes.

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <utility>

namespace sumlet {

class NestedWait {
 public:
  // True when `happened` held before `limitMilliseconds` passed. Whatever makes it hold
  // calls Wake.
  bool Until(const std::function<bool()>& happened, int limitMilliseconds) {
    const QDeadlineTimer deadline(limitMilliseconds);
    while (!happened()) {
      if (deadline.hasExpired()) return false;
      QEventLoop loop;
      QEventLoop* outer = std::exchange(loop_, &loop);
      QTimer::singleShot(static_cast<int>(deadline.remainingTime()), &loop, &QEventLoop::quit);
      loop.exec();
      loop_ = outer;
    }
    return true;
  }

  // Lets the innermost wait look at its condition again.
  void Wake() {
    if (loop_) loop_->quit();
  }

 private:
  QEventLoop* loop_ = nullptr;
};

}  // namespace sumlet
