#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "desktop_tests/child_process.h"
#include "shell/portal/tests/portal_test_support.h"

// The private bus is the session bus of the whole run: it must be in the environment before
// anything, Qt's own platform code among it, connects to a session bus. The window runs as
// on a Wayland session, on the offscreen platform. The bus and the portals are ended before
// the run ends, and nothing else may be left.
int main(int argc, char** argv) {
  sumlet::testing::BecomeReaper();
  int status = 0;
  {
    sumlet::testing::PrivateBus bus;
    if (bus.Address().isEmpty()) {
      std::fprintf(stderr, "portal_tests: dbus-daemon did not start (Debian dbus)\n");
      return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  return sumlet::testing::StatusWithNothingLeft(status);
}
