/*
 * Runs a Serkit against a pseudo-terminal, so bytes take the whole way from the controller's write
 * through the receive thread to either the callback's log or the held response. OpenAs sets path,
 * callback, protocol and gap, then opens. A wait send directs the next answer into the held
 * response, which raises no callback; later answers go to the log again. Since the bytes arrive on
 * another thread, the tests wait on the log, the ready flag or the drop count before they compare.
 */
#include "plclink/rx_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "plclink/tests/fins_frames.h"
#include "plclink/tests/pty_controller.h"

namespace sumlet {
namespace {

using test::Bytes;
using test::FinsFrame;
using test::kMarker;
using test::PtyController;
using test::RecvLog;

class RxLoopTest : public ::testing::Test {
 protected:
  // Bytes the tests write one after the other belong together however slowly this machine
  // runs them, unless a test sets a gap of its own.
  void OpenAs(int protcol) {
    link_.SetDevicePath(pty_.SlavePath());
    link_.SetOnRecv([this](int err, const unsigned char* d, int n) { log_.Add(err, d, n); });
    link_.SetProtcol(protcol);
    link_.SetInterByteGap(test::kPatience);
    ASSERT_EQ(link_.Open(), kOpenDone);
  }

  Bytes Held() {
    auto buffer = link_.ResponseBuffer();
    return Bytes(buffer.begin(), buffer.begin() + link_.ResponseLength());
  }

  // Waits (bounded) until the held answer is stored.
  bool WaitReady() {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (link_.ResponseReady() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return link_.ResponseReady() == 1;
  }

  // Destruction runs in reverse order, so link_ goes first, while the log its callback writes to
  // and the pseudo-terminal it has open still exist.
  PtyController pty_;
  RecvLog log_;
  Serkit link_;
};

struct FramingCase {
  const char* name;
  std::vector<Bytes> writes;
  std::vector<Bytes> answers;
};

TEST_F(RxLoopTest, FinsFraming) {
  const FramingCase cases[] = {
      {"leading garbage dropped",
       {{0x00, 0xAB, 0x00, 0x02, 0x11, 0x22}},
       {{0xAB, 0x00, 0x02, 0x11, 0x22}}},
      {"empty body", {{0xAB, 0x00, 0x00}}, {{0xAB, 0x00, 0x00}}},
      {"0xAC inside a body",
       {{0xAB, 0x00, 0x03, 0xAC, 0x01, 0xAB}},
       {{0xAB, 0x00, 0x03, 0xAC, 0x01, 0xAB}}},
      {"split across writes",
       {{0xAB}, {0x00}, {0x02, 0x33}, {0x44, 0xAB, 0x00}, {0x00}},
       {{0xAB, 0x00, 0x02, 0x33, 0x44}, {0xAB, 0x00, 0x00}}},
      {"sync answer between frames",
       {{0xAC, 0x55, 0xAB, 0x00, 0x01, 0x09}},
       {{0xAB, 0x00, 0x01, 0x09}}},
      {"sync answer's second byte may be 0xAB",
       {{0xAC, 0xAB, 0xAB, 0x00, 0x00}},
       {{0xAB, 0x00, 0x00}}},
  };
  OpenAs(1);
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& w : c.writes) pty_.Send(w);
    pty_.Send(kMarker);
    // The marker goes last, so once it is logged the frames before it have been dealt with.
    // Comparing from `seen` to the end also catches an answer too many, and `seen` then skips this
    // case's answers in the next one.
    auto expected = c.answers;
    expected.push_back(kMarker);
    auto all = log_.WaitFor(seen + expected.size());
    ASSERT_GE(all.size(), seen + expected.size());
    EXPECT_EQ(std::vector<Bytes>(all.begin() + seen, all.end()), expected);
    seen = all.size();
  }
  for (int err : log_.Errors()) EXPECT_EQ(err, 0);
}

TEST_F(RxLoopTest, FinsSyncAnswerSetsFlagAndIsNoAnswer) {
  OpenAs(1);
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), kSendWritten);
  pty_.Send({0xAC, 0x55});
  pty_.Send(FinsFrame(2, 0x42));
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(link_.SyncAnswered(), 1);
  EXPECT_EQ(Held(), FinsFrame(2, 0x42)) << "the sync answer must not end the hold";
  pty_.Send(kMarker);
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{kMarker});
}

