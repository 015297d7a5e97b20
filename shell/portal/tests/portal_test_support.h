#pragma once

// A private session bus (dbus-daemon) for the whole test run, and the fake portal on it:
// real D-Bus, a desktop of our own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "desktop_tests/child_process.h"

namespace sumlet::testing {

// A crashed test run takes the bus and the portal with it.
inline void EndWithParent(QProcess& process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

class PrivateBus {
 public:
  // Starts a bus with no service activation, so that nothing but what a test starts owns a
  // name on it.
  PrivateBus() {
    if (!folder_.isValid()) return;
    const QString config = folder_.filePath("bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::fromStdString(PrivateBusConfig(folder_.path().toStdString())));
    file.close();
    EndWithParent(daemon_);
    daemon_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(5000)) return;
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished();
  }

  // Empty when the bus did not start.
  const QString& Address() const { return address_; }

 private:
  QTemporaryDir folder_;
  QProcess daemon_;
  QString address_;
};

// The fake portal with its options; ends with its owner, and the portal's name with it.
class FakePortal {
 public:
  explicit FakePortal(const QStringList& options = {}) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    EndWithParent(process_);
    process_.start(FAKE_PORTAL, options);
    while (process_.waitForReadyRead(5000)) {
      if (process_.readAllStandardOutput().contains("ready")) {
        ready_ = true;
        break;
      }
    }
  }
  ~FakePortal() {
    process_.kill();
    process_.waitForFinished();
    // The next test's portal takes the name only once the bus has seen this one go.
    (void)QTest::qWaitFor([] { return !Bus().interface()->isServiceRegistered(kName); }, 5000);
  }

  bool Ready() const { return ready_; }

  QStringList Calls() { return Ask<QStringList>("Calls"); }
  QString Field() { return Ask<QString>("Field"); }
  QString Clipboard() { return Ask<QString>("Clipboard"); }
  void Activate(const QString& id) { Control().call("Activate", id); }
  void SetField(const QString& text) { Control().call("SetField", text); }

  static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }

 private:
  static constexpr char kName[] = "org.freedesktop.portal.Desktop";

  QDBusInterface Control() {
    return QDBusInterface(kName, "/org/freedesktop/portal/desktop", "org.sumlet.FakePortal", Bus());
  }
  template <typename T>
  T Ask(const char* method) {
    QDBusReply<T> reply = Control().call(method);
    return reply.value();
  }

  QProcess process_;
  bool ready_ = false;
};

// Waits for `condition` while the events run; the portal answers through them.
template <typename Condition>
bool Eventually(Condition condition) {
  return QTest::qWaitFor(condition, 10000);
}

}  // namespace sumlet::testing
