#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "plclink/rx_framing.h"
#include "plclink/serkit.h"

namespace sumlet {

// The receive thread of one Serkit. It idles parked until Resume(), then waits in poll() on
// the device and a wake-up descriptor, has RxFraming find where answers end and delivers them.
class TRxLoop {
 public:
  explicit TRxLoop(Serkit& link);
  // Wakes the thread and joins it.
  ~TRxLoop();
  TRxLoop(const TRxLoop&) = delete;
  TRxLoop& operator=(const TRxLoop&) = delete;

  // Starts reception on the link's open device.
  void Resume();
  // Returns once the thread no longer touches the device (at once when called from the
  // thread itself, which then parks after the current delivery).
  void Pause();
  // Makes the thread look at the link's state again.
  void Wake();
  // Forgets a half-received answer (the queues were discarded under it).
  void DiscardPartial();

 private:
  // Hands what the framing finds to the link.
  class Delivery : public RxFraming::Sink {
   public:
    explicit Delivery(TRxLoop& loop) : loop_(loop) {}
    bool Answer(const RxFraming::Buffer& buffer, int size) override;
    void SyncAnswer() override;
    void Dropped() override;

   private:
    TRxLoop& loop_;
  };

  void Execute();
  bool WaitUntilRunnable();
  bool StillRunning();
  void Receive(int fd);
  void ReadInput(int fd, int protcol);
  void LineLost();
  void DrainWake();

  Serkit& link_;
  int wakeFd_ = -1;

  std::mutex mutex_;
  std::condition_variable cv_;
  bool runRequested_ = false;
  bool terminate_ = false;
  bool parked_ = false;

  // Receive state; touched only by the thread.
  RxFraming framing_;
  Delivery delivery_{*this};
  bool lineDead_ = false;
  std::atomic<bool> discardRequested_{false};

  std::thread thread_;  // last: started once everything above exists
};

}  // namespace sumlet
