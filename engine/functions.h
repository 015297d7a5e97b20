#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/texts.h"
#include "engine/extended_math.h"
#include "engine/operation_list.h"

namespace sumlet {

// The complementary error function by the rational approximation of Numerical Recipes'
// erfcc; its fractional error is below 1.2e-7.
double Erfc(double x);

// A function's value for its argument. An argument outside the domain that the hardware
// would not flag as an invalid operation goes into `fault` instead.
using Evaluation = long double (*)(long double x, unsigned& fault);

// Where a text goes in a list of lines: the lines in the order of `line`, the texts on one
// line in the order of `column`. The numbers leave gaps, so that a new row fits in between.
struct Place {
  std::uint16_t line;
  std::uint16_t column;
};

// A function's text in the help. A text after the first on its line begins with the gap
// before it: the Japanese lines pair two functions and were spaced by hand.
struct HelpCell {
  Place place;
  std::string_view text;
};

// One row per function of the engine; everything else about the functions derives from
// this table. A row's position is part of the language: the compile replaces row i's name
// by marker i (i in base 3 with the digits "@", "#", "$"), and a typed marker calls it.
struct FunctionRow {
  std::string_view name;  // what the compile reads
  Evaluation evaluate;
  // What variable detection takes out of a text before it looks for names; empty for none.
  std::string_view detectedWord;
  texts::InEachLanguage<HelpCell> help;  // English, Japanese
  // Where "name()" goes in the window's quick help (F1), if it is there.
  std::optional<Place> quickHelp;
};

inline constexpr FunctionRow kFunctions[] = {
    {.name = "log10",
     .evaluate = [](long double x, unsigned&) { return std::log10(x); },
     .detectedWord = "log10",
     .help = {{{{100, 10}, "log10( )    the base-10 logarithm of a number"},
               {{30, 20}, "            常用対数       log10( )"}}},
     .quickHelp = Place{30, 20}},
    {.name = "sqr",
     .evaluate = [](long double x, unsigned&) { return std::sqrt(x); },
     // Deliberate: detection takes out sqrt, as the help writes it, and leaves sqr.
     .detectedWord = "sqrt",
     // Deliberate: the help writes sqrt( ), not sqr( ); in English it comes before sin.
     .help = {{{{110, 10}, "sqrt( )      a positive square root of a number"},
               {{20, 10}, "平方根       sqrt( )"}}},
     .quickHelp = Place{30, 10}},
    {.name = "ln",
     .evaluate = [](long double x, unsigned&) { return std::log(x); },
     .detectedWord = "ln",
     .help = {{{{90, 10}, "ln( )        the natural logarithm of a number"},
               {{30, 10}, "自然対数    ln( )"}}},
     .quickHelp = Place{30, 30}},
    {.name = "exp",
     .evaluate = [](long double x, unsigned&) { return xmath::Exp(x); },
     .detectedWord = "exp",
     .help = {{{{80, 10}, "exp( )      the exponential of a number"},
               {{20, 20}, "         指数             exp( )"}}},
     .quickHelp = Place{30, 40}},
    {.name = "arcsin",
     .evaluate = xmath::ArcSine,
     .detectedWord = "arcsin",
     .help = {{{{30, 10}, "arcsin( )   the arcsine of a number"},
               {{50, 20}, "          逆正弦          arcsin()"}}},
     .quickHelp = Place{20, 10}},
    {.name = "arccos",
     .evaluate = xmath::ArcCosine,
     .detectedWord = "arccos",
     .help = {{{{20, 10}, "arccos( )  the arccosine of a number"},
               {{60, 20}, "          逆余弦          arccos()"}}},
     .quickHelp = Place{20, 20}},
    {.name = "arctan",
     .evaluate = [](long double x, unsigned&) { return std::atan2(x, 1.0L); },
     .detectedWord = "arctan",
     .help = {{{{40, 10}, "arctan( )   the arctangent of a number"},
               {{70, 20}, "          逆正接          arctan()"}}},
     .quickHelp = Place{20, 30}},
    {.name = "sin",
     .evaluate = [](long double x, unsigned&) { return xmath::Sine(x); },
     .detectedWord = "sin",
     .help = {{{{120, 10}, "sin( )       the sine of a number"},
               {{50, 10}, "正弦          sin( )"}}},
     .quickHelp = Place{10, 10}},
    {.name = "cos",
     .evaluate = [](long double x, unsigned&) { return xmath::Cosine(x); },
     .detectedWord = "cos",
     .help = {{{{50, 10}, "cos( )      the cosine of a number"},
               {{60, 10}, "余弦          cos( )"}}},
     .quickHelp = Place{10, 20}},
    {.name = "tan",
     .evaluate = [](long double x, unsigned&) { return std::tan(x); },
     .detectedWord = "tan",
     .help = {{{{130, 10}, "tan( )       the tangent of a number"},
               {{70, 10}, "正接          tan( )"}}},
     .quickHelp = Place{10, 30}},
    {.name = "abs",
     .evaluate = [](long double x, unsigned&) { return std::fabs(x); },
     .detectedWord = "abs",
     .help = {{{{10, 10}, "abs( )      the absolute value of a number"},
               {{10, 10}, "絶対値       abs( )"}}},
     .quickHelp = Place{30, 50}},
    {.name = "erfc",
     .evaluate = [](long double x, unsigned&) -> long double {
       return Erfc(static_cast<double>(x));
     },
     .detectedWord = "erfc",
     .help = {{{{70, 10}, "erfc( )     complementary error function"},
               {{40, 20}, "           余誤差関数    erfc( )"}}},
     // Deliberate: the quick help has never listed erf and erfc.
     .quickHelp = std::nullopt},
    {.name = "erf",
     .evaluate = [](long double x, unsigned&) { return 1.0L - Erfc(static_cast<double>(x)); },
     .detectedWord = "erf",
     .help = {{{{60, 10}, "erf( )       error function"}, {{40, 10}, "誤差関数    erf( )"}}},
     // Deliberate: the quick help has never listed erf and erfc.
     .quickHelp = std::nullopt},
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

// The value of pi in the language: its decimal text, as the compile reads it.
inline constexpr std::string_view kPiText = "3.14159265358979";

// Bit i is set when the lower-case letter 'a' + i occurs. A name can only occur in a text
// that holds all of its letters, which lets the compile skip most names at once.
constexpr std::uint32_t LettersIn(std::string_view text) {
  std::uint32_t letters = 0;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') letters |= 1u << (c - 'a');
  }
  return letters;
}

inline constexpr auto kFunctionLetters = [] {
  std::array<std::uint32_t, kFunctionCount> letters{};
  for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = LettersIn(kFunctions[i].name);
  return letters;
}();

// The lines of the functions in the help, in `language`.
std::vector<std::string> FunctionHelpLines(int language);

// The lines of the functions in the window's quick help, " sin(),cos(),tan()" and so on;
// they read alike in every language.
std::vector<std::string> QuickHelpFunctionLines();

}  // namespace sumlet
