/*
 * Opens a serial device, sends frames to a controller and hands over what comes back, sharing the
 * work with one receive thread. A send writes directly while nothing is queued; what the line does
 * not take joins a queue that the receive thread drains, and writeMutex_ keeps both in one order.
 * Answers travel the other way: the thread either stores one for ReadResponse, when holdNext_ is
 * set, or passes it to the handler. Small atomics carry state between the threads, and a wake-up
 * follows changes the thread must notice while it sits in poll().
 */
#include "plclink/serkit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "plclink/posix_port.h"
#include "plclink/rx_loop.h"

namespace sumlet {
namespace {

constexpr int kFinsWriteTimeoutMs = 2000;
constexpr int kSynchroWriteTimeoutMs = 100;
constexpr int kSynchroTries = 30;
constexpr int kSynchroLastGoodTry = 28;
constexpr int kSynchroWaitsPerTry = 10;

constexpr std::chrono::milliseconds kInterByteGapFloor{20};
constexpr int kInterByteGapCharacters = 4;
// Start, seven data bits, parity and two stop bits: the longer of the two protocols' characters.
constexpr int kBitsPerCharacter = 11;

}  // namespace

std::chrono::milliseconds InterByteGapFor(std::uint32_t baudRate) {
  if (baudRate == 0) return kInterByteGapFloor;
  // The product is 44000 bit-milliseconds, and the division by the rate rounds up. At 9600 baud
  // that gives 5 ms, so the 20 ms floor wins; at 1200 baud it gives 37 ms, which is used.
  const std::uint64_t bits = std::uint64_t{kInterByteGapCharacters} * kBitsPerCharacter * 1000;
  const auto characters = std::chrono::milliseconds((bits + baudRate - 1) / baudRate);
  return std::max(kInterByteGapFloor, characters);
}

Serkit::Serkit()
    : finsWriteTimeoutMs_(kFinsWriteTimeoutMs),
      writeTimeoutMs_(kFinsWriteTimeoutMs),
      lineGapMs_(InterByteGapFor(baudRate_).count()),
      rxThread_(std::make_unique<TRxLoop>(*this)) {}

Serkit::~Serkit() {
  PurgePort(portFd_.load());
  isOpen_.store(0);
  // Joins the thread before the descriptor and the answer store go away.
  rxThread_.reset();
  ClosePortDevice(portFd_.exchange(-1));
}

std::string Serkit::DeviceName() const {
  if (!devicePath_.empty()) return devicePath_;
  return "/dev/ttyS" + std::to_string(port_ - 1);
}

// The wake-up ends the thread's poll(), and its next round sees that the protocol differs from the
// framing's and resets the framing, which loses a half-received answer.
void Serkit::SetProtcol(int protcol) {
  protcol_.store(protcol);
  rxThread_->Wake();
}

void Serkit::SetOnRecv(SerkitRecvEvent handler) {
  auto shared = handler ? std::make_shared<const SerkitRecvEvent>(std::move(handler)) : nullptr;
  std::lock_guard lock(onRecvMutex_);
  onRecv_ = std::move(shared);
}

// Returns a shared copy so the handler runs without the mutex held. It may therefore call
// SetOnRecv itself, and a handler being replaced stays alive until its running call ends.
std::shared_ptr<const SerkitRecvEvent> Serkit::RecvHandler() const {
  std::lock_guard lock(onRecvMutex_);
  return onRecv_;
}

std::chrono::milliseconds Serkit::InterByteGap() const {
  const long long set = gapSetMs_.load();
  return std::chrono::milliseconds(set > 0 ? set : lineGapMs_.load());
}

void Serkit::SetFinsWriteTimeout(std::chrono::milliseconds timeout) {
  finsWriteTimeoutMs_.store(static_cast<int>(timeout.count()));
  writeTimeoutMs_.store(static_cast<int>(timeout.count()));
}

SerkitOpenResult Serkit::Open() {
  if (isOpen_.load() == 1) return kOpenAlreadyOpen;
  const int fd = OpenPortDevice(DeviceName(), openErrno_);
  if (fd < 0) return kOpenDeviceRefused;
  portFd_.store(fd);
  int lineError = 0;
  if (!ApplyLineSettings(fd, Protcol(), baudRate_, lineError)) {
    openErrno_ = lineError;
    portFd_.store(-1);
    ClosePortDevice(fd);
    return kOpenLineRefused;
  }
  if (Protcol() == kProtcolFins) writeTimeoutMs_.store(finsWriteTimeoutMs_.load());
  PurgePort(fd);
  lineGapMs_.store(InterByteGapFor(baudRate_).count());
  droppedSends_.store(0);
  droppedAnswers_.store(0);
  lineHungUp_.store(0);
  // Set before Resume, so a handler called for the very first answer can already send. The thread
  // stays parked until Resume, so the purge and the counter resets above cannot race with
  // reception.
  isOpen_.store(1);
  rxThread_->Resume();
  return kOpenDone;
}

std::string Serkit::OpenError() const {
  if (openErrno_ == 0) return {};
  // The system's words for ENOTTY speak of an ioctl.
  if (openErrno_ == ENOTTY) return "not a terminal device";
  return std::system_category().message(openErrno_);
}

bool Serkit::CommStus() {
  const int fd = portFd_.load();
  if (fd < 0) return false;
  const int protcol = Protcol();
  int error = 0;
  if (!ApplyLineSettings(fd, protcol, baudRate_, error)) return false;
  if (protcol == kProtcolFins) writeTimeoutMs_.store(finsWriteTimeoutMs_.load());
  return true;
}

SerkitCloseResult Serkit::Close() {
  if (isOpen_.load() == 0) return kCloseNotOpen;
  // Cleared first so that further sends are refused while the link winds down. Pause must come
  // before the descriptor is closed, or the thread could poll a number the system has already
  // given to something else. From inside the handler Pause returns at once, and the framing stops
  // when the handler is done.
  isOpen_.store(0);
  const int fd = portFd_.load();
  PurgePort(fd);
  rxThread_->Pause();
  DropPending();
  PurgePort(fd);
  portFd_.store(-1);
  ClosePortDevice(fd);
  return kCloseDone;
}

// A plain send ends any hold; a waiting send holds the next answer for ReadResponse, set
// before the first byte goes out so that no answer can slip past it.
SerkitSendResult Serkit::SendFor(int refusedProtcol, bool hold, const unsigned char* bytes,
                                 int count) {
  // This precedes the checks, so even a plain send that is then refused ends the hold. A refused
  // wait send leaves an earlier hold as it was.
  if (!hold) holdNext_.store(0);
  if (isOpen_.load() == 0) return kSendNotOpen;
  if (Protcol() == refusedProtcol) return kSendWrongProtcol;
  if (count < 0 || (bytes == nullptr && count > 0)) return kSendInvalid;
  std::lock_guard lock(writeMutex_);
  const std::size_t size = static_cast<std::size_t>(count);
  // pendingBytes_ never exceeds the limit, so the subtraction cannot wrap, whereas adding size
  // first could overflow. With 1048000 bytes waiting, 576 still fit and a frame of 577 is refused,
  // whatever the line could take at once.
  if (size > kSendQueueLimit - pendingBytes_) return kSendQueueFull;
  if (hold) {
    // The flag is cleared before the hold is set; in the other order an answer arriving in between
    // would have its ready flag wiped.
    responseReady_.store(0);
    holdNext_.store(1);
  }
  const SerkitSendResult sent = Send(bytes, size, true);
  if (sent == kSendWriteFailed && hold) holdNext_.store(0);
  return sent;
}

// Writes what the line takes now and queues the rest; writeMutex_ is held.
SerkitSendResult Serkit::Send(const unsigned char* bytes, std::size_t count, bool counted) {
  const int fd = portFd_.load();
  if (fd < 0) return kSendNotOpen;
  std::size_t done = 0;
  // With frames already waiting, a direct write would overtake them or land in the middle of a
  // half-sent one.
  if (pendingOut_.empty()) {
    const long written = WriteSome(fd, bytes, count);
    if (written < 0) return kSendWriteFailed;
    done = static_cast<std::size_t>(written);
    if (done == count) return kSendWritten;
  }
  PendingWrite rest;
  rest.bytes.assign(bytes + done, bytes + count);
  rest.started = done > 0;
  rest.counted = counted;
  // Sysway writes have no time limit.
  if (Protcol() != kProtcolSysway) {
    rest.deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_.load());
  }
  pendingBytes_ += rest.bytes.size();
  pendingOut_.push_back(std::move(rest));
  // The thread may be in poll() without watching for output; waking it makes it ask PendingOutput
  // again and include the new deadline.
  rxThread_->Wake();
  return kSendUnderWay;
}

