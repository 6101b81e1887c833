#include "subsurface/soil_column_solute.h"

#include <algorithm>

#include "subsurface/soil_column.h"

namespace {

// Below this water content a layer counts as dry: its tracer stays where it is.
constexpr double kDryContent = 0.001;
// Below this water content the concentration of a stored amount is not defined (0).
constexpr double kConcentrationContent = 1e-5;

}  // namespace

void SoilColumnSolute::Resize(int n, int t) {
  n_ = n;
  t_ = t;
  const std::size_t layers = static_cast<std::size_t>(n) + 2;
  const std::size_t tracers = static_cast<std::size_t>(t) + 1;
  for (std::vector<double>* v : {&water_m, &limit, &per_mm, &down_m, &up_m, &inter_m, &base_m}) v->resize(layers, 0.0);
  for (std::vector<double>* v : {&conc_input, &conc_river, &load_in, &load_direct, &load_exfil, &load_inter,
                                 &load_base, &load_deep, &decayed, &load_groundwater}) {
    v->resize(tracers, 0.0);
  }
  conc_groundwater.resize(tracers, -1.0);
  store.resize(layers * static_cast<std::size_t>(t), 0.0);
  saved.resize(store.size(), 0.0);
  start.resize(layers, 0.0);
}

void SoilColumnSolute::ClearOutputs() {
  for (std::vector<double>* v :
       {&load_in, &load_direct, &load_exfil, &load_inter, &load_base, &load_deep, &decayed, &load_groundwater}) {
    std::fill(v->begin(), v->end(), 0.0);
  }
}

double SoilColumnSolute::Concentration(const SoilColumn& c, const SoilSoluteSettings& s, int k, int j) {
  const double stored = c.solute.Store(k, j);
  if (s.tracers[static_cast<std::size_t>(k - 1)].evaporating) return stored;
  const double theta = c.theta[static_cast<std::size_t>(j)];
  return theta > kConcentrationContent ? stored / (theta * 1000.0 * c.d[static_cast<std::size_t>(j)]) : 0.0;
}

