#include "plclink/rx_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "plclink/tests/pty_controller.h"

namespace sumlet {
namespace {

using test::Bytes;
using test::PtyController;
using test::RecvLog;

class RxLoopTest : public ::testing::Test {
 protected:
  void openAs(int protcol) {
    link_.SetDevicePath(pty_.slavePath());
    link_.SetOnRecv([this](int err, const unsigned char* d, int n) { log_.add(err, d, n); });
    link_.SetProtcol(protcol);
    ASSERT_EQ(link_.Open(), 0);
  }

  Bytes held() {
    auto buffer = link_.ResponseBuffer();
    return Bytes(buffer.begin(), buffer.begin() + link_.ResponseLength());
  }

  // Waits (bounded) until the held answer is stored.
  bool waitReady() {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (link_.ResponseReady.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    return link_.ResponseReady.load() == 1;
  }

  PtyController pty_;
  RecvLog log_;
  Serkit link_;
};

Bytes finsFrame(std::size_t bodyLength, unsigned char fill) {
  Bytes frame{0xAB, static_cast<unsigned char>(bodyLength >> 8),
              static_cast<unsigned char>(bodyLength & 0xFF)};
  frame.insert(frame.end(), bodyLength, fill);
  return frame;
}

// A trailing marker frame proves that everything before it has been taken apart.
const Bytes kMarker{0xAB, 0x00, 0x01, 0xEE};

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
  openAs(1);
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& w : c.writes) pty_.send(w);
    pty_.send(kMarker);
    auto expected = c.answers;
    expected.push_back(kMarker);
    auto all = log_.waitFor(seen + expected.size());
    ASSERT_GE(all.size(), seen + expected.size());
    EXPECT_EQ(std::vector<Bytes>(all.begin() + seen, all.end()), expected);
    seen = all.size();
  }
  for (int err : log_.errors()) EXPECT_EQ(err, 0);
}

TEST_F(RxLoopTest, FinsSyncAnswerSetsFlagAndIsNoAnswer) {
  openAs(1);
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), 1);
  pty_.send({0xAC, 0x55});
  pty_.send(finsFrame(2, 0x42));
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(link_.SyncAnswered.load(), 1);
  EXPECT_EQ(held(), finsFrame(2, 0x42)) << "the sync answer must not end the hold";
  pty_.send(kMarker);
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{kMarker});
}

TEST_F(RxLoopTest, HoldCycle) {
  openAs(1);
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), 1);
  EXPECT_EQ(link_.HoldNext.load(), 1);
  pty_.send(finsFrame(3, 0x01));
  pty_.send(finsFrame(1, 0x02));
  // The second answer is raised; by then the first has been stored.
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{finsFrame(1, 0x02)});
  EXPECT_EQ(link_.ResponseReady.load(), 1);
  EXPECT_EQ(link_.HoldNext.load(), 0);

  std::vector<unsigned char> dest(kResponseBufferSize, 0xEE);
  EXPECT_EQ(link_.ReadResponse(dest.data()), 6);
  EXPECT_EQ(Bytes(dest.begin(), dest.begin() + 6), finsFrame(3, 0x01));
  auto whole = link_.ResponseBuffer();
  EXPECT_EQ(dest, std::vector<unsigned char>(whole.begin(), whole.end()));
  EXPECT_EQ(link_.ResponseReady.load(), 0);

  // A wait send while stored goes back to holding; the old answer stays until overwritten.
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), 1);
  EXPECT_EQ(link_.ResponseReady.load(), 0);
  EXPECT_EQ(held(), finsFrame(3, 0x01));
  pty_.send(finsFrame(0, 0));
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(held(), finsFrame(0, 0));
}

TEST_F(RxLoopTest, PlainSendCancelsHold) {
  openAs(1);
  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), 1);
  ASSERT_EQ(link_.SendFins(kMarker.data(), 4), 1);
  pty_.send(kMarker);
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{kMarker});
  EXPECT_EQ(link_.ResponseReady.load(), 0);
}

TEST_F(RxLoopTest, FinsOversizeAnswerIsCutAndFramingKept) {
  openAs(1);
  const Bytes big = finsFrame(6000, 0x5A);
  pty_.send(big);
  pty_.send(kMarker);
  auto answers = log_.waitFor(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], Bytes(big.begin(), big.begin() + kResponseBufferSize));
  EXPECT_EQ(answers[1], kMarker);

  // Largest frame that fits is whole.
  pty_.send(finsFrame(4997, 0x11));
  ASSERT_EQ(log_.waitFor(3).size(), 3u);
  EXPECT_EQ(log_.waitFor(3)[2], finsFrame(4997, 0x11));

  ASSERT_EQ(link_.SendFinsWait(kMarker.data(), 4), 1);
  pty_.send(big);
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(link_.ResponseLength(), kResponseBufferSize);
  EXPECT_EQ(held(), Bytes(big.begin(), big.begin() + kResponseBufferSize));
}

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST_F(RxLoopTest, SyswayDelimiting) {
  openAs(0);
  pty_.send(text("@00RD"));
  pty_.send(text("0000*"));
  pty_.send(text("\r"));
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{text("@00RD0000*\r")})
      << "bytes without a CR wait for it";
  pty_.send(text("@01\r@02\r"));
  auto answers = log_.waitFor(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], text("@01\r@02\r")) << "answers queued together come as one";
  for (int err : log_.errors()) EXPECT_EQ(err, 0);
}

