#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "instance/instance_socket.h"

namespace sumlet {
namespace {

constexpr int kGuardMs = 5000;

// What a crash leaves behind: a socket file that nobody listens on any more.
void LeaveStaleSocket(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.constData(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));
}

// Handles events until everything already sent has been read.
void SettleEvents() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QString Name() const { return dir_.filePath("instance.sock"); }

  QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, AnswersOnlyTheExactRequests) {
  SingleInstance running(Name());
  ASSERT_TRUE(running.Listen());
  QSignalSpy shown(&running, &SingleInstance::ShowRequested);
  QSignalSpy toggled(&running, &SingleInstance::ToggleRequested);
  const std::string path = QFile::encodeName(Name()).toStdString();

  // None of these asks for anything; each connection closes before the next one opens.
  for (const char* payload : {"", "hello", "toggle\n", "visiblevisible", "Toggle", "toggl"}) {
    EXPECT_TRUE(SendInstanceRequest(path, payload)) << payload;
  }
  // A request split over two writes is still one request.
  QLocalSocket split;
  split.connectToServer(Name());
  ASSERT_TRUE(split.waitForConnected(kGuardMs));
  split.write("tog");
  ASSERT_TRUE(split.waitForBytesWritten(kGuardMs));
  split.write("gle");
  ASSERT_TRUE(split.waitForBytesWritten(kGuardMs));
  split.disconnectFromServer();
  ASSERT_TRUE(toggled.wait(kGuardMs));

  EXPECT_TRUE(SingleInstance(Name()).SendShowRequest());
  ASSERT_TRUE(shown.wait(kGuardMs));
  EXPECT_TRUE(SendInstanceRequest(path, kToggleRequest));
  while (toggled.count() < 2) ASSERT_TRUE(toggled.wait(kGuardMs));
  SettleEvents();
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(toggled.count(), 2);
}

TEST_F(SingleInstanceTest, ShowRequestWithoutARunningCopyFails) {
  EXPECT_FALSE(SingleInstance(Name()).SendShowRequest(100));
  LeaveStaleSocket(Name());
  EXPECT_FALSE(SingleInstance(Name()).SendShowRequest(100));
}

TEST_F(SingleInstanceTest, StaleSocketDoesNotStopTheNextStart) {
  LeaveStaleSocket(Name());
  SingleInstance next(Name());
  ASSERT_TRUE(next.Listen()) << next.ErrorString().toStdString();
  QSignalSpy shown(&next, &SingleInstance::ShowRequested);
  EXPECT_TRUE(SingleInstance(Name()).SendShowRequest());
  EXPECT_TRUE(shown.wait(kGuardMs));
}

TEST_F(SingleInstanceTest, OnlyOneCopyListensAtATime) {
  auto first = std::make_unique<SingleInstance>(Name());
  ASSERT_TRUE(first->Listen());

  SingleInstance second(Name());
  EXPECT_FALSE(second.Listen());
  EXPECT_TRUE(second.InUse());

  // The refused copy has not taken the name over: requests still reach the first.
  QSignalSpy shown(first.get(), &SingleInstance::ShowRequested);
  EXPECT_TRUE(second.SendShowRequest());
  EXPECT_TRUE(shown.wait(kGuardMs));

  first.reset();
  EXPECT_TRUE(second.Listen()) << second.ErrorString().toStdString();
  EXPECT_FALSE(second.InUse());
}

TEST_F(SingleInstanceTest, ServerNameIsPrivateToTheUser) {
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");

  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
  EXPECT_EQ(SingleInstance::ServerName(), dir_.filePath("sumlet.sock"));

  const QString fallback = QStringLiteral("sumlet-%1").arg(::getuid());
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("missing")));
  EXPECT_EQ(SingleInstance::ServerName(), fallback);
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::ServerName(), fallback);

  if (wasSet) qputenv("XDG_RUNTIME_DIR", saved);
}

// The launcher finds the socket without Qt, so its rule must give QLocalServer's own path,
// here through a temporary folder reached by a symbolic link.
TEST_F(SingleInstanceTest, LauncherPathIsWhereQLocalServerListens) {
  const QByteArray saved = qgetenv("TMPDIR");
  const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("real")));
  ASSERT_TRUE(QFile::link(dir_.filePath("real"), dir_.filePath("link")));
  qputenv("TMPDIR", QFile::encodeName(dir_.filePath("link")) + "/");

  QLocalServer server;
  ASSERT_TRUE(server.listen(QStringLiteral("sumlet-path-test")));
  EXPECT_EQ(LocalSocketPath("sumlet-path-test"),
            QFile::encodeName(server.fullServerName()).toStdString());
  EXPECT_EQ(LocalSocketPath("/abs/name.sock"), "/abs/name.sock");
  server.close();

  if (wasSet) {
    qputenv("TMPDIR", saved);
  } else {
    qunsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace sumlet
