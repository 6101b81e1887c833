#pragma once

#include <span>

// Read-only view of the stations of one station file, indices 1..count (index 0 unused).
// The arrays belong to the interpolator; the values change with every record, the positions
// stay where they are for the run.
struct StationView {
  int count = 0;
  std::span<const double> x;         // m
  std::span<const double> y;         // m
  std::span<const double> altitude;  // m
  std::span<const double> value;     // current record; missing values are -N-1
  // Station positions in the anisotropy frame (the plain positions when there is no anisotropy).
  std::span<const double> rotatedX;  // m
  std::span<const double> rotatedY;  // m
};
