// A grid of 3 rows and 4 columns and a basin on it, for the tests of set-up's grid checks.
#pragma once

#include <vector>

#include "framework/matrix.h"

namespace three_by_four_grid {

inline constexpr double kNodata = -9999;

// A grid of 3 rows and 4 columns holding values row by row (row 1 first).
inline Matrix Grid(const std::vector<double>& values) {
  Matrix m(1, 3, 4);
  for (long i = 1; i <= 3; ++i) {
    for (long j = 1; j <= 4; ++j) m[i][j] = values[static_cast<std::size_t>((i - 1) * 4 + (j - 1))];
  }
  return m;
}

// The basin: every cell but the last column of row 1.
inline Matrix Zones() { return Grid({1, 1, 1, kNodata, 1, 1, 1, 1, 1, 1, 1, 1}); }

}  // namespace three_by_four_grid
