/*
 * Exercises a listening copy and the clients that talk to it, over a real Unix socket in a
 * temporary directory. Both ends live in the test process, so a test typically sends or connects
 * first and then runs the event loop until a signal or a closed connection shows up. The failure
 * cases check the answer together with InUse() and the error text, which tell a copy already
 * running from a folder that cannot be used.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "instance/tests/stuck_copy.h"
#include "shell/tests/ui_language_scope.h"

namespace sumlet {
namespace {

// Milliseconds a wait may take before it counts as failed. The idle test sits through the server's
// own timeout, so this has to stay above InstanceServer::kConnectionTimeout.
constexpr int kGuardMs = 5000;

// Returns a connected descriptor that the caller closes, or -1. A failed socket() needs no check
// of its own: connect() on -1 fails as well and leads to the same return.
int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte of sun_path is left out of the copy, so the zeroed address keeps its terminating NUL;
  // a longer path would be cut short and name another socket.
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the other end has closed `fd`.
bool PeerClosed(int fd) {
  pollfd item{fd, POLLIN, 0};
  char byte;
  // The poll comes first because a recv() on a quiet open connection also returns -1, which would
  // look like a close. Once poll reports something, 0 is an orderly end and -1 a broken
  // connection.
  return ::poll(&item, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Runs the event loop until `done` holds; false when the guard ran out first.
template <typename Condition>
bool ProcessEventsUntil(Condition done) {
  QElapsedTimer guard;
  guard.start();
  // The condition is tested before the guard, so one that already holds succeeds without
  // processing an event.
  while (!done()) {
    if (guard.elapsed() > kGuardMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  std::string Directory() const { return QFile::encodeName(dir_.filePath("sumlet")).toStdString(); }

  QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, RequestsArriveAsSignalsFromTheEventLoop) {
  SingleInstance running(Directory());
  ASSERT_TRUE(running.Listen()) << running.ErrorString().toStdString();
  QSignalSpy shown(&running, &SingleInstance::ShowRequested);
  QSignalSpy toggled(&running, &SingleInstance::ToggleRequested);

  // Sending succeeds even for words that mean nothing to the receiver: of the five requests here,
  // "toggle\n" and "Visible" must raise neither signal, which leaves two toggles and one show.
  EXPECT_TRUE(SendInstanceRequest(Directory(), "toggle\n"));
  EXPECT_TRUE(SendInstanceRequest(Directory(), kToggleRequest));
  EXPECT_TRUE(SingleInstance(Directory()).SendShowRequest());
  EXPECT_TRUE(SendInstanceRequest(Directory(), "Visible"));
  EXPECT_TRUE(SendInstanceRequest(Directory(), kToggleRequest));
  ASSERT_TRUE(ProcessEventsUntil([&] { return toggled.count() == 2 && shown.count() == 1; }));
  // One more pass gives a surplus signal the chance to arrive before the counts are compared
  // again.
  QCoreApplication::processEvents();
  EXPECT_EQ(toggled.count(), 2);
  EXPECT_EQ(shown.count(), 1);
}

// Nothing else happens on the socket: only the timer can close the connection.
TEST_F(SingleInstanceTest, IdleConnectionIsClosedWithoutFurtherTraffic) {
  SingleInstance running(Directory());
  ASSERT_TRUE(running.Listen());
  const int idle = Connect(InstanceSocketPath(Directory()));
  ASSERT_GE(idle, 0);
  QElapsedTimer held;
  held.start();
  ASSERT_TRUE(ProcessEventsUntil([&] { return PeerClosed(idle); }))
      << "an idle connection stayed open";
  // The 50 ms of slack allow for a timer that fires slightly early.
  EXPECT_GE(held.elapsed(), InstanceServer::kConnectionTimeout.count() - 50);
  ::close(idle);
}

TEST_F(SingleInstanceTest, SecondCopyIsToldWhyItCannotListen) {
  testing::UiLanguageScope english(texts::kEnglish);
  // Held by pointer so that the first copy can end in the middle of the test.
  auto first = std::make_unique<SingleInstance>(Directory());
  ASSERT_TRUE(first->Listen());
  SingleInstance second(Directory());
  EXPECT_FALSE(second.Listen());
  EXPECT_TRUE(second.InUse());
  EXPECT_TRUE(second.ErrorString().contains(QStringLiteral("another copy")))
      << second.ErrorString().toStdString();

  // A show request reaches the first.
  QSignalSpy shown(first.get(), &SingleInstance::ShowRequested);
  EXPECT_TRUE(second.SendShowRequest());
  EXPECT_TRUE(shown.wait(kGuardMs));

  // With the first copy gone nobody answers a show request, and the same object that was refused
  // can now listen. Its success must also clear the in-use state and the error of the earlier try.
  first.reset();
  EXPECT_FALSE(second.SendShowRequest());
  EXPECT_TRUE(second.Listen()) << second.ErrorString().toStdString();
  EXPECT_FALSE(second.InUse());
  EXPECT_TRUE(second.ErrorString().isEmpty());
}

// A copy that holds the lock but is stopped with a full backlog costs a start its two
// seconds in all, not two seconds for every try; the start then says why.
TEST_F(SingleInstanceTest, StartGivesUpOnAStoppedCopyAndSaysWhy) {
  testing::UiLanguageScope english(texts::kEnglish);
  testing::StuckCopy stuck(Directory());
  ASSERT_TRUE(stuck.Ready());
  // The start's message box is dismissed as soon as it shows.
  QTimer dismiss;
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->done(0);
  });
  // The timer repeats because the box does not exist yet; a tick inside the box's own event loop
  // closes it, and without that the start would block the test.
  dismiss.start(20);
  QElapsedTimer took;
  took.start();
  SingleInstance start(Directory());
  EXPECT_FALSE(start.StartOrHandOver());
  EXPECT_LT(took.elapsed(), 20000) << "the start waited for every try";
  EXPECT_TRUE(start.InUse());
  EXPECT_TRUE(start.ErrorString().contains(QStringLiteral("does not answer")))
      << start.ErrorString().toStdString();
}

TEST_F(SingleInstanceTest, UnusableFolderIsAnErrorNotACopyInUse) {
  ASSERT_EQ(::mkdir(Directory().c_str(), 0755), 0);
  // mkdir() filters its mode through the umask, so a umask of 077 would leave 0700; chmod() sets
  // exactly the mode the error is expected to quote.
  ASSERT_EQ(::chmod(Directory().c_str(), 0755), 0);
  SingleInstance instance(Directory());
  EXPECT_FALSE(instance.Listen());
  EXPECT_FALSE(instance.InUse());
  EXPECT_TRUE(instance.ErrorString().contains(QStringLiteral("mode 0755")))
      << instance.ErrorString().toStdString();
}

}  // namespace
}  // namespace sumlet
