// Round trips of one 100-byte FINS frame over a pseudo-terminal: written by the controller on
// the master side and delivered by the link's receive thread to OnRecv, against the same frame
// written and read whole with plain write/read, as the reference.

#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

#include "plclink/serkit.h"

namespace sumlet {
namespace {

constexpr std::size_t kFrameSize = 100;
// Only reached when a frame is lost; it ends the run instead of hanging it.
constexpr std::chrono::seconds kPatience{10};
constexpr int kPatienceMs = 10000;

using Frame = std::array<unsigned char, kFrameSize>;

// Head 0xAB, then the body length (header excluded) big-endian, then the body.
Frame FinsFrame() {
  Frame frame{};
  constexpr std::size_t kBody = kFrameSize - 3;
  frame[0] = 0xAB;
  frame[1] = static_cast<unsigned char>(kBody >> 8);
  frame[2] = static_cast<unsigned char>(kBody & 0xFF);
  for (std::size_t i = 3; i < kFrameSize; ++i) frame[i] = static_cast<unsigned char>(i);
  return frame;
}

// The controller's end: the master side of a pseudo-terminal. The test helper needs its own
// source file, so these few lines are repeated here.
class PtyMaster {
 public:
  PtyMaster() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && grantpt(fd_) == 0 && unlockpt(fd_) == 0) slavePath_ = ptsname(fd_);
  }
  ~PtyMaster() {
    if (fd_ >= 0) ::close(fd_);
  }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  bool Ok() const { return !slavePath_.empty(); }
  const std::string& SlavePath() const { return slavePath_; }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string slavePath_;
};

// Both ends are non-blocking, so a short write waits for room rather than spinning.
bool WriteAll(int fd, const unsigned char* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kPatienceMs) == 0) return false;
    }
  }
  return true;
}

bool ReadAll(int fd, unsigned char* dest, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPatienceMs) <= 0) return false;
    ssize_t n = ::read(fd, dest + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return false;
    }
  }
  return true;
}

// Counts whole frames handed to OnRecv, so the benchmark thread can wait for the next one.
class Arrivals {
 public:
  void Add(int size) {
    {
      std::lock_guard lock(mutex_);
      ++count_;
      lastSize_ = size;
    }
    cv_.notify_one();
  }
  bool WaitFor(long count) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kPatience, [&] { return count_ >= count; });
  }
  int LastSize() {
    std::lock_guard lock(mutex_);
    return lastSize_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long count_ = 0;
  int lastSize_ = 0;
};

void BM_FinsRoundTrip(benchmark::State& state) {
  PtyMaster master;
  if (!master.Ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  Arrivals arrivals;
  Serkit link;
  link.SetDevicePath(master.SlavePath());
  link.SetProtcol(1);
  link.SetOnRecv([&arrivals](int, const unsigned char*, int size) { arrivals.Add(size); });
  if (link.Open() != kOpenDone) {
    state.SkipWithError("Serkit could not open the pty slave");
    return;
  }
  const Frame frame = FinsFrame();
  long sent = 0;
  for (auto _ : state) {
    if (!WriteAll(master.Fd(), frame.data(), frame.size())) {
      state.SkipWithError("master write failed");
      break;
    }
    if (!arrivals.WaitFor(++sent)) {
      state.SkipWithError("frame not delivered to OnRecv");
      break;
    }
  }
  link.Close();
  if (sent > 0 && arrivals.LastSize() != static_cast<int>(kFrameSize)) {
    state.SkipWithError("OnRecv delivered a frame of the wrong size");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FinsRoundTrip)->UseRealTime();

void BM_BareWriteRead(benchmark::State& state) {
  PtyMaster master;
  if (!master.Ok()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  const int slave = ::open(master.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    state.SkipWithError("could not open the pty slave");
    return;
  }
  // Raw, as the link sets it: no echo back to the master and no byte translation.
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);

  const Frame frame = FinsFrame();
  Frame got{};
  for (auto _ : state) {
    if (!WriteAll(master.Fd(), frame.data(), frame.size()) ||
        !ReadAll(slave, got.data(), got.size())) {
      state.SkipWithError("bare write/read failed");
      break;
    }
  }
  ::close(slave);
  if (got != frame) state.SkipWithError("frame read back differs");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWriteRead)->UseRealTime();

}  // namespace
}  // namespace sumlet
