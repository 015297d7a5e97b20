#include "plclink/rx_loop.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "plclink/posix_port.h"

namespace sumlet {
namespace {

constexpr unsigned char kFinsHead = 0xAB;
constexpr unsigned char kSyncHead = 0xAC;
constexpr unsigned char kCr = 0x0D;
constexpr std::size_t kChunk = 4096;

}  // namespace

TRxLoop::TRxLoop(Serkit& link)
    : link_(link),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      thread_([this] { execute(); }) {}

TRxLoop::~TRxLoop() {
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  cv_.notify_all();
  wake();
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TRxLoop::resume() {
  {
    std::lock_guard lock(mutex_);
    runRequested_ = true;
  }
  cv_.notify_all();
}

void TRxLoop::pause() {
  std::unique_lock lock(mutex_);
  runRequested_ = false;
  wake();
  if (std::this_thread::get_id() == thread_.get_id()) return;
  cv_.wait(lock, [this] { return parked_ || terminate_; });
}

void TRxLoop::wake() {
  if (wakeFd_ < 0) return;
  std::uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(wakeFd_, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void TRxLoop::discardPartial() {
  discardRequested_.store(true);
  wake();
}

void TRxLoop::drainWake() {
  std::uint64_t count;
  while (::read(wakeFd_, &count, sizeof count) > 0 || errno == EINTR) {
  }
}

bool TRxLoop::waitUntilRunnable() {
  std::unique_lock lock(mutex_);
  if (runRequested_ && !terminate_) return true;
  parked_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] { return runRequested_ || terminate_; });
  parked_ = false;
  if (terminate_) return false;
  // A new link: nothing half-received on the old one belongs to it.
  resetFraming();
  lineDead_ = false;
  return true;
}

bool TRxLoop::stillRunning() {
  std::lock_guard lock(mutex_);
  return runRequested_ && !terminate_;
}

void TRxLoop::execute() {
  while (waitUntilRunnable()) {
    receive(link_.portFd_.load());
  }
  std::lock_guard lock(mutex_);
  parked_ = true;
  cv_.notify_all();
}

void TRxLoop::receive(int fd) {
  const int protcol = link_.Protcol();
  if (protcol != framingProtcol_ || discardRequested_.exchange(false)) {
    resetFraming();
    framingProtcol_ = protcol;
  }
  // With no protocol to receive, or a line that has hung up, only a state change can help.
  const bool listen =
      fd >= 0 && !lineDead_ && (protcol == kProtcolSysway || protcol == kProtcolFins);
  int writeWaitMs = -1;
  const bool output = fd >= 0 && !lineDead_ && link_.pendingOutput(writeWaitMs);
  short events = (listen ? POLLIN : 0) | (output ? POLLOUT : 0);
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {events ? fd : -1, events, 0}};
  // The only time limit is that of a pending write; reception itself never polls on a timer.
  if (poll(fds, 2, output ? writeWaitMs : -1) < 0) return;
  if (fds[0].revents & POLLIN) {
    drainWake();
    lineDead_ = false;
    return;
  }
  if (output) link_.flushPending(fd);
  if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return;
  if (!listen) {
    lineDead_ = (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return;
  }
  unsigned char chunk[kChunk];
  ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    lineDead_ = true;
    return;
  }
  if (protcol == kProtcolFins) {
    feedFins(chunk, static_cast<std::size_t>(n));
  } else {
    feedSysway(fd, chunk, static_cast<std::size_t>(n));
  }
}

void TRxLoop::resetFraming() {
  stored_ = 0;
  finsState_ = FinsState::Idle;
  bodyLeft_ = 0;
  frameLength_ = 0;
}

void TRxLoop::feedFins(const unsigned char* data, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = data[i];
    switch (finsState_) {
      case FinsState::Idle:
        ++i;
        if (b == kSyncHead) {
          finsState_ = FinsState::SyncSecond;
        } else if (b == kFinsHead) {
          rxBuffer_[0] = b;
          finsState_ = FinsState::LengthHigh;
        }
        break;
      case FinsState::SyncSecond:
        ++i;
        link_.SyncAnswered.store(1);
        finsState_ = FinsState::Idle;
        break;
      case FinsState::LengthHigh:
        ++i;
        rxBuffer_[1] = b;
        finsState_ = FinsState::LengthLow;
        break;
      case FinsState::LengthLow: {
        ++i;
        rxBuffer_[2] = b;
        bodyLeft_ = static_cast<std::size_t>(rxBuffer_[1]) * 256 + b;
        frameLength_ = 3 + bodyLeft_;
        stored_ = 3;
        finsState_ = FinsState::Body;
        break;
      }
      case FinsState::Body: {
        const std::size_t take = std::min(bodyLeft_, n - i);
        // Bytes past the buffer are read and dropped: the answer is cut, framing stays in step.
        const std::size_t room = rxBuffer_.size() - std::min(stored_, rxBuffer_.size());
        std::memcpy(rxBuffer_.data() + stored_, data + i, std::min(take, room));
        stored_ += std::min(take, room);
        bodyLeft_ -= take;
        i += take;
        break;
      }
    }
    if (finsState_ == FinsState::Body && bodyLeft_ == 0) {
      finsState_ = FinsState::Idle;
      deliver(static_cast<int>(std::min(frameLength_, rxBuffer_.size())));
      // A Close from inside OnRecv ends reception of the rest.
      if (!stillRunning()) return;
    }
  }
}

void TRxLoop::appendSysway(const unsigned char* data, std::size_t n) {
  const std::size_t take = std::min(n, rxBuffer_.size() - stored_);
  std::memcpy(rxBuffer_.data() + stored_, data, take);
  stored_ += take;
}

void TRxLoop::feedSysway(int fd, const unsigned char* data, std::size_t n) {
  appendSysway(data, n);
  if (std::memchr(data, kCr, n) == nullptr) return;
  // The answer is everything waiting once the CR is in, so take what followed it as well.
  unsigned char chunk[kChunk];
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) appendSysway(chunk, static_cast<std::size_t>(got));
  }
  const int length = static_cast<int>(stored_);
  stored_ = 0;
  deliver(length);
}

void TRxLoop::deliver(int n) {
  if (link_.HoldNext.exchange(0) == 1) {
    link_.storeResponse(rxBuffer_.data(), n);
    link_.ResponseReady.store(1);
    return;
  }
  auto handler = link_.onRecv();
  if (handler && *handler) (*handler)(0, rxBuffer_.data(), n);
}

}  // namespace sumlet
