#include "subsurface/root_water_uptake.h"

#include <algorithm>
#include <cmath>

#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"

namespace {

constexpr double kRootTolerance_m = 1e-5;

double Interpolate(double x0, double y0, double x1, double y1, double x) {
  if (x0 == x1) return y0;
  return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

}  // namespace

double RootWaterUptake::StressReduction(double theta, double theta_res, double theta_sat, double theta_dry,
                                        double t_redu_wet, double limit_redu_wet) {
  if (theta > t_redu_wet * theta_sat) {
    const double m = Interpolate(t_redu_wet * theta_sat, 1.0, theta_sat, limit_redu_wet, std::min(theta, theta_sat));
    return m < 1 ? 1.0 - m : 0.0;
  }
  if (theta < theta_dry) {
    if (theta <= theta_res) return 1.0;
    return 1.0 - (theta - theta_res) / (theta_dry - theta_res);
  }
  return 0.0;
}

int RootWaterUptake::DistributeRootUptake(SoilColumn& c, const LanduseLayerInput& lu, double pot_rate, double evap_rate,
                                          double tau) {
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  for (int j = 0; j <= n; ++j) {
    c.step_uptake[j] = 0;
    c.step_evap[j] = 0;
    c.rooted_share[j] = 0;
  }
  const double root = std::max(lu.root_depth_m, c.d[1]);
  const double limit = root - kRootTolerance_m;
  int rooted = 0;
  double top = 0;
  double weight_sum = 0;
  for (int j = 1; j <= n && top < limit; ++j) {
    const double part = std::min(c.d[j], limit - top);
    const double h = top + 0.5 * part;
    const double w = (1.0 - h / root) * (h * lu.root_dist / root + 1.0) * (part / root);
    c.rooted_share[j] = std::max(0.0, w);
    weight_sum += c.rooted_share[j];
    rooted = j;
    top += c.d[j];
  }
  double untaken = 0;
  if (weight_sum > 0) {
    for (int j = 1; j <= rooted; ++j) c.rooted_share[j] /= weight_sum;
  } else {
    untaken = 1;
  }
  if (c.dry_stress_soil != &soil || c.dry_stress_suction_m != lu.h_redu_dry_m) {
    c.dry_stress_soil = &soil;
    c.dry_stress_suction_m = lu.h_redu_dry_m;
    c.dry_stress_layers = 0;
  }
  for (; c.dry_stress_layers < rooted; ++c.dry_stress_layers) {
    const int j = c.dry_stress_layers + 1;
    c.dry_stress_theta[j] = soil.ThetaFromSuction(j, lu.h_redu_dry_m);
  }
  for (int j = 1; j <= rooted && weight_sum > 0; ++j) {
    double theta_dry = c.dry_stress_theta[j];
    if (theta_dry <= soil.theta_res[j]) theta_dry = (2 * soil.theta_res[j] + soil.theta_sat[j]) / 3;
    const double r =
        StressReduction(c.theta[j], soil.theta_res[j], soil.theta_sat[j], theta_dry, lu.t_redu_wet, lu.limit_redu_wet);
    if (r <= 0) continue;
    const double moved = r * c.rooted_share[j];
    c.rooted_share[j] -= moved;
    if (j < rooted) {
      if (moved > 2 * c.rooted_share[j + 1]) {
        untaken += moved - 2 * c.rooted_share[j + 1];
        c.rooted_share[j + 1] *= 3;
      } else {
        c.rooted_share[j + 1] += moved;
      }
    } else {
      untaken += moved;
    }
  }
  const double v = lu.coverage;
  for (int j = 1; j <= rooted; ++j) {
    c.step_uptake[j] = v * pot_rate * c.rooted_share[j];
    c.uptake[j] += c.step_uptake[j];
  }
  double demand = untaken * pot_rate * v + evap_rate;
  const double evap_depth = soil.EvapMaxDepth > 0 ? soil.EvapMaxDepth : c.d[1];
  double depth_taken = 0;
  for (int j = 1; j <= n && demand > 0 && (j == 1 || depth_taken < evap_depth); ++j) {
    const double dryness = (soil.theta_sat[j] - c.theta[j]) / soil.theta_sat[j];
    double offer = (1.0 - dryness * dryness) * demand;
    if (c.theta[j] <= (c.step_uptake[j] * v + offer) * tau / c.d[j]) offer = (1.0 - v) * c.theta[j] * c.d[j] / tau;
    const double give = std::max(0.0, std::min(demand, offer));
    c.step_evap[j] += give;
    c.evap[j] += give;
    demand -= give;
    depth_taken += c.d[j];
  }
  return rooted;
}

double RootWaterUptake::WithdrawUptake(SoilColumn& c, double tau) {
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  double taken_m = 0;
  double carried = 0;  // rate passed on from layers below the groundwater table, m/s
  for (int j = 1; j <= n; ++j) {
    double want = c.step_uptake[j] + carried;
    carried = 0;
    if (want <= 0) continue;
    const double want_m = want * tau;
    double give_m;
    if (j > c.gw_level) {
      give_m = std::min(want_m, std::max(0.0, (c.theta[j] - c.theta_fc[j]) * c.d[j]));
      if (j < n) carried = (want_m - give_m) / tau;
    } else {
      // Uptake ends where the stress reduction ends it, at the residual content: a content below
      // it lies outside the retention curve. An internal step is long enough for the uptake of a
      // layer's content at its start to overshoot that bound; the layer then gives only its water
      // above theta_res.
      give_m = std::min(want_m, std::max(0.0, (c.theta[j] - soil.theta_res[j]) * c.d[j]));
    }
    c.theta[j] -= give_m / c.d[j];
    c.uptake_mm[j] += 1000.0 * give_m;
    taken_m += give_m;
  }
  return taken_m;
}

double RootWaterUptake::WithdrawEvaporation(SoilColumn& c, double tau) {
  const SoilTypeRecord& soil = *c.soil;
  double taken_m = 0;
  for (int j = 1; j <= c.Layers(); ++j) {
    if (c.step_evap[j] <= 0) continue;
    // The residual content bounds evaporation too: the suction that draws the water out of the
    // soil grows without bound there.
    const double give_m =
        std::min(c.step_evap[j] * tau, std::max(0.0, (c.theta[j] - soil.theta_res[j]) * c.d[j]));
    c.theta[j] -= give_m / c.d[j];
    taken_m += give_m;
  }
  return taken_m;
}

double RootWaterUptake::TranspirationRatio(double real_mm, double potential_mm, double sb_high, double sb1) {
  return sb_high > sb1 && potential_mm > 0 ? real_mm / potential_mm : 1.0;
}
