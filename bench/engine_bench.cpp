// Speed of the expression engine: compiling a pad line, evaluating a compiled expression, and
// the same work done by hand-written long double code and by muParser, as references; and
// what a very long line costs in time and memory.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/maths_parser.h"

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

void BM_GetDoubleValue(benchmark::State& state) {
  TMathsParser parser;
  UseX(parser);
  parser.SetExpression(kRational);
  std::uint32_t i = 0;
  for (auto _ : state) {
    parser.SetV1(NextX(i));
    benchmark::DoNotOptimize(parser.GetDoubleValue());
  }
}
BENCHMARK(BM_GetDoubleValue);

// The floor: what the compiler makes of the expression in 80-bit arithmetic.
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
BENCHMARK(BM_HandWrittenLongDouble);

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

void BM_MuParserEval(benchmark::State& state) {
  mu::Parser parser;
  double x = 1;
  parser.DefineVar("x", &x);
  parser.SetExpr(kRational);
  parser.Eval();
  std::uint32_t i = 0;
  for (auto _ : state) {
    x = NextX(i);
    benchmark::DoNotOptimize(parser.Eval());
  }
}
BENCHMARK(BM_MuParserEval);
#endif

}  // namespace
}  // namespace sumlet
