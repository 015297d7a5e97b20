/*
 * Cuts received bytes into answers and hands them to a Sink. Reset chooses the protocol and clears
 * what was collected; Feed then takes the bytes in chunks of any size. A FINS frame is delivered
 * as soon as its announced length is complete, while Sysway bytes are only gathered until
 * EndOfQueue finds that a CR has arrived. For a message that stops midway, the caller asks
 * Deadline when to give up and then calls Expire.
 */
#include "plclink/rx_framing.h"

#include <algorithm>
#include <cstring>

namespace sumlet {
namespace {

constexpr unsigned char kFinsHead = 0xAB;
constexpr unsigned char kSyncHead = 0xAC;
constexpr unsigned char kCr = 0x0D;
constexpr std::size_t kFinsHeadSize = 3;
// With the head in front, a body of this size just fills the buffer, so the copy in StepFins
// cannot run past it.
constexpr std::size_t kLargestFinsBody = kResponseBufferSize - kFinsHeadSize;

}  // namespace

// The buffer and the time of the last byte keep their old contents; neither is used until new
// bytes arrive.
void RxFraming::Reset(int protcol) {
  protcol_ = protcol;
  stored_ = 0;
  finsState_ = FinsState::Idle;
  bodyLeft_ = 0;
  skipLeft_ = 0;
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

// False when the sink stopped the work; the rest of the chunk is then not looked at.
bool RxFraming::FeedFins(const unsigned char* data, std::size_t size, Sink& sink) {
  std::size_t i = 0;
  while (i < size) {
    // Taken before the step, because the step may itself start a skip, and the length byte it used
    // is not part of the body to be skipped.
    const bool skipping = skipLeft_ > 0;
    // No step may cross the announced end of the skipped body: with 10 bytes left to skip and 16
    // at hand, it sees 10.
    const std::size_t limit = skipping ? std::min(size - i, skipLeft_) : size - i;
    const std::optional<std::size_t> used = StepFins(data + i, limit, sink);
    if (!used) return false;
    i += *used;
    if (!skipping) continue;
    skipLeft_ -= *used;
    if (skipLeft_ == 0) {
      // The too-long frame's announced end: a head found inside its body was none, and
      // the frame behind it starts here.
      finsState_ = FinsState::Idle;
      stored_ = 0;
    }
  }
  return true;
}

bool RxFraming::ScanFins(const unsigned char* data, std::size_t size, Sink& sink) {
  for (std::size_t i = 0; i < size;) {
    const std::optional<std::size_t> used = StepFins(data + i, size - i, sink);
    if (!used) return false;
    i += *used;
  }
  return true;
}

// Advances the state machine and returns the bytes used: one for a head or length byte, a whole
// run within a body. Returns nullopt when the sink wants no more.
std::optional<std::size_t> RxFraming::StepFins(const unsigned char* data, std::size_t size,
                                               Sink& sink) {
  std::size_t used = 1;
  const unsigned char b = data[0];
  switch (finsState_) {
    case FinsState::Idle:
      if (b == kSyncHead) {
        finsState_ = FinsState::SyncSecond;
      } else if (b == kFinsHead) {
        buffer_[0] = b;
        finsState_ = FinsState::LengthHigh;
      }
      break;
    case FinsState::SyncSecond:
      // The byte after the synchronisation head completes the answer whatever its value.
      finsState_ = FinsState::Idle;
      sink.SyncAnswer();
      break;
    case FinsState::LengthHigh:
      buffer_[1] = b;
      finsState_ = FinsState::LengthLow;
      break;
    case FinsState::LengthLow: {
      buffer_[2] = b;
      // High byte first: 0x01 0x04 announces 260 bytes.
      bodyLeft_ = static_cast<std::size_t>(buffer_[1]) * 256 + b;
      if (bodyLeft_ > kLargestFinsBody) {
        finsState_ = FinsState::Idle;
        // Inside a too-long frame's body this head is one of its bytes: the frame is
        // counted once.
        if (skipLeft_ == 0) {
          sink.Dropped();
          skipLeft_ = bodyLeft_;
        }
        // The length may be corrupted, and waiting out its body would swallow the answers
        // behind it: the search goes on behind the head, the length bytes included.
        const unsigned char lengthBytes[] = {buffer_[1], buffer_[2]};
        if (!ScanFins(lengthBytes, sizeof lengthBytes, sink)) return std::nullopt;
        return used;
      }
      stored_ = kFinsHeadSize;
      finsState_ = FinsState::Body;
      break;
    }
    case FinsState::Body: {
      // A body may be spread over several chunks: with 5 bytes missing and 3 at hand, 3 are copied
      // and 2 stay open.
      used = std::min(bodyLeft_, size);
      std::memcpy(buffer_.data() + stored_, data, used);
      stored_ += used;
      bodyLeft_ -= used;
      break;
    }
  }
  // Checked after the switch so that a frame announcing an empty body is delivered at once, as its
  // three head bytes.
  if (finsState_ == FinsState::Body && bodyLeft_ == 0) {
    finsState_ = FinsState::Idle;
    if (!sink.Answer(buffer_, static_cast<int>(stored_))) return std::nullopt;
  }
  return used;
}

void RxFraming::FeedSysway(const unsigned char* data, std::size_t size) {
  // Looked for before the overflow check, so the end of a line that is too long is noticed as
  // well.
  if (std::memchr(data, kCr, size) != nullptr) lineEnded_ = true;
  if (overflow_) return;
  // stored_ never exceeds the buffer size, so the subtraction cannot wrap; a chunk that fills the
  // buffer exactly is still accepted.
  if (size > buffer_.size() - stored_) {
    overflow_ = true;
    stored_ = 0;
    return;
  }
  std::memcpy(buffer_.data() + stored_, data, size);
  stored_ += size;
}

// Everything gathered goes out as one answer, including bytes that followed the CR. Without a CR
// it stays for the next round.
void RxFraming::EndOfQueue(Sink& sink) {
  if (protcol_ != kProtcolSysway || !lineEnded_) return;
  // Copied and cleared first, so no line is pending any more while the sink runs.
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
  // During a skip the state may be Idle although the frame's end has not come, so both are
  // checked.
  if (protcol_ == kProtcolFins) return finsState_ != FinsState::Idle || skipLeft_ > 0;
  if (protcol_ == kProtcolSysway) return stored_ > 0 || overflow_ || lineEnded_;
  return false;
}

std::optional<RxFraming::TimePoint> RxFraming::Deadline(std::chrono::milliseconds gap) const {
  if (!Partial()) return std::nullopt;
  // The gap counts from the latest non-empty chunk, so each new one moves the deadline.
  return lastByte_ + gap;
}

// Does not look at the clock: the caller decides that the deadline has passed.
void RxFraming::Expire(Sink& sink) {
  if (!Partial()) return;
  // A lone synchronisation head is no answer to report, and a too-long frame has been
  // counted already.
  const bool answer =
      protcol_ == kProtcolSysway || (finsState_ != FinsState::SyncSecond && skipLeft_ == 0);
  // Comes after `answer` is worked out, because it clears the state that decides it.
  Reset(protcol_);
  if (answer) sink.Dropped();
}

}  // namespace sumlet
