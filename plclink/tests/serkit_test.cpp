/*
 * Checks the public face of the link: defaults, line settings, result codes, the send queue, the
 * hold, hang-ups and synchronisation. The fixture points the link at a pseudo-terminal, and the
 * tests judge a send by what the controller's side then reads and a setting by what the master
 * reports for the line. Path, protocol and baud rate are set before Open, which applies them.
 * Counts and flags that change behind the test's back are waited for with Eventually before they
 * are relied on.
 */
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
    link_.SetDevicePath(pty_.SlavePath());
    link_.SetOnRecv([this](int err, const unsigned char* d, int n) { log_.Add(err, d, n); });
  }

  void OpenAs(int protcol, std::uint32_t baud = 9600) {
    link_.SetProtcol(protcol);
    link_.SetBaudRate(baud);
    ASSERT_EQ(link_.Open(), kOpenDone);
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
  EXPECT_EQ(link.IsOpen(), 0);
  EXPECT_EQ(link.GetMajorSerkitVersion(), 2);
  EXPECT_EQ(link.GetMinorSerkitVersion(), 1);
  // Ports count from 1 and device names from 0, so port 3 is ttyS2. A device path, once set, takes
  // the place of the name made from the port.
  EXPECT_EQ(link.DeviceName(), "/dev/ttyS0");
  link.SetPort(3);
  EXPECT_EQ(link.DeviceName(), "/dev/ttyS2");
  link.SetDevicePath("/dev/ttyUSB0");
  EXPECT_EQ(link.DeviceName(), "/dev/ttyUSB0");
  EXPECT_EQ(link.InterByteGap(), std::chrono::milliseconds(20));
  EXPECT_EQ(link.WriteTimeoutMs(), 2000);
}

TEST(SerkitDefaultsTest, InterByteGapFollowsTheLineRate) {
  using std::chrono::milliseconds;
  // The gaps agree with 44 bit times rounded up to whole milliseconds, but no less than 20: 44000
  // / 1200 is 36.7 and gives 37, 44000 / 300 gives 147, while 9600 baud would need less than 5.
  // Rate 0, which cannot be divided by, gets the 20 as well.
  const struct {
    std::uint32_t baud;
    milliseconds gap;
  } rows[] = {
      {4000000, milliseconds(20)}, {115200, milliseconds(20)}, {9600, milliseconds(20)},
      {1200, milliseconds(37)},    {300, milliseconds(147)},   {50, milliseconds(880)},
      {0, milliseconds(20)},
  };
  for (const auto& row : rows) EXPECT_EQ(InterByteGapFor(row.baud), row.gap) << row.baud;
}

TEST_F(SerkitTest, InterByteGapOfTheOpenLine) {
  OpenAs(1, 300);
  EXPECT_EQ(link_.InterByteGap(), std::chrono::milliseconds(147));
  link_.SetInterByteGap(std::chrono::milliseconds(5));
  EXPECT_EQ(link_.InterByteGap(), std::chrono::milliseconds(5));
  link_.SetInterByteGap(std::chrono::milliseconds(0));
  EXPECT_EQ(link_.InterByteGap(), std::chrono::milliseconds(147));
}

TEST_F(SerkitTest, SyswayLineSettings) {
  OpenAs(0, 19200);
  termios tio = pty_.LineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B19200);
  EXPECT_EQ(cfgetispeed(&tio), B19200);
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_FALSE(tio.c_cflag & CRTSCTS);
  EXPECT_TRUE(tio.c_cflag & CREAD);
  EXPECT_TRUE(tio.c_cflag & CLOCAL);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  // ICRNL would turn the CR that ends a Sysway answer into NL, IXON would take bytes out of the
  // data as flow control, and ISTRIP would cut off the eighth bit.
  EXPECT_FALSE(tio.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INPCK));
  EXPECT_FALSE(tio.c_oflag & OPOST);
  // A pseudo-terminal always reports 8 bits without parity, so the 7E2 size and parity
  // cannot be read back here.
}

TEST_F(SerkitTest, FinsLineSettings) {
  OpenAs(1, 115200);
  termios tio = pty_.LineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  EXPECT_FALSE(tio.c_cflag & CSTOPB);
  EXPECT_TRUE(tio.c_cflag & CRTSCTS);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(tio.c_cflag & PARENB);
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));
  EXPECT_EQ(link_.WriteTimeoutMs(), 2000);
}

