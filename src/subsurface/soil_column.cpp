#include "subsurface/soil_column.h"

#include <cstddef>

void SoilColumn::Resize(int n, int nl) {
  n_ = n;
  const std::size_t size = static_cast<std::size_t>(n) + 2;
  for (std::vector<double>* v : {&theta,
                                 &heads,
                                 &z,
                                 &q,
                                 &suction,
                                 &flux_coordinate,
                                 &own_matric_flux,
                                 &step_krel,
                                 &dry_stress_theta,
                                 &driest_below,
                                 &d,
                                 &ksat,
                                 &theta_start,
                                 &theta_relaxed,
                                 &theta_fc,
                                 &psi_start,
                                 &interflow,
                                 &drain,
                                 &macro,
                                 &uptake,
                                 &evap,
                                 &upflow,
                                 &baseflow_layer,
                                 &river_source,
                                 &river_sink,
                                 &rooted_share,
                                 &root_weight,
                                 &step_uptake,
                                 &step_evap,
                                 &saved_theta,
                                 &saved_heads,
                                 &saved_q,
                                 &uptake_mm,
                                 &interflow_mm}) {
    v->resize(size, 0.0);
  }
  heat.Resize(n);
  landuse.resize(static_cast<std::size_t>(nl));
  pot_tr_step_mm.resize(static_cast<std::size_t>(nl), 0.0);
  real_tr_mm.resize(static_cast<std::size_t>(nl), 0.0);
}

double SoilColumn::StoredWater_mm() const {
  double sum = 0;
  for (int j = 1; j <= n_; ++j) sum += theta[j] * (z[j - 1] - z[j]);
  return sum * 1000.0;
}

void SoilColumn::ClearOutputs() {
  directflow = interflow_total = drainage_total = macropore_total = infiltration_excess = total_infiltration = 0;
  recharge = percolation = capillary_rise = real_evaporation = baseflow_mm = river_infiltration = 0;
  river_exfiltration = 0;
  internal_steps = iterations = max_passes = 0;
  last_change = 0;
  unconverged_change = 0;
  refinements = 0;
  converged = true;
  restored = false;
  for (double& v : real_tr_mm) v = 0;
  for (double& v : uptake_mm) v = 0;
  for (double& v : interflow_mm) v = 0;
  solute.ClearOutputs();
}