void SoilColumnSolute::Transport(SoilColumn& c, const SoilSoluteSettings& s, double tau, double direct_mm) {
  SoilColumnSolute& x = c.solute;
  const int n = c.Layers();
  // Water of every layer before the fluxes of the step moved it (after transpiration and
  // evaporation, which leave the tracer behind), and the outflows of the step, m.
  for (int j = 1; j <= n; ++j) {
    const double water =
        std::max(0.0, c.theta_start[j] * c.d[j] - (c.macro[j] + c.upflow[j] - c.baseflow_layer[j]) * tau);
    x.water_m[j] = water;
    x.down_m[j] = std::max(0.0, -c.q[j]) * tau;
    x.up_m[j] = std::max(0.0, c.q[j - 1]) * tau;
    x.inter_m[j] = std::max(0.0, c.interflow[j]) * tau;
    x.base_m[j] = (std::max(0.0, c.baseflow_layer[j]) + std::max(0.0, c.river_sink[j])) * tau;
    const double out = x.down_m[j] + x.up_m[j] + x.inter_m[j] + x.base_m[j];
    // No more water leaves with a tracer than the layer holds.
    x.limit[j] = out > water && water > 0 ? water / out : 1.0;
    x.per_mm[j] = water / c.d[j] > kDryContent ? 1.0 / (1000.0 * water) : 0.0;
  }
  const double surface_in_mm = c.q[0] < 0 ? -c.q[0] * tau * 1000.0 : 0.0;
  const double bottom_in_mm = c.q[n] > 0 ? c.q[n] * tau * 1000.0 : 0.0;
  const double rise_to_surface_mm = c.upflow[0] * tau * 1000.0;
  for (int k = 1; k <= std::min(x.t_, s.Count()); ++k) {
    const SoilSoluteSettings::Tracer& tracer = s.tracers[static_cast<std::size_t>(k - 1)];
    const double cap = tracer.max_conc;
    const auto uk = static_cast<std::size_t>(k);
    // Amounts at the start of the step.
    for (int j = 1; j <= n; ++j) {
      const double stored = x.Store(k, j);
      x.start[j] = tracer.evaporating ? stored * 1000.0 * x.water_m[j] : stored;
    }
    const double c_in = std::min(cap, std::max(0.0, x.conc_input[uk]));
    const double c_river = std::min(cap, std::max(0.0, x.conc_river[uk]));
    const double c_ground = x.conc_groundwater[uk];
    double in_total = 0, exfil = 0, inter = 0, base = 0, deep = 0;
    // New amounts: the start amounts, then what each layer gives and receives.
    for (int j = 1; j <= n; ++j) x.Store(k, j) = x.start[j];
    for (int j = 1; j <= n; ++j) {
      const double conc = std::min(cap, std::max(0.0, x.start[j] * x.per_mm[j]));
      const double carried = conc * x.limit[j] * 1000.0;  // amount per m of outflowing water
      const double down = carried * x.down_m[j];
      const double up = carried * x.up_m[j];
      const double lateral_i = carried * x.inter_m[j];
      const double lateral_b = carried * x.base_m[j];
      double& own = x.Store(k, j);
      own -= down + up + lateral_i + lateral_b;
      if (j < n) {
        x.Store(k, j + 1) += down;
      } else {
        deep += down;
      }
      if (j > 1) {
        x.Store(k, j - 1) += up;
      } else {
        exfil += up;
      }
      inter += lateral_i;
      base += lateral_b;
      // Water from outside the column: the surface input (through the top and the macropores),
      // river infiltration, and groundwater rising into the layer or entering from below, which
      // carries the groundwater's concentration when the groundwater model gives one, else the
      // layer's own.
      const double c_up = c_ground >= 0 ? std::min(cap, c_ground) : conc;
      double in = c_in * c.macro[j] * tau * 1000.0 + c_river * c.river_source[j] * tau * 1000.0 +
                  c_up * c.upflow[j] * tau * 1000.0;
      if (j == 1) in += c_in * surface_in_mm;
      if (j == n) in += c_up * bottom_in_mm;
      own += in;
      in_total += in;
    }
    if (tracer.evaporating) {
      for (int j = 1; j <= n; ++j) {
        const double water_mm = c.theta[j] * c.d[j] * 1000.0;
        x.Store(k, j) = c.theta[j] > 0 && water_mm > 0 ? x.Store(k, j) / water_mm : 0.0;
      }
    }
    // Direct runoff: the surface water keeps the input concentration; groundwater reaching the
    // surface carries the groundwater's (without one, the top layer's).
    const double top_conc =
        c_ground >= 0 ? std::min(cap, c_ground) : std::min(cap, std::max(0.0, x.start[1] * x.per_mm[1]));
    const double surface_mm = std::max(0.0, direct_mm - rise_to_surface_mm);
    x.load_direct[uk] += c_in * surface_mm + top_conc * rise_to_surface_mm + exfil;
    x.load_exfil[uk] += exfil;
    x.load_in[uk] += in_total;
    x.load_inter[uk] += inter;
    x.load_base[uk] += base;
    x.load_deep[uk] += deep;
  }
}

void SoilColumnSolute::AlignWithGroundwater(SoilColumn& c, const SoilSoluteSettings& s) {
  SoilColumnSolute& x = c.solute;
  const int n = c.Layers();
  const int g = std::max(1, c.gw_level);
  for (int k = 1; k <= std::min(x.t_, s.Count()); ++k) {
    const auto uk = static_cast<std::size_t>(k);
    if (!(x.conc_groundwater[uk] >= 0)) continue;
    const SoilSoluteSettings::Tracer& tracer = s.tracers[uk - 1];
    const double conc = std::min(tracer.max_conc, x.conc_groundwater[uk]);
    for (int j = g; j <= n; ++j) {
      const double water_mm = c.theta[j] * c.d[j] * 1000.0;
      double& stored = x.Store(k, j);
      const double before = tracer.evaporating ? stored * water_mm : stored;
      stored = tracer.evaporating ? conc : conc * water_mm;
      x.load_groundwater[uk] += conc * water_mm - before;
    }
  }
}

void SoilColumnSolute::Decay(SoilColumn& c, const SoilSoluteSettings& s) {
  SoilColumnSolute& x = c.solute;
  const int n = c.Layers();
  for (int k = 1; k <= std::min(x.t_, s.Count()); ++k) {
    const SoilSoluteSettings::Tracer& tracer = s.tracers[static_cast<std::size_t>(k - 1)];
    const double f = tracer.decay_per_substep;
    if (f == 1) continue;
    double lost = 0;
    for (int j = 0; j <= n; ++j) {
      double& stored = x.Store(k, j);
      const double amount = tracer.evaporating ? stored * 1000.0 * c.theta[j] * c.d[j] : stored;
      if (j >= 1) lost += amount * (1 - f);
      stored *= f;
    }
    x.decayed[static_cast<std::size_t>(k)] += lost;
  }
}