TEST_F(SerkitTest, PortChangeTakesEffectOnlyAtNextOpen) {
  OpenAs(0, 9600);
  link_.SetBaudRate(38400);
  termios before = pty_.LineSettings();
  EXPECT_EQ(cfgetospeed(&before), B9600);
  ASSERT_EQ(link_.Close(), kCloseDone);
  ASSERT_EQ(link_.Open(), kOpenDone);
  termios tio = pty_.LineSettings();
  EXPECT_EQ(cfgetospeed(&tio), B38400);
}

TEST_F(SerkitTest, OpenAndCloseResultCodes) {
  EXPECT_EQ(link_.Close(), kCloseNotOpen);
  ASSERT_EQ(link_.Open(), kOpenDone);
  EXPECT_EQ(link_.IsOpen(), 1);
  EXPECT_EQ(link_.Open(), kOpenAlreadyOpen);
  EXPECT_EQ(link_.IsOpen(), 1);

  Serkit rival;
  rival.SetDevicePath(pty_.SlavePath());
  EXPECT_EQ(rival.Open(), kOpenDeviceRefused) << "a second open of the same device must fail";

  EXPECT_EQ(link_.Close(), kCloseDone);
  EXPECT_EQ(link_.IsOpen(), 0);
  EXPECT_EQ(link_.Close(), kCloseNotOpen);
  EXPECT_EQ(rival.Open(), kOpenDone) << "Close releases the device";
}

TEST_F(SerkitTest, OpenRefusalsTellTheSystemsReason) {
  const struct {
    const char* device;
    const char* reason;
  } rows[] = {
      {"/nonexistent/ttyNone", "No such file or directory"},
      {"/dev/null", "not a terminal device"},
      {"/dev", "Is a directory"},
  };
  for (const auto& row : rows) {
    Serkit link;
    link.SetDevicePath(row.device);
    EXPECT_EQ(link.Open(), kOpenDeviceRefused) << row.device;
    EXPECT_EQ(link.IsOpen(), 0) << row.device;
    EXPECT_EQ(link.OpenError(), row.reason) << row.device;
  }

  ASSERT_EQ(link_.Open(), kOpenDone);
  EXPECT_EQ(link_.OpenError(), "");
  Serkit rival;
  rival.SetDevicePath(pty_.SlavePath());
  EXPECT_EQ(rival.Open(), kOpenDeviceRefused);
  EXPECT_EQ(rival.OpenError(), "Device or resource busy");
  ASSERT_EQ(link_.Close(), kCloseDone);

  // 12345 is no rate the terminal interface has a constant for. The device itself opens, so the
  // code is kOpenLineRefused instead of kOpenDeviceRefused, and the link has to let go of the
  // device again for the next open to succeed.
  link_.SetBaudRate(12345);
  EXPECT_EQ(link_.Open(), kOpenLineRefused);
  EXPECT_EQ(link_.OpenError(), "Invalid argument");
  EXPECT_EQ(link_.IsOpen(), 0);
  EXPECT_FALSE(link_.CommStus()) << "no device after a failed open";
  link_.SetBaudRate(9600);
  EXPECT_EQ(link_.Open(), kOpenDone) << "a refused open releases the device";
  EXPECT_EQ(link_.OpenError(), "");
}

TEST_F(SerkitTest, SendResultCodes) {
  const unsigned char frame[] = {0x40, 0x0D};
  EXPECT_EQ(link_.SendSysway(frame, 2), kSendNotOpen);
  EXPECT_EQ(link_.SendSyswayWait(frame, 2), kSendNotOpen);
  EXPECT_EQ(link_.SendFins(frame, 2), kSendNotOpen);
  EXPECT_EQ(link_.SendFinsWait(frame, 2), kSendNotOpen);
  EXPECT_EQ(link_.HoldNext(), 0);

  OpenAs(0);
  EXPECT_EQ(link_.SendFins(frame, 2), kSendWrongProtcol);
  EXPECT_EQ(link_.SendFinsWait(frame, 2), kSendWrongProtcol);
  EXPECT_EQ(link_.HoldNext(), 0);
  EXPECT_EQ(link_.SendSysway(frame, 2), kSendWritten);
  // Only the accepted send reached the line.
  EXPECT_EQ(pty_.Receive(2), Bytes({0x40, 0x0D}));

  ASSERT_EQ(link_.Close(), kCloseDone);
  link_.SetProtcol(1);
  ASSERT_EQ(link_.Open(), kOpenDone);
  EXPECT_EQ(link_.SendSysway(frame, 2), kSendWrongProtcol);
  EXPECT_EQ(link_.SendSyswayWait(frame, 2), kSendWrongProtcol);
  const unsigned char fins[] = {0xAB, 0x00, 0x01, 0x7F};
  EXPECT_EQ(link_.SendFins(fins, 4), kSendWritten);
  // A null pointer is refused with length 4 but accepted with length 0, when there is nothing to
  // read through it; a negative length is refused even with a good pointer.
  EXPECT_EQ(link_.SendFins(nullptr, 4), kSendInvalid);
  EXPECT_EQ(link_.SendFinsWait(fins, -1), kSendInvalid);
  EXPECT_EQ(link_.HoldNext(), 0) << "a refused wait send holds nothing";
  EXPECT_EQ(link_.SendFins(nullptr, 0), kSendWritten) << "an empty frame";
  EXPECT_EQ(pty_.Receive(4), Bytes({0xAB, 0x00, 0x01, 0x7F}));
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  // Multiplying by 7 walks through all 256 byte values before it repeats, so a lost, doubled or
  // swapped byte breaks the pattern visibly.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  return bytes;
}

