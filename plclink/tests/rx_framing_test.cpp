/*
 * Checks how received bytes are cut into answers, with no device, thread or real waiting. A case
 * lists reads, queue ends and pauses; Run plays them into a fresh RxFraming on an invented clock,
 * Recorder collects what the framing reports, and Check compares that with the case. Reset comes
 * before the first byte, as it picks the protocol the bytes are read by. The last two tests drive
 * the framing directly, without Run.
 */
#include "plclink/rx_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plclink/tests/fins_frames.h"

namespace sumlet {
namespace {

using std::chrono::milliseconds;
using test::Bytes;
using test::FinsFrame;
using test::kMarker;

struct Recorder : RxFraming::Sink {
  bool Answer(const RxFraming::Buffer& buffer, int size) override {
    answers.emplace_back(buffer.begin(), buffer.begin() + size);
    return true;
  }
  void SyncAnswer() override { ++syncs; }
  void Dropped() override { ++dropped; }

  std::vector<Bytes> answers;
  int syncs = 0;
  int dropped = 0;
};

// What reaches the framing: the bytes of one read, the end of the input queue, or a pause
// longer than the gap.
struct Event {
  enum class Kind { kBytes, kEndOfQueue, kPause } kind;
  Bytes bytes;
};

Event In(Bytes bytes) {
  return {Event::Kind::kBytes, std::move(bytes)};
}
Event In(const char* text) {
  return In(Bytes(text, text + std::strlen(text)));
}
const Event kEndOfQueue{Event::Kind::kEndOfQueue, {}};
const Event kPause{Event::Kind::kPause, {}};

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct FramingCase {
  const char* name;
  std::vector<Event> events;
  std::vector<Bytes> answers;
  int dropped;
  int syncs;
};

// Runs the events the way the receive thread does: bytes 1 ms apart, and the framing told of
// a pause only once its deadline has passed.
Recorder Run(int protcol, const std::vector<Event>& events) {
  constexpr milliseconds kGap{20};
  RxFraming framing;
  framing.Reset(protcol);
  Recorder recorder;
  // The clock starts at its epoch and is moved by hand, so results do not depend on how fast the
  // machine runs.
  RxFraming::TimePoint now{};
  for (const Event& event : events) {
    now += milliseconds(1);
    switch (event.kind) {
      case Event::Kind::kBytes:
        framing.Feed(event.bytes.data(), event.bytes.size(), now, recorder);
        break;
      case Event::Kind::kEndOfQueue:
        framing.EndOfQueue(recorder);
        break;
      case Event::Kind::kPause:
        // The pause is 200 ms, ten times the gap, so a deadline set by the bytes before it has
        // passed. With nothing half received Deadline is empty and Expire is not called.
        now += kGap * 10;
        if (auto deadline = framing.Deadline(kGap); deadline && *deadline <= now) {
          framing.Expire(recorder);
        }
        break;
    }
  }
  return recorder;
}

void Check(int protcol, const FramingCase& c) {
  SCOPED_TRACE(c.name);
  const Recorder r = Run(protcol, c.events);
  EXPECT_EQ(r.answers, c.answers);
  EXPECT_EQ(r.dropped, c.dropped);
  EXPECT_EQ(r.syncs, c.syncs);
}

// A frame announcing one byte more than the largest answer, with heads inside its body that
// announce too much as well, and at its end one that would take the next frame for its body.
Bytes TooLongFrameWithHeadsInside() {
  Bytes frame{0xAB, 0x13, 0x89};  // 5001
  Bytes body(5001, 0x11);
  // A head lands at 0, 250 and so on up to 4750, and with the 0x11 behind it announces 0xF011, or
  // 61457 bytes. If the framing counted each of them as a frame of its own, the drops would come
  // to more than the expected one.
  for (std::size_t i = 0; i + 3 < body.size(); i += 250) {
    body[i] = 0xAB;
    body[i + 1] = 0xF0;
  }
  // This head announces 16 bytes. Believed, it would take in both 4-byte markers that follow and
  // still wait for 8 more, so neither would come out.
  body.end()[-3] = 0xAB;
  body.end()[-2] = 0x00;
  body.end()[-1] = 0x10;
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

TEST(RxFramingTest, FinsResynchronises) {
  const Bytes tooLong = TooLongFrameWithHeadsInside();
  // Sizes count the three bytes of head and length: a body of kResponseBufferSize - 3 fills the
  // buffer exactly, one more is too long. In AB AB 00 02 11 22 the first head would announce
  // 0xAB00 bytes, so it is dropped and the search goes on at the second byte, which begins the
  // whole frame. Likewise AB FF AC announces 0xFFAC, and the sync answer is found from the
  // length's second byte on.
  const FramingCase cases[] = {
      {"a too-long frame is one drop, and the answer behind it comes",
       {In(tooLong), In(kMarker), In(kMarker)},
       {kMarker, kMarker},
       1,
       0},
      {"the same in one read", {In(Concat(tooLong, kMarker))}, {kMarker}, 1, 0},
      {"a pause inside a too-long frame counts it once",
       {In(Bytes(tooLong.begin(), tooLong.end() - 2)), kPause, In(kMarker)},
       {kMarker},
       1,
       0},
      {"a corrupted length drops the frame at once",
       {In({0xAB, 0xFF, 0xFF}), In(kMarker)},
       {kMarker},
       1,
       0},
      {"one byte over the largest answer is too long",
       {In(FinsFrame(kResponseBufferSize - 2, 0x11)), In(kMarker)},
       {kMarker},
       1,
       0},
      {"the largest answer is whole",
       {In(FinsFrame(kResponseBufferSize - 3, 0x11)), In(kMarker)},
       {FinsFrame(kResponseBufferSize - 3, 0x11), kMarker},
       0,
       0},
      {"the length bytes are searched for the next head",
       {In({0xAB, 0xAB, 0x00, 0x02, 0x11, 0x22})},
       {{0xAB, 0x00, 0x02, 0x11, 0x22}},
       1,
       0},
      {"a sync answer in the length bytes counts",
       {In({0xAB, 0xFF, 0xAC, 0x55, 0xAB, 0x00, 0x00})},
       {{0xAB, 0x00, 0x00}},
       1,
       1},
      {"a pause inside a body drops the frame",
       {In({0xAB, 0x00, 0x05, 0x01, 0x02}), kPause, In(kMarker)},
       {kMarker},
       1,
       0},
      {"a pause after a lone head drops it", {In({0xAB}), kPause, In(kMarker)}, {kMarker}, 1, 0},
      {"a pause inside the length drops it",
       {In({0xAB, 0x00}), kPause, In(kMarker)},
       {kMarker},
       1,
       0},
      {"a pause after a sync head forgets it quietly",
       {In({0xAC}), kPause, In(kMarker)},
       {kMarker},
       0,
       0},
      {"a pause between frames drops nothing",
       {In(kMarker), kPause, In(kMarker)},
       {kMarker, kMarker},
       0,
       0},
      {"bytes that keep coming finish the frame",
       {In({0xAB, 0x00}), In({0x02, 0x11}), In({0x22})},
       {{0xAB, 0x00, 0x02, 0x11, 0x22}},
       0,
       0},
  };
  for (const auto& c : cases) Check(kProtcolFins, c);
}

TEST(RxFramingTest, SyswayNoiseNeverBecomesAnAnswer) {
  const Bytes fill(kResponseBufferSize - 1, 'x');
  // An answer is handed over at the end of the queue, not at its CR, which is why A, CR, B and C
  // come out as one. The size limit includes the CR: `fill` plus CR is exactly
  // kResponseBufferSize. In the outgrowing case kResponseBufferSize - 2 bytes of noise and the 6
  // of the next answer make 4 too many, and the lot is one drop.
  const FramingCase cases[] = {
      {"noise without a CR goes at a pause",
       {In(Bytes(3000, 'n')), kEndOfQueue, kPause, In("@00OK\r"), kEndOfQueue},
       {Text("@00OK\r")},
       1,
       0},
      {"noise that outgrows the buffer takes the answer it runs into with it",
       {In(Bytes(kResponseBufferSize - 2, 'n')), kEndOfQueue, In("@00OK\r"), kEndOfQueue, In("B\r"),
        kEndOfQueue},
       {Text("B\r")},
       1,
       0},
      {"the largest answer is whole",
       {In(Concat(fill, Text("\r"))), kEndOfQueue},
       {Concat(fill, Text("\r"))},
       0,
       0},
      {"one byte more and it is dropped whole",
       {In(Concat(fill, Text("x\r"))), kEndOfQueue, In("B\r"), kEndOfQueue},
       {Text("B\r")},
       1,
       0},
      {"what is queued behind the CR belongs to the answer",
       {In("A\rB"), In("C"), kEndOfQueue},
       {Text("A\rBC")},
       0,
       0},
      {"a line waits for its CR across reads",
       {In("@00"), kEndOfQueue, In("RD\r"), kEndOfQueue},
       {Text("@00RD\r")},
       0,
       0},
      {"a pause after an answer drops nothing",
       {In("A\r"), kEndOfQueue, kPause, In("B\r"), kEndOfQueue},
       {Text("A\r"), Text("B\r")},
       0,
       0},
  };
  for (const auto& c : cases) Check(kProtcolSysway, c);
}

TEST(RxFramingTest, DeadlineCountsFromTheLastByte) {
  constexpr milliseconds kGap{20};
  Recorder recorder;
  for (int protcol : {kProtcolFins, kProtcolSysway}) {
    SCOPED_TRACE(protcol);
    RxFraming framing;
    framing.Reset(protcol);
    const RxFraming::TimePoint start{};
    EXPECT_FALSE(framing.Deadline(kGap)) << "nothing half received";
    const Bytes head{0xAB, 0x00, 0x02};
    framing.Feed(head.data(), head.size(), start, recorder);
    EXPECT_EQ(framing.Deadline(kGap), start + kGap);
    const Bytes more{0x11};
    framing.Feed(more.data(), more.size(), start + milliseconds(15), recorder);
    EXPECT_EQ(framing.Deadline(kGap), start + milliseconds(35));
    // These bytes end the answer in both protocols. For FINS 0x22 is the second body byte and 0x0D
    // is stray, which starts nothing; for Sysway 0x0D is the CR that lets EndOfQueue hand over the
    // answer. The recorder is shared by both rounds, hence two answers below.
    const Bytes end{0x22, 0x0D};
    framing.Feed(end.data(), end.size(), start + milliseconds(30), recorder);
    framing.EndOfQueue(recorder);
    EXPECT_FALSE(framing.Deadline(kGap)) << "the answer is complete";
  }
  EXPECT_EQ(recorder.answers.size(), 2u);
  EXPECT_EQ(recorder.dropped, 0);
}

TEST(RxFramingTest, OtherProtcolTakesNothingApart) {
  RxFraming framing;
  framing.Reset(2);
  Recorder recorder;
  framing.Feed(kMarker.data(), kMarker.size(), {}, recorder);
  framing.EndOfQueue(recorder);
  EXPECT_TRUE(recorder.answers.empty());
  EXPECT_FALSE(framing.Deadline(milliseconds(20)));
}

}  // namespace
}  // namespace sumlet
