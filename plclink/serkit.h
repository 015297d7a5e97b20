#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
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

// Values of the Protcol property.
inline constexpr int kProtcolSysway = 0;
inline constexpr int kProtcolFins = 1;

// The largest answer the link keeps. A longer answer is dropped whole, never cut.
inline constexpr int kResponseBufferSize = 5000;

// The most bytes that wait in the link's own send queue (what the line has not taken yet): 16
// FINS frames of the largest size. A send that does not fit is refused whole.
inline constexpr std::size_t kSendQueueLimit = std::size_t{1} << 20;

// Result codes, one set per method: the same number means something else in each.
enum SerkitOpenResult : int {
  kOpenDone = 0,
  kOpenAlreadyOpen = -1,
  kOpenDeviceRefused = -2,  // OpenError() tells the system's reason
  kOpenQueuesRefused = -3,  // not raised here: a tty's queues take no sizes
  kOpenLineRefused = -4,
};

enum SerkitCloseResult : int {
  kCloseDone = 0,
  kCloseNotOpen = -1,
};

// Results of the four sends.
enum SerkitSendResult : int {
  kSendWritten = 1,   // the line took the whole frame at once
  kSendUnderWay = 0,  // queued; it goes out whole, or DroppedSends() counts it
  kSendWrongProtcol = -2,
  kSendNotOpen = -3,
  kSendQueueFull = -4,    // the frame does not fit in kSendQueueLimit; nothing was written
  kSendWriteFailed = -5,  // the system refused the write; nothing more was queued
  kSendInvalid = -6,      // a negative count, or no bytes behind a positive one
};

enum SerkitSynchroResult : int {
  kSynchroAnswered = 0,
  kSynchroNoAnswer = -1,
  kSynchroSysway = -2,  // Sysway needs no synchronisation
  kSynchroNotOpen = -3,
};

// serkitErr is always 0; serkitDat is valid only during the call.
using SerkitRecvEvent =
    std::function<void(int serkitErr, const unsigned char* serkitDat, int serkitSize)>;

// How long the bytes of one answer may pause before the half-received answer is dropped at the
// given line rate: four characters, but never less than 20 ms, which also covers the 16 ms
// that USB adapters commonly hold bytes back.
std::chrono::milliseconds InterByteGapFor(std::uint32_t baudRate);

// Serial link to a programmable controller: Sysway (Protcol 0) or FINS (Protcol 1). Methods are
// meant for one controlling thread; answers arrive on the receive thread.
class Serkit {
 public:
  // A closed link: port 1, 9600 baud, Sysway; the receive thread waits parked.
  Serkit();
  // Ends the receive thread, then releases the device.
  ~Serkit();
  Serkit(const Serkit&) = delete;
  Serkit& operator=(const Serkit&) = delete;

  // Port number n names /dev/ttyS<n-1>; used unless a device path is set.
  int Port() const { return port_; }
  // Sets the port number; takes effect at the next Open.
  void SetPort(int port) { port_ = port; }
  // An explicit device (/dev/ttyUSB0, a pseudo-terminal) that overrides Port.
  const std::string& DevicePath() const { return devicePath_; }
  // Sets the explicit device; empty goes back to Port.
  void SetDevicePath(std::string path) { devicePath_ = std::move(path); }
  // The device the next Open opens.
  std::string DeviceName() const;

  // Line speed in bits per second, for both protocols.
  std::uint32_t BaudRate() const { return baudRate_; }
  // Sets the line speed; takes effect at the next Open.
  void SetBaudRate(std::uint32_t rate) { baudRate_ = rate; }

  // 0 Sysway, 1 FINS.
  int Protcol() const { return protcol_.load(); }
  // Sets the protocol: the line follows at the next Open, the receive framing at once.
  void SetProtcol(int protcol);

  // The handler of every answer that is not held, called on the receive thread.
  void SetOnRecv(SerkitRecvEvent handler);

  // Opens the device with the line settings of Protcol and starts reception.
  SerkitOpenResult Open();
  // The system's reason for the last refused Open ("No such file or directory", ...); empty
  // after a successful one.
  std::string OpenError() const;
  // Stops reception, drops what waits to be sent and releases the device.
  SerkitCloseResult Close();
  // Applies the line settings of Protcol to the open device; false when they are refused.
  bool CommStus();

  // The sends copy the caller's frame and write it as it is; a Sysway send is refused on a
  // FINS link and a FINS send on a Sysway one.
  // Sends a Sysway frame and ends any hold.
  SerkitSendResult SendSysway(const unsigned char* bytes, int count);
  // Sends a Sysway frame and holds the next answer for ReadResponse.
  SerkitSendResult SendSyswayWait(const unsigned char* bytes, int count);
  // Sends a FINS frame and ends any hold.
  SerkitSendResult SendFins(const unsigned char* bytes, int count);
  // Sends a FINS frame and holds the next answer for ReadResponse.
  SerkitSendResult SendFinsWait(const unsigned char* bytes, int count);

  // Copies all kResponseBufferSize bytes of the held answer to dest and returns its length.
  int ReadResponse(unsigned char* dest);
  // The held answer's length, without taking it.
  int ResponseLength() const;
  // A copy of the held answer's whole buffer, without taking it.
  std::array<unsigned char, kResponseBufferSize> ResponseBuffer() const;

