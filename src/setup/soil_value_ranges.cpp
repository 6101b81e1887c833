#include "setup/soil_value_ranges.h"

#include <cmath>
#include <sstream>

namespace {

std::string Refused(const char* key, double value, const char* range, const char* what) {
  std::ostringstream text;
  text << key << " = " << value << " " << range << " (" << what << ")";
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
  if (!(v.ksat > 0 && std::isfinite(v.ksat))) {
    return Refused("ksat", v.ksat, "is not greater than 0", "saturated hydraulic conductivity, m/s");
  }
  if (!(v.alpha > 0 && std::isfinite(v.alpha))) {
    return Refused("alpha", v.alpha, "is not greater than 0", "van Genuchten alpha, 1/m");
  }
  if (!(v.n > 1 && std::isfinite(v.n))) {
    return Refused("Par_n", v.n, "is not greater than 1", "van Genuchten n");
  }
  if (!(v.thickness_m > 0 && std::isfinite(v.thickness_m))) {
    return Refused("thickness", v.thickness_m, "is not greater than 0", "layer thickness, m");
  }
  return {};
}
