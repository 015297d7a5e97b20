// End-to-end tests of the engine subcommands through the built executable.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_texts.h"
#include "engine/maths_parser.h"

extern char** environ;

namespace sumlet {
namespace {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Guards against a hung child only; no test depends on how fast the program is.
constexpr int kGuardMilliseconds = 60'000;

// The executable as a child process with piped standard streams. The locale variables are
// replaced by the given ones so that the engine's default language is known.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args,
                 const std::vector<std::string>& locale = {"LANG=C"}) {
    signal(SIGPIPE, SIG_IGN);  // the child may end before it has read all its input
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> argStore{SUMLET_EXECUTABLE};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("LC_ALL=") || entry.starts_with("LC_MESSAGES=") ||
          entry.starts_with("LANG=")) {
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
    close(in[0]);
    close(out[1]);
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
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void write(std::string_view text) {
    while (!text.empty() && in_ >= 0) {
      const ssize_t n = ::write(in_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ADD_FAILURE() << "write: " << std::strerror(errno);
        return;
      }
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The next line of standard output, while the input stays open.
  std::string readLine() {
    while (outBuffer_.find('\n') == std::string::npos) {
      if (!pump(true)) {
        ADD_FAILURE() << "no complete output line; got '" << outBuffer_ << "'";
        return std::exchange(outBuffer_, {});
      }
    }
    const std::size_t end = outBuffer_.find('\n');
    std::string line = outBuffer_.substr(0, end);
    outBuffer_.erase(0, end + 1);
    return line;
  }

  // Closes the input, collects the rest of the output and the exit status.
  RunResult finish() {
    closeFd(in_);
    while (out_ >= 0 || err_ >= 0) {
      if (!pump(false)) {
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
  static void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Reads what is available on stdout (and stderr); false on timeout, or on the end of
  // stdout when onlyOut is set.
  bool pump(bool onlyOut) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {onlyOut ? -1 : err_, POLLIN, 0}};
    const int ready = poll(fds, 2, kGuardMilliseconds);
    if (ready <= 0) return false;
    const bool outOpen = drain(fds[0], out_, outBuffer_);
    drain(fds[1], err_, errBuffer_);
    return !onlyOut || outOpen;
  }

  static bool drain(const pollfd& fd, int& owned, std::string& buffer) {
    if (fd.fd < 0 || fd.revents == 0) return owned >= 0;
    char chunk[4096];
    const ssize_t n = read(owned, chunk, sizeof chunk);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    closeFd(owned);
    return false;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string outBuffer_, errBuffer_;
};

RunResult run(const std::vector<std::string>& args,
              const std::vector<std::string>& locale = {"LANG=C"}) {
  Child child(args, locale);
  return child.finish();
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) result.push_back(text.substr(start));
  return result;
}

double number(const std::string& text) {
  double value = NAN;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << "not a number: " << text;
  return value;
}

std::string error(const std::string& message) {
  return "error: " + message + "\n";
}

TEST(EngineCliEval, PrintsOneLinePerExpressionAndFailsIfAnyFailed) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::string syntaxJa = texts::SyntaxError(1);
  const std::vector<Row> rows = {
      {{"eval", "1+2*3", "0.1+0.2", "2**-2", "7%-3", "10**400/10**100", "(1+2)(3+4)"},
       "7\n0.3\n0.25\n-1\n1e+300\n21\n",
       0},
      // Errors do not stop the items after them; messages default to Japanese.
      {{"eval", "1/0", "abc", "(1+2", "5%0", "2"},
       error(std::string(texts::kZeroDivide)) + error(syntaxJa) +
           error(texts::MissMatchingBracket(1)) + error(std::string(texts::kDivByZero)) + "2\n",
       1},
      {{"eval", "--lang", "en", "abc", "(1+2"},
       error(texts::SyntaxError(0)) + error(texts::MissMatchingBracket(0)),
       1},
      {{"eval", "--lang=ja", "abc"}, error(syntaxJa), 1},
      // "--" lets an expression begin with any minus; before a digit it is never an option.
      {{"eval", "--", "-2**2", "-a", "-(1)"}, "-4\n0\n-1\n", 0},
      {{"eval", "-2**2", "-.5*4"}, "-4\n-2\n", 0},
      // The calculator's names, case-insensitive in expressions.
      {{"eval", "--set", "a=6", "--set=m=3", "a*A", "a<<m", "m%a", "j%a", "c+y+z+n+i"},
       "36\n48\n3\n0\n0\n",
       0},
      // --names replaces the defaults; names not given are empty, so "a" is no variable.
      {{"eval", "--names", "x,y", "--set", "x=1.5", "--set", "y=-0.25", "x*y", "x+a"},
       "-0.375\n" + error(syntaxJa),
       1},
      {{"eval", "--names", "a,,rate", "--set", "rate=2.5", "--set", "a=-4", "rate*a"}, "-10\n", 0},
  };
  for (const Row& row : rows) {
    const RunResult r = run(row.args);
    EXPECT_EQ(r.out, row.out) << joined(row.args);
    EXPECT_EQ(r.status, row.status) << joined(row.args);
    EXPECT_EQ(r.err, "") << joined(row.args);
  }
}

TEST(EngineCliEval, StreamsStandardInputLineByLine) {
  Child child({"eval", "--set", "a=2"});
  // Each answer must arrive while the input is still open.
  child.write("1+2\r\n");
  EXPECT_EQ(child.readLine(), "3");
  child.write("\n");  // an empty line is evaluated too, and fails
  EXPECT_TRUE(child.readLine().starts_with("error: "));
  child.write("a*3");  // a last line without a line break
  const RunResult rest = child.finish();
  EXPECT_EQ(rest.out, "6\n");
  EXPECT_EQ(rest.status, 1);

  Child good({"eval", "--lang", "en"});
  good.write("1,000+1\n2**0.5*2**0.5\n");
  const RunResult all = good.finish();
  EXPECT_EQ(all.out, "1001\n2\n");
  EXPECT_EQ(all.status, 0);

  EXPECT_EQ(run({"eval"}).status, 0) << "no input, nothing failed";
}

// The numerical methods must print exactly what the engine computes for the same arguments.
TEST(EngineCliNumerical, RootIntegrateOptimumMatchTheEngine) {
  TMathsParser engine;
  engine.SetVariableName(1, "x");
  for (int i = 2; i <= TMathsParser::kVariables; ++i) engine.SetVariableName(i, "");

  {
    const RunResult r = run({"root", "x*x-2", "0", "2", "0.000001"});
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    const double expected = engine.FindRoot("x*x-2", 0, 2, 0.000001);
    EXPECT_EQ(number(out[0]), expected);
    EXPECT_NEAR(number(out[0]), std::sqrt(2.0), 1e-6);
    EXPECT_EQ(out[1], "iterations=21");
    EXPECT_EQ(r.status, 0);
  }
  {
    // Negative bounds need no "--"; a reversed interval is allowed.
    const RunResult r = run({"root", "x**3+8", "0", "-3", "0"});
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(number(out[0]), engine.FindRoot("x**3+8", 0, -3, 0));
    EXPECT_EQ(out[1], "iterations=20");
  }
  {
    const RunResult r = run({"integrate", "x*x", "0", "3", "4"});
    EXPECT_EQ(number(lines(r.out).at(0)), engine.Integrate("x*x", 0, 3, 4));
    EXPECT_NEAR(number(lines(r.out).at(0)), 9, 1e-12);
    EXPECT_EQ(lines(r.out).size(), 1u);
    EXPECT_EQ(r.status, 0);
  }
  {
    const RunResult r = run({"integrate", "sin(x)", "0", "3.14159265358979", "100"});
    EXPECT_EQ(number(lines(r.out).at(0)), engine.Integrate("sin(x)", 0, 3.14159265358979, 100));
    EXPECT_NEAR(number(lines(r.out).at(0)), 2, 1e-6);
  }
  struct OptimumRow {
    std::string expression;
    std::string direction;
    int engineDirection;
  };
  for (const OptimumRow& row : std::vector<OptimumRow>{{"(x-1)**2", "min", -1},
                                                       {"-(x-1)**2", "max", 1},
                                                       {"x*(4-x)", "max", 1},
                                                       {"x*(4-x)", "min", -1}}) {
    const RunResult r = run({"optimum", "--", row.expression, "-3", "5", "0", row.direction});
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << row.expression << " " << r.out;
    const double expected = engine.FindOptimumValue(row.expression, -3, 5, 0, row.engineDirection);
    EXPECT_EQ(number(out[0]), expected) << row.expression << " " << row.direction;
    EXPECT_EQ(out[1], "iterations=" + std::to_string(engine.IterationCount()));
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_NEAR(engine.FindOptimumValue("-(x-1)**2", -3, 5, 0, 1), 1, 1e-4);
}

TEST(EngineCliNumerical, EngineErrorsPrintAnErrorLineAndExitOne) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> locale;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"root", "--lang", "en", "x*x+1", "-1", "1", "0.001"},
       {"LANG=C"},
       error(texts::InvalidInterval(0))},
      {{"root", "x*x+1", "-1", "1", "0.001", "--lang", "ja"},
       {"LANG=C"},
       error(texts::InvalidInterval(1))},
      // Without --lang the engine's own default, which follows the locale.
      {{"root", "x*x+1", "-1", "1", "0.001"},
       {"LANG=ja_JP.UTF-8"},
       error(texts::InvalidInterval(1))},
      {{"root", "x*x+1", "-1", "1", "0.001"},
       {"LANG=en_US.UTF-8"},
       error(texts::InvalidInterval(0))},
      {{"integrate", "ln(x)", "0", "1", "10"}, {"LANG=C"}, error(std::string(texts::kZeroDivide))},
      {{"optimum", "--lang", "en", "x+y", "0", "1", "0", "max"},
       {"LANG=C"},
       error(texts::SyntaxError(0))},
  };
  for (const Row& row : rows) {
    const RunResult r = run(row.args, row.locale);
    EXPECT_EQ(r.out, row.out) << joined(row.args);
    EXPECT_EQ(r.status, 1) << joined(row.args);
  }
}

