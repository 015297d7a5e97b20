#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/engine_texts.h"
#include "engine/maths_parser.h"

namespace sumlet {
namespace {

// No double interval needs more halvings than this to shrink to nothing.
constexpr long double kMaxHalvings = 4096;
// Golden-section steps after which a search whose tolerance can never be met gives up.
constexpr int kMaxOptimumSteps = 10000;

// A method's result is a double like GetDoubleValue's, and like it never an infinity or NaN:
// a sum beyond the double range overflows, an interval end that is not finite gives no value.
double Finite(double result) {
  if (std::isnan(result)) throw EInvalidOp(texts::Toolkit(texts::ToolkitText::kInvalidOp));
  if (std::isinf(result)) throw EOverflow(texts::Toolkit(texts::ToolkitText::kOverflow));
  return result;
}

}  // namespace

double TMathsParser::f(double x) {
  SetV1(x);
  return GetDoubleValue();
}

double TMathsParser::FindRoot(const std::string& expression, double x1, double x2,
                              double tolerance) {
  SetExpression(expression);
  double f1 = f(x1);
  const double f2 = f(x2);
  if (static_cast<long double>(f1) * f2 > 0) {
    RaiseEngineError<EInvalidInterval>(texts::InvalidInterval(language_));
  }
  int n = 20;
  if (tolerance > 0) {
    const long double halvings = std::ceil(
        std::log(std::fabs(static_cast<long double>(x2) - x1) / tolerance) / std::log(2.0L));
    n = !(halvings > 0) ? 0 : static_cast<int>(std::min(halvings, kMaxHalvings));
  }
  iterationCount_ = n;
  // An interval already within the tolerance is answered by its middle.
  double m = static_cast<double>((static_cast<long double>(x1) + x2) / 2);
  double a = x1;
  double b = x2;
  for (int i = 0; i < n; ++i) {
    m = static_cast<double>((static_cast<long double>(a) + b) / 2);
    const double fm = f(m);
    // Halving on from an exact root would move an end onto it and drift away from it.
    if (fm == 0) {
      iterationCount_ = i + 1;
      break;
    }
    if (static_cast<long double>(f1) * fm >= 0) {
      a = m;
      f1 = fm;
    } else {
      b = m;
    }
  }
  return Finite(m);
}

double TMathsParser::Integrate(const std::string& expression, double a, double b, int n) {
  SetExpression(expression);
  // The two starting segments are the least the sum covers, the arrays the most.
  const int intervals = std::clamp(2 * (n / 2), 4, kIntegrationPoints - 1);
  std::array<double, kIntegrationPoints> x;
  std::array<double, kIntegrationPoints> y;
  for (int k = 0; k <= 4; ++k) {
    x[k] = static_cast<double>((static_cast<long double>(b) - a) * k / 4 + a);
    y[k] = f(x[k]);
  }
  for (int points = 5; points < intervals + 1; points += 2) {
    // Split the segment whose middle lies farthest from the chord of its ends.
    int chosen = 0;
    double largest = 0;
    for (int j = 1; j <= points - 2; j += 2) {
      const double deviation = static_cast<double>(
          std::fabs(y[j] - (static_cast<long double>(y[j - 1]) + y[j + 1]) * 0.5L));
      if (deviation > largest) {
        largest = deviation;
        chosen = j;
      }
    }
    if (chosen == 0) {
      // The shape tells nothing (a straight line): refine where the points are sparsest.
      double widest = -1;
      for (int j = 1; j <= points - 2; j += 2) {
        const double width = x[j + 1] - x[j - 1];
        if (width > widest) {
          widest = width;
          chosen = j;
        }
      }
    }
    const int j = chosen;
    std::copy_backward(x.begin() + j + 1, x.begin() + points, x.begin() + points + 2);
    std::copy_backward(y.begin() + j + 1, y.begin() + points, y.begin() + points + 2);
    x[j + 1] = x[j];
    y[j + 1] = y[j];
    x[j] = static_cast<double>((static_cast<long double>(x[j - 1]) + x[j + 1]) * 0.5L);
    y[j] = f(x[j]);
    x[j + 2] = static_cast<double>((static_cast<long double>(x[j + 1]) + x[j + 3]) * 0.5L);
    y[j + 2] = f(x[j + 2]);
  }
  const double third = static_cast<double>(1.0L / 3);
  double sum = 0;
  for (int k = 0; k < intervals - 1; k += 2) {
    const long double term = (static_cast<long double>(x[k + 1]) - x[k]) * third *
                             (static_cast<long double>(y[k]) + 4.0L * y[k + 1] + y[k + 2]);
    sum = static_cast<double>(sum + term);
  }
  return Finite(sum);
}

double TMathsParser::FindOptimumValue(const std::string& expression, double a, double b,
                                      double tolerance, int direction) {
  SetExpression(expression);
  const double s = direction == 0 ? -1 : direction;
  double c = static_cast<double>(a + (static_cast<long double>(b) - a) / 2.618L);
  double d = static_cast<double>(a + (static_cast<long double>(b) - a) / 1.618L);
  double fc = s * f(c);
  double fd = s * f(d);
  if (tolerance == 0)
    tolerance = static_cast<double>(std::fabs(static_cast<long double>(b) - c) / 100000);
  iterationCount_ = 2;
  double width = std::fabs(b - a);
  for (int step = 0; step < kMaxOptimumSteps; ++step) {
    if (fc > fd) {
      b = d;
      d = c;
      c = static_cast<double>(a + (static_cast<long double>(b) - a) / 2.618L);
      fd = fc;
      fc = s * f(c);
    } else {
      a = c;
      c = d;
      d = static_cast<double>(a + (static_cast<long double>(b) - a) / 1.618L);
      fc = fd;
      fd = s * f(d);
    }
    ++iterationCount_;
    const double next = std::fabs(b - a);
    // A tolerance below the spacing of doubles (or a negative one) is never met; stop
    // once the interval no longer shrinks.
    if (next < tolerance || !(next < width)) break;
    width = next;
  }
  return Finite(static_cast<double>((static_cast<long double>(c) + d) / 2));
}

}  // namespace sumlet
