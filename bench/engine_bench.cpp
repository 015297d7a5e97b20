// Speed of the expression engine: compiling a pad line, evaluating a compiled expression, and
// the same work done by hand-written long double code and by muParser, as references.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "engine/maths_parser.h"

#ifdef SUMLET_BENCH_MUPARSER
#include <muParser.h>
#endif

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

void usePadNames(TMathsParser& parser) {
  for (int i = 1; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, kPadNames[i - 1]);
  parser.SetLanguage(1);
}

void useX(TMathsParser& parser) {
  parser.SetVariableName(1, "x");
  for (int i = 2; i <= TMathsParser::kVariables; ++i) parser.SetVariableName(i, "");
}

// A slightly different argument every iteration, so no result can be reused.
double nextX(std::uint32_t& i) {
  return 1.0 + static_cast<double>(i++ & 63u) * 0.015625;
}

void BM_SetExpression(benchmark::State& state, const std::string& text, bool padNames) {
  TMathsParser parser;
  if (padNames) {
    usePadNames(parser);
  } else {
    useX(parser);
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
  useX(parser);
  parser.SetExpression(kRational);
  std::uint32_t i = 0;
  for (auto _ : state) {
    parser.SetV1(nextX(i));
    benchmark::DoNotOptimize(parser.GetDoubleValue());
  }
}
BENCHMARK(BM_GetDoubleValue);

// The floor: what the compiler makes of the expression in 80-bit arithmetic.
void BM_HandWrittenLongDouble(benchmark::State& state) {
  std::uint32_t i = 0;
  for (auto _ : state) {
    double v1 = nextX(i);
    benchmark::DoNotOptimize(v1);
    const long double x = v1;
    const long double r = (x * x + 3 * x - 2) / (x + 7);
    benchmark::DoNotOptimize(static_cast<double>(r));
  }
}
BENCHMARK(BM_HandWrittenLongDouble);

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
    x = nextX(i);
    benchmark::DoNotOptimize(parser.Eval());
  }
}
BENCHMARK(BM_MuParserEval);
#endif

}  // namespace
}  // namespace sumlet
