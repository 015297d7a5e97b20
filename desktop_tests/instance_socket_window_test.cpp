// The single-instance socket of the real program: it keeps answering under a flood of idle
// connections, and a start that can neither reach the running copy nor run alone says why,
// also when another local user has taken the socket's folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"
#include "desktop_tests/x_session.h"
#include "instance/tests/other_user.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

int Connect(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class InstanceSocketWindowTest : public DesktopTest {
 protected:
  void SetUp() override { StartSession({"Xvfb", "openbox", "xdotool"}, "xvfb, openbox, xdotool"); }

  void TearDown() override {
    sumlet_.Kill();
    EndSession({"sumlet.log", "second.log", "xdotool.log", "openbox.log", "xvfb.log"});
  }

  std::vector<std::string> Sumlet(std::vector<std::string> args = {}) const {
    args.insert(args.begin(), (App() / "sumlet").string());
    return args;
  }

  // A mapped window whose name is exactly `name`, as xdotool's decimal id; empty when there
  // is none. The application's hidden leader window carries the same name as a message box.
  std::string VisibleWindowNamed(const std::string& name) {
    const fs::path found = root_ / "search.txt";
    fs::remove(found);
    RunToEnd({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, session_->Env(),
             found);
    const std::string text = ReadFile(found);
    return text.substr(0, text.find('\n'));
  }

  // Runs a start that must refuse: it shows the reason in a message box and on standard
  // error, opens no window of its own, and ends with 1 once the box is dismissed.
  void ExpectRefusedStart(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& reason) {
    SCOPED_TRACE(argv.back());
    // The box of an earlier start may still be on the screen for a moment after its end.
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindowNamed("Sumlet").empty(); }));
    const fs::path log = root_ / "second.log";
    fs::remove(log);
    ChildProcess start(argv, env, log);
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = VisibleWindowNamed("Sumlet")).empty(); }))
        << "no message box";
    EXPECT_EQ(session_->FindWindow("SUMLET"), 0u) << "a window of its own appeared";
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).find(reason) != std::string::npos; }))
        << ReadFile(log);
    // Return dismisses the box once it has the focus. A box that the window manager has not
    // taken over yet misses the activation, so the press is repeated until the start ends.
    EXPECT_TRUE(WaitUntil([&] {
      box = VisibleWindowNamed("Sumlet");
      if (!box.empty()) {
        RunToEnd({"xdotool", "windowactivate", "--sync", box, "key", "Return"}, session_->Env(),
                 root_ / "xdotool.log", std::chrono::seconds(5));
      }
      return start.WaitExit(std::chrono::milliseconds(200)).has_value();
    })) << "the box was not dismissed";
    EXPECT_EQ(start.WaitExit(), 1);
  }

  ChildProcess sumlet_;
};

TEST_F(InstanceSocketWindowTest, IdleConnectionsDoNotSilenceTheRunningCopy) {
  // The program gets the usual limit of 1,024 descriptors; the test opens more.
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 2048) GTEST_SKIP() << "this process may not open 2,048 descriptors";
  const rlimit usual{1024, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
  sumlet_ = ChildProcess(Sumlet(), session_->Env(), root_ / "sumlet.log");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit more{2048, limit.rlim_max};
  if (limit.rlim_cur < 2048) {
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &more), 0);
  }

  const xcb_window_t window = WaitForWindow("SUMLET");
  ASSERT_NE(window, 0u) << "no window named SUMLET appeared";
  fs::path socketPath;
  ASSERT_TRUE(WaitUntil([&] {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "runtime", error)) {
      if (entry.is_socket()) socketPath = entry.path();
    }
    return !socketPath.empty();
  }));

  // As many idle connections as once made the listener give up for good.
  std::vector<int> idle;
  for (int i = 0; i < 1010; ++i) {
    const int fd = Connect(socketPath);
    if (fd < 0) break;
    idle.push_back(fd);
  }
  EXPECT_EQ(idle.size(), 1010u);
  ASSERT_TRUE(session_->Sync(window)) << "the program did not answer a ping";

  EXPECT_EQ(RunToEnd(Sumlet({"--toggle"}), session_->Env(), root_ / "second.log"), 0);
  EXPECT_TRUE(WaitUntil([&] { return !session_->IsViewable(window); }))
      << "the toggle did not reach the running copy";
  for (const int fd : idle) close(fd);
  EXPECT_EQ(RunToEnd(Sumlet({"--toggle"}), session_->Env(), root_ / "second.log"), 0);
  EXPECT_TRUE(WaitUntil([&] { return session_->IsViewable(window); }));
  EXPECT_FALSE(sumlet_.ExitCode().has_value()) << "the running copy ended";
}

