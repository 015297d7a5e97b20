// The desktop program as a process, without a display (Qt's offscreen platform), where its
// files cannot be had: it must start, and end cleanly on SIGTERM, instead of hanging or
// aborting.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "desktop_tests/child_process.h"
#include "desktop_tests/desktop_test.h"

namespace sumlet::testing {
namespace {

namespace fs = std::filesystem;

// True once the process handles SIGTERM itself: from then on a SIGTERM ends it through its
// close query, whenever its event loop gets to it.
bool HandlesSigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigCgt:")) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (SIGTERM - 1)) & 1u;
    }
  }
  return false;
}

class StorageProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sumlet-storage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    root_ = pattern;
    fs::permissions(root_, fs::perms(0755));
    for (const char* folder : {"app", "runtime"}) fs::create_directory(root_ / folder);
    fs::permissions(root_ / "runtime", fs::perms(0700));
    fs::copy_file(SUMLET_DESKTOP_EXECUTABLE, App() / "sumlet-desktop");
  }
  void TearDown() override {
    program_.Kill();
    if (HasFailure()) {
      std::ifstream log(root_ / "sumlet.log");
      std::cerr << "--- sumlet.log:\n" << log.rdbuf();
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path App() const { return root_ / "app"; }

  std::vector<std::string> Env(const std::string& configHome) const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + configHome,
            "XDG_CONFIG_HOME=" + configHome,
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "LANG=C.UTF-8",
            "QT_QPA_PLATFORM=offscreen",
            kNoSessionBus};
  }

  // Starts the program, waits until it takes SIGTERM, sends one; its exit code.
  std::optional<int> StartAndTerminate(std::vector<std::string> argv,
                                       const std::vector<std::string>& env) {
    program_ = ChildProcess(argv, env, root_ / "sumlet.log");
    WaitUntil([&] { return program_.ExitCode().has_value() || HandlesSigterm(program_.Pid()); });
    if (const std::optional<int> early = program_.ExitCode()) return early;
    program_.Signal(SIGTERM);
    return program_.WaitExit();
  }

  fs::path root_;
  ChildProcess program_;
};

TEST_F(StorageProcessTest, AFifoPageNeitherHangsTheStartNorIsWrittenOver) {
  std::ofstream(App() / "sumlet.ini");  // a portable folder
  const fs::path fifo = App() / "memo0.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(
      StartAndTerminate({(App() / "sumlet-desktop").string()}, Env((root_ / "home").string())), 0);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(App()), (std::set<std::string>{"memo0.txt", "sumlet-desktop", "sumlet.ini"}));
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Root writes into any folder: a page file that turned into a folder is what nobody can write.
TEST_F(StorageProcessTest, SigtermWithAnUnwritablePageLeavesARecoveryFileThatTheNextStartNames) {
  std::ofstream(App() / "sumlet.ini");  // a portable folder
  std::ofstream(App() / "memo0.txt") << "precious";
  const std::vector<std::string> env = Env((root_ / "home").string());
  // The page is changed only once the start has read it.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, App().c_str(), IN_CLOSE_NOWRITE), 0);
  // In Japanese: what goes to standard error is English all the same.
  program_ = ChildProcess({(App() / "sumlet-desktop").string(), "--lang", "ja"}, env,
                          root_ / "sumlet.log");
  bool pageRead = false;
  ASSERT_TRUE(WaitUntil([&] {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && std::string(event->name) == "memo0.txt") pageRead = true;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return pageRead && HandlesSigterm(program_.Pid());
  }));
  close(watch);
  fs::remove(App() / "memo0.txt");
  fs::create_directory(App() / "memo0.txt");
  program_.Signal(SIGTERM);
  EXPECT_EQ(program_.WaitExit(), 0);
  const fs::path recovered = App() / "memo0.recovered.txt";
  EXPECT_EQ(Contents(recovered), "precious");
  EXPECT_TRUE(fs::is_directory(App() / "memo0.txt"));
  const std::string said = Contents(root_ / "sumlet.log");
  EXPECT_NE(said.find("sumlet: Cannot write '" + (App() / "memo0.txt").string()), std::string::npos)
      << said;
  EXPECT_EQ(said.find("書き込めません"), std::string::npos) << said;

  fs::remove(App() / "memo0.txt");
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "the next start" : "the one after");
    fs::resize_file(root_ / "sumlet.log", 0);
    EXPECT_EQ(StartAndTerminate({(App() / "sumlet-desktop").string()}, env), 0);
    const bool said = Contents(root_ / "sumlet.log").find(recovered.string()) != std::string::npos;
    EXPECT_EQ(said, named) << Contents(root_ / "sumlet.log");
  }
  EXPECT_EQ(Contents(recovered), "precious");
}

// A user whose program folder is not theirs and whose configuration folder cannot be made.
TEST_F(StorageProcessTest, NoPlaceForTheFilesStillStartsAndEnds) {
  if (geteuid() != 0 || !InPath("setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to run the program as another user";
  }
  ASSERT_EQ(chown((root_ / "runtime").c_str(), 65534, 65534), 0);
  EXPECT_EQ(StartAndTerminate({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                               (App() / "sumlet-desktop").string()},
                              Env("/proc/sumlet-nowhere")),
            0);
  EXPECT_EQ(Entries(App()), std::set<std::string>{"sumlet-desktop"});
}

}  // namespace
}  // namespace sumlet::testing