TEST(EngineCliVars, PrintsTheEightDetectedNames) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"vars", "x*x+y*sin(z)"}, "x,y,z,,,,,\n"},
      {{"vars", "a+b+A"}, "a,b,A,,,,,\n"},
      {{"vars", "a+b+A", "A"}, "b,,,,,,,\n"},
      {{"vars", "--", "-t1+t2"}, "t1,t2,,,,,,\n"},
      {{"vars", "2*pi"}, ",,,,,,,\n"},
      {{"vars", "a+b+c+d+e+f+g+h+k"}, "a,b,c,d,e,f,g,h\n"},
  };
  for (const Row& row : rows) {
    const RunResult r = run(row.args);
    EXPECT_EQ(r.out, row.out) << joined(row.args);
    EXPECT_EQ(r.status, 0) << joined(row.args);
  }
}

TEST(EngineCliHelp, PrintsTheHelpTextWithPlainLineFeeds) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> locale;
    int language;
    std::string firstLine;
    std::size_t lineCount;
  };
  const std::string ja = "括弧は(, ), [, ], {, }が使用可能です（使用順序・回数は自由）。";
  const std::string en = "Three types of bracketing, ( ), [ ], { }, can be used.";
  const std::vector<Row> rows = {
      {{"help", "--lang", "ja"}, {"LANG=C"}, 1, ja, 26},
      {{"help", "--lang", "en"}, {"LANG=ja_JP.UTF-8"}, 0, en, 33},
      {{"help"}, {"LANG=ja_JP.UTF-8"}, 1, ja, 26},
      {{"help"}, {"LC_ALL=C", "LANG=ja_JP.UTF-8"}, 0, en, 33},
  };
  for (const Row& row : rows) {
    const RunResult r = run(row.args, row.locale);
    const auto out = lines(r.out);
    ASSERT_FALSE(out.empty()) << joined(row.args);
    EXPECT_EQ(out.front(), row.firstLine) << joined(row.args);
    EXPECT_EQ(out.size(), row.lineCount) << joined(row.args);
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << joined(row.args);
    EXPECT_TRUE(r.out.ends_with("\n")) << joined(row.args);
    TMathsParser engine;
    engine.SetLanguage(row.language);
    std::string expected = engine.HelpText();
    for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) {
      expected.replace(at, 2, "\n");
    }
    EXPECT_EQ(r.out, expected + "\n") << joined(row.args);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(EngineCliUsage, HelpOptionPrintsUsageAndSucceeds) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"eval", "--help"}, {"root", "-h"}}) {
    const RunResult r = run(args);
    EXPECT_TRUE(r.out.starts_with("Usage:")) << joined(args);
    EXPECT_NE(r.out.find("sumlet eval"), std::string::npos) << joined(args);
    EXPECT_EQ(r.err, "") << joined(args);
    EXPECT_EQ(r.status, 0) << joined(args);
  }
}

