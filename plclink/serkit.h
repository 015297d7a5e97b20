#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sumlet {

class TRxLoop;

// The largest answer the link keeps; longer answers are cut to this size.
inline constexpr int kResponseBufferSize = 5000;

// serkitErr is always 0; serkitDat is valid only during the call.
using SerkitRecvEvent =
    std::function<void(int serkitErr, const unsigned char* serkitDat, int serkitSize)>;

// Serial link to a programmable controller: Sysway (Protcol 0) or FINS (Protcol 1). Methods are
// meant for one controlling thread; answers arrive on the receive thread.
class Serkit {
 public:
  Serkit();
  ~Serkit();
  Serkit(const Serkit&) = delete;
  Serkit& operator=(const Serkit&) = delete;

  // Port n means /dev/ttyS<n-1> unless an explicit device path is set.
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  const std::string& DevicePath() const { return devicePath_; }
  void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
  std::string deviceName() const;

  std::uint32_t BaudRate() const { return baudRate_; }
  void SetBaudRate(std::uint32_t rate) { baudRate_ = rate; }

  int Protcol() const { return protcol_.load(); }
  void SetProtcol(int protcol);

  void SetOnRecv(SerkitRecvEvent handler);

  int Open();
  int Close();
  bool CommStus();

  int SendSysway(const unsigned char* bytes, int count);
  int SendSyswayWait(const unsigned char* bytes, int count);
  int SendFins(const unsigned char* bytes, int count);
  int SendFinsWait(const unsigned char* bytes, int count);

  // Writes all kResponseBufferSize bytes to dest, whatever the held answer's length.
  int ReadResponse(unsigned char* dest);
  int ResponseLength() const;
  std::array<unsigned char, kResponseBufferSize> ResponseBuffer() const;

  int Synchro();
  int Flash();

  int GetMajorSerkitVersion() const { return 2; }
  int GetMinorSerkitVersion() const { return 1; }

  // Runs while Synchro waits, so the caller's event loop stays alive; none by default.
  void SetMessagePump(std::function<void()> pump) { messagePump_ = std::move(pump); }
  // Length of one of Synchro's ten waits per try; 10 ms by default.
  void SetSynchroWaitStep(std::chrono::milliseconds step) { synchroWaitStep_ = step; }
  // The current limit for FINS writes: 2000 ms, 100 ms inside Synchro.
  int WriteTimeoutMs() const { return finsWriteTimeoutMs_.load(); }

  std::atomic<int> SyncAnswered{0};
  std::atomic<int> ResponseReady{0};
  std::atomic<int> IsOpen{0};
  std::atomic<int> HoldNext{0};

 private:
  friend class TRxLoop;

  using Clock = std::chrono::steady_clock;

  // The part of a send that the output queue did not take at once; the receive thread writes
  // it out in order, so the caller's bytes need not outlive the call and writes never mix.
  struct PendingWrite {
    std::vector<unsigned char> bytes;
    std::size_t done = 0;
    std::optional<Clock::time_point> deadline;
  };

  int send(const unsigned char* bytes, int count);
  int sendFor(int refusedProtcol, bool hold, const unsigned char* bytes, int count);
  // For the receive thread: whether output waits, and how long until the nearest write gives
  // up (-1: no limit).
  bool pendingOutput(int& waitMs);
  void flushPending(int fd);
  void dropPending();
  void storeResponse(const unsigned char* buffer, int length);
  std::shared_ptr<const SerkitRecvEvent> onRecv() const;

  int port_ = 1;
  std::string devicePath_;
  std::uint32_t baudRate_ = 9600;
  std::atomic<int> protcol_{0};
  std::atomic<int> portFd_{-1};
  std::atomic<int> finsWriteTimeoutMs_{2000};
  std::function<void()> messagePump_;
  std::chrono::milliseconds synchroWaitStep_{10};

  mutable std::mutex onRecvMutex_;
  std::shared_ptr<const SerkitRecvEvent> onRecv_;

  mutable std::mutex responseMutex_;
  std::array<unsigned char, kResponseBufferSize> responseBuffer_{};
  int responseLength_ = 0;

  std::mutex writeMutex_;
  std::deque<PendingWrite> pendingOut_;

  // Last, so it is destroyed (and joined) before anything it touches.
  std::unique_ptr<TRxLoop> rxThread_;
};

}  // namespace sumlet
