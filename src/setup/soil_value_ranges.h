#pragma once

#include <string>
#include <vector>

#include "framework/value_range.h"

// The hydraulic values of one soil horizon as the soil table gives them.
struct SoilHorizonValues {
  double theta_sat = 0;    // water content at saturation, fraction of the volume
  double theta_res = 0;    // residual water content, fraction of the volume
  double ksat = 0;         // saturated hydraulic conductivity, m/s
  double alpha = 0;        // van Genuchten alpha, 1/m
  double n = 0;            // van Genuchten n
  double thickness_m = 0;  // thickness of each layer of the horizon, m
};

// Bounds of the values of a soil table that no soil can have, and of those only a few soils have,
// from the table of units and ranges (framework/value_range_table.cpp, with their reasons).
// A saturated conductivity above 1 m/s is that of no porous medium; above 0.01 m/s (open gravel,
// karst) it is no soil matrix (the clay layer's bound), above 1e-3 m/s unusual.
inline const double kHighestKsat_ms = ValueRangeOf("[soil_table]", "ksat").highest;
inline const double kGravelKsat_ms = ValueRangeOf("[unsatzon_model]", "k_sat of the clay layer").highest;
inline const double kUnusualKsat_ms = ValueRangeOf("[soil_table]", "ksat").usualHigh;
// A horizon of layers thicker than 10 m is a deep horizon of a vadose zone, unusual; when every
// horizon of a soil is so, its top layer included, the thicknesses are centimetres (the demo's
// 0.5 m layers written as 50). A column deeper than 1000 m is no unsaturated zone; columns deeper
// than 20 m are rare. Macropores and interflow reach no deeper than 50 m.
inline const double kThickestLayer_m = ValueRangeOf("[soil_table]", "thickness").usualHigh;
inline const double kDeepestColumn_m = ValueRangeOf("[soil_table]", "column depth").highest;
inline const double kUnusualColumn_m = ValueRangeOf("[soil_table]", "column depth").usualHigh;
inline const double kDeepestSoilDepth_m = ValueRangeOf("[soil_table]", "MacroDepth").highest;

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

// Empty when the values of a horizon that few soils have are usual (theta_sat, theta_res, a ksat
// below the usual, the van Genuchten alpha); otherwise the texts of their rows' verdicts, joined by
// "; ", for one WARNING (a ksat above the usual is UnusualSoilValue's).
std::string UnusualHorizonValues(const SoilHorizonValues& v);
