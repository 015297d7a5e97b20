#include "engine/decimal_run.h"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/texts.h"

namespace sumlet {

long double ParseDecimalRun(std::string_view run) {
  int points = 0;
  int digits = 0;
  int decimals = 0;  // digits after the point
  std::uint64_t mantissa = 0;
  for (char c : run) {
    if (c == '.') {
      ++points;
    } else {
      ++digits;
      decimals += points;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  if (points > 1) throw EConvertError(texts::NotAFloat(run));
  if (digits == 0) return 0.0L;
  // Below 10^19 the digits are exact in a 64-bit significand, and so is 10^k up to 10^27;
  // one division of two exact values is rounded correctly, as strtold would round.
  static constexpr auto kPowersOfTen = [] {
    std::array<long double, 28> powers{};
    long double power = 1;
    for (long double& p : powers) {
      p = power;
      power *= 10;
    }
    return powers;
  }();
  if (digits <= 19 && decimals < static_cast<int>(kPowersOfTen.size())) {
    const long double whole = static_cast<long double>(mantissa);
    return decimals == 0 ? whole : whole / kPowersOfTen[decimals];
  }
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string terminated(run);
  long double value = strtold_l(terminated.c_str(), nullptr, cLocale);
  if (std::isinf(value)) throw EConvertError(texts::NotAFloat(run));
  return value;
}

}  // namespace sumlet
