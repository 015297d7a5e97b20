#pragma once

// Processes that a desktop test starts: each is killed when its owner goes, and also when the
// test process itself dies, so that no X server or window outlives a failed run. The test
// process is also the reaper of whatever those start in turn, so that nothing outlives it.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/storage/tests/temp_folder.h"

namespace sumlet::testing {

using namespace std::chrono_literals;

// The environment entry that gives a program no session bus. Without any entry, a program
// that reaches for the bus on an X display gets one started for it (D-Bus autolaunch), a
// daemon that leaves its parent and nobody ends; an empty value means the same.
inline constexpr char kNoSessionBus[] = "DBUS_SESSION_BUS_ADDRESS=disabled:";

// `env` with the entry `entry` ("NAME=value") in place of any entry of that name.
inline std::vector<std::string> WithEntry(std::vector<std::string> env, const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('=') + 1);
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
  env.push_back(entry);
  return env;
}

// Guards against a hung program or X server only; no test depends on how fast anything is.
inline constexpr std::chrono::milliseconds kGuard = 30s;

// Polls the condition until it holds or the guard runs out; true when it held.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds guard = kGuard) {
  const auto deadline = std::chrono::steady_clock::now() + guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The executable file `name` in the first folder of PATH that has one; empty when none has.
inline std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

inline bool InPath(const std::string& name) {
  return !FindInPath(name).empty();
}

// The processes whose parent is `parent`, ended ones among them.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (command) state ppid ...": the command may hold spaces and brackets itself.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) {
      children.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return children;
}

class ChildProcess {
 public:
  ChildProcess() = default;

  // Starts argv (the program is looked up in PATH) with exactly the environment `env`;
  // standard output and error are appended to `log`. A `passFd` is handed down as
  // descriptor 3; an `inputFd` is its standard input (otherwise /dev/null).
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log, int passFd = -1, int inputFd = -1) {
    std::vector<std::string> argStore = argv, envStore = env;
    std::vector<char*> args, envp;
    for (auto& a : argStore) args.push_back(a.data());
    for (auto& e : envStore) envp.push_back(e.data());
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int nullFd =
        inputFd >= 0 ? fcntl(inputFd, F_DUPFD_CLOEXEC, 4) : open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      setpgid(0, 0);  // a program's own children go with it (Kill signals the group)
      if (passFd >= 0 && passFd != 3) {
        if (logFd == 3 || nullFd == 3) _exit(127);
        dup2(passFd, 3);
      } else if (passFd == 3) {
        fcntl(3, F_SETFD, 0);
      }
      dup2(nullFd, 0);
      dup2(logFd, 1);
      dup2(logFd, 2);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    if (logFd >= 0) close(logFd);
    if (nullFd >= 0) close(nullFd);
  }

  ~ChildProcess() { Kill(); }

  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
      Kill();
      pid_ = std::exchange(other.pid_, -1);
      status_ = other.status_;
    }
    return *this;
  }

  pid_t Pid() const { return pid_; }

  // The exit code once the process has ended (128 + signal when a signal ended it).
  std::optional<int> ExitCode() {
    Reap(WNOHANG);
    return status_;
  }

  // Waits for the end within the guard; the exit code, or nothing when it is still running.
  std::optional<int> WaitExit(std::chrono::milliseconds guard = kGuard) {
    WaitUntil([this] { return ExitCode().has_value(); }, guard);
    return status_;
  }

  void Signal(int signalNumber) {
    if (pid_ > 0) kill(pid_, signalNumber);
  }

  // Asks the process to end (SIGTERM), and kills it when it has not within `guard`: an X server
  // that ends so removes its socket and lock, which a killed one leaves behind.
  void End(std::chrono::milliseconds guard = std::chrono::seconds(5)) {
    Signal(SIGTERM);
    WaitExit(guard);
    Kill();
  }

  // End, then kills what the process started and left running (a compositor's Xwayland, an
  // input method's server): they come to this process, the reaper, once their parent has gone.
  void EndWithChildren(std::chrono::milliseconds guard = std::chrono::seconds(5)) {
    if (pid_ <= 0) return;
    const std::vector<pid_t> children = ChildrenOf(pid_);
    End(guard);
    for (const pid_t child : children) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(0);
  }

 private:
  void Reap(int options) {
    if (pid_ <= 0) return;
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_) return;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The last line starting with `label` that the text field program (text_field_app) printed
// into `log`, without the label: its text ("text: "), or its composition ("preedit: ").
inline std::string LastFieldText(const std::filesystem::path& log,
                                 const std::string& label = "text: ") {
  const std::string text = ReadFile(log);
  std::string last;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    last = text.substr(at + label.size(), text.find('\n', at) - at - label.size());
  }
  return last;
}

