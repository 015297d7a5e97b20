#pragma once

// Runs the built sumlet executable as a child process for the end-to-end tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace sumlet::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Guards against a hung child only; no test depends on how fast the program is.
inline constexpr int kGuardMilliseconds = 60'000;

// Where the child's standard input and output lead; pipes that the test holds unless a
// test needs something else.
struct Streams {
  enum class Input {
    kPipe,
    kClosed,     // `<&-`
    kDirectory,  // `</`
  };
  enum class Output {
    kPipe,
    kClosed,      // `>&-`
    kFull,        // `>/dev/full`
    kBrokenPipe,  // a pipe whose reader has gone, with SIGPIPE ignored
    kPackets,     // a SOCK_SEQPACKET socket: each write(2) of the child is one packet
  };
  Input input = Input::kPipe;
  Output output = Output::kPipe;
};

// The outputs a command cannot write to, with the shell's names for them.
struct UnwritableOutput {
  Streams::Output output;
  const char* name;
};
inline constexpr UnwritableOutput kUnwritableOutputs[] = {
    {Streams::Output::kFull, ">/dev/full"},
    {Streams::Output::kClosed, ">&-"},
    {Streams::Output::kBrokenPipe, "a pipe nobody reads, SIGPIPE ignored"},
};

// The C locale with Japanese messages: the tests assert the Japanese texts unless they
// give a locale of their own, whatever the machine's locale is.
inline const std::vector<std::string> kJapaneseMessages = {"LANG=C", "LC_MESSAGES=ja_JP.UTF-8"};

