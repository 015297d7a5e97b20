#pragma once

// Arithmetic of the evaluator in x87 extended precision. Faults show up in the hardware's
// sticky flags, except those of the integer conversion, which are reported through
// `fault` because a C++ cast out of range is undefined rather than flagged.

#include <cmath>
#include <cstdint>

namespace sumlet::xmath {

// Kept apart from the hardware flag bits so that both fit in one mask.
inline constexpr unsigned kIntInvalid = 0x100;
inline constexpr unsigned kIntDivide = 0x200;

// e^x the way the x87 computes it: 2 to the power x*log2(e).
inline long double Exp(long double x) {
  return std::exp2(x * 1.442695040888963407359924681001892137L);
}

// x^n for an integral n by repeated squaring; a negative n takes the reciprocal at the end,
// so 0 to a negative power divides by zero.
inline long double IntPower(long double x, std::int64_t n) {
  std::uint64_t y = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  long double base = x;
  long double result = 1.0L;
  while (y > 0) {
    while ((y & 1) == 0) {
      y >>= 1;
      base *= base;
    }
    --y;
    result *= base;
  }
  return n < 0 ? 1.0L / result : result;
}

inline long double Power(long double x, long double y) {
  if (y == 0) return 1.0L;
  if (x == 0 && y > 0) return 0.0L;
  if (std::fabs(y) <= 2147483647.0L && y == std::trunc(y)) {
    return IntPower(x, static_cast<std::int64_t>(y));
  }
  return Exp(y * std::log(x));
}

// Truncation toward zero to a signed 64-bit integer; NaN and values whose truncation
// leaves the range are an invalid operation.
inline std::int64_t Truncate(long double v, unsigned& fault) {
  if (!(v >= -0x1p63L && v < 0x1p63L)) {
    fault |= kIntInvalid;
    return 0;
  }
  return static_cast<std::int64_t>(v);
}

// The hardware's sine and cosine give up beyond 2^63; the result there is defined as 0.
inline long double Sine(long double x) {
  return std::fabs(x) >= 0x1p63L ? 0.0L : std::sin(x);
}
inline long double Cosine(long double x) {
  return std::fabs(x) >= 0x1p63L ? 0.0L : std::cos(x);
}

// The arcsine and arccosine through the arctangent of the sine and the cosine. An argument
// beyond 1 is an invalid operation, also where its square would overflow instead.
inline long double ArcSine(long double x, unsigned& fault) {
  if (std::fabs(x) > 1.0L) {
    fault |= kIntInvalid;
    return 0.0L;
  }
  return std::atan2(x, std::sqrt(1.0L - x * x));
}
inline long double ArcCosine(long double x, unsigned& fault) {
  if (std::fabs(x) > 1.0L) {
    fault |= kIntInvalid;
    return 0.0L;
  }
  return std::atan2(std::sqrt(1.0L - x * x), x);
}

}  // namespace sumlet::xmath