TEST_F(RxLoopTest, SyswayHoldAndOversize) {
  openAs(0);
  ASSERT_EQ(link_.SendSyswayWait(kMarker.data(), 1), 1);
  pty_.send(text("A\r"));
  ASSERT_TRUE(waitReady());
  EXPECT_EQ(held(), text("A\r"));

  Bytes big(7000, 'x');
  big.back() = '\r';
  pty_.send(big);
  auto answers = log_.waitFor(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], Bytes(big.begin(), big.begin() + kResponseBufferSize));
  // The cut-off rest is gone, not the start of the next answer.
  pty_.send(text("B\r"));
  EXPECT_EQ(log_.waitFor(2).back(), text("B\r"));
}

TEST_F(RxLoopTest, CloseOpenCyclesKeepReceiving) {
  openAs(1);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    pty_.send(finsFrame(1, static_cast<unsigned char>(cycle)));
    ASSERT_EQ(log_.waitFor(cycle + 1).size(), static_cast<std::size_t>(cycle + 1));
    ASSERT_EQ(link_.Close(), 0);
    ASSERT_EQ(link_.Open(), 0);
  }
  // A half frame left before a close does not swallow the next one.
  pty_.send({0xAB, 0x00});
  ASSERT_EQ(link_.Close(), 0);
  ASSERT_EQ(link_.Open(), 0);
  pty_.send(kMarker);
  EXPECT_EQ(log_.waitFor(4).back(), kMarker);
}

TEST_F(RxLoopTest, ProtcolChangeOnOpenLinkSwitchesFraming) {
  openAs(0);
  link_.SetProtcol(1);
  pty_.send(kMarker);
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{kMarker});
  link_.SetProtcol(0);
  pty_.send(text("Z\r"));
  EXPECT_EQ(log_.waitFor(2).back(), text("Z\r"));
}

TEST_F(RxLoopTest, OtherProtcolLeavesLineAndQueueAlone) {
  openAs(1);
  ASSERT_EQ(link_.Close(), 0);
  link_.SetProtcol(2);
  link_.SetBaudRate(19200);
  ASSERT_EQ(link_.Open(), 0);
  termios tio = pty_.lineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B9600) << "the line keeps what it had";
  EXPECT_TRUE(link_.CommStus());
  // Bytes wait unread until a protocol is chosen.
  pty_.send(kMarker);
  link_.SetProtcol(1);
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{kMarker});
}

TEST_F(RxLoopTest, FlashForgetsHalfReceivedFrame) {
  openAs(1);
  pty_.send({0xAB, 0x00, 0x05, 0x01});
  EXPECT_NE(link_.Flash(), 0);
  pty_.send(kMarker);
  EXPECT_EQ(log_.waitFor(1), std::vector<Bytes>{kMarker});
}

TEST_F(RxLoopTest, WritesTheLineCannotTakeAtOnceFollowInOrder) {
  openAs(0);
  const std::size_t size = 1 << 20;
  {
    auto large = std::make_unique<unsigned char[]>(size);
    for (std::size_t i = 0; i < size; ++i) large[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(link_.SendSysway(large.get(), static_cast<int>(size)), 0) << "still under way";
  }
  const unsigned char tail[] = {'E', 'N', 'D'};
  EXPECT_EQ(link_.SendSysway(tail, 3), 0) << "queued behind the first";
  Bytes got = pty_.receive(size + 3);
  ASSERT_EQ(got.size(), size + 3);
  bool intact = true;
  for (std::size_t i = 0; i < size; ++i)
    intact = intact && got[i] == static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(intact);
  EXPECT_EQ(Bytes(got.end() - 3, got.end()), text("END"));
}

TEST_F(RxLoopTest, CloseFromInsideOnRecv) {
  link_.SetDevicePath(pty_.slavePath());
  link_.SetProtcol(1);
  std::atomic<int> closeResult{1};
  link_.SetOnRecv([&](int err, const unsigned char* d, int n) {
    closeResult.store(link_.Close());
    log_.add(err, d, n);
  });
  ASSERT_EQ(link_.Open(), 0);
  pty_.send(kMarker);
  ASSERT_EQ(log_.waitFor(1).size(), 1u);
  EXPECT_EQ(closeResult.load(), 0);
  EXPECT_EQ(link_.IsOpen.load(), 0);
  EXPECT_EQ(link_.Open(), 0);
}

}  // namespace
}  // namespace sumlet
