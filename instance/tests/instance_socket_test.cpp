#include "instance/instance_socket.h"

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
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "instance/tests/other_user.h"
#include "instance/tests/stuck_copy.h"

namespace sumlet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sumlet::testing::OtherUserProcess;
using sumlet::testing::RunningAsRoot;
using sumlet::testing::UnusedUserId;
using Requests = std::vector<InstanceRequest>;

// Guards against a hang only; nothing here depends on how fast anything is.
constexpr int kGuardMs = 5000;

// Sets an environment variable for the life of the object, or removes it (nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

bool Readable(int fd, int timeoutMs) {
  pollfd item{fd, POLLIN, 0};
  return ::poll(&item, 1, timeoutMs) == 1;
}

// A client that connects and then does what the test says, unlike SendInstanceRequest.
int RawConnect(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket that listens at `path`, as another program would leave it.
int RawListen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the server has closed the client's connection (end of file, or a reset).
bool ClosedByServer(int fd) {
  if (!Readable(fd, kGuardMs)) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Handles events until the server's descriptor stays quiet; what the clients had finished
// before this call is then all in.
Requests Drain(InstanceServer& server) {
  Requests all;
  while (Readable(server.EventFd(), 0)) {
    const Requests some = server.Handle();
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

class InstanceSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sumlet-instance-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ + "/sumlet";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Socket() const { return InstanceSocketPath(dir_); }

  std::string root_;
  std::string dir_;
};

TEST_F(InstanceSocketTest, AnswersOnlyTheExactRequests) {
  InstanceServer server(dir_);
  ASSERT_TRUE(server.Listen());

  struct Case {
    std::vector<std::string> writes;  // the server reads between two writes
    Requests expected;
  };
  const Case cases[] = {
      {{"visible"}, {InstanceRequest::kShow}},
      {{"toggle"}, {InstanceRequest::kToggle}},
      {{"tog", "gle"}, {InstanceRequest::kToggle}},
      {{"v", "isibl", "e"}, {InstanceRequest::kShow}},
      {{}, {}},
      {{"hello"}, {}},
      {{"toggle\n"}, {}},
      {{"toggle", "x"}, {}},
      {{"visiblevisible"}, {}},
      {{"Toggle"}, {}},
      {{"toggl"}, {}},
      {{std::string("toggle\0", 7)}, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& w : c.writes) shown += "[" + w + "]";
    const int fd = RawConnect(Socket());
    ASSERT_GE(fd, 0) << shown;
    Requests got;
    for (const std::string& bytes : c.writes) {
      ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(bytes.size()));
      const Requests some = Drain(server);
      got.insert(got.end(), some.begin(), some.end());
    }
    ::close(fd);
    const Requests rest = Drain(server);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, c.expected) << shown;
    EXPECT_EQ(server.OpenConnections(), 0u) << shown;
  }

  // The launcher's client, one request per connection, in order.
  EXPECT_TRUE(SendInstanceRequest(dir_, kToggleRequest));
  EXPECT_TRUE(SendInstanceRequest(dir_, kShowRequest));
  EXPECT_TRUE(SendInstanceRequest(dir_, kToggleRequest));
  EXPECT_EQ(Drain(server),
            (Requests{InstanceRequest::kToggle, InstanceRequest::kShow, InstanceRequest::kToggle}));
}

TEST_F(InstanceSocketTest, FolderIsMadePrivateWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0077, 0777}) {
    const mode_t old = ::umask(mask);
    {
      InstanceServer server(dir_);
      EXPECT_TRUE(server.Listen()) << std::oct << mask;
    }
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::lstat(dir_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "umask " << std::oct << mask;
    fs::remove_all(dir_);
  }
}

// What a start finds where its folder should be, and a word of the reason it must give.
struct Scene {
  const char* what;
  std::function<void(const std::string& root, const std::string& dir)> make;
  const char* reason;
};

