#include "plclink/serkit.h"

#include <algorithm>
#include <cstring>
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

}  // namespace

Serkit::Serkit() : rxThread_(std::make_unique<TRxLoop>(*this)) {}

Serkit::~Serkit() {
  purgePort(portFd_.load());
  IsOpen.store(0);
  // Joins the thread before the descriptor and the answer store go away.
  rxThread_.reset();
  closePortDevice(portFd_.exchange(-1));
}

std::string Serkit::deviceName() const {
  if (!devicePath_.empty()) return devicePath_;
  return "/dev/ttyS" + std::to_string(port_ - 1);
}

void Serkit::SetProtcol(int protcol) {
  protcol_.store(protcol);
  rxThread_->wake();
}

void Serkit::SetOnRecv(SerkitRecvEvent handler) {
  auto shared = handler ? std::make_shared<const SerkitRecvEvent>(std::move(handler)) : nullptr;
  std::lock_guard lock(onRecvMutex_);
  onRecv_ = std::move(shared);
}

std::shared_ptr<const SerkitRecvEvent> Serkit::onRecv() const {
  std::lock_guard lock(onRecvMutex_);
  return onRecv_;
}

int Serkit::Open() {
  if (IsOpen.load() == 1) return -1;
  const int fd = openPortDevice(deviceName());
  if (fd < 0) return -2;
  portFd_.store(fd);
  if (!CommStus()) {
    portFd_.store(-1);
    closePortDevice(fd);
    return -4;
  }
  purgePort(fd);
  IsOpen.store(1);
  rxThread_->resume();
  return 0;
}

bool Serkit::CommStus() {
  const int fd = portFd_.load();
  if (fd < 0) return false;
  const int protcol = Protcol();
  if (!applyLineSettings(fd, protcol, baudRate_)) return false;
  if (protcol == kProtcolFins) finsWriteTimeoutMs_.store(kFinsWriteTimeoutMs);
  return true;
}

int Serkit::Close() {
  if (IsOpen.load() == 0) return -1;
  IsOpen.store(0);
  const int fd = portFd_.load();
  purgePort(fd);
  rxThread_->pause();
  dropPending();
  purgePort(fd);
  portFd_.store(-1);
  closePortDevice(fd);
  return 0;
}

int Serkit::send(const unsigned char* bytes, int count) {
  const int fd = portFd_.load();
  const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
  if (fd < 0 || (bytes == nullptr && n > 0)) return 0;
  std::lock_guard lock(writeMutex_);
  std::size_t done = 0;
  if (pendingOut_.empty()) {
    const long written = writeSome(fd, bytes, n);
    if (written < 0) return 0;
    done = static_cast<std::size_t>(written);
    if (done == n) return 1;
  }
  PendingWrite rest{std::vector<unsigned char>(bytes + done, bytes + n), 0, std::nullopt};
  // Sysway writes have no time limit.
  if (Protcol() != kProtcolSysway) {
    rest.deadline = Clock::now() + std::chrono::milliseconds(finsWriteTimeoutMs_.load());
  }
  pendingOut_.push_back(std::move(rest));
  rxThread_->wake();
  return 0;
}

bool Serkit::pendingOutput(int& waitMs) {
  std::lock_guard lock(writeMutex_);
  waitMs = -1;
  if (pendingOut_.empty()) return false;
  const auto& front = pendingOut_.front();
  if (front.deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*front.deadline - Clock::now());
    waitMs = static_cast<int>(std::max<long long>(left.count() + 1, 0));
  }
  return true;
}

void Serkit::flushPending(int fd) {
  std::lock_guard lock(writeMutex_);
  const auto now = Clock::now();
  while (!pendingOut_.empty()) {
    auto& front = pendingOut_.front();
    if (front.deadline && *front.deadline <= now) {
      pendingOut_.pop_front();  // timed out: the rest of this write is given up
      continue;
    }
    const long written =
        writeSome(fd, front.bytes.data() + front.done, front.bytes.size() - front.done);
    if (written < 0) {
      pendingOut_.clear();
      return;
    }
    front.done += static_cast<std::size_t>(written);
    if (front.done < front.bytes.size()) return;
    pendingOut_.pop_front();
  }
}

void Serkit::dropPending() {
  std::lock_guard lock(writeMutex_);
  pendingOut_.clear();
}

// A plain send ends any hold; a waiting send holds the next answer for ReadResponse.
int Serkit::sendFor(int refusedProtcol, bool hold, const unsigned char* bytes, int count) {
  if (!hold) HoldNext.store(0);
  if (IsOpen.load() == 0) return -3;
  if (Protcol() == refusedProtcol) return -2;
  if (hold) {
    ResponseReady.store(0);
    HoldNext.store(1);
  }
  return send(bytes, count);
}

int Serkit::SendSysway(const unsigned char* bytes, int count) {
  return sendFor(kProtcolFins, false, bytes, count);
}

int Serkit::SendSyswayWait(const unsigned char* bytes, int count) {
  return sendFor(kProtcolFins, true, bytes, count);
}

int Serkit::SendFins(const unsigned char* bytes, int count) {
  return sendFor(kProtcolSysway, false, bytes, count);
}

int Serkit::SendFinsWait(const unsigned char* bytes, int count) {
  return sendFor(kProtcolSysway, true, bytes, count);
}

void Serkit::storeResponse(const unsigned char* buffer, int length) {
  std::lock_guard lock(responseMutex_);
  std::memcpy(responseBuffer_.data(), buffer, responseBuffer_.size());
  responseLength_ = length;
}

int Serkit::ReadResponse(unsigned char* dest) {
  int length;
  {
    std::lock_guard lock(responseMutex_);
    std::memcpy(dest, responseBuffer_.data(), responseBuffer_.size());
    length = responseLength_;
  }
  ResponseReady.store(0);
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

int Serkit::Synchro() {
  SyncAnswered.store(0);
  if (IsOpen.load() == 0) return -3;
  if (Protcol() == kProtcolSysway) return -2;
  finsWriteTimeoutMs_.store(kSynchroWriteTimeoutMs);
  static constexpr unsigned char kRequest[] = {0xAC, 0x01};
  int answeredOn = 0;
  for (int attempt = 1; attempt <= kSynchroTries && answeredOn == 0; ++attempt) {
    send(kRequest, sizeof kRequest);
    for (int wait = 0; wait < kSynchroWaitsPerTry; ++wait) {
      if (messagePump_) messagePump_();
      if (SyncAnswered.load() == 1) break;
      std::this_thread::sleep_for(synchroWaitStep_);
    }
    if (SyncAnswered.load() == 1) answeredOn = attempt;
  }
  finsWriteTimeoutMs_.store(kFinsWriteTimeoutMs);
  return answeredOn >= 1 && answeredOn <= kSynchroLastGoodTry ? 0 : -1;
}

int Serkit::Flash() {
  dropPending();
  rxThread_->discardPartial();
  return purgePort(portFd_.load()) ? 1 : 0;
}

}  // namespace sumlet
