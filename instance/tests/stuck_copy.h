#pragma once

// A running copy as it looks when it is stopped (SIGSTOP) with its listen backlog full: it
// holds the lock and its socket listens, but it accepts nothing, so a connect cannot finish.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace sumlet::testing {

class StuckCopy {
 public:
  // Makes `directory` (mode 0700) when it is missing and takes its lock and socket.
  explicit StuckCopy(const std::string& directory) {
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return;
    lock_ = ::open((directory + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = directory + "/instance.sock";
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.data(), path.size());
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 0) != 0) {
      return;
    }
    // The kernel takes a connection or two beyond the backlog; the rest find it full.
    for (int i = 0; i < 64; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        full_ = errno == EAGAIN;
        ::close(fd);
        break;
      }
      queued_.push_back(fd);
    }
  }

  ~StuckCopy() {
    for (const int fd : queued_) ::close(fd);
    if (listen_ >= 0) ::close(listen_);
    if (lock_ >= 0) ::close(lock_);
  }

  StuckCopy(const StuckCopy&) = delete;
  StuckCopy& operator=(const StuckCopy&) = delete;

  // The lock is held and the backlog is full.
  bool Ready() const { return full_; }

  // Takes the connections that wait, as the copy does once it goes on (SIGCONT), so that
  // the backlog has room again.
  void Resume() {
    for (const int fd : queued_) ::close(fd);
    queued_.clear();
    ::fcntl(listen_, F_SETFL, O_NONBLOCK);
    for (int fd; (fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(fd);
  }

  // The listening socket, to accept a request that came in after Resume().
  int ListenFd() const { return listen_; }

 private:
  int lock_ = -1;
  int listen_ = -1;
  bool full_ = false;
  std::vector<int> queued_;
};

}  // namespace sumlet::testing
