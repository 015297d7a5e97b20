#include "plclink/serkit.h"

#include <gtest/gtest.h>

#include <memory>

#include "plclink/tests/pty_controller.h"

namespace sumlet {
namespace {

using test::Bytes;
using test::PtyController;
using test::RecvLog;

class SerkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_.SetDevicePath(pty_.slavePath());
    link_.SetOnRecv([this](int err, const unsigned char* d, int n) { log_.add(err, d, n); });
  }

  void openAs(int protcol, std::uint32_t baud = 9600) {
    link_.SetProtcol(protcol);
    link_.SetBaudRate(baud);
    ASSERT_EQ(link_.Open(), 0);
  }

  PtyController pty_;
  RecvLog log_;
  Serkit link_;
};

TEST(SerkitDefaultsTest, PropertiesVersionAndDeviceName) {
  Serkit link;
  EXPECT_EQ(link.Port(), 1);
  EXPECT_EQ(link.BaudRate(), 9600u);
  EXPECT_EQ(link.Protcol(), 0);
  EXPECT_EQ(link.IsOpen.load(), 0);
  EXPECT_EQ(link.GetMajorSerkitVersion(), 2);
  EXPECT_EQ(link.GetMinorSerkitVersion(), 1);
  EXPECT_EQ(link.deviceName(), "/dev/ttyS0");
  link.SetPort(3);
  EXPECT_EQ(link.deviceName(), "/dev/ttyS2");
  link.SetDevicePath("/dev/ttyUSB0");
  EXPECT_EQ(link.deviceName(), "/dev/ttyUSB0");
}

TEST_F(SerkitTest, SyswayLineSettings) {
  openAs(0, 19200);
  termios tio = pty_.lineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B19200);
  EXPECT_EQ(cfgetispeed(&tio), B19200);
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_FALSE(tio.c_cflag & CRTSCTS);
  EXPECT_TRUE(tio.c_cflag & CREAD);
  EXPECT_TRUE(tio.c_cflag & CLOCAL);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_FALSE(tio.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INPCK));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  // A pseudo-terminal always reports 8 bits without parity, so the 7E2 size and parity
  // cannot be read back here.
}

TEST_F(SerkitTest, FinsLineSettings) {
  openAs(1, 115200);
  termios tio = pty_.lineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_FALSE(tio.c_cflag & CSTOPB);
  EXPECT_TRUE(tio.c_cflag & CRTSCTS);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(tio.c_cflag & PARENB);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
  EXPECT_EQ(link_.WriteTimeoutMs(), 2000);
}

TEST_F(SerkitTest, PortChangeTakesEffectOnlyAtNextOpen) {
  openAs(0, 9600);
  link_.SetBaudRate(38400);
  termios before = pty_.lineSettings();
  EXPECT_EQ(cfgetospeed(&before), B9600);
  ASSERT_EQ(link_.Close(), 0);
  ASSERT_EQ(link_.Open(), 0);
  termios tio = pty_.lineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B38400);
}

TEST_F(SerkitTest, OpenAndCloseResultCodes) {
  EXPECT_EQ(link_.Close(), -1);
  ASSERT_EQ(link_.Open(), 0);
  EXPECT_EQ(link_.IsOpen.load(), 1);
  EXPECT_EQ(link_.Open(), -1);
  EXPECT_EQ(link_.IsOpen.load(), 1);

  Serkit rival;
  rival.SetDevicePath(pty_.slavePath());
  EXPECT_EQ(rival.Open(), -2) << "a second open of the same device must fail";

  EXPECT_EQ(link_.Close(), 0);
  EXPECT_EQ(link_.IsOpen.load(), 0);
  EXPECT_EQ(link_.Close(), -1);
  EXPECT_EQ(rival.Open(), 0) << "Close releases the device";
}

TEST_F(SerkitTest, OpenRefusals) {
  Serkit missing;
  missing.SetDevicePath("/nonexistent/ttyNone");
  EXPECT_EQ(missing.Open(), -2);
  EXPECT_EQ(missing.IsOpen.load(), 0);

  Serkit notATerminal;
  notATerminal.SetDevicePath("/dev/null");
  EXPECT_EQ(notATerminal.Open(), -2);

  link_.SetBaudRate(12345);
  EXPECT_EQ(link_.Open(), -4);
  EXPECT_EQ(link_.IsOpen.load(), 0);
  EXPECT_FALSE(link_.CommStus()) << "no device after a failed open";
  link_.SetBaudRate(9600);
  EXPECT_EQ(link_.Open(), 0) << "a refused open releases the device";
}

TEST_F(SerkitTest, SendResultCodes) {
  const unsigned char frame[] = {0x40, 0x0D};
  EXPECT_EQ(link_.SendSysway(frame, 2), -3);
  EXPECT_EQ(link_.SendSyswayWait(frame, 2), -3);
  EXPECT_EQ(link_.SendFins(frame, 2), -3);
  EXPECT_EQ(link_.SendFinsWait(frame, 2), -3);
  EXPECT_EQ(link_.HoldNext.load(), 0);

  openAs(0);
  EXPECT_EQ(link_.SendFins(frame, 2), -2);
  EXPECT_EQ(link_.SendFinsWait(frame, 2), -2);
  EXPECT_EQ(link_.HoldNext.load(), 0);
  EXPECT_EQ(link_.SendSysway(frame, 2), 1);
  // Only the accepted send reached the line.
  EXPECT_EQ(pty_.receive(2), Bytes({0x40, 0x0D}));

  ASSERT_EQ(link_.Close(), 0);
  link_.SetProtcol(1);
  ASSERT_EQ(link_.Open(), 0);
  EXPECT_EQ(link_.SendSysway(frame, 2), -2);
  EXPECT_EQ(link_.SendSyswayWait(frame, 2), -2);
  const unsigned char fins[] = {0xAB, 0x00, 0x01, 0x7F};
  EXPECT_EQ(link_.SendFins(fins, 4), 1);
  EXPECT_EQ(pty_.receive(4), Bytes({0xAB, 0x00, 0x01, 0x7F}));
}