// In the send tests the controller reads nothing at first, so the line takes only what the
// pseudo-terminal buffers (a few KiB) and the rest waits in the link's queue.
TEST_F(SerkitTest, SendQueueIsBoundedAndRefusesWhole) {
  OpenAs(0);
  const Bytes tooLarge(kSendQueueLimit + 1, 'a');
  EXPECT_EQ(link_.SendSysway(tooLarge.data(), static_cast<int>(tooLarge.size())), kSendQueueFull);
  const Bytes full = Pattern(kSendQueueLimit);
  EXPECT_EQ(link_.SendSysway(full.data(), static_cast<int>(full.size())), kSendUnderWay);
  EXPECT_EQ(link_.SendSyswayWait(full.data(), static_cast<int>(full.size())), kSendQueueFull);
  EXPECT_EQ(link_.HoldNext(), 0) << "a refused wait send holds nothing";
  // The 3 bytes fit because the pseudo-terminal has already taken more than that from the full
  // frame, while another full frame does not.
  const unsigned char tail[] = {'E', 'N', 'D'};
  EXPECT_EQ(link_.SendSysway(tail, 3), kSendUnderWay) << "what fits is still taken";

  Bytes expected = full;
  expected.insert(expected.end(), tail, tail + 3);
  EXPECT_TRUE(pty_.Receive(expected.size()) == expected) << "accepted frames whole, in order";
  const unsigned char mark[] = {'M'};
  // Any code from kSendUnderWay up will do, since the byte may leave at once or be queued. Had a
  // refused frame been kept, its bytes would be read here in place of M.
  EXPECT_GE(link_.SendSysway(mark, 1), kSendUnderWay);
  EXPECT_EQ(pty_.Receive(1), Bytes{'M'}) << "refused frames never went out";
  EXPECT_EQ(link_.DroppedSends(), 0);
}

TEST_F(SerkitTest, FinsFrameThatHasBegunIsNeverCut) {
  link_.SetFinsWriteTimeout(std::chrono::milliseconds(20));
  OpenAs(1);
  EXPECT_EQ(link_.WriteTimeoutMs(), 20);
  // 300 KiB is far more than the pseudo-terminal buffers, so this frame has begun but cannot
  // finish. The 20 ms then run out while both frames wait, yet only the one with no byte out may
  // be dropped: cutting the first would leave the controller with part of a frame.
  const Bytes begun = Pattern(300 * 1024);
  ASSERT_EQ(link_.SendFins(begun.data(), static_cast<int>(begun.size())), kSendUnderWay);
  const Bytes waiting{0xAB, 0x00, 0x01, 0x02};
  ASSERT_EQ(link_.SendFins(waiting.data(), 4), kSendUnderWay);
  // The second frame's time runs out before its first byte can leave.
  ASSERT_TRUE(test::Eventually([&] { return link_.DroppedSends() == 1; }));

  EXPECT_TRUE(pty_.Receive(begun.size()) == begun) << "the frame that had begun goes out whole";
  const Bytes next{0xAB, 0x00, 0x00};
  EXPECT_GE(link_.SendFins(next.data(), 3), kSendUnderWay);
  EXPECT_EQ(pty_.Receive(3), next) << "the dropped frame never went out";
  EXPECT_EQ(link_.DroppedSends(), 1);
}

