#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "plclink/serkit.h"

namespace sumlet {

// The receive thread of one Serkit. It idles parked until resume(), then waits in poll() on
// the device and a wake-up descriptor, finds where answers end and delivers them.
class TRxLoop {
 public:
  explicit TRxLoop(Serkit& link);
  // Wakes the thread and joins it.
  ~TRxLoop();
  TRxLoop(const TRxLoop&) = delete;
  TRxLoop& operator=(const TRxLoop&) = delete;

  void resume();
  // Returns once the thread no longer touches the device (at once when called from the
  // thread itself, which then parks after the current delivery).
  void pause();
  // Makes the thread look at the link's state again.
  void wake();
  // Forgets a half-received answer (the queues were discarded under it).
  void discardPartial();

 private:
  enum class FinsState { Idle, SyncSecond, LengthHigh, LengthLow, Body };

  void execute();
  bool waitUntilRunnable();
  bool stillRunning();
  void receive(int fd);
  void drainWake();
  void feedFins(const unsigned char* data, std::size_t n);
  void feedSysway(int fd, const unsigned char* data, std::size_t n);
  void appendSysway(const unsigned char* data, std::size_t n);
  void resetFraming();
  void deliver(int n);

  Serkit& link_;
  int wakeFd_ = -1;

  std::mutex mutex_;
  std::condition_variable cv_;
  bool runRequested_ = false;
  bool terminate_ = false;
  bool parked_ = false;

  // Receive state; touched only by the thread.
  std::array<unsigned char, kResponseBufferSize> rxBuffer_{};
  std::size_t stored_ = 0;
  FinsState finsState_ = FinsState::Idle;
  std::size_t bodyLeft_ = 0;
  std::size_t frameLength_ = 0;
  int framingProtcol_ = -1;
  bool lineDead_ = false;
  std::atomic<bool> discardRequested_{false};

  std::thread thread_;  // last: started once everything above exists
};

}  // namespace sumlet
