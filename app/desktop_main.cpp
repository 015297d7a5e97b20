#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QSemaphore>
#include <QSessionManager>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_support.h"
#include "app/window_options.h"
#include "shell/desktop_session.h"
#include "shell/fonts.h"
#include "shell/main_window.h"
#include "shell/quit_signals.h"
#include "shell/single_instance.h"
#include "shell/storage/atomic_file.h"
#include "shell/storage/storage_location.h"
#include "shell/ui_language.h"
#include "sumlet/app_info.h"

namespace {

// The window while it runs, and the process that runs it.
sumlet::TForm1* running = nullptr;
pid_t windowProcess = 0;
std::atomic<bool> asked{false};

// Writes the pad and the settings on the GUI thread, whichever thread the end comes from; a
// GUI thread that does not get to it within three seconds is not waited for. Qt may end the
// process from its Wayland event thread and its GUI thread at once: the GUI thread then saves
// itself (the window writes once).
void SaveBeforeForcedEnd() {
  if (running == nullptr || getpid() != windowProcess) return;
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    running->SaveBeforeForcedEnd();
    return;
  }
  if (asked.exchange(true)) return;
  QSemaphore saved;
  QMetaObject::invokeMethod(
      running,
      [&saved] {
        running->SaveBeforeForcedEnd();
        saved.release();
      },
      Qt::QueuedConnection);
  saved.tryAcquire(1, 3000);
}

// The window's own options; Qt has taken its own out of the arguments by now. A bad value is
// reported as the command lines report it.
std::optional<sumlet::WindowOptions> ReadOptions() {
  std::vector<std::string> words;
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) words.push_back(arguments[i].toStdString());
  try {
    return sumlet::ReadWindowOptions(words);
  } catch (const sumlet::UsageError& error) {
    std::fprintf(stderr, "sumlet: %s\n", error.reason.c_str());
    return std::nullopt;
  }
}

}  // namespace

// Qt's Wayland platform ends the process with _exit() when the compositor goes away, from its
// Wayland event thread, past every atexit handler: this definition stands in for the C
// library's for the libraries' calls, writes the pad first, and ends the process as the C
// library's does. Only the window's own process saves (a forked child keeps the plain end).
extern "C" void _exit(int status) {
  SaveBeforeForcedEnd();
  for (;;) syscall(SYS_exit_group, status);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return std::printf("sumlet %s\n", sumlet::kVersion) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The window's own features need X11: under Wayland, take its X server when one is
  // reachable, and Wayland itself only when it is not.
  const std::string platform = sumlet::ChoosePlatform(sumlet::CurrentSessionEnvironment());
  if (!platform.empty()) qputenv("QT_QPA_PLATFORM", platform.c_str());
  QApplication app(argc, argv);
  QApplication::setFont(sumlet::WindowFont(QApplication::font()));
  QApplication::setApplicationName(QStringLiteral("Sumlet"));
  // No display name: Qt would append it to the window's name, which is "SUMLET" alone.
  QApplication::setApplicationVersion(QString::fromLatin1(sumlet::kVersion));
  // Docks and taskbars match the window to the desktop entry (and so to our icon) by this.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(sumlet::kAppId));
  // The window hides into the notification area; only the close query ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  const std::optional<sumlet::WindowOptions> options = ReadOptions();
  if (!options) return 2;
  // The locale's (or the chosen) language until the settings are found.
  sumlet::UseProgramLanguage(sumlet::StartLanguage(options->language, std::nullopt));

  // A running copy is told to show itself; this one ends before it touches any file, and
  // so it does when it can neither reach a running copy nor be the only one.
  sumlet::SingleInstance instance;
  if (!instance.StartOrHandOver()) return 1;

  // Without a place for the settings and the pages the program still runs; the window says
  // why nothing can be saved.
  std::optional<std::filesystem::path> folder;
  std::string storageProblem;
  try {
    folder = sumlet::StorageFolder(sumlet::ExecutablePath());
  } catch (const sumlet::FileError& error) {
    storageProblem = error.what();
  }
  sumlet::UseProgramLanguage(sumlet::StartLanguage(options->language, folder));
  sumlet::TForm1 form(folder, storageProblem);
  QObject::connect(&instance, &sumlet::SingleInstance::ShowRequested, &form,
                   &sumlet::TForm1::ShowFromOutside);
  QObject::connect(&instance, &sumlet::SingleInstance::ToggleRequested, &form,
                   &sumlet::TForm1::ToggleVisible);
  sumlet::QuitSignals quitSignals;
  // Nobody can answer a question here: a page that cannot be written goes to a recovery file.
  QObject::connect(&quitSignals, &sumlet::QuitSignals::QuitRequested, &form,
                   &sumlet::TForm1::EndProgramUnattended);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                   [&form](QSessionManager&) { form.EndProgramUnattended(); });
  // When the X server goes away (the compositor with its Xwayland among it), Qt ends the
  // process with exit() from inside the event loop: the pad and the settings are written
  // first, as at a SIGTERM. (The Wayland platform's end is caught in _exit above.)
  running = &form;
  windowProcess = getpid();
  std::atexit(SaveBeforeForcedEnd);
  form.FormCreate();
  const int status = QApplication::exec();
  running = nullptr;
  return status;
}
