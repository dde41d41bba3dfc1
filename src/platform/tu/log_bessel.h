// ln I0(x), the log of the modified Bessel function that the likelihood of a tone's envelope
// in Gaussian noise has: the polynomial fits of I0 below and above 3.75 (each within 2e-7 of
// it, relative), so within 1e-6 everywhere.
#pragma once

#include <cmath>

namespace pc::tu {

inline double log_bessel_i0(double x) {
  x = std::abs(x);
  if (x < 3.75) {
    double t = (x / 3.75) * (x / 3.75);
    return std::log(1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 +
                     t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
  }
  // I0(x) = e^x / sqrt(x) times a polynomial in 3.75 / x.
  const double t = 3.75 / x;
  const double polynomial =
      0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 +
      t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
  return x + std::log(polynomial / std::sqrt(x));
}

}  // namespace pc::tu
