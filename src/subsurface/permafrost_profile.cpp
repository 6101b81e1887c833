#include "subsurface/permafrost_profile.h"

#include <algorithm>
#include <cmath>

#include "framework/soil_type_record.h"

namespace {

constexpr double kLambdaAir = 0.0262;  // W/(m K)
constexpr double kReferenceDepth_m = 1;

}  // namespace

int PermafrostProfile::ReferenceLayer(const SoilTypeRecord& soil) {
  double sum = 0;
  for (int k = 1; k <= soil.LayerCount; ++k) {
    sum += soil.thickness[k];
    if (sum >= kReferenceDepth_m) return k;
  }
  return soil.LayerCount;
}

double PermafrostProfile::Conductivity(const SoilTypeRecord& soil, int k, double theta, double lambda_fluid) {
  const double phi = soil.theta_sat[k];
  const double e = theta + (1 - phi);
  return e * std::pow(soil.DryThermalConduct[k], (1 - phi) / e) * std::pow(lambda_fluid, theta / e) +
         kLambdaAir * (phi - theta);
}

double PermafrostProfile::TopOfPermafrost(const SoilTypeRecord& soil, std::span<const double> theta,
                                          const Climate& c) {
  const int m = std::max(1, ReferenceLayer(soil) / 3);
  const double thawed = Conductivity(soil, m, theta[m], c.lambda_water);
  const double frozen = Conductivity(soil, m, theta[m], c.lambda_ice);
  return (thawed * c.nf_thawing * c.thawing_degree_days - frozen * c.nf_freezing * c.freezing_degree_days) /
         (frozen * c.years * 365);
}

double PermafrostProfile::Profile(const SoilTypeRecord& soil, std::span<const double> theta, const Climate& c,
                                  std::span<double> t) {
  const int layers = soil.LayerCount;
  const int n = ReferenceLayer(soil);
  const double ttop = TopOfPermafrost(soil, theta, c);
  const auto gradient_step = [&](int k, bool frozen_above) {
    const double lambda = Conductivity(soil, k, theta[k], frozen_above ? c.lambda_ice : c.lambda_water);
    return soil.thickness[k] * c.heat_flux_w_m2 / lambda;
  };
  if (ttop < 0) {
    t[n] = ttop;
    for (int k = n + 1; k <= layers; ++k) t[k] = t[k - 1] + gradient_step(k, !(t[k - 1] > 0));
    // Above the reference layer: linear in depth from the mean air temperature at the column top
    // to TTOP at the middle of layer n.
    double top = 0;
    for (int k = 1; k < n; ++k) top += soil.thickness[k];
    const double depth_n = top + soil.thickness[n] / 2;
    double depth = 0;
    for (int k = 1; k < n; ++k) {
      const double mid = depth + soil.thickness[k] / 2;
      t[k] = c.mean_air_degC + (ttop - c.mean_air_degC) * mid / depth_n;
      depth += soil.thickness[k];
    }
  } else {
    t[1] = c.mean_air_degC;
    for (int k = 2; k <= layers; ++k) t[k] = t[k - 1] + gradient_step(k, false);
  }
  return ttop;
}
