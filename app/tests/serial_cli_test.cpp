// `sumlet serial` against a pseudo-terminal that plays the controller.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/tests/cli_test_support.h"

namespace sumlet::testing {
namespace {

// The controller's end of a pseudo-terminal; the program opens the other end.
class Controller {
 public:
  Controller() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    device_ = ptsname(master_);
  }
  ~Controller() {
    if (master_ >= 0) close(master_);
  }
  const std::string& Device() const { return device_; }

  // Up to `count` bytes that arrive within the guard time.
  std::string Read(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10000) <= 0) break;
      char chunk[256];
      const ssize_t n = read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  void Write(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Closes the controller's end: the line hangs up under the program.
  void HangUp() {
    close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string device_;
};

TEST(SerialCliTest, SendsFramesAndPrintsTheAnswers) {
  Controller controller;
  Child child({"serial", "--device", controller.Device(), "--protocol", "fins", "--send",
               "AB 00 01 7F", "--timeout", "2"});
  EXPECT_EQ(controller.Read(4), std::string("\xAB\x00\x01\x7F", 4));
  controller.Write(std::string("\xAB\x00\x02\xAA\xBB", 5));
  const RunResult r = child.Finish();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"tx 4 bytes: 1, written", "rx 5 bytes: AB0002AABB"}));
}

TEST(SerialCliTest, SyswayAnswersEndAtCarriageReturn) {
  Controller controller;
  Child child({"serial", "--device", controller.Device(), "--protocol", "sysway", "--wait",
               "--send", "5244300D", "--timeout", "2"});
  EXPECT_EQ(controller.Read(4), "RD0\r");
  controller.Write("OK");
  controller.Write("1\r");
  const RunResult r = child.Finish();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"tx 4 bytes: 1, written", "rx 4 bytes: 4F4B310D"}));
}

TEST(SerialCliTest, RefusesWhatItCannotDo) {
  const std::string timeoutReason = "--timeout takes seconds, more than 0 and at most 86400";
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } rows[] = {
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "AB0"},
       "bad hexadecimal 'AB0'"},
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "ZZ"},
       "bad hexadecimal 'ZZ'"},
      {{"serial", "--device", "/dev/null", "--protocol", "modbus"}, "unknown protocol 'modbus'"},
      {{"serial", "--protocol", "fins"}, "serial needs --device PATH"},
      {{"serial", "--device", "/nonexistent/tty", "--protocol", "fins"},
       "cannot open /nonexistent/tty: -2, the device cannot be opened: No such file or "
       "directory\n"},
      {{"serial", "--device", "/dev/null", "--protocol", "fins"},
       "cannot open /dev/null: -2, the device cannot be opened: not a terminal device\n"},
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "@/nonexistent/frame"},
       "cannot read /nonexistent/frame: No such file or directory"},
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "@/"},
       "cannot read /: Is a directory"},
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "-", "--send", "-"},
       "only one --send can read the standard input"},
  };
  for (const auto& row : rows) {
    const RunResult r = RunSumlet(row.args);
    EXPECT_EQ(r.status, 2) << Joined(row.args);
    EXPECT_EQ(r.out, "") << Joined(row.args);
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << Joined(row.args) << ": " << r.err;
  }
  for (const char* timeout : {"nan", "inf", "-1", "0", "1e10", "86401", "2s", ""}) {
    const std::vector<std::string> args{"serial", "--device",  "/dev/null", "--protocol",
                                        "fins",   "--timeout", timeout};
    const RunResult r = RunSumlet(args);
    EXPECT_EQ(r.status, 2) << Joined(args);
    EXPECT_NE(r.err.find(timeoutReason + ", not '" + timeout + "'"), std::string::npos)
        << Joined(args) << ": " << r.err;
  }
}

// A frame that a command line cannot hold: 200 KiB, written as text with line breaks.
std::string LargeFrame() {
  std::string frame(200 * 1024, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7 + i / 256);
  return frame;
}

std::string HexLines(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
    text += i % 32 == 31 ? '\n' : ' ';
  }
  return text;
}

