#pragma once

#include <string>
#include <vector>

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
// A saturated conductivity above 1 m/s is that of no porous medium: clean open gravel reaches it.
// Open gravel and karst conduct 0.01 .. 1 m/s, a soil matrix less: there a value is unusual and
// may be m/day (a loam's 1e-5 m/s is 0.864 m/day). Coarse sands and macroporous topsoils reach
// 1e-3 m/s: above that a conductivity is unusual.
inline constexpr double kHighestKsat_ms = 1;
inline constexpr double kGravelKsat_ms = 1e-2;
inline constexpr double kUnusualKsat_ms = 1e-3;
// A horizon of layers thicker than 10 m is a deep horizon of a vadose zone, unusual; when every
// horizon of a soil is so, its top layer included, the thicknesses are centimetres (the demo's
// 0.5 m layers written as 50). A column deeper than 1000 m is no unsaturated zone; columns deeper
// than 20 m are rare (deep weathering profiles, the vadose zones of dry basins). Macropores and
// interflow reach no deeper than 50 m.
inline constexpr double kThickestLayer_m = 10;
inline constexpr double kDeepestColumn_m = 1000;
inline constexpr double kUnusualColumn_m = 20;
inline constexpr double kDeepestSoilDepth_m = 50;

// Empty when every value lies in its physical range: 0 < theta_sat <= 1, 0 <= theta_res <
// theta_sat, 0 < ksat <= kHighestKsat_ms, alpha > 0, n > 1 and thickness > 0 (all finite).
// Otherwise the first value out of range, its range and what it is, such as "theta_sat = 43 lies
// outside 0 .. 1 (...)", with the likely unit slip where the value suggests one, for the caller's
// message naming the soil and the horizon.
std::string SoilValueOutOfRange(const SoilHorizonValues& v);

// Empty when a saturated conductivity key lies within 0 (excluded) .. highest_ms m/s; otherwise
// the value, its range and the likely unit slip. The clay layer of the unsaturated zone is bounded
// by kGravelKsat_ms: no clay conducts like gravel.
std::string KsatOutOfRange(const std::string& key, double ksat_ms, double highest_ms = kHighestKsat_ms);

// Empty unless every horizon of a soil (the thicknesses of its layers, m, one per horizon with
// layers) is thicker than kThickestLayer_m: then the pattern of thicknesses in centimetres (or
// another unit), for the caller's message naming the soil.
std::string ThicknessesOutOfRange(const std::vector<double>& horizon_thickness_m);

// Empty when a depth of the soil table (the column's depth, "EvapMaxDepth", "MacroDepth",
// "MaxInterflowDepth"), key, lies within 0 .. deepest_m m and, for a depth that must lie inside
// the column, within its column_depth_m; otherwise the value, its range and the likely unit slip.
std::string SoilDepthOutOfRange(const std::string& key, double depth_m, double deepest_m = kDeepestSoilDepth_m,
                                double column_depth_m = kDeepestColumn_m);

// Empty when nothing of the soil is unusual; otherwise what is (a conductivity above
// kUnusualKsat_ms, layers thicker than kThickestLayer_m, a column deeper than kUnusualColumn_m),
// each with the reading in the unit a slip would have, for one WARNING.
std::string UnusualSoilValue(double ksat_ms, double thickest_layer_m, double column_depth_m);
