#pragma once

// The engine's two compiles side by side on one input: the one-pass compile (with the
// rewriting compile behind it for what it declines) against the rewriting compile alone.
// Everything a caller can observe must agree: the value to the bit, or the error's class and
// message, the names after the compile, the message left behind, and the values of later
// evaluations with other variable values.
//
// Input: when the first byte is below 0x20, bits 0-2 choose the names and bits 3-4 the
// variables' values and the rest is the text; otherwise all of it is the text, with the
// calculator's names and ordinary values.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <typeinfo>

#include "base/errors.h"
#include "engine/fp_fault_flags.h"
#include "engine/maths_parser.h"

namespace sumlet::testing {

class CompileDifferential {
 public:
  CompileDifferential() {
    rewriting_.SetRewritingOnly(true);
    direct_.SetLanguage(1);
    rewriting_.SetLanguage(1);
  }

  // Empty when the two agree; otherwise what differs.
  std::string Compare(std::string_view input) {
    unsigned control = 0;
    if (!input.empty() && static_cast<unsigned char>(input[0]) < 0x20) {
      control = static_cast<unsigned char>(input[0]);
      input.remove_prefix(1);
    }
    const std::string text(input);
    // Each engine keeps the fault flags that its own work leaves, as if it ran alone.
    directFlags_ = rewritingFlags_ = Clean();
    for (TMathsParser* parser : {&direct_, &rewriting_}) SetUp(*parser, control, text);
    std::string difference;
    auto compare = [&](const char* step, const std::string& a, const std::string& b) {
      if (difference.empty() && a != b)
        difference = std::string(step) + ": one pass gives " + a + ", rewriting " + b;
    };
    compare("compile", Own(direct_, [&] { return Compile(direct_, text); }),
            Own(rewriting_, [&] { return Compile(rewriting_, text); }));
    for (int v = 1; v <= TMathsParser::kVariables; ++v)
      compare("name", direct_.VariableName(v), rewriting_.VariableName(v));
    compare("expression", direct_.Expression(), rewriting_.Expression());
    compare("message", direct_.LastMessage(), rewriting_.LastMessage());
    compare("value", Own(direct_, [&] { return Evaluate(direct_); }),
            Own(rewriting_, [&] { return Evaluate(rewriting_); }));
    // The compiled list again, with other values, as the numerical methods run it.
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double later[][3] = {{-0.0, 3.5, 0.0}, {1e300, -2, kInfinity}, {-7.25, 0.0, -1e-310}};
    for (const auto& values : later) {
      for (TMathsParser* parser : {&direct_, &rewriting_}) {
        parser->SetV1(values[0]);
        parser->SetV3(values[1]);
        parser->SetV5(values[2]);
      }
      compare("value again", Own(direct_, [&] { return Evaluate(direct_); }),
              Own(rewriting_, [&] { return Evaluate(rewriting_); }));
    }
    if (direct_.CompiledDirectly()) ++compiledDirectly_;
    return difference;
  }

  // How many inputs the one-pass compile took itself.
  std::uint64_t CompiledDirectly() const { return compiledDirectly_; }

 private:
  static fp::FaultState Clean() {
    fp::ClearFaults();
    return fp::SaveFaults();
  }

  // Runs `step` with the flags `parser` left, and keeps the flags the step leaves.
  template <class Step>
  std::string Own(TMathsParser& parser, Step step) {
    fp::FaultState& flags = &parser == &direct_ ? directFlags_ : rewritingFlags_;
    fp::RestoreFaults(flags);
    std::string outcome = step();
    flags = fp::SaveFaults();
    return outcome;
  }

  static void SetUp(TMathsParser& parser, unsigned control, const std::string& text) {
    static const char* const kNames[][TMathsParser::kVariables] = {
        {"a", "c", "y", "z", "m", "n", "i", "j"},        // the calculator's
        {"x", "", "", "", "", "", "", ""},               // the numerical methods'
        {"A", "a", "ab", "b", "x", "X", "xy", ""},       // cases and duplicates
        {"s", "in", "co", "sinx", "pi", "e", "l", "n"},  // inside the functions' names
        {"x1", "a.", "1", "(", "é", "a b", "+", "xx"},   // not letters
        {"a", "a", "", "", "c", "c", "ca", "ac"},
    };
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static const double kValues[][TMathsParser::kVariables] = {
        {-2.5, -1, 0.5, 2, 3.5, 5, 6.5, 8},
        {0.0, -0.0, 0.0, -0.0, 1, -1, 0.0, -0.0},
        {kInfinity, -kInfinity, kNaN, 1, 2, -3, 0.0, 4},
        {1e308, -1e308, 5e-324, 2147483647.0, -2147483648.0, 9.3e18, -0.5, 1e-300},
    };
    const unsigned names = control & 7u;
    if (names < std::size(kNames)) {
      for (int v = 1; v <= TMathsParser::kVariables; ++v)
        parser.SetVariableName(v, kNames[names][v - 1]);
    } else {
      parser.DetectVariables(text, "");
    }
    for (int v = 1; v <= TMathsParser::kVariables; ++v)
      parser.SetVariable(v, kValues[(control >> 3) & 3u][v - 1]);
  }

  static std::string Describe(const Exception& e) {
    return std::string(typeid(e).name()) + " '" + e.what() + "'";
  }

  static std::string Compile(TMathsParser& parser, const std::string& text) {
    try {
      parser.SetExpression(text);
      return "compiled";
    } catch (const Exception& e) {
      return Describe(e);
    }
  }

  static std::string Evaluate(TMathsParser& parser) {
    try {
      const double value = parser.GetDoubleValue();
      std::uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      return std::to_string(value) + " (bits " + std::to_string(bits) + ")";
    } catch (const Exception& e) {
      return Describe(e);
    }
  }

  TMathsParser direct_;
  TMathsParser rewriting_;
  fp::FaultState directFlags_{};
  fp::FaultState rewritingFlags_{};
  std::uint64_t compiledDirectly_ = 0;
};

}  // namespace sumlet::testing
