/*
 * Raises real signals in the test's own process to check that they come out as a Qt signal through
 * the event loop while a QuitSignals lives, and that its destruction puts back the handlers set
 * before it.
 */
#include "shell/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QSignalSpy>

namespace sumlet {
namespace {

constexpr int kGuardMs = 5000;

volatile sig_atomic_t g_previous_handler_saw = 0;
void PreviousHandler(int signalNumber) {
  g_previous_handler_saw = signalNumber;
}

TEST(QuitSignalsTest, EachQuitSignalArrivesInTheEventLoop) {
  QuitSignals quit;
  QSignalSpy requested(&quit, &QuitSignals::QuitRequested);
  for (int signalNumber : QuitSignals::kSignals) {
    SCOPED_TRACE(signalNumber);
    // The spy is shared by all rounds; uncleared, the second signal would give a count of 2.
    requested.clear();
    ASSERT_EQ(::raise(signalNumber), 0);  // the default action would end the test binary
    ASSERT_TRUE(requested.wait(kGuardMs));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toInt(), signalNumber);
  }
}

TEST(QuitSignalsTest, PreviousHandlersReturnAfterwards) {
  struct sigaction action {
  }, saved[QuitSignals::kSignals.size()];
  action.sa_handler = PreviousHandler;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < QuitSignals::kSignals.size(); ++i) {
    ASSERT_EQ(::sigaction(QuitSignals::kSignals[i], &action, &saved[i]), 0);
  }

  { QuitSignals quit; }

  for (int signalNumber : QuitSignals::kSignals) {
    // raise() returns only after the handler has run, so the value can be checked without waiting;
    // the reset stops an earlier round's number from lingering.
    g_previous_handler_saw = 0;
    ::raise(signalNumber);
    EXPECT_EQ(g_previous_handler_saw, signalNumber);
  }
  for (std::size_t i = 0; i < QuitSignals::kSignals.size(); ++i) {
    ::sigaction(QuitSignals::kSignals[i], &saved[i], nullptr);
  }
}

}  // namespace
}  // namespace sumlet
