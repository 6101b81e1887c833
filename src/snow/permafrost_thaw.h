#pragma once

// Thaw depth of permafrost in one cell and one step: the ground thaws with the square root of the
// snow-free days and freezes back to the surface after a long enough snow cover; the roots of the
// top vegetation layer reach no deeper than the thawed ground.
namespace snow {

struct PermafrostParameters {
  double min_snow_age_refreeze_days = 0;  // snow-cover days after which the thaw depth returns to 0
  double max_swe_snow_free_mm = 0;        // snow water equivalent up to which a cell counts as snow-free
  double steps_per_day = 24;              // 1440 / time interval in minutes
};

// The cell's permafrost values, read and written.
struct PermafrostCell {
  double& snow_free_days;   // "SnowFreeDaysGrid", days
  double& snow_cover_days;  // "SnowCoverDaysGrid", days
  double& thaw_depth_m;     // "PermafrostThawDepth", m
  double& root_depth_m;     // "root_depth1", m
};

// pack_mm: snow water equivalent of the cell after the step; thaw_coefficient: m per sqrt(day).
void UpdatePermafrost(const PermafrostParameters& p, double pack_mm, double thaw_coefficient, PermafrostCell cell);

}  // namespace snow
