#include "setup/soil_value_ranges.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kCentimetresPerMetre = 100;
constexpr double kDecimetresPerMetre = 10;

std::string Refused(const char* key, double value, const char* range, const char* what) {
  std::ostringstream text;
  text << key << " = " << value << " " << range << " (" << what << ")";
  return text.str();
}

// The unit slip a conductivity above the bound highest_ms most likely is.
std::string KsatSlip(const std::string& key, double ksat, double highest_ms) {
  std::ostringstream text;
  text << key << " = " << ksat << " lies above " << highest_ms << " (saturated hydraulic conductivity in m/s; "
       << (highest_ms >= kHighestKsat_ms ? "no porous medium conducts more than clean open gravel"
                                         : "no soil matrix conducts more than open gravel")
       << ")";
  const ValueRange& row = highest_ms >= kHighestKsat_ms ? ValueRangeOf("[soil_table]", "ksat")
                                                       : ValueRangeOf("[unsatzon_model]", "k_sat of the clay layer");
  if (const std::string slips = NamedSlips(row, ksat); !slips.empty()) {
    text << ": the value " << slips << "; write the conductivities in m/s";
  } else {
    text << ": write the conductivities in m/s";
  }
  return text.str();
}

// The unit slip a thickness or depth above its bound most likely is.
// what follows the bound: " (thickness of a soil layer in m)".
std::string LengthSlip(const std::string& key, double value_m, double bound_m, const std::string& what) {
  std::ostringstream text;
  text << key << " = " << value_m << " lies above " << bound_m << what;
  const double in_m = value_m / kCentimetresPerMetre;
  if (in_m <= std::min(bound_m, kDeepestSoilDepth_m)) {
    text << ": the value looks like centimetres (" << value_m << " cm = " << in_m << " m); write it in m";
  } else {
    text << ": write it in m";
  }
  return text.str();
}

}  // namespace

std::string SoilValueOutOfRange(const SoilHorizonValues& v) {
  // Comparisons written so that a value that is not a number fails them.
  if (!(v.theta_sat > 0 && v.theta_sat <= 1)) {
    return Refused("theta_sat", v.theta_sat, "lies outside 0 .. 1",
                   "water content at saturation as a fraction of the volume, such as 0.43, not a percentage");
  }
  if (!(v.theta_res >= 0 && v.theta_res <= 1)) {
    return Refused("theta_res", v.theta_res, "lies outside 0 .. 1",
                   "residual water content as a fraction of the volume, not a percentage");
  }
  if (!(v.theta_res < v.theta_sat)) {
    std::ostringstream what;
    what << "the residual water content must be smaller than theta_sat = " << v.theta_sat;
    return Refused("theta_res", v.theta_res, "is not below theta_sat", what.str().c_str());
  }
  if (std::string refused = KsatOutOfRange("ksat", v.ksat); !refused.empty()) return refused;
  if (!(v.alpha > 0 && std::isfinite(v.alpha))) {
    return Refused("alpha", v.alpha, "is not greater than 0", "van Genuchten alpha, 1/m");
  }
  if (const RangeVerdict alpha = JudgeValue(ValueRangeOf("[soil_table]", "alpha"), v.alpha);
      alpha.level == RangeLevel::kImpossible) {
    return alpha.text;
  }
  if (!(v.n > 1 && std::isfinite(v.n))) {
    return Refused("Par_n", v.n, "is not greater than 1", "van Genuchten n");
  }
  if (!(v.thickness_m > 0 && std::isfinite(v.thickness_m))) {
    return Refused("thickness", v.thickness_m, "is not greater than 0", "layer thickness, m");
  }
  return {};
}

std::string KsatOutOfRange(const std::string& key, double ksat_ms, double highest_ms) {
  if (!(ksat_ms > 0 && std::isfinite(ksat_ms))) {
    return Refused(key.c_str(), ksat_ms, "is not greater than 0", "saturated hydraulic conductivity, m/s");
  }
  if (ksat_ms > highest_ms) return KsatSlip(key, ksat_ms, highest_ms);
  return {};
}