// A file that lives as long as the test.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/sumlet-serial-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
      ADD_FAILURE() << "mkstemp";
      return;
    }
    path_ = name;
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(SerialCliTest, LargeFramesFromAFileOrStandardInput) {
  const std::string frame = LargeFrame();
  // Usually more than the line takes at once, so the rest follows from the queue; a reader on
  // the other core may drain the line while the first write goes on, and then it is all written
  // at once. Either way the whole frame arrives.
  const std::string prefix = "tx " + std::to_string(frame.size()) + " bytes: ";
  const auto sentLine = [&](const std::vector<std::string>& lines) {
    return lines == std::vector<std::string>{prefix + "0, under way"} ||
           lines == std::vector<std::string>{prefix + "1, written"};
  };
  const TempFile file(HexLines(frame));
  {
    Controller controller;
    Child child({"serial", "--device", controller.Device(), "--protocol", "fins", "--send",
                 "@" + file.Path(), "--timeout", "2"});
    EXPECT_TRUE(controller.Read(frame.size()) == frame);
    const RunResult r = child.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sentLine(Lines(r.out))) << r.out;
  }
  {
    Controller controller;
    Child child({"serial", "--device", controller.Device(), "--protocol", "sysway", "--send", "-",
                 "--timeout", "2"});
    child.Write(HexLines(frame));
    child.CloseInput();
    EXPECT_TRUE(controller.Read(frame.size()) == frame);
    const RunResult r = child.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sentLine(Lines(r.out))) << r.out;
  }
}

// What could not be done is said in a line and in the exit status.
TEST(SerialCliTest, MissingAnswersAndDroppedFramesFail) {
  const TempFile file(HexLines(LargeFrame()));
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> out;
  } rows[] = {
      {"no answer to --wait",
       {"--protocol", "sysway", "--wait", "--send", "5244300D", "--timeout", "0.3"},
       {"tx 4 bytes: 1, written", "rx no answer"}},
      {"no answer to --sync",
       {"--protocol", "fins", "--sync", "--timeout", "0.3"},
       {"synchro -1, no answer"}},
      {"a frame the controller does not take",
       {"--protocol", "fins", "--send", "@" + file.Path(), "--timeout", "0.3"},
       {"tx 204800 bytes: 0, under way", "tx dropped: 1 frame not sent whole"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Controller controller;
    std::vector<std::string> args{"serial", "--device", controller.Device()};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const RunResult r = RunSumlet(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Lines(r.out), row.out);
  }
}

// A frame announcing 5001 bytes, one more than the link keeps, whose body holds heads that
// announce too much as well, and at its end one that would take the next frame for its body.
std::string TooLongFrameWithHeadsInside() {
  std::string body(5001, '\x11');
  for (std::size_t i = 0; i + 3 < body.size(); i += 250) body.replace(i, 2, "\xAB\xF0");
  body.replace(body.size() - 3, 3, std::string("\xAB\x00\x10", 3));
  return "\xAB\x13\x89" + body;
}

// A frame that cannot be kept is one drop, and the clean frame right behind it comes.
TEST(SerialCliTest, ABadFrameIsOneDropAndTheFrameBehindItComes) {
  const struct {
    const char* name;
    std::string bad;
  } frames[] = {
      {"a corrupted length", std::string("\xAB\xFF\xFF", 3)},
      {"a too long frame with heads inside", TooLongFrameWithHeadsInside()},
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.name);
    Controller controller;
    Child child({"serial", "--device", controller.Device(), "--protocol", "fins", "--send", "00",
                 "--timeout", "2"});
    EXPECT_EQ(controller.Read(1), std::string(1, '\0'));
    controller.Write(frame.bad + std::string("\xAB\x00\x02\xAA\xBB", 5));
    const RunResult r = child.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  "tx 1 bytes: 1, written", "rx 5 bytes: AB0002AABB",
                  "rx dropped: 1 answer cut off by a pause or longer than 5000 bytes"}));
  }
}

// Nothing more can come over a line that has hung up: the program says so and ends, long
// before its timeout.
TEST(SerialCliTest, AHangUpEndsTheRunAndFails) {
  Controller controller;
  Child child({"serial", "--device", controller.Device(), "--protocol", "fins", "--send", "00",
               "--timeout", "30"});
  EXPECT_EQ(controller.Read(1), std::string(1, '\0'));
  controller.HangUp();
  const RunResult r = child.Finish();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"tx 1 bytes: 1, written", "line hung up"}));
}

// As for every subcommand, a transcript that cannot be written is a failure with a reason;
// the run ends there, as nothing more could be reported.
TEST(SerialCliTest, AnOutputThatCannotBeWrittenFailsWithAReason) {
  for (const auto& output : kUnwritableOutputs) {
    SCOPED_TRACE(output.name);
    Controller controller;
    Child child({"serial", "--device", controller.Device(), "--protocol", "fins", "--send",
                 "AB00017F", "--timeout", "2"},
                kJapaneseMessages, {Streams::Input::kPipe, output.output});
    const RunResult r = child.Finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(r.err.starts_with("sumlet: cannot write the output: ")) << r.err;
  }
}

}  // namespace
}  // namespace sumlet::testing