TEST_F(SerkitTest, SendCopiesTheCallersBytes) {
  openAs(1);
  {
    auto frame = std::make_unique<unsigned char[]>(3);
    frame[0] = 0x01;
    frame[1] = 0x02;
    frame[2] = 0x03;
    EXPECT_EQ(link_.SendFins(frame.get(), 3), 1);
  }
  EXPECT_EQ(pty_.receive(3), Bytes({0x01, 0x02, 0x03}));
}

TEST_F(SerkitTest, PlainSendClearsHoldEvenWhenRefused) {
  const unsigned char frame[] = {0x0D};
  openAs(0);
  ASSERT_EQ(link_.SendSyswayWait(frame, 1), 1);
  EXPECT_EQ(link_.HoldNext.load(), 1);
  EXPECT_EQ(link_.SendFins(frame, 1), -2);
  EXPECT_EQ(link_.HoldNext.load(), 0);
}

TEST_F(SerkitTest, ReadResponseAlwaysWritesTheWholeBuffer) {
  std::vector<unsigned char> dest(kResponseBufferSize, 0xEE);
  EXPECT_EQ(link_.ReadResponse(dest.data()), 0);
  EXPECT_EQ(dest, std::vector<unsigned char>(kResponseBufferSize, 0x00));
  EXPECT_EQ(link_.ResponseReady.load(), 0);
}

TEST_F(SerkitTest, SynchroRefusals) {
  EXPECT_EQ(link_.Synchro(), -3);
  openAs(0);
  link_.SyncAnswered.store(1);
  EXPECT_EQ(link_.Synchro(), -2);
  EXPECT_EQ(link_.SyncAnswered.load(), 0);
  EXPECT_EQ(link_.WriteTimeoutMs(), 2000);
  // Nothing was written: the next send is the first thing on the line.
  const unsigned char mark[] = {0x55};
  ASSERT_EQ(link_.SendSysway(mark, 1), 1);
  EXPECT_EQ(pty_.receive(1), Bytes({0x55}));
}

// The controller answers the given synchronisation request (0: never). The pump runs on the
// calling thread, so it can act as the controller between the waits deterministically.
struct SynchroCase {
  int answerOn;
  int expected;
  int requests;
};

class SynchroTest : public SerkitTest, public ::testing::WithParamInterface<SynchroCase> {};

TEST_P(SynchroTest, AnswerOnTry) {
  const SynchroCase c = GetParam();
  openAs(1);
  link_.SetSynchroWaitStep(std::chrono::milliseconds(0));
  int pumpCalls = 0;
  int requests = 0;
  bool timeoutInside = true;
  link_.SetMessagePump([&] {
    timeoutInside = timeoutInside && link_.WriteTimeoutMs() == 100;
    // Each try writes its request, then pumps up to ten times.
    if (pumpCalls++ % 10 != 0) return;
    ASSERT_EQ(pty_.receive(2), Bytes({0xAC, 0x01}));
    if (++requests != c.answerOn) return;
    pty_.send({0xAC, 0x55});
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (link_.SyncAnswered.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(link_.Synchro(), c.expected);
  EXPECT_EQ(requests, c.requests);
  EXPECT_TRUE(timeoutInside);
  EXPECT_EQ(link_.WriteTimeoutMs(), 2000);
  EXPECT_EQ(log_.errors().size(), 0u) << "a sync answer is not an answer";
}

INSTANTIATE_TEST_SUITE_P(Tries, SynchroTest,
                         ::testing::Values(SynchroCase{1, 0, 1}, SynchroCase{28, 0, 28},
                                           SynchroCase{29, -1, 29}, SynchroCase{30, -1, 30},
                                           SynchroCase{0, -1, 30}));

TEST(SerkitLifetimeTest, DestructionInEveryState) {
  PtyController pty;
  { Serkit neverOpened; }
  {
    Serkit waiting;
    waiting.SetDevicePath(pty.slavePath());
    ASSERT_EQ(waiting.Open(), 0);
  }
  {
    Serkit closed;
    closed.SetDevicePath(pty.slavePath());
    ASSERT_EQ(closed.Open(), 0);
    ASSERT_EQ(closed.Close(), 0);
  }
  {
    // Midway through a FINS frame and a Sysway answer without its CR.
    for (int protcol : {0, 1}) {
      Serkit midAnswer;
      midAnswer.SetDevicePath(pty.slavePath());
      midAnswer.SetProtcol(protcol);
      ASSERT_EQ(midAnswer.Open(), 0);
      pty.send({0xAB, 0x00, 0x10, 0x01});
    }
  }
  // The device was released each time.
  Serkit last;
  last.SetDevicePath(pty.slavePath());
  EXPECT_EQ(last.Open(), 0);
}

}  // namespace
}  // namespace sumlet