// Neither end may use a folder that is not the user's own: the server refuses to listen
// with a reason, and the client does not even connect to what listens there.
void ExpectRefused(const Scene& scene, const std::string& dir, const std::string& listenerDir) {
  SCOPED_TRACE(scene.what);
  // Whatever listens in the folder is a stranger's; it must not see a connection.
  const int stranger = RawListen(InstanceSocketPath(listenerDir));
  EXPECT_FALSE(SendInstanceRequest(dir, kToggleRequest));
  if (stranger >= 0) {
    EXPECT_FALSE(Readable(stranger, 0)) << "the client connected";
    ::close(stranger);
    ::unlink(InstanceSocketPath(listenerDir).c_str());
  }
  InstanceServer server(dir);
  try {
    server.Listen();
    ADD_FAILURE() << "listened";
  } catch (const InstanceError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(scene.reason), std::string::npos) << message;
    EXPECT_NE(message.find(dir.substr(0, dir.rfind('/'))), std::string::npos) << message;
  }
  EXPECT_FALSE(server.Listening());
  EXPECT_FALSE(fs::exists(InstanceLockPath(listenerDir))) << "a lock file was made";
}

TEST_F(InstanceSocketTest, RefusesAFolderThatIsNotPrivate) {
  const Scene scenes[] = {
      {"a symbolic link to a private folder",
       [](const std::string& root, const std::string& dir) {
         ::mkdir((root + "/elsewhere").c_str(), 0700);
         ::symlink((root + "/elsewhere").c_str(), dir.c_str());
       },
       "symbolic link"},
      {"a file",
       [](const std::string&, const std::string& dir) { ::close(::creat(dir.c_str(), 0600)); },
       "not a folder"},
      {"a folder others may read",
       [](const std::string&, const std::string& dir) {
         ::mkdir(dir.c_str(), 0700);
         ::chmod(dir.c_str(), 0755);
       },
       "mode 0755"},
      {"a folder others may pass through",
       [](const std::string&, const std::string& dir) {
         ::mkdir(dir.c_str(), 0700);
         ::chmod(dir.c_str(), 0711);
       },
       "mode 0711"},
  };
  for (const Scene& scene : scenes) {
    scene.make(root_, dir_);
    const std::string listenerDir = fs::is_symlink(dir_) ? root_ + "/elsewhere" : dir_;
    if (fs::is_directory(listenerDir)) {
      ExpectRefused(scene, dir_, listenerDir);
    } else {
      ExpectRefused(scene, dir_, root_);
    }
    fs::remove_all(dir_);
    fs::remove_all(root_ + "/elsewhere");
  }

  // A parent that anybody may write to without the sticky bit lets others swap the folder.
  const std::string open = root_ + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((open + "/sumlet").c_str(), 0700), 0);
  ExpectRefused({"a parent without the sticky bit", nullptr, "other users may rename"},
                open + "/sumlet", open + "/sumlet");
}