// The executable as a child process with piped standard streams. The locale variables
// (LANG, LC_*, LOCPATH) are replaced by the given ones so that the program's language and
// the numeric locale are known; any other variable given replaces the environment's too.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args,
                 const std::vector<std::string>& locale = kJapaneseMessages, Streams streams = {}) {
    // The child may end before it has read all its input. The child inherits the ignored
    // signal too, so its own writes fail with EPIPE instead of killing it.
    signal(SIGPIPE, SIG_IGN);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
    const bool outPipe =
        streams.output == Streams::Output::kPipe || streams.output == Streams::Output::kBrokenPipe;
    if ((streams.input == Streams::Input::kPipe && pipe2(in, O_CLOEXEC) != 0) ||
        (outPipe && pipe2(out, O_CLOEXEC) != 0) ||
        (streams.output == Streams::Output::kPackets &&
         socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out) != 0) ||
        pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    if (streams.output == Streams::Output::kBrokenPipe) CloseFd(out[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (streams.input) {
      case Streams::Input::kPipe:
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        break;
      case Streams::Input::kClosed:
        posix_spawn_file_actions_addclose(&actions, 0);
        break;
      case Streams::Input::kDirectory:
        posix_spawn_file_actions_addopen(&actions, 0, "/", O_RDONLY | O_DIRECTORY, 0);
        break;
    }
    switch (streams.output) {
      case Streams::Output::kClosed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
      case Streams::Output::kFull:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
      default:
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> argStore{SUMLET_EXECUTABLE};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    const auto given = [&locale](std::string_view entry) {
      for (const std::string& variable : locale) {
        const std::string_view name = std::string_view(variable).substr(0, variable.find('=') + 1);
        if (entry.starts_with(name)) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LOCPATH=") ||
          given(entry)) {
        continue;
      }
      envStore.emplace_back(entry);
    }
    envStore.insert(envStore.end(), locale.begin(), locale.end());
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    for (auto& e : envStore) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    CloseFd(in[0]);
    CloseFd(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << SUMLET_EXECUTABLE << ": " << std::strerror(rc);
      pid_ = -1;
    }
  }

  ~Child() {
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Writes to the child's input; false once the child has closed it.
  bool Write(std::string_view text) {
    while (!text.empty() && in_ >= 0) {
      const ssize_t n = ::write(in_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // A child that has already ended (a usage error) closed its input: what it printed
        // is what the test looks at.
        if (errno == EPIPE) return false;
        ADD_FAILURE() << "write: " << std::strerror(errno);
        return false;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The next line of standard output, while the input stays open.
  std::string ReadLine() {
    while (outBuffer_.find('\n') == std::string::npos) {
      if (!Pump(true)) {
        ADD_FAILURE() << "no complete output line; got '" << outBuffer_ << "'";
        return std::exchange(outBuffer_, {});
      }
    }
    const std::size_t end = outBuffer_.find('\n');
    std::string line = outBuffer_.substr(0, end);
    outBuffer_.erase(0, end + 1);
    return line;
  }

  // Ends the input; the program then sees the end of its standard input.
  void CloseInput() { CloseFd(in_); }

  // Stops reading the output, as `head -1` does after its line.
  void CloseOutput() { CloseFd(out_); }

  // With Streams::Output::kPackets: the sizes of the child's writes to its standard output
  // until it closes it; their bytes are kept for Finish.
  std::vector<std::size_t> ReadPackets() {
    std::vector<std::size_t> sizes;
    std::vector<char> packet(1 << 20);
    while (out_ >= 0) {
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, kGuardMilliseconds) <= 0) {
        ADD_FAILURE() << "the program wrote nothing more and kept its output open";
        break;
      }
      const ssize_t n = read(out_, packet.data(), packet.size());
      if (n <= 0) {
        CloseFd(out_);
        break;
      }
      sizes.push_back(static_cast<std::size_t>(n));
      outBuffer_.append(packet.data(), static_cast<std::size_t>(n));
    }
    return sizes;
  }

  // Closes the input, collects the rest of the output and the exit status.
  RunResult Finish() {
    CloseFd(in_);
    while (out_ >= 0 || err_ >= 0) {
      if (!Pump(false)) {
        ADD_FAILURE() << "the program did not end";
        break;
      }
    }
    RunResult result;
    result.out = std::exchange(outBuffer_, {});
    result.err = std::exchange(errBuffer_, {});
    if (pid_ > 0) {
      int status = 0;
      if (out_ < 0 && err_ < 0 && waitpid(pid_, &status, 0) == pid_) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
      }
    }
    return result;
  }

 private:
  static void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Reads what is available on stdout (and stderr); false on timeout, or on the end of
  // stdout when onlyOut is set.
  bool Pump(bool onlyOut) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {onlyOut ? -1 : err_, POLLIN, 0}};
    const int ready = poll(fds, 2, kGuardMilliseconds);
    if (ready <= 0) return false;
    const bool outOpen = Drain(fds[0], out_, outBuffer_);
    Drain(fds[1], err_, errBuffer_);
    return !onlyOut || outOpen;
  }

  static bool Drain(const pollfd& fd, int& owned, std::string& buffer) {
    if (fd.fd < 0 || fd.revents == 0) return owned >= 0;
    char chunk[4096];
    const ssize_t n = read(owned, chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    CloseFd(owned);
    return false;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_, errBuffer_;
};

inline RunResult RunSumlet(const std::vector<std::string>& args,
                           const std::vector<std::string>& locale = kJapaneseMessages,
                           Streams streams = {}) {
  Child child(args, locale, streams);
  return child.Finish();
}

inline std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) result.push_back(text.substr(start));
  return result;
}

inline double Number(const std::string& text) {
  double value = NAN;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << "not a number: " << text;
  return value;
}

// A usage error: status 2, nothing on stdout, a reason and the usage on stderr.
inline void ExpectUsageError(const RunResult& r, const std::vector<std::string>& args) {
  EXPECT_EQ(r.status, 2) << Joined(args);
  EXPECT_EQ(r.out, "") << Joined(args);
  const auto err = Lines(r.err);
  ASSERT_GE(err.size(), 2u) << Joined(args);
  EXPECT_TRUE(err[0].starts_with("sumlet: ")) << Joined(args) << ": " << err[0];
  EXPECT_EQ(err[1], "Usage:") << Joined(args);
}

inline std::string Error(const std::string& message) {
  return "error: " + message + "\n";
}

}  // namespace sumlet::testing
