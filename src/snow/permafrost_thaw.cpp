// Thaw depth of permafrost: alpha * sqrt(snow-free days).
#include "snow/permafrost_thaw.h"

#include <algorithm>
#include <cmath>

namespace snow {

void UpdatePermafrost(const PermafrostParameters& p, double pack_mm, double thaw_coefficient, PermafrostCell cell) {
  const double step_days = 1 / p.steps_per_day;
  if (pack_mm > p.max_swe_snow_free_mm) {
    cell.snow_cover_days += step_days;
    if (cell.snow_cover_days >= p.min_snow_age_refreeze_days) {
      cell.snow_free_days = 0;
      cell.thaw_depth_m = 0;
    }
  } else {
    cell.snow_cover_days = 0;
    cell.snow_free_days += step_days;
    cell.thaw_depth_m = thaw_coefficient * std::sqrt(cell.snow_free_days);
  }
  cell.root_depth_m = std::min(cell.root_depth_m, cell.thaw_depth_m);
}

}  // namespace snow