// Standard error and the start's message box carry these reasons word for word: the path,
// what is wrong with it and what to do.
TEST_F(InstanceSocketTest, EachRefusalGivesItsWholeReason) {
  const std::string lock = InstanceLockPath(dir_);
  const std::string socket = InstanceSocketPath(dir_);
  const std::string longDir = root_ + "/" + std::string(sizeof(sockaddr_un::sun_path), 'd');
  const std::string longSocket = InstanceSocketPath(longDir);
  const struct {
    const char* what;
    std::function<void()> make;
    std::string dir;
    std::string message;
  } scenes[] = {
      {"a missing parent", [] {}, root_ + "/missing/sumlet",
       root_ + "/missing: " + std::strerror(ENOENT)},
      {"a parent others may write to without the sticky bit",
       [&] {
         ::mkdir((root_ + "/open").c_str(), 0700);
         ::chmod((root_ + "/open").c_str(), 0777);
       },
       root_ + "/open/sumlet",
       root_ + "/open: other users may rename what is in it (mode 0777, not sticky); set " +
           "XDG_RUNTIME_DIR or TMPDIR to a folder of your own"},
      {"a symbolic link",
       [&] {
         ::mkdir((root_ + "/elsewhere").c_str(), 0700);
         ::symlink((root_ + "/elsewhere").c_str(), dir_.c_str());
       },
       dir_, dir_ + ": is a symbolic link, not a folder of your own; remove it"},
      {"a file", [&] { ::close(::creat(dir_.c_str(), 0600)); }, dir_,
       dir_ + ": is not a folder; remove it"},
      {"a folder others may read",
       [&] {
         ::mkdir(dir_.c_str(), 0700);
         ::chmod(dir_.c_str(), 0755);
       },
       dir_,
       dir_ + ": has mode 0755, so other users may reach what is in it; it must be 0700 " +
           "(chmod 700 " + dir_ + ")"},
      {"a socket path too long", [] {}, longDir,
       longSocket + ": the path is " + std::to_string(longSocket.size()) +
           " bytes long, and a local socket's path may have at most " +
           std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
           "; set XDG_RUNTIME_DIR or TMPDIR to a shorter folder"},
      {"a folder for the lock",
       [&] {
         ::mkdir(dir_.c_str(), 0700);
         ::mkdir(lock.c_str(), 0700);
       },
       dir_, lock + ": cannot open the lock file: " + std::strerror(EISDIR)},
      {"a FIFO for the lock",
       [&] {
         ::mkdir(dir_.c_str(), 0700);
         ::mkfifo(lock.c_str(), 0600);
       },
       dir_, lock + ": is not a regular file; remove it"},
      {"a folder for the socket",
       [&] {
         ::mkdir(dir_.c_str(), 0700);
         ::mkdir(socket.c_str(), 0700);
       },
       dir_, socket + ": cannot remove the old socket: " + std::strerror(EISDIR)},
  };
  for (const auto& scene : scenes) {
    scene.make();
    InstanceServer server(scene.dir);
    try {
      server.Listen();
      ADD_FAILURE() << scene.what << ": listened";
    } catch (const InstanceError& error) {
      EXPECT_EQ(error.what(), scene.message) << scene.what;
    }
    for (const char* made : {"/missing", "/open", "/elsewhere", "/sumlet"}) {
      fs::remove_all(root_ + made);
    }
  }
}

TEST_F(InstanceSocketTest, DirectoryRule) {
  const std::string uid = std::to_string(::geteuid());
  ASSERT_EQ(::mkdir((root_ + "/run").c_str(), 0700), 0);
  struct Case {
    std::optional<std::string> runtime, tmp;
    std::string expected;
  };
  const Case cases[] = {
      {root_ + "/run", root_, root_ + "/run/sumlet"},
      {root_ + "/run/", std::nullopt, root_ + "/run/sumlet"},
      {root_ + "/missing", root_, root_ + "/sumlet-" + uid},
      {"run", root_ + "/", root_ + "/sumlet-" + uid},
      {"", std::nullopt, "/tmp/sumlet-" + uid},
      {std::nullopt, std::nullopt, "/tmp/sumlet-" + uid},
      {std::nullopt, "relative", "/tmp/sumlet-" + uid},
  };
  for (const Case& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
    ScopedEnv tmp("TMPDIR", c.tmp ? c.tmp->c_str() : nullptr);
    EXPECT_EQ(InstanceDirectory(), c.expected)
        << c.runtime.value_or("(unset)") << ", " << c.tmp.value_or("(unset)");
  }
}

TEST_F(InstanceSocketTest, StaleSocketDoesNotStopTheNextStart) {
  ASSERT_NO_THROW(CheckInstanceDirectory(dir_, true));
  ::close(RawListen(Socket()));  // what a crash leaves behind: nobody listens any more
  ASSERT_TRUE(fs::is_socket(Socket()));
  EXPECT_FALSE(SendInstanceRequest(dir_, kShowRequest));
  {
    InstanceServer next(dir_);
    ASSERT_TRUE(next.Listen());
    EXPECT_TRUE(SendInstanceRequest(dir_, kShowRequest));
    EXPECT_EQ(Drain(next), Requests{InstanceRequest::kShow});
  }
  EXPECT_FALSE(fs::exists(Socket())) << "the socket outlived its copy";
  EXPECT_FALSE(SendInstanceRequest(dir_, kShowRequest));
}

