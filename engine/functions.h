#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "engine/extended_math.h"
#include "engine/operation_list.h"

namespace sumlet {

// The complementary error function by the rational approximation of Numerical Recipes'
// erfcc; its fractional error is below 1.2e-7.
double Erfc(double x);

// A function's value for its argument. A fault that the hardware does not flag (an
// argument outside the domain that would still give a number) goes into `fault`.
using Evaluation = long double (*)(long double x, unsigned& fault);

// One row per function of the engine; everything else about the functions derives from
// this table. A row's position is part of the language: the compile replaces row i's name
// by marker i (i in base 3 with the digits "@", "#", "$"), and a typed marker calls it.
struct FunctionRow {
  std::string_view name;  // what the compile reads
  Evaluation evaluate;
  // What variable detection takes out of a text before it looks for names; empty for none.
  std::string_view detectedWord;
};

inline constexpr FunctionRow kFunctions[] = {
    {.name = "log10",
     .evaluate = [](long double x, unsigned&) { return std::log10(x); },
     .detectedWord = "log10"},
    {.name = "sqr",
     .evaluate = [](long double x, unsigned&) { return std::sqrt(x); },
     // Deliberate: detection takes out sqrt, as the help writes it, and leaves sqr.
     .detectedWord = "sqrt"},
    {.name = "ln",
     .evaluate = [](long double x, unsigned&) { return std::log(x); },
     .detectedWord = "ln"},
    {.name = "exp",
     .evaluate = [](long double x, unsigned&) { return xmath::Exp(x); },
     .detectedWord = "exp"},
    {.name = "arcsin", .evaluate = xmath::ArcSine, .detectedWord = "arcsin"},
    {.name = "arccos", .evaluate = xmath::ArcCosine, .detectedWord = "arccos"},
    {.name = "arctan",
     .evaluate = [](long double x, unsigned&) { return std::atan2(x, 1.0L); },
     .detectedWord = "arctan"},
    {.name = "sin",
     .evaluate = [](long double x, unsigned&) { return xmath::Sine(x); },
     .detectedWord = "sin"},
    {.name = "cos",
     .evaluate = [](long double x, unsigned&) { return xmath::Cosine(x); },
     .detectedWord = "cos"},
    {.name = "tan",
     .evaluate = [](long double x, unsigned&) { return std::tan(x); },
     .detectedWord = "tan"},
    {.name = "abs",
     .evaluate = [](long double x, unsigned&) { return std::fabs(x); },
     .detectedWord = "abs"},
    {.name = "erfc",
     .evaluate = [](long double x, unsigned&) -> long double {
       return Erfc(static_cast<double>(x));
     },
     .detectedWord = "erfc"},
    {.name = "erf",
     .evaluate = [](long double x, unsigned&) { return 1.0L - Erfc(static_cast<double>(x)); },
     .detectedWord = "erf"},
};

inline constexpr std::size_t kFunctionCount = std::size(kFunctions);

// A marker has three digits.
static_assert(kFunctionCount <= 27);

// The names, and the detected words, are replaced in the table's order, so one must not
// occur inside a later one: "arcsin" comes before "sin", "erfc" before "erf".
template <class Word>
constexpr bool NoWordOccursInALaterOne(Word word) {
  for (std::size_t i = 0; i < kFunctionCount; ++i) {
    for (std::size_t j = i + 1; j < kFunctionCount; ++j) {
      const std::string_view earlier = word(kFunctions[i]);
      if (!earlier.empty() && word(kFunctions[j]).find(earlier) != std::string_view::npos)
        return false;
    }
  }
  return true;
}
static_assert(NoWordOccursInALaterOne([](const FunctionRow& row) { return row.name; }));
static_assert(NoWordOccursInALaterOne([](const FunctionRow& row) { return row.detectedWord; }));

// Both look for them in a text they have put in lower case.
constexpr bool NoUpperCase() {
  for (const FunctionRow& row : kFunctions) {
    for (std::string_view word : {row.name, row.detectedWord}) {
      for (char c : word) {
        if (c >= 'A' && c <= 'Z') return false;
      }
    }
  }
  return true;
}
static_assert(NoUpperCase());

inline constexpr std::string_view kMarkerDigits = "@#$";

// The marker of row i: i in base 3, three digits.
inline constexpr auto kFunctionMarkers = [] {
  std::array<std::array<char, 3>, kFunctionCount> markers{};
  for (std::size_t i = 0; i < kFunctionCount; ++i) {
    markers[i] = {kMarkerDigits[i / 9], kMarkerDigits[i / 3 % 3], kMarkerDigits[i % 3]};
  }
  return markers;
}();

constexpr std::string_view FunctionMarker(std::size_t row) {
  return std::string_view(kFunctionMarkers[row].data(), kFunctionMarkers[row].size());
}

// The opcode of row i is kFirstFunction + i, so that a new row needs no enumerator.
constexpr Opcode FunctionOpcode(std::size_t row) {
  return static_cast<Opcode>(static_cast<std::size_t>(Opcode::kFirstFunction) + row);
}

}  // namespace sumlet
