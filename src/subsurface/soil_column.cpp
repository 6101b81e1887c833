#include "subsurface/soil_column.h"

#include <cstddef>

void SoilColumn::Resize(int n, int nl) {
  n_ = n;
  mixing.Resize(n);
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
  heads_bracket.resize(size, 0);
  limiter_bracket.resize(size, 0);
  dry_bracket.resize(size, 0);
  driest_layer.resize(size, 0);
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

namespace {

// The state and the sub-step's outputs an internal step changes, from a column to the copy of its
// step start or back (the two hold them under the same names).
template <class From, class To>
void CopyStepState(const From& from, To& to, bool heat_on, bool tracers) {
  to.theta = from.theta;
  to.heads = from.heads;
  to.uptake_mm = from.uptake_mm;
  to.interflow_mm = from.interflow_mm;
  to.real_tr_mm = from.real_tr_mm;
  if (heat_on) {
    to.heat.t = from.heat.t;
    to.heat.liquid = from.heat.liquid;
    to.heat.lambda = from.heat.lambda;
    to.heat.capacity = from.heat.capacity;
    to.heat.freezing = from.heat.freezing;
    to.heat.blown_up = from.heat.blown_up;
  }
  if (tracers) to.solute = from.solute;
  to.gw_level = from.gw_level;
  to.theta_in_gw = from.theta_in_gw;
  to.gw_distance_m = from.gw_distance_m;
  to.ponding_mm = from.ponding_mm;
  to.river_reserved_m3s = from.river_reserved_m3s;
  to.directflow = from.directflow;
  to.interflow_total = from.interflow_total;
  to.drainage_total = from.drainage_total;
  to.macropore_total = from.macropore_total;
  to.infiltration_excess = from.infiltration_excess;
  to.total_infiltration = from.total_infiltration;
  to.recharge = from.recharge;
  to.percolation = from.percolation;
  to.capillary_rise = from.capillary_rise;
  to.real_evaporation = from.real_evaporation;
  to.baseflow_mm = from.baseflow_mm;
  to.river_infiltration = from.river_infiltration;
  to.river_exfiltration = from.river_exfiltration;
  to.iterations = from.iterations;
  to.max_passes = from.max_passes;
  to.last_change = from.last_change;
  to.unconverged_change = from.unconverged_change;
  to.converged = from.converged;
}

}  // namespace

void SoilColumn::SaveStepStart(StepStart& s, bool heat_on) const {
  CopyStepState(*this, s, heat_on, solute.Tracers() > 0);
}

void SoilColumn::RestoreStepStart(const StepStart& s, bool heat_on) {
  CopyStepState(s, *this, heat_on, solute.Tracers() > 0);
}
