#include "setup/soil_value_ranges.h"

#include <cmath>
#include <sstream>

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kCentimetresPerMetre = 100;

std::string Refused(const char* key, double value, const char* range, const char* what) {
  std::ostringstream text;
  text << key << " = " << value << " " << range << " (" << what << ")";
  return text.str();
}

// The unit slip a conductivity above the bound most likely is.
std::string KsatSlip(const std::string& key, double ksat) {
  std::ostringstream text;
  text << key << " = " << ksat << " lies above " << kHighestKsat_ms
       << " (saturated hydraulic conductivity in m/s; no soil matrix conducts more than open gravel)";
  const double per_second = ksat / kSecondsPerDay;
  if (per_second <= kUnusualKsat_ms) {
    text << ": the value looks like m/day (" << ksat << " m/day = " << per_second
         << " m/s); write the conductivities in m/s";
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
  if (in_m <= bound_m) {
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
  if (!(v.n > 1 && std::isfinite(v.n))) {
    return Refused("Par_n", v.n, "is not greater than 1", "van Genuchten n");
  }
  if (!(v.thickness_m > 0 && std::isfinite(v.thickness_m))) {
    return Refused("thickness", v.thickness_m, "is not greater than 0", "layer thickness, m");
  }
  if (v.thickness_m > kThickestLayer_m) {
    return LengthSlip("thickness", v.thickness_m, kThickestLayer_m, " (thickness of a soil layer in m)");
  }
  return {};
}

std::string KsatOutOfRange(const std::string& key, double ksat_ms) {
  if (!(ksat_ms > 0 && std::isfinite(ksat_ms))) {
    return Refused(key.c_str(), ksat_ms, "is not greater than 0", "saturated hydraulic conductivity, m/s");
  }
  if (ksat_ms > kHighestKsat_ms) return KsatSlip(key, ksat_ms);
  return {};
}

std::string SoilDepthOutOfRange(const std::string& key, double depth_m, double column_depth_m) {
  if (!(depth_m >= 0 && std::isfinite(depth_m))) {
    std::ostringstream text;
    text << key << " = " << depth_m << " is not 0 or more (a depth below the soil surface, m)";
    return text.str();
  }
  if (depth_m > kDeepestColumn_m) return LengthSlip(key, depth_m, kDeepestColumn_m, " (a depth of a soil column in m)");
  if (depth_m > column_depth_m) {
    std::ostringstream what;
    what << ", the depth of the soil column (m)";
    return LengthSlip(key, depth_m, column_depth_m, what.str());
  }
  return {};
}

std::string UnusualSoilValue(double ksat_ms, double column_depth_m) {
  std::ostringstream text;
  if (ksat_ms > kUnusualKsat_ms) {
    text << "ksat = " << ksat_ms << " m/s lies above " << kUnusualKsat_ms
         << " m/s, the conductivity of coarse sand (a conductivity in cm/s or mm/s would be so)";
  }
  if (column_depth_m > kUnusualColumn_m) {
    if (text.tellp() > 0) text << "; ";
    text << "the layers reach " << column_depth_m << " m deep, deeper than " << kUnusualColumn_m
         << " m (thicknesses in dm would be so)";
  }
  return text.str();
}