TEST_F(InstanceSocketTest, OnlyOneCopyListensAtATime) {
  auto first = std::make_unique<InstanceServer>(dir_);
  ASSERT_TRUE(first->Listen());
  InstanceServer second(dir_);
  EXPECT_FALSE(second.Listen());
  EXPECT_FALSE(second.Listening());
  // The refused copy has not taken the socket over: requests still reach the first.
  EXPECT_TRUE(SendInstanceRequest(dir_, kShowRequest));
  EXPECT_EQ(Drain(*first), Requests{InstanceRequest::kShow});

  first.reset();
  EXPECT_TRUE(second.Listen());
  EXPECT_TRUE(SendInstanceRequest(dir_, kToggleRequest));
  EXPECT_EQ(Drain(second), Requests{InstanceRequest::kToggle});
}

// A copy that is stopped with a full backlog is told apart from no copy at all, and the
// client gives up at its deadline instead of waiting in connect().
TEST_F(InstanceSocketTest, CopyThatTakesNothingIsNoAnswerByTheDeadline) {
  const auto soon = [] { return std::chrono::steady_clock::now() + 300ms; };
  EXPECT_EQ(SendInstanceRequest(dir_, kShowRequest, soon()), InstanceReply::kNoCopy);
  testing::StuckCopy stuck(dir_);
  ASSERT_TRUE(stuck.Ready());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendInstanceRequest(dir_, kShowRequest, soon()), InstanceReply::kNoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kGuardMs))
      << "the deadline did not hold";
  EXPECT_FALSE(SendInstanceRequest(dir_, kToggleRequest));

  // Going on, the copy takes the requests again.
  stuck.Resume();
  EXPECT_EQ(SendInstanceRequest(dir_, kToggleRequest, soon()), InstanceReply::kTaken);
  ASSERT_TRUE(Readable(stuck.ListenFd(), kGuardMs));
  const int taken = ::accept4(stuck.ListenFd(), nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(taken, 0);
  char bytes[16];
  ASSERT_TRUE(Readable(taken, kGuardMs));
  const ssize_t n = ::read(taken, bytes, sizeof bytes);
  ::close(taken);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), kToggleRequest);
}

TEST_F(InstanceSocketTest, SocketPathMustFitTheAddress) {
  const std::size_t limit = sizeof(sockaddr_un::sun_path) - 1;  // and a terminating zero
  const std::size_t name = InstanceSocketPath("").size();
  for (const std::size_t length : {limit, limit + 1, limit + 40}) {
    const std::string dir = root_ + "/" + std::string(length - root_.size() - 1 - name, 'd');
    ASSERT_EQ(InstanceSocketPath(dir).size(), length);
    InstanceServer server(dir);
    if (length <= limit) {
      EXPECT_TRUE(server.Listen()) << length;
      EXPECT_TRUE(SendInstanceRequest(dir, kToggleRequest)) << length;
      EXPECT_EQ(Drain(server), Requests{InstanceRequest::kToggle});
      continue;
    }
    try {
      server.Listen();
      ADD_FAILURE() << "a socket path of " << length << " bytes listened";
    } catch (const InstanceError& error) {
      EXPECT_NE(std::string(error.what()).find("at most " + std::to_string(limit)),
                std::string::npos)
          << error.what();
    }
    EXPECT_FALSE(fs::exists(InstanceLockPath(dir)));
    EXPECT_FALSE(SendInstanceRequest(dir, kToggleRequest));
  }
}

