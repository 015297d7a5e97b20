#include <QApplication>
#include <QSessionManager>

#include "shell/desktop_session.h"
#include "shell/main_window.h"
#include "shell/quit_signals.h"
#include "shell/single_instance.h"
#include "shell/storage/storage_location.h"

int main(int argc, char** argv) {
  // The window's own features need X11: under Wayland, take its X server when one is
  // reachable, and Wayland itself only when it is not.
  const std::string platform = sumlet::ChoosePlatform(sumlet::CurrentSessionEnvironment());
  if (!platform.empty()) qputenv("QT_QPA_PLATFORM", platform.c_str());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Sumlet"));
  QApplication::setApplicationDisplayName(QStringLiteral("Sumlet"));
  // The window hides into the notification area; only the close query ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // A running copy is told to show itself; this one ends before it touches any file.
  sumlet::SingleInstance instance;
  if (instance.SendShowRequest()) return 1;
  if (!instance.Listen() && instance.InUse()) {
    // Another copy is starting at this very moment.
    instance.SendShowRequest();
    return 1;
  }

  sumlet::TForm1 form(sumlet::StorageFolder(sumlet::ExecutablePath()));
  QObject::connect(&instance, &sumlet::SingleInstance::ShowRequested, &form,
                   &sumlet::TForm1::ShowFromOutside);
  QObject::connect(&instance, &sumlet::SingleInstance::ToggleRequested, &form,
                   &sumlet::TForm1::ToggleVisible);
  sumlet::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &sumlet::QuitSignals::QuitRequested, &form,
                   &sumlet::TForm1::EndProgram);
  // The session ending: write everything now; the session will end the process.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                   [&form](QSessionManager&) { form.FormCloseQuery(); });
  form.FormCreate();
  return QApplication::exec();
}
