// The program's remote-desktop keys (PortalRemoteDesktop) against a real desktop portal, for
// the desktop tests:
//
//   portal_keys [--parent HANDLE]
//
// Starts a remote-desktop session with the keyboard (the desktop may ask the user first),
// passing HANDLE as the parent window of the desktop's dialog, and prints "ready" or
// "unavailable". Then it reads lines from standard input: "keys VK:D ..." sends each virtual
// key (hexadecimal) down (D = 1) or up (D = 0), one after the other as the in-place calculation
// does, and answers "sent"; "release" ends the sequence, releasing what it still holds, and
// answers "released". Standard input's end ends the program.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <string>

#include "shell/portal/portal_remote_desktop.h"

namespace {

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString parent;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--parent") parent = QString::fromLocal8Bit(argv[++i]);
  }
  sumlet::PortalRemoteDesktop remote(QDBusConnection::sessionBus());
  remote.OnStateChanged = [](sumlet::PortalRemoteDesktop::State state) {
    if (state == sumlet::PortalRemoteDesktop::State::kReady) Say("ready");
    if (state == sumlet::PortalRemoteDesktop::State::kUnavailable) Say("unavailable");
    if (state == sumlet::PortalRemoteDesktop::State::kIdle) Say("closed");
  };
  remote.Start(QString(), parent);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      app.quit();
      return;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const QString line = QString::fromStdString(pending.substr(0, end));
      pending.erase(0, end + 1);
      QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (words.value(0) == QLatin1String("release")) {
        remote.EndSequence();
        Say("released");
        continue;
      }
      if (words.value(0) != QLatin1String("keys")) continue;
      for (const QString& word : words.mid(1)) {
        const int key = word.section(QLatin1Char(':'), 0, 0).toInt(nullptr, 16);
        remote.SendKey(key, word.section(QLatin1Char(':'), 1) == QLatin1String("1"));
      }
      Say("sent");
    }
  });
  return app.exec();
}