TEST_F(InstanceSocketWindowTest, LockHeldByACopyThatDoesNotAnswerIsReported) {
  const fs::path folder = root_ / "runtime" / "sumlet";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const int lock = open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);

  // The reason in the language of the start: the locale's, or the one it names.
  const struct {
    const char* locale;
    std::vector<std::string> options;
    const char* reason;
  } starts[] = {
      {"C.UTF-8", {}, "another copy of the program holds the lock, but does not answer"},
      {"ja_JP.UTF-8", {}, "別のコピーがロックを持っていますが、"},
      {"C.UTF-8", {"--lang", "ja"}, "別のコピーがロックを持っていますが、"},
      {"ja_JP.UTF-8", {"--lang", "en"}, "another copy of the program holds the lock"},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.locale);
    std::vector<std::string> env = session_->Env();
    std::replace(env.begin(), env.end(), std::string("LANG=C.UTF-8"),
                 std::string("LANG=") + start.locale);
    ExpectRefusedStart(Sumlet(start.options), env, start.reason);
  }
  close(lock);
  EXPECT_EQ(Entries(Files()), std::set<std::string>{}) << "the refused copy wrote files";
}

TEST_F(InstanceSocketWindowTest, FolderTakenByAnotherUserIsRefusedWithAReason) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to act as a second user";
  // Without a runtime folder the socket's folder has a name that anybody can predict, in a
  // temporary folder that everybody may write to.
  std::string pattern = (fs::temp_directory_path() / "sumlet-shared-tmp-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path tmp = pattern;
  ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
  std::vector<std::string> env;
  for (const std::string& entry : session_->Env()) {
    if (!entry.starts_with("XDG_RUNTIME_DIR=")) env.push_back(entry);
  }
  env.push_back("TMPDIR=" + tmp.string());
  const fs::path taken = tmp / ("sumlet-" + std::to_string(geteuid()));

  // The other user makes the folder first and listens in it for our requests.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const uid_t other = UnusedUserId();
  OtherUserProcess listener(other, [&] {
    close(done[1]);
    const fs::path socketPath = taken / "instance.sock";
    if (mkdir(taken.c_str(), 0777) != 0 || chmod(taken.c_str(), 0777) != 0) return 1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || chmod(socketPath.c_str(), 0777) != 0) {
      return 2;
    }
    if (write(ready[1], "R", 1) != 1) return 3;
    pollfd items[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
    poll(items, 2, 120000);
    return items[0].revents ? 4 : 0;  // 4: somebody connected
  });
  char byte;
  pollfd wait{ready[0], POLLIN, 0};
  ASSERT_TRUE(poll(&wait, 1, 5000) == 1 && read(ready[0], &byte, 1) == 1);

  const std::string reason =
      taken.string() + ": belongs to another user (uid " + std::to_string(other) + ")";
  ExpectRefusedStart(Sumlet(), env, reason);
  ExpectRefusedStart(Sumlet({"--toggle"}), env, reason);

  close(done[1]);
  EXPECT_EQ(listener.Wait(), 0) << "the other user's socket saw a connection";
  for (const int fd : {ready[0], ready[1], done[0]}) close(fd);
  EXPECT_EQ(Entries(Files()), std::set<std::string>{}) << "a refused copy wrote files";
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
}

}  // namespace
}  // namespace sumlet::testing
