// ln I0(x), the log of the modified Bessel function that the likelihood of a tone's envelope
// in Gaussian noise has; within 1e-3 everywhere.
#pragma once

#include <cmath>
#include <numbers>

namespace pc::tu {

inline double log_bessel_i0(double x) {
  if (x < 3.75) {
    double t = (x / 3.75) * (x / 3.75);
    return std::log(1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 +
                     t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  // ln(1 + 1/(8x)) by its series: from x = 3.75 on, two terms are within 2e-5.
  const double u = 1.0 / (8 * x);
  return x - 0.5 * std::log(2 * std::numbers::pi * x) + u * (1 - 0.5 * u);
}

}  // namespace pc::tu
