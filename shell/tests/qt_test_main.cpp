#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

// Widgets need one application object for the whole run; the tests use the offscreen
// platform unless a display is asked for.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Not the desktop's bus, and none started for the run (D-Bus autolaunch on a display).
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  // Qt keeps the file dialog's history in the user's settings: a folder of an earlier run,
  // long removed, would be where the next run's dialog starts.
  std::string config =
      (std::filesystem::temp_directory_path() / "sumlet-qt-config-XXXXXX").string();
  if (mkdtemp(config.data()) == nullptr) return 1;
  qputenv("XDG_CONFIG_HOME", config.c_str());
  int status = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::filesystem::remove_all(config);
  return status;
}