TEST_F(InstanceSocketTest, IdleConnectionsAreLimitedAndTimedOut) {
  InstanceServer server(dir_);
  ASSERT_TRUE(server.Listen());
  const auto start = InstanceServer::Clock::now();
  const std::size_t extra = 8;
  std::vector<int> idle;
  for (std::size_t i = 0; i < InstanceServer::kMaxConnections + extra; ++i) {
    idle.push_back(RawConnect(Socket()));
    ASSERT_GE(idle.back(), 0);
  }
  while (Readable(server.EventFd(), 0)) EXPECT_TRUE(server.Handle(start).empty());
  EXPECT_EQ(server.OpenConnections(), InstanceServer::kMaxConnections);
  // The oldest made room for the newest.
  for (std::size_t i = 0; i < extra; ++i) EXPECT_TRUE(ClosedByServer(idle[i])) << i;
  ASSERT_EQ(server.NextDeadline(), start + InstanceServer::kConnectionTimeout);

  // A real request still gets through while they wait.
  EXPECT_TRUE(SendInstanceRequest(dir_, kToggleRequest));
  EXPECT_EQ(server.Handle(start), Requests{InstanceRequest::kToggle});

  EXPECT_TRUE(server.Handle(start + InstanceServer::kConnectionTimeout - 1ms).empty());
  EXPECT_EQ(server.OpenConnections(), InstanceServer::kMaxConnections);
  EXPECT_TRUE(server.Handle(start + InstanceServer::kConnectionTimeout).empty());
  EXPECT_EQ(server.OpenConnections(), 0u);
  EXPECT_EQ(server.NextDeadline(), std::nullopt);
  for (std::size_t i = extra; i < idle.size(); ++i) EXPECT_TRUE(ClosedByServer(idle[i])) << i;
  for (const int fd : idle) ::close(fd);
}

// The server in a child process whose descriptors run out; it reports each request as one
// byte ('S' or 'T') on `report` and ends when `control` closes.
int ServeWithFewDescriptors(const std::string& dir, bool takeAllDescriptors, int control,
                            int report) {
  InstanceServer server(dir);
  if (!server.Listen()) return 10;
  const rlimit limit{20, 20};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
  if (takeAllDescriptors) {
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
  }
  const std::string ready = "R";
  if (::write(report, ready.data(), 1) != 1) return 12;
  for (;;) {
    pollfd items[2] = {{server.EventFd(), POLLIN, 0}, {control, POLLIN, 0}};
    int timeout = 1000;
    if (const auto next = server.NextDeadline()) {
      timeout = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(*next - InstanceServer::Clock::now())
              .count());
      timeout = std::max(timeout, 0);
    }
    ::poll(items, 2, timeout);
    if (items[1].revents) return 0;
    for (const InstanceRequest request : server.Handle()) {
      const char byte = request == InstanceRequest::kShow ? 'S' : 'T';
      if (::write(report, &byte, 1) != 1) return 13;
    }
  }
}

// CPU time (user and system) that process `pid` has used so far.
std::chrono::milliseconds CpuTime(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);
  }
  return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

