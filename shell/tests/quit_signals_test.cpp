#include "shell/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QSignalSpy>

namespace sumlet {
namespace {

constexpr int kGuardMs = 5000;

// One application object for the whole test binary, whichever test comes first.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "shell_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);  // lives until the process ends
}

volatile sig_atomic_t g_previous_handler_saw = 0;
void PreviousHandler(int signalNumber) {
  g_previous_handler_saw = signalNumber;
}

TEST(QuitSignalsTest, EachQuitSignalArrivesInTheEventLoop) {
  EnsureApplication();
  QuitSignals quit;
  QSignalSpy requested(&quit, &QuitSignals::QuitRequested);
  for (int signalNumber : QuitSignals::kSignals) {
    SCOPED_TRACE(signalNumber);
    requested.clear();
    ASSERT_EQ(::raise(signalNumber), 0);  // the default action would end the test binary
    ASSERT_TRUE(requested.wait(kGuardMs));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toInt(), signalNumber);
  }
}

TEST(QuitSignalsTest, PreviousHandlersReturnAfterwards) {
  EnsureApplication();
  struct sigaction action {
  }, saved[QuitSignals::kSignals.size()];
  action.sa_handler = PreviousHandler;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < QuitSignals::kSignals.size(); ++i) {
    ASSERT_EQ(::sigaction(QuitSignals::kSignals[i], &action, &saved[i]), 0);
  }

  { QuitSignals quit; }

  for (int signalNumber : QuitSignals::kSignals) {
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
