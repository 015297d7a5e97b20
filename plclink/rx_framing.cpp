#include "plclink/rx_framing.h"

#include <algorithm>
#include <cstring>

namespace sumlet {
namespace {

constexpr unsigned char kFinsHead = 0xAB;
constexpr unsigned char kSyncHead = 0xAC;
constexpr unsigned char kCr = 0x0D;
constexpr std::size_t kFinsHeadSize = 3;
constexpr std::size_t kLargestFinsBody = kResponseBufferSize - kFinsHeadSize;

}  // namespace

void RxFraming::Reset(int protcol) {
  protcol_ = protcol;
  stored_ = 0;
  finsState_ = FinsState::Idle;
  bodyLeft_ = 0;
  lineEnded_ = false;
  overflow_ = false;
}

void RxFraming::Feed(const unsigned char* data, std::size_t size, TimePoint now, Sink& sink) {
  if (size == 0) return;
  lastByte_ = now;
  if (protcol_ == kProtcolFins) {
    FeedFins(data, size, sink);
  } else if (protcol_ == kProtcolSysway) {
    FeedSysway(data, size);
  }
}

bool RxFraming::FeedFins(const unsigned char* data, std::size_t size, Sink& sink) {
  std::size_t i = 0;
  while (i < size) {
    const unsigned char b = data[i];
    switch (finsState_) {
      case FinsState::Idle:
        ++i;
        if (b == kSyncHead) {
          finsState_ = FinsState::SyncSecond;
        } else if (b == kFinsHead) {
          buffer_[0] = b;
          finsState_ = FinsState::LengthHigh;
        }
        break;
      case FinsState::SyncSecond:
        ++i;
        finsState_ = FinsState::Idle;
        sink.SyncAnswer();
        break;
      case FinsState::LengthHigh:
        ++i;
        buffer_[1] = b;
        finsState_ = FinsState::LengthLow;
        break;
      case FinsState::LengthLow: {
        ++i;
        buffer_[2] = b;
        bodyLeft_ = static_cast<std::size_t>(buffer_[1]) * 256 + b;
        if (bodyLeft_ > kLargestFinsBody) {
          // Most likely a corrupted length: waiting for its body would swallow the answers
          // behind it, so the head was no head and the search goes on behind it.
          finsState_ = FinsState::Idle;
          sink.Dropped();
          const unsigned char lengthBytes[] = {buffer_[1], buffer_[2]};
          if (!FeedFins(lengthBytes, sizeof lengthBytes, sink)) return false;
          break;
        }
        stored_ = kFinsHeadSize;
        finsState_ = FinsState::Body;
        break;
      }
      case FinsState::Body: {
        const std::size_t take = std::min(bodyLeft_, size - i);
        std::memcpy(buffer_.data() + stored_, data + i, take);
        stored_ += take;
        bodyLeft_ -= take;
        i += take;
        break;
      }
    }
    if (finsState_ == FinsState::Body && bodyLeft_ == 0) {
      finsState_ = FinsState::Idle;
      if (!sink.Answer(buffer_, static_cast<int>(stored_))) return false;
    }
  }
  return true;
}

void RxFraming::FeedSysway(const unsigned char* data, std::size_t size) {
  if (std::memchr(data, kCr, size) != nullptr) lineEnded_ = true;
  if (overflow_) return;
  if (size > buffer_.size() - stored_) {
    overflow_ = true;
    stored_ = 0;
    return;
  }
  std::memcpy(buffer_.data() + stored_, data, size);
  stored_ += size;
}

void RxFraming::EndOfQueue(Sink& sink) {
  if (protcol_ != kProtcolSysway || !lineEnded_) return;
  const bool dropped = overflow_;
  const int size = static_cast<int>(stored_);
  stored_ = 0;
  lineEnded_ = false;
  overflow_ = false;
  if (dropped) {
    sink.Dropped();
  } else {
    sink.Answer(buffer_, size);
  }
}

bool RxFraming::Partial() const {
  if (protcol_ == kProtcolFins) return finsState_ != FinsState::Idle;
  if (protcol_ == kProtcolSysway) return stored_ > 0 || overflow_ || lineEnded_;
  return false;
}

std::optional<RxFraming::TimePoint> RxFraming::Deadline(std::chrono::milliseconds gap) const {
  if (!Partial()) return std::nullopt;
  return lastByte_ + gap;
}

void RxFraming::Expire(Sink& sink) {
  if (!Partial()) return;
  // A lone synchronisation head is no answer to report.
  const bool answer = protcol_ == kProtcolSysway || finsState_ != FinsState::SyncSecond;
  Reset(protcol_);
  if (answer) sink.Dropped();
}

}  // namespace sumlet
