// Presses keys on a GNOME (mutter) Wayland session as a keyboard would, through mutter's own
// remote-desktop interface on the session bus (the one GNOME's remote-desktop portal uses).
//
//   mutter_keys        then lines on standard input: KEY... ; KEY: +CODE presses, -CODE
//                      releases, CODE presses and releases, wMS waits MS milliseconds
//
// CODEs are Linux input key codes (KEY_PAUSE is 119). One session serves every line: mutter
// loses the first keys of a new session's keyboard. Each key is sent once mutter has answered
// the one before; after a line, "done N" (N counts the lines) on standard output says that
// mutter has taken its keys, "failed N" that it could not. Standard input's end ends it.

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <string>

namespace {

constexpr int kLeftButton = 0x110;  // BTN_LEFT

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
}

bool Failed(const QDBusMessage& reply, const char* what) {
  if (reply.type() != QDBusMessage::ErrorMessage) return false;
  std::fprintf(stderr, "mutter_keys: %s: %s\n", what, qPrintable(reply.errorMessage()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QDBusMessage created = Call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService,
                                    QStringLiteral("CreateSession"));
  if (Failed(created, "CreateSession") || created.arguments().isEmpty()) return 1;
  const QString session = created.arguments().first().value<QDBusObjectPath>().path();
  const QString interface = kService + QStringLiteral(".Session");
  if (Failed(Call(session, interface, QStringLiteral("Start")), "Start")) return 1;
  auto send = [&](unsigned code, bool pressed) {
    return !Failed(
        Call(session, interface, QStringLiteral("NotifyKeyboardKeycode"), {code, pressed}),
        "NotifyKeyboardKeycode");
  };
  // One line of KEYs; false when a word is none or mutter refused a key.
  auto line = [&](const QString& text) {
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      bool number = false;
      if (word.startsWith(QLatin1Char('w'))) {
        const int milliseconds = word.mid(1).toInt(&number);
        if (!number) return false;
        QThread::msleep(milliseconds);
        continue;
      }
      if (word.startsWith(QLatin1Char('m'))) {
        bool both = false;
        const double dx = word.mid(1).section(QLatin1Char(','), 0, 0).toDouble(&number);
        const double dy = word.section(QLatin1Char(','), 1).toDouble(&both);
        if (!number || !both ||
            Failed(
                Call(session, interface, QStringLiteral("NotifyPointerMotionRelative"), {dx, dy}),
                "NotifyPointerMotionRelative")) {
          return false;
        }
        continue;
      }
      if (word == QLatin1String("c")) {
        for (const bool pressed : {true, false}) {
          if (Failed(Call(session, interface, QStringLiteral("NotifyPointerButton"),
                          {kLeftButton, pressed}),
                     "NotifyPointerButton")) {
            return false;
          }
        }
        continue;
      }
      const bool sign = word.startsWith(QLatin1Char('+')) || word.startsWith(QLatin1Char('-'));
      const unsigned code = word.mid(sign ? 1 : 0).toUInt(&number);
      if (!number) return false;
      if (word[0] != QLatin1Char('-') && !send(code, true)) return false;
      if (word[0] != QLatin1Char('+') && !send(code, false)) return false;
    }
    return true;
  };

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  int lines = 0;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      app.quit();
      return;
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const bool done = line(QString::fromStdString(pending.substr(0, end)));
      pending.erase(0, end + 1);
      std::printf("%s %d\n", done ? "done" : "failed", ++lines);
      std::fflush(stdout);
    }
  });
  const int status = app.exec();
  Call(session, interface, QStringLiteral("Stop"));
  return status;
}