TEST_F(SerkitTest, FlashAndCloseCountWhatTheyDrop) {
  OpenAs(0);
  const Bytes large(200 * 1024, 'z');
  ASSERT_EQ(link_.SendSysway(large.data(), static_cast<int>(large.size())), kSendUnderWay);
  EXPECT_NE(link_.Flash(), 0);
  EXPECT_EQ(link_.DroppedSends(), 1);
  ASSERT_EQ(link_.SendSysway(large.data(), static_cast<int>(large.size())), kSendUnderWay);
  ASSERT_EQ(link_.Close(), kCloseDone);
  EXPECT_EQ(link_.DroppedSends(), 2) << "still readable after Close";
  ASSERT_EQ(link_.Open(), kOpenDone);
  EXPECT_EQ(link_.DroppedSends(), 0) << "counted anew for each link";
}

TEST_F(SerkitTest, HungUpLineReportsWhatItCannotSend) {
  OpenAs(0);
  const Bytes large(200 * 1024, 'z');
  ASSERT_EQ(link_.SendSysway(large.data(), static_cast<int>(large.size())), kSendUnderWay);
  pty_.Hangup();
  // The frame that was under way when the line hung up is counted as dropped. The wait is needed
  // because Hangup may return before the link has noticed.
  ASSERT_TRUE(test::Eventually([&] { return link_.DroppedSends() == 1; }));
  const unsigned char frame[] = {'A', 0x0D};
  EXPECT_EQ(link_.SendSyswayWait(frame, 2), kSendWriteFailed);
  EXPECT_EQ(link_.HoldNext(), 0) << "no answer can come to a frame that never left";
}

// The receive thread notices a hang-up while it waits for answers, whatever the framing.
TEST(SerkitHangUpTest, HangUpIsReportedUntilTheNextOpen) {
  for (int protcol : {kProtcolSysway, kProtcolFins}) {
    SCOPED_TRACE(protcol);
    Serkit link;
    auto pty = std::make_unique<PtyController>();
    link.SetDevicePath(pty->SlavePath());
    link.SetProtcol(protcol);
    ASSERT_EQ(link.Open(), kOpenDone);
    EXPECT_EQ(link.LineHungUp(), 0);
    pty->Hangup();
    EXPECT_TRUE(test::Eventually([&] { return link.LineHungUp() == 1; }));
    ASSERT_EQ(link.Close(), kCloseDone);
    EXPECT_EQ(link.LineHungUp(), 1) << "still readable after Close";
    // A closed master cannot be opened again, so the reopened link gets a new pseudo-terminal. The
    // old one is destroyed by the assignment; its second Hangup does nothing, as master_ is
    // already -1.
    pty = std::make_unique<PtyController>();
    link.SetDevicePath(pty->SlavePath());
    ASSERT_EQ(link.Open(), kOpenDone);
    EXPECT_EQ(link.LineHungUp(), 0) << "a new line";
  }
}

TEST_F(SerkitTest, SendCopiesTheCallersBytes) {
  OpenAs(1);
  {
    auto frame = std::make_unique<unsigned char[]>(3);
    frame[0] = 0x01;
    frame[1] = 0x02;
    frame[2] = 0x03;
    EXPECT_EQ(link_.SendFins(frame.get(), 3), kSendWritten);
  }
  EXPECT_EQ(pty_.Receive(3), Bytes({0x01, 0x02, 0x03}));
}

TEST_F(SerkitTest, PlainSendClearsHoldEvenWhenRefused) {
  const unsigned char frame[] = {0x0D};
  OpenAs(0);
  ASSERT_EQ(link_.SendSyswayWait(frame, 1), kSendWritten);
  EXPECT_EQ(link_.HoldNext(), 1);
  // FINS does not fit the Sysway link, so the send is refused, but the call still clears the hold
  // set by the wait send before it.
  EXPECT_EQ(link_.SendFins(frame, 1), kSendWrongProtcol);
  EXPECT_EQ(link_.HoldNext(), 0);
}

TEST_F(SerkitTest, ReadResponseAlwaysWritesTheWholeBuffer) {
  // The 0xEE fill proves that zeros are really written: with no answer stored the length is 0, but
  // all kResponseBufferSize bytes of dest are overwritten, so a caller must provide that much
  // room.
  std::vector<unsigned char> dest(kResponseBufferSize, 0xEE);
  EXPECT_EQ(link_.ReadResponse(dest.data()), 0);
  EXPECT_EQ(dest, std::vector<unsigned char>(kResponseBufferSize, 0x00));
  EXPECT_EQ(link_.ResponseReady(), 0);
}

