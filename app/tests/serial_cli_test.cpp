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
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } rows[] = {
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "AB0"},
       "bad hexadecimal 'AB0'"},
      {{"serial", "--device", "/dev/null", "--protocol", "fins", "--send", "ZZ"},
       "bad hexadecimal 'ZZ'"},
      {{"serial", "--device", "/dev/null", "--protocol", "modbus"}, "unknown protocol 'modbus'"},
      {{"serial", "--protocol", "fins"}, "serial needs --device PATH"},
      {{"serial", "--device", "/nonexistent/tty", "--protocol", "fins"},
       "cannot open /nonexistent/tty: -2, the device cannot be opened"},
  };
  for (const auto& row : rows) {
    const RunResult r = RunSumlet(row.args);
    EXPECT_EQ(r.status, 2) << Joined(row.args);
    EXPECT_EQ(r.out, "") << Joined(row.args);
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << Joined(row.args) << ": " << r.err;
  }
}

}  // namespace
}  // namespace sumlet::testing
