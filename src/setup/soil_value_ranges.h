#pragma once

#include <string>

// The hydraulic values of one soil horizon as the soil table gives them.
struct SoilHorizonValues {
  double theta_sat = 0;    // water content at saturation, fraction of the volume
  double theta_res = 0;    // residual water content, fraction of the volume
  double ksat = 0;         // saturated hydraulic conductivity, m/s
  double alpha = 0;        // van Genuchten alpha, 1/m
  double n = 0;            // van Genuchten n
  double thickness_m = 0;  // thickness of each layer of the horizon, m
};

// Bounds of the values of a soil table that no soil can have, and of those only a few soils have.
// A saturated conductivity above 0.01 m/s (864 m/day) is that of open gravel, not of a soil
// matrix; written in m/day, a loam's 1e-5 m/s becomes 0.864. Coarse sands and macroporous
// topsoils reach 1e-3 m/s: above that a conductivity is unusual.
inline constexpr double kHighestKsat_ms = 1e-2;
inline constexpr double kUnusualKsat_ms = 1e-3;
// A soil layer thicker than 10 m, or a soil column (and a depth given in the table) deeper than
// 50 m, is no soil profile: in centimetres the demo's 0.5 m layers become 50 and its 4.5 m column
// 450. Columns deeper than 20 m are rare (deep weathering profiles).
inline constexpr double kThickestLayer_m = 10;
inline constexpr double kDeepestColumn_m = 50;
inline constexpr double kUnusualColumn_m = 20;

// Empty when every value lies in its physical range: 0 < theta_sat <= 1, 0 <= theta_res <
// theta_sat, 0 < ksat <= kHighestKsat_ms, alpha > 0, n > 1 and 0 < thickness <= kThickestLayer_m
// (all finite). Otherwise the first value out of range, its range and what it is, such as
// "theta_sat = 43 lies outside 0 .. 1 (...)", with the likely unit slip where the value suggests
// one, for the caller's message naming the soil and the horizon.
std::string SoilValueOutOfRange(const SoilHorizonValues& v);

// Empty when a saturated conductivity key lies within 0 (excluded) .. kHighestKsat_ms m/s;
// otherwise the value, its range and the likely unit slip.
std::string KsatOutOfRange(const std::string& key, double ksat_ms);

// Empty when a depth of the soil table (the column's depth, "EvapMaxDepth", "MacroDepth",
// "MaxInterflowDepth"), key, lies within 0 .. kDeepestColumn_m m and, for a depth that must lie
// inside the column, within its column_depth_m; otherwise the value, its range and the likely
// unit slip.
std::string SoilDepthOutOfRange(const std::string& key, double depth_m, double column_depth_m = kDeepestColumn_m);

// Empty when nothing of the horizon and its column is unusual; otherwise what is (a
// conductivity above kUnusualKsat_ms, a column deeper than kUnusualColumn_m), for one WARNING.
std::string UnusualSoilValue(double ksat_ms, double column_depth_m);
