#include "engine/functions.h"

namespace sumlet {

double Erfc(double x) {
  const double z = std::fabs(x);
  const double t = static_cast<double>(1.0L / (1.0L + 0.5L * z));
  const long double lt = t;
  const long double p =
      -static_cast<long double>(z) * z - 1.26551223L +
      lt * (1.00002368L +
            lt * (0.37409196L +
                  lt * (0.09678418L +
                        lt * (-0.18628806L +
                              lt * (0.27886807L +
                                    lt * (-1.13520398L +
                                          lt * (1.48851587L +
                                                lt * (-0.82215223L + lt * 0.17087277L))))))));
  const double a = static_cast<double>(lt * xmath::Exp(p));
  return x >= 0 ? a : static_cast<double>(2.0L - a);
}

}  // namespace sumlet