bool Serkit::PendingOutput(int& waitMs) {
  std::lock_guard lock(writeMutex_);
  waitMs = -1;
  if (pendingOut_.empty()) return false;
  std::optional<Clock::time_point> nearest;
  for (const PendingWrite& write : pendingOut_) {
    // A frame that has begun, or has no deadline, never expires and so sets no limit on the wait.
    if (write.started || !write.deadline) continue;
    if (!nearest || *write.deadline < *nearest) nearest = write.deadline;
  }
  if (nearest) {
    // Rounded up, so 0.4 ms left becomes 1 and poll() does not end just short of the deadline. A
    // deadline already past gives 0, and FlushPending then removes the frame at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now());
    waitMs = static_cast<int>(std::max<long long>(left.count(), 0));
  }
  return true;
}

void Serkit::FlushPending(int fd) {
  std::lock_guard lock(writeMutex_);
  // A frame that ran out of time before its first byte left is given up whole; one that has
  // begun is never cut.
  const auto now = Clock::now();
  std::erase_if(pendingOut_, [&](const PendingWrite& write) {
    if (write.started || !write.deadline || *write.deadline > now) return false;
    // An unstarted frame has all its bytes still pending, so its full size comes off. Expired
    // frames can go from anywhere in the queue, not just the front.
    pendingBytes_ -= write.bytes.size();
    if (write.counted) droppedSends_.fetch_add(1);
    return true;
  });
  while (!pendingOut_.empty()) {
    PendingWrite& front = pendingOut_.front();
    const long written =
        WriteSome(fd, front.bytes.data() + front.done, front.bytes.size() - front.done);
    if (written < 0) {
      DropPendingLocked();
      return;
    }
    front.done += static_cast<std::size_t>(written);
    front.started = front.started || written > 0;
    pendingBytes_ -= static_cast<std::size_t>(written);
    // The line is full for now, so the frame stays in front and resumes at done on a later round.
    // If 200 bytes wait and 150 are taken, pendingBytes_ falls by 150 and the last 50 go out next
    // time.
    if (front.done < front.bytes.size()) return;
    pendingOut_.pop_front();
  }
}

