#pragma once

#include <cmath>

// Share of a radioactive tracer left after dt_days: exp(-dt / (half_time * 1.442695041111)), the
// constant standing for 1 / ln 2. 0 for a half time of 0 days or less.
inline double TracerDecayFactor(double dt_days, double half_time_days) {
  if (half_time_days <= 0) return 0;
  return std::exp(-dt_days / (half_time_days * 1.442695041111));
}
