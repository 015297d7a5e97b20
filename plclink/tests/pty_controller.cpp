/*
 * Plays the far end of a serial line over a pseudo-terminal and gathers the answers a link hands
 * to its callback. The master descriptor does not block, so sending and receiving alternate
 * between a try and a poll of at most 100 ms until the bytes are through or kPatience has run out.
 * The answer log is shared by the thread that adds and the test that waits, under one mutex.
 */
#include "plclink/tests/pty_controller.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace sumlet::test {

PtyController::PtyController() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // ptsname may return a static buffer that a later call overwrites, so the path is copied into
  // the string at once.
  slavePath_ = ptsname(master_);
}

PtyController::~PtyController() {
  Hangup();
}

void PtyController::Hangup() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

termios PtyController::LineSettings() const {
  termios tio{};
  if (tcgetattr(master_, &tio) != 0) throw std::runtime_error("tcgetattr");
  return tio;
}

void PtyController::Send(const Bytes& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::size_t done = 0;
  while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
  if (done < bytes.size()) throw std::runtime_error("controller could not send");
}

Bytes PtyController::Receive(std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  Bytes out;
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
    unsigned char buf[4096];
    ssize_t got = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
    if (got > 0) {
      out.insert(out.end(), buf, buf + got);
    } else {
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 100);
    }
  }
  return out;
}

void RecvLog::Add(int err, const unsigned char* data, int size) {
  {
    std::lock_guard lock(mutex_);
    // Answer and error go in under one lock, so the same index in both lists belongs to the same
    // call.
    answers_.emplace_back(data, data + size);
    errors_.push_back(err);
  }
  cv_.notify_all();
}

std::vector<Bytes> RecvLog::WaitFor(std::size_t n) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, kPatience, [&] { return answers_.size() >= n; });
  return answers_;
}

std::vector<int> RecvLog::Errors() {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace sumlet::test
