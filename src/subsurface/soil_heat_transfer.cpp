#include "subsurface/soil_heat_transfer.h"

#include <algorithm>
#include <cmath>

#include "framework/soil_type_record.h"

namespace {

constexpr double kLambdaAir = 0.0262;  // W/(m K)
constexpr double kSaturatedGap = 0.01;  // a layer within this of theta_sat counts as saturated
constexpr double kNoIceFraction = 0.99;
constexpr double kColdest_degC = -100;  // outside this range a temperature is a numerical blow-up
constexpr double kWarmest_degC = 100;

}  // namespace

void SoilHeatTransfer::ThermalConductivity(const SoilTypeRecord& soil, int n, double lambda_water, double lambda_ice,
                                           std::span<const double> liquid, std::span<const double> theta,
                                           std::span<double> lambda) {
  // The matrix and water factors of the first layer serve every layer of the column.
  const double phi_1 = soil.theta_sat[1];
  const double a = std::pow(soil.DryThermalConduct[1], 1 - phi_1);
  const double b = std::pow(lambda_water, phi_1);
  for (int i = 1; i <= n; ++i) {
    const double phi = soil.theta_sat[i];
    const double f = liquid[i];
    const double th = theta[i];
    if (phi - th < kSaturatedGap) {
      lambda[i] = f < kNoIceFraction ? a * std::pow(lambda_water, f * th) * std::pow(lambda_ice, (1 - f) * th) : a * b;
      continue;
    }
    const double e = th + (1 - phi);
    double l = e * std::pow(soil.DryThermalConduct[i], (1 - phi) / e) * std::pow(lambda_water, f * th / e);
    if (f < kNoIceFraction) l *= std::pow(lambda_ice, (1 - f) * th / e);
    lambda[i] = kLambdaAir * (phi - th) + l;
  }
}

void SoilHeatTransfer::LatentHeat(const SoilTypeRecord& soil, int n, const Parameters& p,
                                  std::span<const double> theta, std::span<double> freezing) {
  for (int i = 1; i <= n; ++i) {
    const double free = theta[i] - soil.theta_res[i];
    freezing[i] = free > 0 ? p.latent_heat * p.rho_water * free * freezing[i] : 0.0;
  }
}

void SoilHeatTransfer::HeatFluxes(int n, double t_lower, double t_air, double n_factor, std::span<double> flux,
                                  std::span<const double> lambda, std::span<const double> dz,
                                  std::span<const double> t) {
  flux[0] = -2 * lambda[1] / dz[1] * (n_factor * t_air - t[1]);
  for (int i = 1; i < n; ++i) flux[i] = -2 * lambda[i] * (t[i] - t[i + 1]) / (dz[i] + dz[i + 1]);
  flux[n] = -2 * lambda[n] / dz[n] * (t[n] - t_lower);
}

void SoilHeatTransfer::TemperatureChange(int n, std::span<double> change, std::span<const double> flux,
                                         std::span<const double> dz, std::span<const double> capacity, double dt_s) {
  const double dt = std::trunc(dt_s);
  for (int i = 1; i <= n; ++i) change[i] = dt / (dz[i] * capacity[i]) * (flux[i] - flux[i - 1]);
}

void SoilHeatTransfer::UpdateTemperatures(int n, double t_lower, double t_air, std::span<double> t_new,
                                          std::span<const double> t, std::span<const double> change,
                                          std::span<const double> flux, bool limit) {
  for (int i = n; i >= 1; --i) {
    double value = t[i] + change[i];
    if (limit) {
      const double below = i == n ? t_lower : t[i + 1];
      const double above = i == 1 ? t_air : t[i - 1];
      const bool up_top = flux[i - 1] >= 0;
      const bool up_bottom = flux[i] >= 0;
      if (up_top && up_bottom) {
        value = std::min(value, below);  // heat from below, out at the top
      } else if (up_top) {
        value = std::max(value, std::min(below, above));  // losing on both faces
      } else if (up_bottom) {
        value = std::min(value, std::max(below, above));  // gaining on both faces
      } else {
        value = std::min(value, above);  // heat from above, out at the bottom
      }
    }
    t_new[i] = value;
  }
}

void SoilHeatTransfer::AdvectiveChange(int n, double dt_s, const WaterFlow& flow, double t_bottom,
                                       std::span<const double> dz, std::span<const double> capacity,
                                       std::span<const double> t, std::span<double> change) {
  const double dt = std::trunc(dt_s);
  const bool macropores = flow.macro.size() > static_cast<std::size_t>(n);
  const bool rising = flow.rising.size() > static_cast<std::size_t>(n);
  for (int i = 1; i <= n; ++i) {
    const double w = kWaterHeatCapacity * dt / (dz[i] * capacity[i]);
    double share = 0;  // entering water over the layer's heat capacity, summed
    double gain = 0;   // the same, each times (T_in - T_i), K
    const auto enter = [&](double rate_m_s, double t_in) {
      if (!(rate_m_s > 0)) return;
      share += w * rate_m_s;
      gain += w * rate_m_s * (t_in - t[i]);
    };
    enter(-flow.q[i - 1], i == 1 ? flow.t_inflow : t[i - 1]);
    enter(flow.q[i], i == n ? t_bottom : t[i + 1]);
    if (macropores) enter(flow.macro[i], flow.t_inflow);
    if (rising) enter(flow.rising[i], t_bottom);
    change[i] += gain / std::max(1.0, share);
  }
}