TEST(EngineCliUsage, BadInputGivesAReasonAndTheUsageAndNoResult) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"eval", "--bogus", "1"},
      {"eval", "-a"},
      {"eval", "1", "--lang", "fr"},
      {"eval", "--lang"},
      {"eval", "--set", "q=1", "1"},
      {"eval", "--set", "a=1e", "1"},
      {"eval", "--set", "a=inf", "1"},
      {"eval", "--set", "a=1,5", "1"},
      {"eval", "--set", "a= 1", "1"},
      {"eval", "--set", "=1", "1"},
      {"eval", "--set", "a", "1"},
      {"eval", "--names", "a,b,c,d,e,f,g,h,k", "1"},
      {"eval", "--names", "x", "--set", "a=1", "x"},
      {"root", "x*x-2", "0", "2"},
      {"root", "x*x-2", "0", "2", "0.1", "9"},
      {"root", "x*x-2", "zero", "2", "0.1"},
      {"root", "--names", "x", "x*x-2", "0", "2", "0.1"},
      {"integrate", "x", "0", "1", "2.5"},
      {"integrate", "x", "0", "1", "99999999999"},
      {"integrate", "x", "0", "1e999", "4"},
      {"optimum", "x", "0", "1", "0", "middle"},
      {"optimum", "x", "0", "1", "0"},
      {"vars"},
      {"vars", "x", "y", "z"},
      {"vars", "--lang", "en", "x"},
      {"help", "extra"},
      {"--help", "extra"},
  };
  for (const auto& args : cases) {
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << joined(args);
    EXPECT_EQ(r.out, "") << joined(args);
    const auto err = lines(r.err);
    ASSERT_GE(err.size(), 2u) << joined(args);
    EXPECT_TRUE(err[0].starts_with("sumlet: ")) << joined(args) << ": " << err[0];
    EXPECT_EQ(err[1], "Usage:") << joined(args);
  }
}

}  // namespace
}  // namespace sumlet
