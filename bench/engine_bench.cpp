// Speed of the expression engine: compiling a pad line, evaluating a compiled expression, and
// the same work done by hand-written long double code and by muParser, as references; and
// what a very long line costs in time and memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "engine/maths_parser.h"
#include "pad/evaluate_line.h"
#include "pad/pad_engine.h"

#ifdef SUMLET_BENCH_MUPARSER
#include <muParser.h>
#endif

// Every block that operator new hands out is counted with its real size, so that a benchmark
// can read the most memory that was live at once.
namespace {
std::atomic<std::size_t> gLiveBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

void* CountedAllocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t live = gLiveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                           malloc_usable_size(p);
  std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void CountedFree(void* p) noexcept {
  if (p == nullptr) return;
  gLiveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  return CountedAllocate(size);
}
void* operator new[](std::size_t size) {
  return CountedAllocate(size);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  CountedFree(p);
}

namespace sumlet {
namespace {

const std::string kPadLine = "(12.5+3)*4-7/2";
const std::string kRational = "(x*x+3*x-2)/(x+7)";
// About 200 characters: every operator level, the three bracket kinds, functions, pi and
// the calculator's variables.
const std::string kLong =
    "(12.5+3)*4-7/2+sqr(144)*(a-3.25)/[2+c]-{y*1.5-z}**2+abs(-17.75)%5+ln(exp(2))*(m+n)"
    "-sin(0.5)*cos(0.25)/(1+tan(0.1))+(i<<3)-(j>>1)+arctan(1)*4-(6&3|8)^1+log10(1000)-pi*2.5"
    "+{(a+c)*(y-z)}/(1+m*m)-7.25%(n+3)";

constexpr std::array<const char*, TMathsParser::kVariables> kPadNames = {"a", "c", "y", "z",
                                                                         "m", "n", "i", "j"};

void UsePadNames(TMathsParser& parser) {
  for (int i = 1; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, kPadNames[i - 1]);
  parser.SetLanguage(1);
}

void UseX(TMathsParser& parser) {
  parser.SetVariableName(1, "x");
  for (int i = 2; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, "");
}

// A slightly different argument every iteration, so no result can be reused.
double NextX(std::uint32_t& i) {
  return 1.0 + static_cast<double>(i++ & 63u) * 0.015625;
}

void BM_SetExpression(benchmark::State& state, const std::string& text, bool padNames) {
  TMathsParser parser;
  if (padNames) {
    UsePadNames(parser);
  } else {
    UseX(parser);
  }
  try {
    parser.SetExpression(text);
    parser.GetDoubleValue();
  } catch (const Exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) {
    parser.SetExpression(text);
    benchmark::ClobberMemory();
  }
  state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_SetExpression, pad_line, kPadLine, true);
BENCHMARK_CAPTURE(BM_SetExpression, long_200, kLong, true);
BENCHMARK_CAPTURE(BM_SetExpression, rational, kRational, false);

// The three expressions of the evaluation rows, each against the hand-written long double
// and muParser's double in the same run: a rational function of one variable, a constant
// line, and a longer line with four variables and functions of constants.
const std::string kFourVariables =
    "(a+c)*(y-z)/(1+a*a)-sin(0.5)*cos(a)/(1+tan(0.1))+sqr(144)*(a-3.25)/(2+c)+y*1.5-z*z";
constexpr double kC = 2.5;
constexpr double kY = 0.75;
constexpr double kZ = 1.25;

void BM_Evaluate(benchmark::State& state, const std::string& text) {
  TMathsParser parser;
  UsePadNames(parser);
  parser.SetVariableName(1, "x");
  parser.SetVariableName(2, "a");
  parser.SetV3(kC);
  parser.SetV4(kY);
  parser.SetV5(kZ);
  // x and a are the same argument, so that each expression names it as the table does.
  parser.SetVariableName(3, "c");
  parser.SetVariableName(4, "y");
  parser.SetVariableName(5, "z");
  parser.SetExpression(text);
  std::uint32_t i = 0;
  for (auto _ : state) {
    const double x = NextX(i);
    parser.SetV1(x);
    parser.SetV2(x);
    benchmark::DoNotOptimize(parser.GetDoubleValue());
  }
}
BENCHMARK_CAPTURE(BM_Evaluate, rational, kRational);
BENCHMARK_CAPTURE(BM_Evaluate, constant, kPadLine);
BENCHMARK_CAPTURE(BM_Evaluate, four_variables, kFourVariables);

// The floor: what the compiler makes of the expressions in 80-bit arithmetic.
void BM_HandWrittenLongDouble(benchmark::State& state) {
  std::uint32_t i = 0;
  for (auto _ : state) {
    double v1 = NextX(i);
    benchmark::DoNotOptimize(v1);
    const long double x = v1;
    const long double r = (x * x + 3 * x - 2) / (x + 7);
    benchmark::DoNotOptimize(static_cast<double>(r));
  }
}
BENCHMARK(BM_HandWrittenLongDouble)->Name("BM_HandWrittenLongDouble/rational");

// The functions of constants are computed each time, as an expression evaluator's user
// would write them; the compiler would otherwise fold them away.
void BM_HandWrittenLongDoubleFourVariables(benchmark::State& state) {
  std::uint32_t i = 0;
  long double half = 0.5L, tenth = 0.1L, square = 144.0L;
  for (auto _ : state) {
    double v1 = NextX(i);
    benchmark::DoNotOptimize(v1);
    benchmark::DoNotOptimize(half);
    benchmark::DoNotOptimize(tenth);
    benchmark::DoNotOptimize(square);
    const long double a = v1, c = kC, y = kY, z = kZ;
    const long double r = (a + c) * (y - z) / (1 + a * a) -
                          std::sin(half) * std::cos(a) / (1 + std::tan(tenth)) +
                          std::sqrt(square) * (a - 3.25L) / (2 + c) + y * 1.5L - z * z;
    benchmark::DoNotOptimize(static_cast<double>(r));
  }
}
BENCHMARK(BM_HandWrittenLongDoubleFourVariables)->Name("BM_HandWrittenLongDouble/four_variables");

// Lines of about `size` bytes made by repeating a piece. None of them can compile within the
// slot tokens, and each must be refused at the cost of a linear scan.
std::string Repeat(const std::string& head, const std::string& piece, std::size_t size) {
  std::string line = head;
  line.reserve(size + piece.size());
  while (line.size() < size) line += piece;
  return line;
}

enum class LongLine { kVariables, kLiterals, kBrackets, kFunctions };

std::string MakeLongLine(LongLine shape, std::size_t size) {
  switch (shape) {
    case LongLine::kVariables:  // one operation per "+a", no literal
      return Repeat("a", "+a", size);
    case LongLine::kLiterals:  // one literal per "+1"
      return Repeat("1", "+1", size);
    case LongLine::kBrackets:  // a literal and an operation per bracket
      return Repeat("", "(", size / 2) + "1" + std::string(size / 2, ')');
    case LongLine::kFunctions:  // function markers and brackets
      return Repeat("a", "+sin(a)*ln(a)", size);
  }
  return {};
}

// What one refusal of `line` costs: the most bytes live at once beyond those live before, and
// the bytes still held afterwards.
struct LineCost {
  std::size_t peak = 0;
  std::size_t held = 0;
};

// Refuses the line again and again; the cost is that of the worst refusal, and what the
// engine holds at the end beyond what it held before the first.
LineCost RefuseLine(benchmark::State& state, TMathsParser& parser, const std::string& line) {
  const std::size_t start = gLiveBytes.load();
  LineCost cost;
  for (auto _ : state) {
    const std::size_t before = gLiveBytes.load();
    gPeakBytes.store(before);
    try {
      parser.SetExpression(line);
      state.SkipWithError("the long line compiled");
    } catch (const Exception&) {
    }
    cost.peak = std::max(cost.peak, gPeakBytes.load() - before);
  }
  cost.held = gLiveBytes.load() - start;
  return cost;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ReportLineCost(benchmark::State& state, const std::string& line, const LineCost& cost) {
  const double bytes = static_cast<double>(line.size());
  state.counters["line_bytes"] = bytes;
  state.counters["peak_x_line"] = static_cast<double>(cost.peak) / bytes;
  state.counters["held_x_line"] = static_cast<double>(cost.held) / bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

// The target for a line of 1 MiB: refused within 50 ms of CPU time, with never more than four
// times the line's size in memory at once. A miss is reported as an error.
constexpr double kOneMiBSeconds = 0.050;
constexpr double kOneMiBMemoryRatio = 4.0;

void BM_LongLineRefused1MiB(benchmark::State& state, LongLine shape) {
  const std::string line = MakeLongLine(shape, std::size_t{1} << 20);
  TMathsParser parser;
  UsePadNames(parser);
  const double start = ThreadSeconds();
  const LineCost worst = RefuseLine(state, parser, line);
  const double seconds = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
  ReportLineCost(state, line, worst);
  const double ratio = static_cast<double>(worst.peak) / static_cast<double>(line.size());
  if (seconds > kOneMiBSeconds || ratio > kOneMiBMemoryRatio) {
    // An error hides the counters, so the message carries the figures.
    static std::string message;
    message = std::to_string(seconds * 1000) + " ms, " + std::to_string(ratio) +
              "x the line: over the target of 50 ms and 4x";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK_CAPTURE(BM_LongLineRefused1MiB, variables, LongLine::kVariables)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineRefused1MiB, literals, LongLine::kLiterals)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineRefused1MiB, brackets, LongLine::kBrackets)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LongLineRefused1MiB, functions, LongLine::kFunctions)
    ->Unit(benchmark::kMillisecond);

// Beyond 1 MiB the cost grows linearly: the BigO fit is N and peak_x_line stays flat.
void BM_LongLineGrowth(benchmark::State& state, LongLine shape) {
  const std::string line = MakeLongLine(shape, static_cast<std::size_t>(state.range(0)));
  TMathsParser parser;
  UsePadNames(parser);
  const LineCost worst = RefuseLine(state, parser, line);
  ReportLineCost(state, line, worst);
  state.SetComplexityN(static_cast<std::int64_t>(line.size()));
}
BENCHMARK_CAPTURE(BM_LongLineGrowth, variables, LongLine::kVariables)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 1 << 24)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_LongLineGrowth, functions, LongLine::kFunctions)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 1 << 24)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// An 8 MiB line of numbers on the window's path, Enter to the message: the target is 50 ms of
// CPU time and at most four times the line's size in memory at once.
constexpr std::size_t kEightMiB = std::size_t{8} << 20;
constexpr double kEightMiBSeconds = 0.050;
constexpr double kEightMiBMemoryRatio = 4.0;

void BM_LongLineEvaluateLine(benchmark::State& state) {
  const std::string line = MakeLongLine(LongLine::kLiterals, kEightMiB);
  TMathsParser parser;
  SetUpPadEngine(parser, 1);
  const FormState form;
  const std::size_t start = gLiveBytes.load();
  LineCost cost;
  const double begin = ThreadSeconds();
  for (auto _ : state) {
    const std::size_t before = gLiveBytes.load();
    gPeakBytes.store(before);
    try {
      EvaluateLine(parser, line, form, ",");
      state.SkipWithError("the long line compiled");
    } catch (const ETooLongExpression&) {
    }
    cost.peak = std::max(cost.peak, gPeakBytes.load() - before);
  }
  const double seconds = (ThreadSeconds() - begin) / static_cast<double>(state.iterations());
  cost.held = gLiveBytes.load() - start;
  ReportLineCost(state, line, cost);
  const double ratio = static_cast<double>(cost.peak) / static_cast<double>(line.size());
  if (seconds > kEightMiBSeconds || ratio > kEightMiBMemoryRatio) {
    static std::string message;
    message = std::to_string(seconds * 1000) + " ms, " + std::to_string(ratio) +
              "x the line: over the target of 50 ms and 4x";
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_LongLineEvaluateLine)->Unit(benchmark::kMillisecond);

#ifdef SUMLET_EXECUTABLE
// `sumlet calc` with a file on standard input, as a child: its wall time, peak resident size
// and output. A child's ru_maxrss starts from the resident size of the process that spawns
// it, so the children are spawned by a helper forked before the benchmarks allocate anything.
struct ChildRun {
  double seconds = 0;
  long maxRssKiB = 0;
  char out[64] = {};  // the start of the output
};

ChildRun RunCalcNow(const char* inputPath) {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath, O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char executable[] = SUMLET_EXECUTABLE;
  char calc[] = "calc";
  char lang[] = "--lang=en";
  char* argv[] = {executable, calc, lang, nullptr};
  timespec begin{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &begin);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, executable, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc == 0) {
    std::size_t kept = 0;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      const std::size_t take = std::min<std::size_t>(n, sizeof run.out - 1 - kept);
      std::copy(buffer, buffer + take, run.out + kept);
      kept += take;
    }
    rusage usage{};
    int status = 0;
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &end);
    run.seconds = static_cast<double>(end.tv_sec - begin.tv_sec) +
                  static_cast<double>(end.tv_nsec - begin.tv_nsec) * 1e-9;
    run.maxRssKiB = usage.ru_maxrss;
  }
  close(out[0]);
  return run;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  for (char* at = static_cast<char*>(data); size > 0;) {
    const ssize_t n = read(fd, at, size);
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Takes a path (a fixed-size record) per request and answers with a ChildRun.
class Spawner {
 public:
  Spawner() {
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(requests[1]);
      close(answers[0]);
      char path[64];
      while (ReadAll(requests[0], path, sizeof path)) {
        const ChildRun run = RunCalcNow(path);
        if (write(answers[1], &run, sizeof run) != sizeof run) break;
      }
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
    pid_ = pid;
  }
  ~Spawner() {
    close(requests_);
    close(answers_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  ChildRun Run(const char* inputPath) {
    char path[64] = {};
    std::copy_n(inputPath, std::min<std::size_t>(std::strlen(inputPath), sizeof path - 1), path);
    ChildRun run;
    if (write(requests_, path, sizeof path) != sizeof path || !ReadAll(answers_, &run, sizeof run))
      return ChildRun{};
    return run;
  }

 private:
  int requests_ = -1;
  int answers_ = -1;
  pid_t pid_ = -1;
};

Spawner gSpawner;

// A temporary file holding `text`, removed with the object.
class InputFile {
 public:
  explicit InputFile(const std::string& text) {
    const int fd = mkstemp(path_);
    std::size_t written = 0;
    while (fd >= 0 && written < text.size()) {
      const ssize_t n = write(fd, text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    if (fd >= 0) close(fd);
  }
  ~InputFile() { unlink(path_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const char* Path() const { return path_; }

 private:
  char path_[32] = "/tmp/sumlet_bench_XXXXXX";
};

void BM_LongLineCalc(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::string line = MakeLongLine(LongLine::kLiterals, size);
  const InputFile input(line + "\n");
  const InputFile shortInput("1+2\n");
  const long baselineKiB = gSpawner.Run(shortInput.Path()).maxRssKiB;
  double slowest = 0;
  long peakKiB = 0;
  for (auto _ : state) {
    const ChildRun run = gSpawner.Run(input.Path());
    if (std::string_view(run.out).rfind("error: The expression is too long", 0) != 0) {
      state.SkipWithError("calc did not refuse the long line");
      return;
    }
    state.SetIterationTime(run.seconds);
    slowest = std::max(slowest, run.seconds);
    peakKiB = std::max(peakKiB, run.maxRssKiB);
  }
  const double bytes = static_cast<double>(line.size());
  const double ratio = static_cast<double>(peakKiB - baselineKiB) * 1024 / bytes;
  state.counters["line_bytes"] = bytes;
  state.counters["rss_x_line"] = ratio;
  state.counters["slowest_ms"] = slowest * 1000;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  if (size == kEightMiB && (slowest > kEightMiBSeconds || ratio > kEightMiBMemoryRatio)) {
    static std::string message;
    message = std::to_string(slowest * 1000) + " ms, " + std::to_string(ratio) +
              "x the line: over the target of 50 ms and 4x";
    state.SkipWithError(message.c_str());
  }
}
// 8 MiB for the target, 100 MB for how it scales.
BENCHMARK(BM_LongLineCalc)
    ->Arg(kEightMiB)
    ->Arg(100'000'000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
#endif

#ifdef SUMLET_BENCH_MUPARSER
// muParser compiles on the first Eval after SetExpr; that Eval is part of the compile here.
void BM_MuParserCompile(benchmark::State& state, const std::string& text) {
  mu::Parser parser;
  double x = 1;
  parser.DefineVar("x", &x);
  for (auto _ : state) {
    parser.SetExpr(text);
    benchmark::DoNotOptimize(parser.Eval());
  }
}
BENCHMARK_CAPTURE(BM_MuParserCompile, pad_line, kPadLine);
BENCHMARK_CAPTURE(BM_MuParserCompile, rational, kRational);

void BM_MuParserEval(benchmark::State& state, const std::string& text) {
  mu::Parser parser;
  double x = 1, c = kC, y = kY, z = kZ;
  parser.DefineVar("x", &x);
  parser.DefineVar("a", &x);
  parser.DefineVar("c", &c);
  parser.DefineVar("y", &y);
  parser.DefineVar("z", &z);
  // muParser spells the square root sqrt.
  std::string own = text;
  if (const auto at = own.find("sqr("); at != std::string::npos) own.replace(at, 4, "sqrt(");
  parser.SetExpr(own);
  parser.Eval();
  std::uint32_t i = 0;
  for (auto _ : state) {
    x = NextX(i);
    benchmark::DoNotOptimize(parser.Eval());
  }
}
BENCHMARK_CAPTURE(BM_MuParserEval, rational, kRational);
BENCHMARK_CAPTURE(BM_MuParserEval, constant, kPadLine);
BENCHMARK_CAPTURE(BM_MuParserEval, four_variables, kFourVariables);
#endif

}  // namespace
}  // namespace sumlet