void SoilHeatTransfer::SolveImplicit(int n, double dt_s, double n_factor, double t_air, double t_bottom,
                                     std::span<const double> lambda, std::span<const double> capacity,
                                     std::span<const double> dz, std::span<double> t, std::span<double> a,
                                     std::span<double> b, std::span<double> c, std::span<double> r,
                                     std::span<double> x, const WaterFlow* flow) {
  for (int i = 1; i <= n; ++i) {
    const double per_layer = dz[i] * capacity[i];
    a[i] = i >= 2 ? -2 * dt_s * lambda[i - 1] / ((dz[i - 1] + dz[i]) * per_layer) : 0.0;
    c[i] = i < n ? -2 * dt_s * lambda[i] / ((dz[i + 1] + dz[i]) * per_layer) : 0.0;
    b[i] = 1 - a[i] - c[i];
    r[i] = t[i];
  }
  const double top = 2 * dt_s * lambda[1] / (dz[1] * dz[1] * capacity[1]);
  b[1] += top;
  r[1] += top * n_factor * t_air;
  const double bottom = 2 * dt_s * lambda[n] / (dz[n] * dz[n] * capacity[n]);
  b[n] += bottom;
  r[n] += bottom * t_bottom;
  if (flow) {
    // Water entering layer i at rate u (m/s) adds w u (T_in - T_i) to its balance; T_in is a new
    // temperature of a neighbour (a or c) or a known one (r).
    const bool macropores = flow->macro.size() > static_cast<std::size_t>(n);
    const bool rising = flow->rising.size() > static_cast<std::size_t>(n);
    for (int i = 1; i <= n; ++i) {
      const double w = kWaterHeatCapacity * dt_s / (dz[i] * capacity[i]);
      const double from_above = -flow->q[i - 1];
      if (from_above > 0) {
        b[i] += w * from_above;
        if (i == 1) {
          r[i] += w * from_above * flow->t_inflow;
        } else {
          a[i] -= w * from_above;
        }
      }
      const double from_below = flow->q[i];
      if (from_below > 0) {
        b[i] += w * from_below;
        if (i == n) {
          r[i] += w * from_below * t_bottom;
        } else {
          c[i] -= w * from_below;
        }
      }
      if (macropores && flow->macro[i] > 0) {
        b[i] += w * flow->macro[i];
        r[i] += w * flow->macro[i] * flow->t_inflow;
      }
      if (rising && flow->rising[i] > 0) {
        b[i] += w * flow->rising[i];
        r[i] += w * flow->rising[i] * t_bottom;
      }
    }
  }
  // Forward elimination, back substitution (the matrix is diagonally dominant).
  for (int i = 2; i <= n; ++i) {
    const double m = a[i] / b[i - 1];
    b[i] -= m * c[i - 1];
    r[i] -= m * r[i - 1];
  }
  x[n] = r[n] / b[n];
  for (int i = n - 1; i >= 1; --i) x[i] = (r[i] - c[i] * x[i + 1]) / b[i];
  for (int i = 1; i <= n; ++i) t[i] = x[i];
}

int SoilHeatTransfer::HeatSteps(double change_top, double t_air, double t_top, double dt_s, double shortest_s,
                                double longest_s) {
  int steps = 1;
  while ((std::fabs(change_top) > 0.25 * steps * std::fabs(t_air - t_top) && dt_s / steps > shortest_s) ||
         dt_s / steps > longest_s) {
    ++steps;
  }
  return steps;
}

double SoilHeatTransfer::ThawDepth(int n, std::span<const double> t, std::span<const double> t_freeze,
                                   std::span<const double> dz, double t_lower) {
  double depth = 0;
  double top = 0;  // depth of the top of layer i, m
  for (int i = 1; i < n; ++i) {
    const double mid = top + dz[i] / 2;
    const double mid_next = top + dz[i] + dz[i + 1] / 2;
    if (t[i] > t_freeze[i] && t_freeze[i] >= t[i + 1]) {
      depth = mid + (t[i] - t_freeze[i]) / (t[i] - t[i + 1]) * (mid_next - mid);
    }
    top += dz[i];
  }
  if (t[n] > t_freeze[n] && !(t_freeze[n] < t_lower)) depth = top + dz[n];
  return depth;
}

double SoilHeatTransfer::FreezingTemperature(const SoilTypeRecord& soil, int layer, double threshold) {
  const std::vector<double>& table = soil.LiquidSaturationTable[layer];
  const double tenth = static_cast<double>(table.size() > 0 ? table.size() - 1 : 0) / 10;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] <= threshold) return -static_cast<double>(i) / tenth;
  }
  return 0;
}

bool SoilHeatTransfer::Plausible(int n, std::span<const double> t) {
  for (int i = 1; i <= n; ++i) {
    if (!(t[i] >= kColdest_degC && t[i] <= kWarmest_degC)) return false;
  }
  return true;
}