void Serkit::DropPending() {
  std::lock_guard lock(writeMutex_);
  DropPendingLocked();
}

// The caller holds writeMutex_, which is not recursive; FlushPending comes here with it already
// locked. A partly sent frame counts as dropped too.
void Serkit::DropPendingLocked() {
  for (const PendingWrite& write : pendingOut_) {
    if (write.counted) droppedSends_.fetch_add(1);
  }
  pendingOut_.clear();
  pendingBytes_ = 0;
}

// The argument names the one protocol that is refused, so a value that is neither Sysway nor FINS
// passes this check in all four sends.
SerkitSendResult Serkit::SendSysway(const unsigned char* bytes, int count) {
  return SendFor(kProtcolFins, false, bytes, count);
}

SerkitSendResult Serkit::SendSyswayWait(const unsigned char* bytes, int count) {
  return SendFor(kProtcolFins, true, bytes, count);
}

SerkitSendResult Serkit::SendFins(const unsigned char* bytes, int count) {
  return SendFor(kProtcolSysway, false, bytes, count);
}

SerkitSendResult Serkit::SendFinsWait(const unsigned char* bytes, int count) {
  return SendFor(kProtcolSysway, true, bytes, count);
}

// Does not raise responseReady_; the receive thread does that afterwards, so a reader that sees 1
// finds the whole answer stored.
void Serkit::StoreResponse(const std::array<unsigned char, kResponseBufferSize>& buffer,
                           int length) {
  std::lock_guard lock(responseMutex_);
  responseBuffer_ = buffer;
  responseLength_ = length;
}

// dest needs room for the full 5000 bytes however short the answer is. Readiness is not checked:
// without a new answer the previous one is returned again, or length 0 if none was ever stored.
int Serkit::ReadResponse(unsigned char* dest) {
  int length;
  {
    std::lock_guard lock(responseMutex_);
    std::memcpy(dest, responseBuffer_.data(), responseBuffer_.size());
    length = responseLength_;
  }
  responseReady_.store(0);
  return length;
}

int Serkit::ResponseLength() const {
  std::lock_guard lock(responseMutex_);
  return responseLength_;
}

std::array<unsigned char, kResponseBufferSize> Serkit::ResponseBuffer() const {
  std::lock_guard lock(responseMutex_);
  return responseBuffer_;
}

SerkitSynchroResult Serkit::Synchro() {
  syncAnswered_.store(0);
  if (isOpen_.load() == 0) return kSynchroNotOpen;
  if (Protcol() == kProtcolSysway) return kSynchroSysway;
  writeTimeoutMs_.store(kSynchroWriteTimeoutMs);
  static constexpr unsigned char kRequest[] = {0xAC, 0x01};
  int answeredOn = 0;
  for (int attempt = 1; attempt <= kSynchroTries && answeredOn == 0; ++attempt) {
    {
      std::lock_guard lock(writeMutex_);
      // A request that does not fit in the queue is skipped, but its try still waits and counts.
      // Requests go in uncounted, so lost ones do not show in DroppedSends.
      if (sizeof kRequest <= kSendQueueLimit - pendingBytes_)
        Send(kRequest, sizeof kRequest, false);
    }
    for (int wait = 0; wait < kSynchroWaitsPerTry; ++wait) {
      if (messagePump_) messagePump_();
      if (syncAnswered_.load() == 1) break;
      std::this_thread::sleep_for(synchroWaitStep_);
    }
    // Read again after the waits, so an answer that came during the last sleep still counts for
    // this try. By default a try lasts about 100 ms and all thirty about 3 seconds.
    if (syncAnswered_.load() == 1) answeredOn = attempt;
  }
  writeTimeoutMs_.store(finsWriteTimeoutMs_.load());
  // An answer on try 29 or 30 ends the loop but still reports kSynchroNoAnswer.
  return answeredOn >= 1 && answeredOn <= kSynchroLastGoodTry ? kSynchroAnswered : kSynchroNoAnswer;
}

int Serkit::Flash() {
  // The queue is emptied before the purge; otherwise the receive thread could write old frames to
  // the line after it.
  DropPending();
  // The line first: bytes that the receive thread reads until the purge are then part of the
  // half frame it forgets, never the start of the next one.
  const bool purged = PurgePort(portFd_.load());
  // Only sets a request and wakes the thread, since the framing belongs to that thread; the reset
  // may happen after this method has returned.
  rxThread_->DiscardPartial();
  return purged ? 1 : 0;
}

}  // namespace sumlet
