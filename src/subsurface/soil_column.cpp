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

void SoilColumn::SaveStepStart(StepStart& s, bool heat_on) const {
  s.theta = theta;
  s.heads = heads;
  s.uptake_mm = uptake_mm;
  s.interflow_mm = interflow_mm;
  s.real_tr_mm = real_tr_mm;
  if (heat_on) {
    s.t = heat.t;
    s.liquid = heat.liquid;
    s.lambda = heat.lambda;
    s.capacity = heat.capacity;
    s.freezing = heat.freezing;
    s.heat_blown_up = heat.blown_up;
  }
  s.gw_level = gw_level;
  s.theta_in_gw = theta_in_gw;
  s.gw_distance_m = gw_distance_m;
  s.ponding_mm = ponding_mm;
  s.river_reserved_m3s = river_reserved_m3s;
  s.directflow = directflow;
  s.interflow_total = interflow_total;
  s.drainage_total = drainage_total;
  s.macropore_total = macropore_total;
  s.infiltration_excess = infiltration_excess;
  s.total_infiltration = total_infiltration;
  s.recharge = recharge;
  s.percolation = percolation;
  s.capillary_rise = capillary_rise;
  s.real_evaporation = real_evaporation;
  s.baseflow_mm = baseflow_mm;
  s.river_infiltration = river_infiltration;
  s.river_exfiltration = river_exfiltration;
  s.iterations = iterations;
  s.max_passes = max_passes;
  s.last_change = last_change;
  s.unconverged_change = unconverged_change;
  s.converged = converged;
  if (solute.Tracers() > 0) s.solute = solute;
}

void SoilColumn::RestoreStepStart(const StepStart& s, bool heat_on) {
  theta = s.theta;
  heads = s.heads;
  uptake_mm = s.uptake_mm;
  interflow_mm = s.interflow_mm;
  real_tr_mm = s.real_tr_mm;
  if (heat_on) {
    heat.t = s.t;
    heat.liquid = s.liquid;
    heat.lambda = s.lambda;
    heat.capacity = s.capacity;
    heat.freezing = s.freezing;
    heat.blown_up = s.heat_blown_up;
  }
  gw_level = s.gw_level;
  theta_in_gw = s.theta_in_gw;
  gw_distance_m = s.gw_distance_m;
  ponding_mm = s.ponding_mm;
  river_reserved_m3s = s.river_reserved_m3s;
  directflow = s.directflow;
  interflow_total = s.interflow_total;
  drainage_total = s.drainage_total;
  macropore_total = s.macropore_total;
  infiltration_excess = s.infiltration_excess;
  total_infiltration = s.total_infiltration;
  recharge = s.recharge;
  percolation = s.percolation;
  capillary_rise = s.capillary_rise;
  real_evaporation = s.real_evaporation;
  baseflow_mm = s.baseflow_mm;
  river_infiltration = s.river_infiltration;
  river_exfiltration = s.river_exfiltration;
  iterations = s.iterations;
  max_passes = s.max_passes;
  last_change = s.last_change;
  unconverged_change = s.unconverged_change;
  converged = s.converged;
  if (solute.Tracers() > 0) solute = s.solute;
}