TEST_F(SerkitTest, SynchroRefusals) {
  EXPECT_EQ(link_.Synchro(), kSynchroNotOpen);
  OpenAs(1);
  // The sync flag is set first under FINS, so that the 0 checked after the Sysway refusal means
  // that it was cleared.
  pty_.Send({0xAC, 0x55});
  ASSERT_TRUE(test::Eventually([&] { return link_.SyncAnswered() == 1; }));
  ASSERT_EQ(link_.Close(), kCloseDone);
  OpenAs(0);
  EXPECT_EQ(link_.Synchro(), kSynchroSysway);
  EXPECT_EQ(link_.SyncAnswered(), 0);
  EXPECT_EQ(link_.WriteTimeoutMs(), 2000);
  // Nothing was written: the next send is the first thing on the line.
  const unsigned char mark[] = {0x55};
  ASSERT_EQ(link_.SendSysway(mark, 1), kSendWritten);
  EXPECT_EQ(pty_.Receive(1), Bytes({0x55}));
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
  OpenAs(1);
  // Zero takes the waiting out of the tries, so 30 of them cost hardly any time.
  link_.SetSynchroWaitStep(std::chrono::milliseconds(0));
  int pumpCalls = 0;
  int requests = 0;
  bool timeoutInside = true;
  link_.SetMessagePump([&] {
    timeoutInside = timeoutInside && link_.WriteTimeoutMs() == 100;
    // Each try writes its request, then pumps up to ten times.
    if (pumpCalls++ % 10 != 0) return;
    // Calls 0, 10, 20 and so on get this far, the first of each try, and act as the controller;
    // the nine after them have returned. With answerOn 0 no request matches, because the count
    // starts at 1.
    ASSERT_EQ(pty_.Receive(2), Bytes({0xAC, 0x01}));
    if (++requests != c.answerOn) return;
    pty_.Send({0xAC, 0x55});
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    // Synchro must find the flag within this try; without the wait the receive thread could set it
    // a try later and `requests` would vary.
    while (link_.SyncAnswered() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(link_.Synchro(), c.expected);
  EXPECT_EQ(requests, c.requests);
  EXPECT_TRUE(timeoutInside);
  EXPECT_EQ(link_.WriteTimeoutMs(), 2000);
  EXPECT_EQ(log_.Errors().size(), 0u) << "a sync answer is not an answer";
}

// An answer to request 28 still succeeds. One to request 29 or 30 ends the tries there but gives
// -1, and with no answer at all 30 requests go out.
INSTANTIATE_TEST_SUITE_P(Tries, SynchroTest,
                         ::testing::Values(SynchroCase{1, 0, 1}, SynchroCase{28, 0, 28},
                                           SynchroCase{29, -1, 29}, SynchroCase{30, -1, 30},
                                           SynchroCase{0, -1, 30}));

TEST(SerkitLifetimeTest, DestructionInEveryState) {
  // One pseudo-terminal serves the scopes below, so a link that kept the device open when
  // destroyed would make the next Open fail.
  PtyController pty;
  { Serkit neverOpened; }
  {
    Serkit waiting;
    waiting.SetDevicePath(pty.SlavePath());
    ASSERT_EQ(waiting.Open(), kOpenDone);
  }
  {
    Serkit closed;
    closed.SetDevicePath(pty.SlavePath());
    ASSERT_EQ(closed.Open(), kOpenDone);
    ASSERT_EQ(closed.Close(), kCloseDone);
  }
  {
    // Midway through a FINS frame and a Sysway answer without its CR.
    for (int protcol : {0, 1}) {
      Serkit midAnswer;
      midAnswer.SetDevicePath(pty.SlavePath());
      midAnswer.SetProtcol(protcol);
      ASSERT_EQ(midAnswer.Open(), kOpenDone);
      // AB 00 10 announces 16 bytes of which 1 comes, and none of the four is a CR, so both
      // protocols are left waiting.
      pty.Send({0xAB, 0x00, 0x10, 0x01});
    }
  }
  // The device was released each time.
  Serkit last;
  last.SetDevicePath(pty.SlavePath());
  EXPECT_EQ(last.Open(), kOpenDone);
}

}  // namespace
}  // namespace sumlet
