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

// Empty when every value lies in its physical range: 0 < theta_sat <= 1, 0 <= theta_res <
// theta_sat, ksat > 0, alpha > 0, n > 1 and a layer thickness > 0 (all finite). Otherwise the
// first value out of range, its range and what it is, such as "theta_sat = 43 lies outside
// 0 .. 1 (...)", for the caller's message naming the soil and the horizon.
std::string SoilValueOutOfRange(const SoilHorizonValues& v);