TEST_F(RxLoopTest, HoldCycle) {
  OpenAs(1);
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), kSendWritten);
  EXPECT_EQ(link_.HoldNext(), 1);
  pty_.Send(FinsFrame(3, 0x01));
  pty_.Send(FinsFrame(1, 0x02));
  // The second answer is raised; by then the first has been stored.
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{FinsFrame(1, 0x02)});
  EXPECT_EQ(link_.ResponseReady(), 1);
  EXPECT_EQ(link_.HoldNext(), 0);

  // The 0xEE fill would show up in the comparison with the whole buffer if ReadResponse wrote just
  // the 6 bytes of the answer, 3 of head and length and 3 of body.
  std::vector<unsigned char> dest(kResponseBufferSize, 0xEE);
  EXPECT_EQ(link_.ReadResponse(dest.data()), 6);
  EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 6), FinsFrame(3, 0x01));
  auto whole = link_.ResponseBuffer();
  EXPECT_EQ(dest, std::vector<unsigned char>(whole.begin(), whole.end()));
  EXPECT_EQ(link_.ResponseReady(), 0);

  // A wait send while stored goes back to holding; the old answer stays until overwritten.
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), kSendWritten);
  EXPECT_EQ(link_.ResponseReady(), 0);
  EXPECT_EQ(Held(), FinsFrame(3, 0x01));
  pty_.Send(FinsFrame(0, 0));
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(Held(), FinsFrame(0, 0));
}

TEST_F(RxLoopTest, PlainSendCancelsHold) {
  OpenAs(1);
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), kSendWritten);
  // The plain send takes back the hold set by the wait send before it, so the marker reaches the
  // log and nothing is stored.
  ASSERT_EQ(link_.SendFins(kMarker.data(), 4), kSendWritten);
  pty_.Send(kMarker);
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{kMarker});
  EXPECT_EQ(link_.ResponseReady(), 0);
}

TEST_F(RxLoopTest, FinsAnswerTooLongIsDroppedWhole) {
  OpenAs(1);
  const Bytes big = FinsFrame(6000, 0x5A);
  pty_.Send(big);
  pty_.Send(kMarker);
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{kMarker});
  EXPECT_EQ(link_.DroppedAnswers(), 1);

  // Largest frame that fits is whole.
  pty_.Send(FinsFrame(4997, 0x11));
  ASSERT_EQ(log_.WaitFor(2).size(), 2u);
  EXPECT_EQ(log_.WaitFor(2)[1], FinsFrame(4997, 0x11));

  // A dropped answer does not end a hold.
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), kSendWritten);
  pty_.Send(big);
  pty_.Send(FinsFrame(2, 0x33));
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(Held(), FinsFrame(2, 0x33));
  EXPECT_EQ(link_.DroppedAnswers(), 2);
}

// A half-received answer whose bytes stop is dropped once the gap has passed, and the next
// answer comes through clean.
TEST_F(RxLoopTest, PauseDropsHalfReceivedAnswer) {
  const struct {
    const char* name;
    int protcol;
    Bytes partial;
    Bytes answer;
  } rows[] = {
      {"FINS body", kProtcolFins, {0xAB, 0x00, 0x05, 0x01, 0x02}, kMarker},
      {"FINS head alone", kProtcolFins, {0xAB}, kMarker},
      {"Sysway noise without a CR", kProtcolSysway, Bytes(3000, '~'), {'B', 0x0D}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has a link of its own, because the gap that OpenAs sets is as long as the whole
    // wait for the drop. The link is declared last so that it is destroyed before the log its
    // callback refers to.
    PtyController pty;
    RecvLog log;
    Serkit link;
    link.SetDevicePath(pty.SlavePath());
    link.SetProtcol(row.protcol);
    link.SetInterByteGap(std::chrono::milliseconds(5));
    link.SetOnRecv([&](int err, const unsigned char* d, int n) { log.Add(err, d, n); });
    ASSERT_EQ(link.Open(), kOpenDone);
    pty.Send(row.partial);
    // The drop must be seen before the answer is sent. Otherwise, in the first row, the body of 5
    // with 2 bytes in could take the marker's AB 00 01 as its rest and come out as a false answer.
    ASSERT_TRUE(test::Eventually([&] { return link.DroppedAnswers() == 1; }));
    pty.Send(row.answer);
    EXPECT_EQ(log.WaitFor(1), std::vector<Bytes>{row.answer});
  }
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST_F(RxLoopTest, SyswayDelimiting) {
  OpenAs(0);
  pty_.Send(Text("@00RD"));
  pty_.Send(Text("0000*"));
  pty_.Send(Text("\r"));
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{Text("@00RD0000*\r")})
      << "bytes without a CR wait for it";
  pty_.Send(Text("@01\r@02\r"));
  auto answers = log_.WaitFor(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], Text("@01\r@02\r")) << "answers queued together come as one";
  for (int err : log_.Errors()) EXPECT_EQ(err, 0);
}

TEST_F(RxLoopTest, SyswayHoldAndOversize) {
  OpenAs(0);
  ASSERT_EQ(link_.SendSyswayWait(kMarker.data(), 1), kSendWritten);
  pty_.Send(Text("A\r"));
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(Held(), Text("A\r"));

  // Too long to keep: dropped whole, and the next answer starts clean.
  Bytes big(7000, 'x');
  big.back() = '\r';
  pty_.Send(big);
  // Waiting for the drop keeps B apart from the oversize answer: bytes queued behind a CR belong
  // to the answer before them, so B could be dropped with it.
  ASSERT_TRUE(test::Eventually([&] { return link_.DroppedAnswers() == 1; }));
  pty_.Send(Text("B\r"));
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{Text("B\r")});
}