// For a test that failed: each of `logs`, files in `folder`, on standard error under its name.
inline void PrintLogs(const std::filesystem::path& folder,
                      std::initializer_list<const char*> logs) {
  for (const char* log : logs) std::cerr << "--- " << log << ":\n" << ReadFile(folder / log);
}

// How often `text` occurs in the file at `log` (a program's standard error, say).
inline int Occurrences(const std::filesystem::path& log, const std::string& text) {
  const std::string content = ReadFile(log);
  int count = 0;
  for (std::size_t at = content.find(text); at != std::string::npos;
       at = content.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// The configuration of a session bus that listens in `folder` and activates nothing: every
// program on it is one that the test started itself.
inline std::string PrivateBusConfig(const std::string& folder) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir=" +
         folder +
         "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
         "<allow own=\"*\"/></policy></busconfig>\n";
}

// Starts such a bus as `bus`, listening in `folder`, with its configuration and log
// (bus.conf, bus.log) in `logs`; its address, empty when it did not start.
inline std::string StartPrivateBus(ChildProcess& bus, const std::filesystem::path& folder,
                                   const std::filesystem::path& logs,
                                   const std::vector<std::string>& env) {
  WriteFile(logs / "bus.conf", PrivateBusConfig(folder.string()));
  bus = ChildProcess({"dbus-daemon", "--config-file=" + (logs / "bus.conf").string(), "--nofork",
                      "--print-address=1"},
                     env, logs / "bus.log");
  std::string address;
  WaitUntil([&] {
    address = ReadFile(logs / "bus.log");
    return address.find('\n') != std::string::npos;
  });
  return address.substr(0, address.find('\n'));
}

// Makes this process the reaper of everything it starts, however deep: a daemon that forks away
// from its parent comes back to us instead of going to init, where EndLeftBehind finds it.
inline void BecomeReaper() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// Ends every process that is still running below this one (see BecomeReaper) and returns their
// command lines; the ones that had ended already are only reaped. For the end of a test run,
// when everything it started should have been ended by whoever started it.
inline std::vector<std::string> EndLeftBehind() {
  std::vector<std::string> left;
  // A process ended here may leave children of its own, which then come to us.
  for (int round = 0; round < 100; ++round) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const std::vector<pid_t> children = ChildrenOf(getpid());
    if (children.empty()) break;
    for (const pid_t child : children) {
      std::ifstream in("/proc/" + std::to_string(child) + "/cmdline", std::ios::binary);
      std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::replace(command.begin(), command.end(), '\0', ' ');
      while (!command.empty() && command.back() == ' ') command.pop_back();
      kill(child, SIGKILL);
      // Empty: it had ended and only waited to be reaped.
      if (waitpid(child, nullptr, 0) == child && !command.empty()) {
        left.push_back(std::to_string(child) + " " + command);
      }
    }
  }
  return left;
}

// For the end of a test program: `status`, or a failure when a process was left running; those
// are named on standard error and ended.
inline int StatusWithNothingLeft(int status) {
  const std::vector<std::string> left = EndLeftBehind();
  if (left.empty()) return status;
  std::fprintf(stderr, "Processes the tests left running (now ended):\n");
  for (const std::string& process : left) std::fprintf(stderr, "  %s\n", process.c_str());
  return 1;
}

// Runs a command to its end; its exit code, or -1 when it had to be killed at the guard.
inline int RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::filesystem::path& log, std::chrono::milliseconds guard = kGuard) {
  ChildProcess child(argv, env, log);
  return child.WaitExit(guard).value_or(-1);
}

// Calls a method on the session bus of `env` with dbus-send's typed arguments; its printed
// reply, which passes through `scratch`.
inline std::string SessionBusCall(const std::vector<std::string>& env,
                                  const std::filesystem::path& scratch,
                                  const std::string& destination, const std::string& object,
                                  const std::string& method,
                                  const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"dbus-send", "--session", "--print-reply", "--dest=" + destination,
                                object,      method};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::error_code ignored;
  std::filesystem::remove(scratch, ignored);
  RunToEnd(argv, env, scratch);
  return ReadFile(scratch);
}

// Whether a program holds `name` on the session bus of `env`.
inline bool SessionBusHasName(const std::vector<std::string>& env,
                              const std::filesystem::path& scratch, const std::string& name) {
  return SessionBusCall(env, scratch, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.NameHasOwner", {"string:" + name})
             .find("boolean true") != std::string::npos;
}

}  // namespace sumlet::testing
