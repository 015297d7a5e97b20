#include "shell/quit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace sumlet {
namespace {

// The handler can reach no object, only this descriptor.
std::atomic<int> g_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

void OnQuitSignal(int signalNumber) {
  const int savedErrno = errno;
  const int fd = g_write_fd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: when the pair is full a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
    qWarning("QuitSignals: socketpair failed; SIGTERM, SIGINT and SIGHUP keep their handlers");
    return;
  }
  notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::Drain);
  previousFd_ = g_write_fd.exchange(fds_[0]);

  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads and writes that a signal interrupts resume, not fail
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  g_write_fd.store(previousFd_);
  delete notifier_;
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void QuitSignals::Drain() {
  unsigned char bytes[16];
  ssize_t count;
  const QPointer<QuitSignals> alive(this);  // a receiver may end the program and delete us
  while ((count = ::read(fds_[1], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      emit QuitRequested(bytes[i]);
      if (!alive) return;
    }
  }
}

}  // namespace sumlet
