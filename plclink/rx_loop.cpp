#include "plclink/rx_loop.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

#include "plclink/posix_port.h"

namespace sumlet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 4096;

// A poll() time limit that does not end before `when`.
int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

TRxLoop::TRxLoop(Serkit& link)
    : link_(link),
      wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      thread_([this] { Execute(); }) {}

TRxLoop::~TRxLoop() {
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  cv_.notify_all();
  Wake();
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void TRxLoop::Resume() {
  {
    std::lock_guard lock(mutex_);
    runRequested_ = true;
  }
  cv_.notify_all();
}

void TRxLoop::Pause() {
  std::unique_lock lock(mutex_);
  runRequested_ = false;
  Wake();
  if (std::this_thread::get_id() == thread_.get_id()) return;
  cv_.wait(lock, [this] { return parked_ || terminate_; });
}

void TRxLoop::Wake() {
  if (wakeFd_ < 0) return;
  std::uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(wakeFd_, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void TRxLoop::DiscardPartial() {
  discardRequested_.store(true);
  Wake();
}

void TRxLoop::DrainWake() {
  std::uint64_t count;
  while (::read(wakeFd_, &count, sizeof count) > 0 || errno == EINTR) {
  }
}

bool TRxLoop::WaitUntilRunnable() {
  std::unique_lock lock(mutex_);
  if (runRequested_ && !terminate_) return true;
  parked_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] { return runRequested_ || terminate_; });
  parked_ = false;
  if (terminate_) return false;
  // A new link: nothing half received on the old one belongs to it.
  framing_.Reset(link_.Protcol());
  lineDead_ = false;
  return true;
}

bool TRxLoop::StillRunning() {
  std::lock_guard lock(mutex_);
  return runRequested_ && !terminate_;
}

void TRxLoop::Execute() {
  while (WaitUntilRunnable()) {
    Receive(link_.portFd_.load());
  }
  std::lock_guard lock(mutex_);
  parked_ = true;
  cv_.notify_all();
}

void TRxLoop::Receive(int fd) {
  const int protcol = link_.Protcol();
  if (protcol != framing_.Protcol() || discardRequested_.exchange(false)) framing_.Reset(protcol);
  // With no protocol to receive, or a line that has hung up, only a state change can help.
  const bool live = fd >= 0 && !lineDead_;
  const bool listen = live && (protcol == kProtcolSysway || protcol == kProtcolFins);
  int waitMs = -1;
  const bool output = live && link_.PendingOutput(waitMs);
  // Reception never polls on a timer: the only time limits are those of a pending write and
  // of an answer whose bytes have stopped coming.
  const auto deadline =
      listen ? framing_.Deadline(link_.InterByteGap()) : std::optional<Clock::time_point>();
  if (deadline) {
    const int gapLeft = MillisecondsUntil(*deadline);
    waitMs = waitMs < 0 ? gapLeft : std::min(waitMs, gapLeft);
  }
  const short events = static_cast<short>((listen ? POLLIN : 0) | (output ? POLLOUT : 0));
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {events ? fd : -1, events, 0}};
  if (poll(fds, 2, waitMs) < 0) return;
  if (fds[0].revents & POLLIN) {
    DrainWake();
    lineDead_ = false;
    return;
  }
  if (output) link_.FlushPending(fd);
  const bool hungUp = (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (listen && ((fds[1].revents & POLLIN) || hungUp)) {
    ReadInput(fd, protcol);
  } else if (hungUp) {
    LineLost();
  } else if (deadline && Clock::now() >= *deadline && !InputWaiting(fd)) {
    // Checked once more now: bytes that came while this thread was late still count.
    framing_.Expire(delivery_);
  }
}

void TRxLoop::ReadInput(int fd, int protcol) {
  unsigned char chunk[kChunk];
  ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    LineLost();
    return;
  }
  framing_.Feed(chunk, static_cast<std::size_t>(n), Clock::now(), delivery_);
  if (protcol != kProtcolSysway || !framing_.LineEnded()) return;
  // The answer is everything waiting once the CR is in, so take what followed it as well.
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) framing_.Feed(chunk, static_cast<std::size_t>(n), Clock::now(), delivery_);
  }
  framing_.EndOfQueue(delivery_);
}

// Nothing more goes out on a hung-up line; what waited to be sent is reported dropped.
void TRxLoop::LineLost() {
  lineDead_ = true;
  link_.lineHungUp_.store(1);
  link_.DropPending();
}

bool TRxLoop::Delivery::Answer(const RxFraming::Buffer& buffer, int size) {
  Serkit& link = loop_.link_;
  if (link.holdNext_.exchange(0) == 1) {
    link.StoreResponse(buffer, size);
    link.responseReady_.store(1);
  } else if (auto handler = link.RecvHandler(); handler && *handler) {
    (*handler)(0, buffer.data(), size);
  }
  // A Close from inside OnRecv ends reception of the rest.
  return loop_.StillRunning();
}

void TRxLoop::Delivery::SyncAnswer() {
  loop_.link_.syncAnswered_.store(1);
}

void TRxLoop::Delivery::Dropped() {
  loop_.link_.droppedAnswers_.fetch_add(1);
}

}  // namespace sumlet