std::string ThicknessesOutOfRange(const std::vector<double>& horizon_thickness_m) {
  if (horizon_thickness_m.empty()) return {};
  for (const double t : horizon_thickness_m) {
    if (!(t > kThickestLayer_m)) return {};
  }
  const bool one = horizon_thickness_m.size() == 1;
  bool centimetres = true;
  std::ostringstream values;
  std::ostringstream readings;
  for (std::size_t h = 0; h < horizon_thickness_m.size(); ++h) {
    const double t = horizon_thickness_m[h];
    const double in_m = t / kCentimetresPerMetre;
    centimetres = centimetres && in_m <= kThickestLayer_m;
    values << (h > 0 ? ", " : "") << t;
    readings << (h > 0 ? ", " : "") << t << " cm = " << in_m << " m";
  }
  std::ostringstream text;
  text << "thickness = " << values.str() << (one ? " lies" : " lie") << " above " << kThickestLayer_m
       << " (thickness of a soil layer in m) in every horizon of the soil: no soil profile is made of such layers "
          "only";
  if (centimetres) {
    text << "; " << (one ? "the value looks" : "the values look") << " like centimetres (" << readings.str()
         << "); write " << (one ? "it" : "them") << " in m";
  } else {
    text << "; write " << (one ? "it" : "them") << " in m";
  }
  return text.str();
}

std::string SoilDepthOutOfRange(const std::string& key, double depth_m, double deepest_m, double column_depth_m) {
  if (!(depth_m >= 0 && std::isfinite(depth_m))) {
    std::ostringstream text;
    text << key << " = " << depth_m << " is not 0 or more (a depth below the soil surface, m)";
    return text.str();
  }
  if (depth_m > deepest_m) {
    return LengthSlip(key, depth_m, deepest_m,
                      deepest_m >= kDeepestColumn_m
                          ? " (a depth of a soil column in m; no unsaturated zone on earth reaches so deep)"
                          : " (a depth of a soil column in m)");
  }
  if (depth_m > column_depth_m) {
    return LengthSlip(key, depth_m, column_depth_m, ", the depth of the soil column (m)");
  }
  return {};
}

std::string UnusualSoilValue(double ksat_ms, double thickest_layer_m, double column_depth_m) {
  std::ostringstream text;
  const auto next = [&text] {
    if (text.tellp() > 0) text << "; ";
  };
  // Between the usual and the highest conductivity of the ksat row: gravel or a slip.
  if (ksat_ms > kGravelKsat_ms) {
    text << "ksat = " << ksat_ms << " m/s lies above " << kGravelKsat_ms
         << " m/s, the conductivity of open gravel or karst, not of a soil matrix; read as m/day it would be "
         << ksat_ms / kSecondsPerDay << " m/s";
  } else if (ksat_ms > kUnusualKsat_ms) {
    text << "ksat = " << ksat_ms << " m/s lies above " << kUnusualKsat_ms
         << " m/s, the conductivity of coarse sand (a conductivity in cm/s or mm/s would be so)";
  }
  if (thickest_layer_m > kThickestLayer_m) {
    next();
    text << "layers of " << thickest_layer_m << " m are thicker than " << kThickestLayer_m
         << " m, a deep horizon of a vadose zone; read as centimetres they would be "
         << thickest_layer_m / kCentimetresPerMetre << " m";
  }
  if (column_depth_m > kUnusualColumn_m) {
    next();
    text << "the layers reach " << column_depth_m << " m deep, deeper than " << kUnusualColumn_m
         << " m, a deep vadose zone or weathering profile; read as decimetres they would reach "
         << column_depth_m / kDecimetresPerMetre << " m, as centimetres " << column_depth_m / kCentimetresPerMetre
         << " m";
  }
  return text.str();
}

std::string UnusualHorizonValues(const SoilHorizonValues& v) {
  std::string text;
  const auto judge = [&text](const char* name, double value) {
    const RangeVerdict verdict = JudgeValue(ValueRangeOf("[soil_table]", name), value);
    if (verdict.level != RangeLevel::kUnusual) return;
    text += (text.empty() ? "" : "; ") + verdict.text;
  };
  judge("theta_sat", v.theta_sat);
  judge("theta_res", v.theta_res);
  if (v.ksat < ValueRangeOf("[soil_table]", "ksat").usualLow) judge("ksat", v.ksat);
  judge("alpha", v.alpha);
  return text;
}
