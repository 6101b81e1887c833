#pragma once

#include <span>

class SoilTypeRecord;

// Initial soil temperatures of one column from the climate of a temperature pre-spin-up: the mean
// temperature at the top of permafrost after the TTOP model (freezing and thawing degree days
// weighted by n-factors and the frozen and thawed conductivities of a reference layer), with the
// geothermal gradient below. Layers k = 1..n of the soil; t holds n + 1 values (degC).
class PermafrostProfile {
 public:
  struct Climate {
    double mean_air_degC = 0;        // T_a, mean air temperature of the pre-spin-up
    double freezing_degree_days = 0;  // degC d
    double thawing_degree_days = 0;   // degC d
    double years = 1;
    double nf_freezing = 1;
    double nf_thawing = 1;
    double lambda_water = 0.5562;  // W/(m K)
    double lambda_ice = 2.33;      // W/(m K)
    double heat_flux_w_m2 = 0.06;  // geothermal heat flux at the column bottom
  };

  // Layer whose thicknesses, summed from the top, first reach 1 m (the soil's last layer if never).
  static int ReferenceLayer(const SoilTypeRecord& soil);
  // Conductivity (W/(m K)) of layer k at water content theta with water (or ice) lambda_fluid in
  // the pores: e lambda_s^((1-phi)/e) lambda_fluid^(theta/e) + 0.0262 (phi - theta), e = theta + 1 - phi.
  static double Conductivity(const SoilTypeRecord& soil, int k, double theta, double lambda_fluid);
  // TTOP temperature (degC) of the column.
  static double TopOfPermafrost(const SoilTypeRecord& soil, std::span<const double> theta, const Climate& climate);
  // Writes the profile of layers 1..n into t: permafrost (TTOP below 0) from the reference layer
  // down at TTOP plus the geothermal gradient, the layers above interpolated in depth from the
  // mean air temperature at the top; else the mean air temperature in layer 1 and the gradient
  // below. Returns the TTOP temperature.
  static double Profile(const SoilTypeRecord& soil, std::span<const double> theta, const Climate& climate,
                        std::span<double> t);
};
