#include "subsurface/parlange_infiltration.h"

#include <algorithm>
#include <cmath>
#include <limits>

double ParlangeInfiltration::Rate(double j) {
  if (!(j > 0)) return std::numeric_limits<double>::infinity();
  // Far behind the front tanh is 1 in double: no call.
  if (j >= kTanhIsOne) return 1.0;
  // 1 / tanh j, with tanh j formed from expm1 as glibc's tanh forms it (there the same number bit
  // for bit), without the call's dispatch on the argument: j is positive and below kTanhIsOne
  // here. Tiny j keeps the call.
  if (j >= 1.0) {
    const double t = std::expm1(2.0 * j);
    return 1.0 / (1.0 - 2.0 / (t + 2.0));
  }
  if (j < kTanhIsLinear) return 1.0 / std::tanh(j);
  const double t = std::expm1(-2.0 * j);
  return 1.0 / (-t / (t + 2.0));
}

double ParlangeInfiltration::Time(double j) {
  if (!(j > 0)) return 0.0;
  // ln cosh j, without overflow for large j.
  return j + std::log1p(std::exp(-2.0 * j)) - std::log(2.0);
}

double ParlangeInfiltration::Taken(double t) {
  if (!(t > 0)) return 0.0;
  // acosh(exp t) = t + ln(1 + sqrt(1 - exp(-2 t))), without overflow for large t.
  return t + std::log1p(std::sqrt(-std::expm1(-2.0 * t)));
}

double ParlangeInfiltration::Step(double j0, double rain_per_ks, double t_step) {
  if (!(t_step > 0) || !(rain_per_ks > 0)) return 0.0;
  if (rain_per_ks <= 1.0) return rain_per_ks * t_step;
  j0 = std::max(j0, 0.0);
  // The capacity falls to the rain at j = atanh(1 / rain).
  const double ponding = std::atanh(1.0 / rain_per_ks);
  double t_left = t_step;
  double from = j0;
  if (j0 < ponding) {
    const double until_ponding = (ponding - j0) / rain_per_ks;
    if (until_ponding >= t_step) return rain_per_ks * t_step;
    t_left -= until_ponding;
    from = ponding;
  }
  return Taken(Time(from) + t_left) - j0;
}