TEST_F(RxLoopTest, CloseOpenCyclesKeepReceiving) {
  OpenAs(1);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    pty_.Send(FinsFrame(1, static_cast<unsigned char>(cycle)));
    ASSERT_EQ(log_.WaitFor(cycle + 1).size(), static_cast<std::size_t>(cycle + 1));
    ASSERT_EQ(link_.Close(), kCloseDone);
    ASSERT_EQ(link_.Open(), kOpenDone);
  }
  // A half frame left before a close does not swallow the next one.
  pty_.Send({0xAB, 0x00});
  // If AB 00 outlived the close, the marker's first byte would complete a length of 0x00AB, and
  // the marker would vanish into a body of 171 bytes.
  ASSERT_EQ(link_.Close(), kCloseDone);
  ASSERT_EQ(link_.Open(), kOpenDone);
  pty_.Send(kMarker);
  EXPECT_EQ(log_.WaitFor(4).back(), kMarker);
}

TEST_F(RxLoopTest, ProtcolChangeOnOpenLinkSwitchesFraming) {
  OpenAs(0);
  link_.SetProtcol(1);
  // The marker has no 0x0D in it, so under Sysway it would stay an unfinished line; its arrival
  // shows that FINS framing is in force.
  pty_.Send(kMarker);
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{kMarker});
  link_.SetProtcol(0);
  pty_.Send(Text("Z\r"));
  EXPECT_EQ(log_.WaitFor(2).back(), Text("Z\r"));
}

TEST_F(RxLoopTest, OtherProtcolLeavesLineAndQueueAlone) {
  OpenAs(1);
  // The first open leaves the line at the default 9600; reopening with protocol 2 must not apply
  // the 19200 set below.
  ASSERT_EQ(link_.Close(), kCloseDone);
  link_.SetProtcol(2);
  link_.SetBaudRate(19200);
  ASSERT_EQ(link_.Open(), kOpenDone);
  termios tio = pty_.LineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B9600) << "the line keeps what it had";
  EXPECT_TRUE(link_.CommStus());
  // Bytes wait unread until a protocol is chosen.
  pty_.Send(kMarker);
  link_.SetProtcol(1);
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{kMarker});
}

TEST_F(RxLoopTest, FlashForgetsHalfReceivedFrame) {
  OpenAs(1);
  pty_.Send({0xAB, 0x00, 0x05, 0x01});
  // Kept, the 1 body byte received would be joined by the marker's 4 to make the announced 5, and
  // a false answer would come instead of the marker.
  EXPECT_NE(link_.Flash(), 0);
  pty_.Send(kMarker);
  EXPECT_EQ(log_.WaitFor(1), std::vector<Bytes>{kMarker});
}

TEST_F(RxLoopTest, WritesTheLineCannotTakeAtOnceFollowInOrder) {
  OpenAs(0);
  const std::size_t size = 1 << 20;
  {
    // The buffer is freed at the end of this block while the send is still under way, so the bytes
    // received later must come from the link's own copy. The pattern repeats after 256 bytes, as 7
    // is odd, so a lost or swapped stretch shows up unless it is a multiple of that.
    auto large = std::make_unique<unsigned char[]>(size);
    for (std::size_t i = 0; i < size; ++i) large[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(link_.SendSysway(large.get(), static_cast<int>(size)), kSendUnderWay)
        << "still under way";
  }
  const unsigned char tail[] = {'E', 'N', 'D'};
  EXPECT_EQ(link_.SendSysway(tail, 3), kSendUnderWay) << "queued behind the first";
  Bytes got = pty_.Receive(size + 3);
  ASSERT_EQ(got.size(), size + 3);
  bool intact = true;
  for (std::size_t i = 0; i < size; ++i)
    intact = intact && got[i] == static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(intact);
  EXPECT_EQ(Bytes(got.end() - 3, got.end()), Text("END"));
}

TEST_F(RxLoopTest, CloseFromInsideOnRecv) {
  link_.SetDevicePath(pty_.SlavePath());
  link_.SetProtcol(1);
  // Starts at 1, so that the 0 expected below can come from nothing but the callback. It is stored
  // before Add, so once WaitFor has the answer the result is there to read.
  std::atomic<int> closeResult{1};
  link_.SetOnRecv([&](int err, const unsigned char* d, int n) {
    closeResult.store(link_.Close());
    log_.Add(err, d, n);
  });
  ASSERT_EQ(link_.Open(), kOpenDone);
  pty_.Send(kMarker);
  ASSERT_EQ(log_.WaitFor(1).size(), 1u);
  EXPECT_EQ(closeResult.load(), 0);
  EXPECT_EQ(link_.IsOpen(), 0);
  EXPECT_EQ(link_.Open(), kOpenDone);
}

}  // namespace
}  // namespace sumlet
