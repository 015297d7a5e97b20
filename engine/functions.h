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
};

inline constexpr FunctionRow kFunctions[] = {
    {.name = "log10", .evaluate = [](long double x, unsigned&) { return std::log10(x); }},
    {.name = "sqr", .evaluate = [](long double x, unsigned&) { return std::sqrt(x); }},
    {.name = "ln", .evaluate = [](long double x, unsigned&) { return std::log(x); }},
    {.name = "exp", .evaluate = [](long double x, unsigned&) { return xmath::Exp(x); }},
    {.name = "arcsin", .evaluate = xmath::ArcSine},
    {.name = "arccos", .evaluate = xmath::ArcCosine},
    {.name = "arctan", .evaluate = [](long double x, unsigned&) { return std::atan2(x, 1.0L); }},
    {.name = "sin", .evaluate = [](long double x, unsigned&) { return xmath::Sine(x); }},
    {.name = "cos", .evaluate = [](long double x, unsigned&) { return xmath::Cosine(x); }},
    {.name = "tan", .evaluate = [](long double x, unsigned&) { return std::tan(x); }},
    {.name = "abs", .evaluate = [](long double x, unsigned&) { return std::fabs(x); }},
    {.name = "erfc",
     .evaluate = [](long double x, unsigned&) -> long double {
       return Erfc(static_cast<double>(x));
     }},
    {.name = "erf",
     .evaluate = [](long double x, unsigned&) { return 1.0L - Erfc(static_cast<double>(x)); }},
};

inline constexpr std::size_t kFunctionCount = std::size(kFunctions);

// A marker has three digits.
static_assert(kFunctionCount <= 27);

// The names are replaced in the table's order, so a name must not occur inside a later one:
// "arcsin" comes before "sin", "erfc" before "erf".
constexpr bool NoNameOccursInALaterOne() {
  for (std::size_t i = 0; i < kFunctionCount; ++i) {
    for (std::size_t j = i + 1; j < kFunctionCount; ++j) {
      if (kFunctions[j].name.find(kFunctions[i].name) != std::string_view::npos) return false;
    }
  }
  return true;
}
static_assert(NoNameOccursInALaterOne());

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
