#pragma once

#include <cstdint>

// One entry of the region table, entries 0..m with m the region count (at most 30). Entries 1..m
// hold the regression regions in ascending order of region code; entry 0 is all zero. After
// ranking the record holds the centroid of the region in row and column units (counted from 1).
struct RegionRecord {
  std::int32_t row = 0;     // integer part of the mean row
  std::int32_t column = 0;  // integer part of the mean column
  double row_mean = 0;      // mean row
  double column_mean = 0;   // mean column
  double cell_count = 0;    // cells of the region inside the domain
};
