#include "subsurface/soil_infiltration.h"

#include <algorithm>
#include <cmath>

#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"

double SoilInfiltration::ServeTranspiration(SoilColumn& c, double store_mm) {
  for (std::size_t k = 0; k < c.pot_tr_step_mm.size(); ++k) {
    if (!c.landuse[k].valid) continue;
    const double take = std::min(store_mm, c.pot_tr_step_mm[k]);
    if (take <= 0) continue;
    c.real_tr_mm[k] += take;
    c.pot_tr_step_mm[k] -= take;
    store_mm -= take;
  }
  return store_mm;
}

double SoilInfiltration::MacroporeInfiltration(SoilColumn& c, double& input_rate, double tau_ms) {
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  for (int j = 0; j <= n; ++j) c.macro[j] = 0;
  if (input_rate <= soil.PMacroThresh) return 0;
  // Layers whose centre lies above the macropore depth (less half the next layer) take part.
  int deepest = 0;
  double top = 0;
  for (int j = 1; j <= n; ++j) {
    const double centre = top + 0.5 * c.d[j];
    const double next_half = j < n ? 0.5 * c.d[j + 1] : 0.0;
    if (!(centre < soil.MacroDepth - next_half)) break;
    deepest = j;
    top += c.d[j];
  }
  double flow = std::min(soil.MacroCapacity, input_rate - soil.PMacroThresh);  // m/s
  double sum_mm = 0;
  double centre_depth = c.z[0] - 0.5 * (c.z[deepest - 1 >= 0 ? deepest - 1 : 0] + c.z[deepest]);
  for (int j = deepest; j >= 1 && flow > 0; --j) {
    centre_depth = c.z[0] - 0.5 * (c.z[j - 1] + c.z[j]);
    const double capacity = soil.MacroCapacity * std::pow(soil.CapacityRedu, centre_depth);
    const double free_mm = std::max(0.0, (soil.theta_sat[j] - c.theta[j]) * c.d[j] * 1000.0);
    double take_mm;
    if (free_mm < flow * tau_ms && free_mm < capacity * tau_ms) {
      take_mm = free_mm;
      flow -= free_mm / tau_ms;
    } else if (flow <= capacity) {
      take_mm = flow * tau_ms;
      flow = 0;
    } else {
      take_mm = capacity * tau_ms;
      flow -= capacity;
    }
    c.theta[j] += take_mm / 1000.0 / c.d[j];
    c.macro[j] = take_mm / tau_ms;
    sum_mm += take_mm;
  }
  input_rate -= sum_mm / tau_ms;
  return sum_mm;
}

SoilInfiltration::Surface SoilInfiltration::SurfaceRunoff(SoilColumn& c, double input_rate, double snow_rate,
                                                          double silting_direct_rate, double macro_mm, bool with_pond,
                                                          double tau_ms) {
  Surface out;
  const double q0 = c.q[0];
  const double left_rate = input_rate + (q0 < 0 ? q0 : 0.0) + snow_rate;  // m/s staying on the surface
  out.total_infiltration = q0 < 0 ? -q0 * tau_ms : 0.0;
  if (with_pond) {
    // The pond holds what neither infiltrated nor entered the macropores; only its overflow runs off.
    const double pond_before = c.ponding_mm;
    out.infiltration_excess = std::max(0.0, left_rate * tau_ms - (pond_before - macro_mm));
    const double pond_mm = (c.upflow[0] + input_rate + q0) * tau_ms + snow_rate * tau_ms;
    if (pond_mm > c.max_ponding_mm) {
      out.directflow = pond_mm - c.max_ponding_mm;
      c.ponding_mm = c.max_ponding_mm;
      out.infiltration_excess = 0;
    } else {
      c.ponding_mm = std::max(0.0, pond_mm);
    }
  } else {
    out.infiltration_excess = std::max(0.0, left_rate * tau_ms);
    out.directflow = out.infiltration_excess + c.upflow[0] * tau_ms;
  }
  out.directflow += silting_direct_rate * tau_ms;
  return out;
}