  // Establishes a FINS link: up to 30 requests, an answer counts within the first 28.
  SerkitSynchroResult Synchro();
  // Discards both queues of the line and whatever is half received or waits to be sent;
  // nonzero on success.
  int Flash();

  // The component's version is 2.1.
  int GetMajorSerkitVersion() const { return 2; }
  // The minor part of the version, 1.
  int GetMinorSerkitVersion() const { return 1; }

  // 1 from a successful Open until Close.
  int IsOpen() const { return isOpen_.load(); }
  // 1 while a wait send waits for the answer it holds.
  int HoldNext() const { return holdNext_.load(); }
  // 1 once the held answer is stored, until ReadResponse or the next wait send.
  int ResponseReady() const { return responseReady_.load(); }
  // 1 once a synchronisation answer came during the current Synchro.
  int SyncAnswered() const { return syncAnswered_.load(); }
  // 1 once the line has hung up (the device's other end went away) since the last Open:
  // nothing more can come or go until the link is opened again.
  int LineHungUp() const { return lineHungUp_.load(); }

  // Frames accepted by a send (result 1 or 0) and then not sent whole since the last Open:
  // a FINS frame whose write time ran out before its first byte left, or a frame dropped by a
  // failed write, a hung-up line, Flash or Close.
  int DroppedSends() const { return droppedSends_.load(); }
  // Answers the receive thread dropped since the last Open: cut by a pause longer than
  // InterByteGap(), or longer than kResponseBufferSize.
  int DroppedAnswers() const { return droppedAnswers_.load(); }

  // The pause that ends a half-received answer: the one set, else InterByteGapFor the rate of
  // the last Open.
  std::chrono::milliseconds InterByteGap() const;
  // Sets the pause, at once also on an open link; zero goes back to the line rate's.
  void SetInterByteGap(std::chrono::milliseconds gap) { gapSetMs_.store(gap.count()); }

  // Runs while Synchro waits, so the caller's event loop stays alive; none by default.
  void SetMessagePump(std::function<void()> pump) { messagePump_ = std::move(pump); }
  // Length of one of Synchro's ten waits per try; 10 ms by default.
  void SetSynchroWaitStep(std::chrono::milliseconds step) { synchroWaitStep_ = step; }
  // The time a FINS frame may wait for its first byte to leave: 2000 ms by default.
  void SetFinsWriteTimeout(std::chrono::milliseconds timeout);
  // The current limit for FINS writes: the FINS write timeout, 100 ms inside Synchro.
  int WriteTimeoutMs() const { return writeTimeoutMs_.load(); }

 private:
  friend class TRxLoop;

  using Clock = std::chrono::steady_clock;

  // The part of a frame that the line did not take at once; the receive thread writes it out
  // in order, so the caller's bytes need not outlive the call and frames never mix.
  struct PendingWrite {
    std::vector<unsigned char> bytes;
    std::size_t done = 0;
    bool started = false;  // a byte is on the line: from here on the frame goes out whole
    bool counted = true;   // the caller's frame, not one of Synchro's requests
    std::optional<Clock::time_point> deadline;
  };

  SerkitSendResult SendFor(int refusedProtcol, bool hold, const unsigned char* bytes, int count);
  SerkitSendResult Send(const unsigned char* bytes, std::size_t count, bool counted);
  // For the receive thread: whether output waits, and how long until the nearest frame runs
  // out of time (-1: no limit).
  bool PendingOutput(int& waitMs);
  void FlushPending(int fd);
  // Drops every queued frame; the caller's ones count as dropped.
  void DropPending();
  void DropPendingLocked();
  void StoreResponse(const std::array<unsigned char, kResponseBufferSize>& buffer, int length);
  std::shared_ptr<const SerkitRecvEvent> RecvHandler() const;

  int port_ = 1;
  std::string devicePath_;
  std::uint32_t baudRate_ = 9600;
  std::atomic<int> protcol_{kProtcolSysway};
  std::atomic<int> portFd_{-1};
  int openErrno_ = 0;
  std::atomic<int> finsWriteTimeoutMs_;
  std::atomic<int> writeTimeoutMs_;
  std::atomic<long long> gapSetMs_{0};
  std::atomic<long long> lineGapMs_{0};  // of the rate of the last Open
  std::function<void()> messagePump_;
  std::chrono::milliseconds synchroWaitStep_{10};

  std::atomic<int> syncAnswered_{0};
  std::atomic<int> responseReady_{0};
  std::atomic<int> isOpen_{0};
  std::atomic<int> holdNext_{0};
  std::atomic<int> lineHungUp_{0};
  std::atomic<int> droppedSends_{0};
  std::atomic<int> droppedAnswers_{0};

  mutable std::mutex onRecvMutex_;
  std::shared_ptr<const SerkitRecvEvent> onRecv_;

  mutable std::mutex responseMutex_;
  std::array<unsigned char, kResponseBufferSize> responseBuffer_{};
  int responseLength_ = 0;

  std::mutex writeMutex_;
  std::deque<PendingWrite> pendingOut_;
  std::size_t pendingBytes_ = 0;  // bytes of pendingOut_ not yet on the line

  // Last, so it is destroyed (and joined) before anything it touches.
  std::unique_ptr<TRxLoop> rxThread_;
};

}  // namespace sumlet
