#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "plclink/serkit.h"

namespace sumlet {

// Finds where answers end in the bytes received for one protocol. It owns no thread, no device
// and no clock, so it is tested and fuzzed on bytes alone; the receive thread feeds it.
//
// FINS: 0xAC and one byte is a synchronisation answer; 0xAB, a 16-bit big-endian length and
// that many bytes is an answer; other bytes between frames are dropped. A length that cannot
// fit kResponseBufferSize drops the frame at once and its length bytes are searched for the
// next head; the frame counts as one drop, and where its announced body ends a head found
// inside it is given up, so that the answer behind it is received. Sysway: an answer is
// everything received up to the end of the input queue once a CR is in; an answer that
// outgrows kResponseBufferSize is dropped whole. In both, an answer whose bytes pause past the
// deadline is dropped (Expire).
class RxFraming {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Buffer = std::array<unsigned char, kResponseBufferSize>;

  // Where the framing's findings go.
  class Sink {
   public:
    // A whole answer: the first `size` bytes of `buffer`. False stops the framing of the
    // bytes at hand (the link closed inside the answer's handler).
    virtual bool Answer(const Buffer& buffer, int size) = 0;
    virtual void SyncAnswer() = 0;
    // An answer cut by a pause or longer than kResponseBufferSize was dropped.
    virtual void Dropped() = 0;

   protected:
    ~Sink() = default;
  };

  // Forgets what is half received and frames the given protocol from now on; a protocol other
  // than Sysway and FINS takes nothing apart.
  void Reset(int protcol);
  int Protcol() const { return protcol_; }

  // The bytes of one read, received at `now`. FINS answers go to the sink at once; a Sysway
  // answer waits for EndOfQueue.
  void Feed(const unsigned char* data, std::size_t size, TimePoint now, Sink& sink);
  // Sysway: a CR has come, so what is still in the input queue belongs to this answer.
  bool LineEnded() const { return lineEnded_; }
  // Sysway: the input queue is empty now; an answer that has its CR is delivered.
  void EndOfQueue(Sink& sink);

  // When the answer being received is dropped unless more bytes come by then; none when
  // nothing is half received.
  std::optional<TimePoint> Deadline(std::chrono::milliseconds gap) const;
  // No byte came by the deadline: what is half received is dropped.
  void Expire(Sink& sink);

 private:
  enum class FinsState { Idle, SyncSecond, LengthHigh, LengthLow, Body };

  bool FeedFins(const unsigned char* data, std::size_t size, Sink& sink);
  // Bytes that count for no body being skipped: the length bytes searched again.
  bool ScanFins(const unsigned char* data, std::size_t size, Sink& sink);
  // Takes one byte, or as much of a body as `size` holds; nullopt when the sink stopped.
  std::optional<std::size_t> StepFins(const unsigned char* data, std::size_t size, Sink& sink);
  void FeedSysway(const unsigned char* data, std::size_t size);
  bool Partial() const;

  int protcol_ = -1;
  Buffer buffer_{};
  std::size_t stored_ = 0;
  TimePoint lastByte_{};
  FinsState finsState_ = FinsState::Idle;
  std::size_t bodyLeft_ = 0;
  // FINS: bytes left of the body that a too-long frame announced.
  std::size_t skipLeft_ = 0;
  bool lineEnded_ = false;
  bool overflow_ = false;  // Sysway: the answer outgrew the buffer and is being dropped
};

}  // namespace sumlet