TEST_F(InstanceSocketTest, ListenerSurvivesWhenDescriptorsRunOut) {
  // 1,010 idle connections closed Qt's listener for good; here they come from another
  // process, as they would from an attacker, to a server with 20 descriptors,
  // fewer than it would keep connections open.
  rlimit own;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_cur < 1200) {
    rlimit more{std::max<rlim_t>(own.rlim_max, 1200), std::max<rlim_t>(own.rlim_max, 1200)};
    more.rlim_cur = std::min(more.rlim_cur, more.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &more) != 0 || more.rlim_cur < 1200) {
      GTEST_SKIP() << "this process may not open 1,200 descriptors";
    }
  }
  for (const bool takeAll : {false, true}) {
    SCOPED_TRACE(takeAll ? "every descriptor taken by other files" : "a limit of 20");
    int control[2], report[2];
    ASSERT_EQ(::pipe2(control, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(control[1]);
      ::close(report[0]);
      ::_exit(ServeWithFewDescriptors(dir_, takeAll, control[0], report[1]));
    }
    ::close(control[0]);
    ::close(report[1]);
    const auto nextByte = [&] {
      char byte = 0;
      return Readable(report[0], kGuardMs) && ::read(report[0], &byte, 1) == 1 ? byte : '\0';
    };
    ASSERT_EQ(nextByte(), 'R');

    std::vector<int> idle;
    for (int i = 0; i < 1010; ++i) {
      const int fd = RawConnect(Socket());
      if (fd < 0) break;
      idle.push_back(fd);
    }
    EXPECT_EQ(idle.size(), 1010u);
    EXPECT_TRUE(SendInstanceRequest(dir_, kToggleRequest));
    EXPECT_EQ(nextByte(), 'T');

    // Waiting connections do not keep the server busy.
    std::this_thread::sleep_for(200ms);
    const auto before = CpuTime(pid);
    std::this_thread::sleep_for(1s);
    EXPECT_LT(CpuTime(pid) - before, 300ms) << "the server spins";

    for (const int fd : idle) ::close(fd);
    EXPECT_TRUE(SendInstanceRequest(dir_, kShowRequest));
    EXPECT_EQ(nextByte(), 'S');

    ::close(control[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(report[0]);
  }
}

// --- Another local user, for real (the tests run as root) ---

class TwoUsersTest : public InstanceSocketTest {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to act as a second user";
    InstanceSocketTest::SetUp();
    other_ = UnusedUserId();
    // The other user may pass through the test's folder, and write to a shared temporary
    // folder like /tmp.
    ASSERT_EQ(::chmod(root_.c_str(), 0711), 0);
    tmp_ = root_ + "/tmp";
    ASSERT_EQ(::mkdir(tmp_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tmp_.c_str(), 01777), 0);
  }

  // Runs `body` as the other user and returns its exit status.
  int AsOther(const std::function<int()>& body) {
    OtherUserProcess process(other_, body);
    return process.Wait();
  }

  uid_t other_ = 0;
  std::string tmp_;
};

TEST_F(TwoUsersTest, FolderOrLockOfAnotherUserIsRefused) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmp("TMPDIR", tmp_.c_str());
  // The name another user can predict.
  const std::string dir = InstanceDirectory();
  ASSERT_EQ(dir, tmp_ + "/sumlet-" + std::to_string(::geteuid()));
  const std::string other = "uid " + std::to_string(other_);

  struct Case {
    const char* what;
    std::function<int()> asOther;  // prepares the scene as the other user
    std::function<void()> asUs;    // then as us
    std::string reason;
  };
  const Case cases[] = {
      {"the other user made the folder first", [&] { return ::mkdir(dir.c_str(), 0700); }, nullptr,
       dir + ": belongs to another user (" + other + ")"},
      {"the other user made it open to all, with a lock file in it",
       [&] {
         if (::mkdir(dir.c_str(), 0777) != 0 || ::chmod(dir.c_str(), 0777) != 0) return 1;
         return ::creat(InstanceLockPath(dir).c_str(), 0666) >= 0 ? 0 : 2;
       },
       nullptr, dir + ": belongs to another user (" + other + ")"},
      {"a lock file of the other user's in our own folder", [&] { return 0; },
       [&] {
         ASSERT_NO_THROW(CheckInstanceDirectory(dir, true));
         const int fd = ::creat(InstanceLockPath(dir).c_str(), 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::fchown(fd, other_, other_), 0);
         ::close(fd);
       },
       InstanceLockPath(dir) + ": belongs to another user (" + other + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(AsOther(c.asOther), 0);
    if (c.asUs) c.asUs();
    EXPECT_FALSE(SendInstanceRequest(dir, kShowRequest));
    InstanceServer server(dir);
    try {
      server.Listen();
      ADD_FAILURE() << "listened";
    } catch (const InstanceError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_FALSE(server.Listening());
    fs::remove_all(dir);
  }
}

TEST_F(TwoUsersTest, AnotherUserListeningInTheFolderGetsNothing) {
  // The other user makes our predictable folder first and waits in it for our requests.
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmp("TMPDIR", tmp_.c_str());
  const std::string dir = InstanceDirectory();
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  OtherUserProcess listener(other_, [&] {
    ::close(done[1]);  // so that the parent's close is seen
    if (::mkdir(dir.c_str(), 0777) != 0 || ::chmod(dir.c_str(), 0777) != 0) return 1;
    const int fd = RawListen(InstanceSocketPath(dir));
    if (fd < 0 || ::chmod(InstanceSocketPath(dir).c_str(), 0777) != 0) return 2;
    if (::write(ready[1], "R", 1) != 1) return 3;
    // Any connection at all is a failure: the folder is not ours, so nobody should connect.
    pollfd items[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
    ::poll(items, 2, 30000);
    return items[0].revents ? 4 : 0;
  });
  ASSERT_TRUE(listener.Started());
  char byte;
  ASSERT_TRUE(Readable(ready[0], kGuardMs) && ::read(ready[0], &byte, 1) == 1);

  EXPECT_FALSE(SendInstanceRequest(dir, kShowRequest));
  EXPECT_FALSE(SendInstanceRequest(dir, kToggleRequest));
  InstanceServer server(dir);
  EXPECT_THROW(server.Listen(), InstanceError);
  ::close(done[1]);
  EXPECT_EQ(listener.Wait(), 0) << "the other user's socket saw a connection";
  for (const int fd : {ready[0], ready[1], done[0]}) ::close(fd);
}

TEST_F(TwoUsersTest, ListenerOfAnotherUserInOurFolderGetsNothing) {
  // A socket of the other user's, moved into our private folder (by root, say): the client
  // sees who listens and sends nothing.
  ASSERT_NO_THROW(CheckInstanceDirectory(dir_, true));
  const std::string planted = tmp_ + "/planted.sock";
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  OtherUserProcess listener(other_, [&] {
    ::close(done[1]);  // so that the parent's close is seen
    const int fd = RawListen(planted);
    if (fd < 0 || ::write(ready[1], "R", 1) != 1) return 1;
    // Counts the bytes of every connection, also of those still waiting when told to stop.
    int bytes = 0;
    for (;;) {
      pollfd items[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
      if (::poll(items, 2, 30000) <= 0) return 100;
      while (Readable(fd, 0)) {
        const int client = ::accept(fd, nullptr, nullptr);
        char buffer[64];
        ssize_t n;
        while (Readable(client, 1000) && (n = ::read(client, buffer, sizeof buffer)) > 0) {
          bytes += static_cast<int>(n);
        }
        ::close(client);
      }
      if (items[1].revents) return bytes;
    }
  });
  char byte;
  ASSERT_TRUE(Readable(ready[0], kGuardMs) && ::read(ready[0], &byte, 1) == 1);
  ASSERT_EQ(::rename(planted.c_str(), Socket().c_str()), 0);
  EXPECT_FALSE(SendInstanceRequest(dir_, kToggleRequest));
  ::close(done[1]);
  EXPECT_EQ(listener.Wait(), 0) << "bytes the other user received";
  for (const int fd : {ready[0], ready[1], done[0]}) ::close(fd);
}

TEST_F(TwoUsersTest, RequestsOfAnotherUserAreIgnored) {
  InstanceServer server(dir_);
  ASSERT_TRUE(server.Listen());
  // Were the folder opened up later, the other user could reach the socket.
  ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(Socket().c_str(), 0777), 0);
  const std::string socket = Socket();
  OtherUserProcess intruder(other_, [&] {
    const int fd = RawConnect(socket);
    if (fd < 0) return 1;
    for (const std::string_view request : {kToggleRequest}) {
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    ::shutdown(fd, SHUT_WR);
    // The server closes the connection without a word.
    return ClosedByServer(fd) ? 0 : 2;
  });
  // Served until the intruder has finished.
  Requests got;
  std::optional<int> status;
  const auto guard = std::chrono::steady_clock::now() + 5s;
  while (!(status = intruder.TryWait()) && std::chrono::steady_clock::now() < guard) {
    if (Readable(server.EventFd(), 20)) {
      const Requests some = server.Handle();
      got.insert(got.end(), some.begin(), some.end());
    }
  }
  EXPECT_EQ(status, 0) << "1: no connection, 2: the connection stayed open";
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(server.OpenConnections(), 0u);

  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
  EXPECT_TRUE(SendInstanceRequest(dir_, kToggleRequest));
  EXPECT_EQ(Drain(server), Requests{InstanceRequest::kToggle});
}

}  // namespace
}  // namespace sumlet
