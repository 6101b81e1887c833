#include "subsurface/soil_column_solute.h"

#include <algorithm>

#include "subsurface/soil_column.h"

namespace {

// Below this water content a layer counts as dry: its tracer stays where it is.
constexpr double kDryContent = 0.001;
// Water (m) a layer must hold or receive in a step to pass a tracer on.
constexpr double kEmptyThroughput_m = 1e-12;
// Below this water content the concentration of a stored amount is not defined (0).
constexpr double kConcentrationContent = 1e-5;

}  // namespace

void SoilColumnSolute::Resize(int n, int t) {
  n_ = n;
  t_ = t;
  const std::size_t layers = static_cast<std::size_t>(n) + 2;
  const std::size_t tracers = static_cast<std::size_t>(t) + 1;
  for (std::vector<double>* v :
       {&water_m, &throughput_m, &per_mm, &down_m, &up_m, &inter_m, &base_m, &entering, &conc, &sweep}) {
    v->resize(layers, 0.0);
  }
  capped.resize(layers, 0);
  for (std::vector<double>* v : {&conc_input, &conc_river, &load_in, &load_direct, &load_exfil, &load_inter, &load_base,
                                 &load_deep, &decayed, &load_groundwater}) {
    v->resize(tracers, 0.0);
  }
  conc_groundwater.resize(tracers, -1.0);
  conc_surface.resize(tracers, -1.0);
  conc_silting_direct.resize(tracers, -1.0);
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

double SoilColumnSolute::SurfaceConcentration(const SoilSoluteSettings& s, int k) const {
  const auto uk = static_cast<std::size_t>(k);
  const double c_in = std::max(0.0, conc_input[uk]);
  const SurfaceWater& w = surface;
  if (!(w.storage_mm > 0) && !(w.silting_mm > 0)) return c_in;
  const double c_storage = conc_surface[uk] >= 0 ? conc_surface[uk] : c_in;
  const double c_silting = conc_silting_direct[uk] >= 0 ? conc_silting_direct[uk] : c_in;
  const double arrived = w.input_mm + w.storage_mm + w.silting_mm;
  const double mass = w.input_mm * c_in + w.storage_mm * c_storage + w.silting_mm * c_silting;
  const double water = s.tracers[uk - 1].evaporating ? arrived : w.pool_mm;
  return water > 0 ? mass / water : c_in;
}

void SoilColumnSolute::Transport(SoilColumn& c, const SoilSoluteSettings& s, double tau, double direct_mm) {
  SoilColumnSolute& x = c.solute;
  const int n = c.Layers();
  // Water of every layer before the fluxes of the step moved it (after transpiration and
  // evaporation, which leave the tracer behind), the outflows of the step and the water each
  // layer held or received within it (its throughput), mm.
  for (int j = 1; j <= n; ++j) {
    const double water =
        std::max(0.0, c.theta_start[j] * c.d[j] - (c.macro[j] + c.upflow[j] - c.baseflow_layer[j]) * tau);
    x.water_m[j] = water;
    x.down_m[j] = std::max(0.0, -c.q[j]) * tau;
    x.up_m[j] = std::max(0.0, c.q[j - 1]) * tau;
    x.inter_m[j] = std::max(0.0, c.interflow[j]) * tau;
    x.base_m[j] = (std::max(0.0, c.baseflow_layer[j]) + std::max(0.0, c.river_sink[j])) * tau;
    x.per_mm[j] = water / c.d[j] > kDryContent ? 1.0 / (1000.0 * water) : 0.0;
  }
  const double surface_in_mm = c.q[0] < 0 ? -c.q[0] * tau * 1000.0 : 0.0;
  const double bottom_in_mm = c.q[n] > 0 ? c.q[n] * tau * 1000.0 : 0.0;
  const double rise_to_surface_mm = c.upflow[0] * tau * 1000.0;
  for (int j = 1; j <= n; ++j) {
    const double entered_m = (c.macro[j] + c.river_source[j] + c.upflow[j]) * tau +
                             (j == 1 ? surface_in_mm / 1000.0 : 0.0) + (j == n ? bottom_in_mm / 1000.0 : 0.0) +
                             (j > 1 ? x.down_m[j - 1] : 0.0) + (j < n ? x.up_m[j + 1] : 0.0);
    const double out_m = x.down_m[j] + x.up_m[j] + x.inter_m[j] + x.base_m[j];
    // The water that carries the layer's tracer out of it is all the water it held in the step;
    // where the fluxes given take more than that (they do not in a balanced step), the outflows
    // share the layer's tracer.
    x.throughput_m[j] = std::max(x.water_m[j] + entered_m, out_m);
  }
  for (int k = 1; k <= std::min(x.t_, s.Count()); ++k) {
    const SoilSoluteSettings::Tracer& tracer = s.tracers[static_cast<std::size_t>(k - 1)];
    const double cap = tracer.max_conc;
    const auto uk = static_cast<std::size_t>(k);
    // Amounts at the start of the step. The tracer of a layer dry at the start stays where it is;
    // water passing through the layer carries only what it brings.
    for (int j = 1; j <= n; ++j) {
      const double stored = x.Store(k, j);
      x.start[j] = tracer.evaporating ? stored * 1000.0 * x.water_m[j] : stored;
    }
    const double c_in = std::min(cap, x.SurfaceConcentration(s, k));
    const double c_silting =
        std::min(cap, std::max(0.0, x.conc_silting_direct[uk] >= 0 ? x.conc_silting_direct[uk] : x.conc_input[uk]));
    const double c_river = std::min(cap, std::max(0.0, x.conc_river[uk]));
    const double c_ground = x.conc_groundwater[uk];
    // Water from outside the column: the surface input (through the top and the macropores),
    // river infiltration, and groundwater rising into the layer or entering from below, which
    // carries the groundwater's concentration when the groundwater model gives one, else the
    // layer's own at the start of the step.
    for (int j = 1; j <= n; ++j) {
      const double own = std::min(cap, std::max(0.0, x.start[j] * x.per_mm[j]));
      const double c_up = c_ground >= 0 ? std::min(cap, c_ground) : own;
      double in = c_in * c.macro[j] * tau * 1000.0 + c_river * c.river_source[j] * tau * 1000.0 +
                  c_up * c.upflow[j] * tau * 1000.0;
      if (j == 1) in += c_in * surface_in_mm;
      if (j == n) in += c_up * bottom_in_mm;
      x.entering[j] = in;
      x.capped[j] = 0;
    }
    SolveConcentrations(x, n, cap);
    // New amounts: what each layer held and received less what left it, every outflow at its
    // layer's concentration at the end of the step, so what one layer gives the next receives.
    double in_total = 0, exfil = 0, inter = 0, base = 0, deep = 0;
    for (int j = 1; j <= n; ++j) {
      const double conc = x.conc[j];
      double amount =
          x.start[j] + x.entering[j] - 1000.0 * conc * (x.down_m[j] + x.up_m[j] + x.inter_m[j] + x.base_m[j]);
      if (j > 1) amount += 1000.0 * x.conc[j - 1] * x.down_m[j - 1];
      if (j < n) amount += 1000.0 * x.conc[j + 1] * x.up_m[j + 1];
      x.Store(k, j) = amount;
      in_total += x.entering[j];
      inter += 1000.0 * conc * x.inter_m[j];
      base += 1000.0 * conc * x.base_m[j];
    }
    deep = 1000.0 * x.conc[n] * x.down_m[n];
    exfil = 1000.0 * x.conc[1] * x.up_m[1];
    if (tracer.evaporating) {
      for (int j = 1; j <= n; ++j) {
        const double water_mm = c.theta[j] * c.d[j] * 1000.0;
        x.Store(k, j) = c.theta[j] > 0 && water_mm > 0 ? x.Store(k, j) / water_mm : 0.0;
      }
    }
    // Direct runoff: the surface water keeps its concentration, a silting-up direct runoff its own;
    // groundwater reaching the surface carries the groundwater's (without one, the top layer's).
    const double top_conc =
        c_ground >= 0 ? std::min(cap, c_ground) : std::min(cap, std::max(0.0, x.start[1] * x.per_mm[1]));
    const double silting_mm = std::min(x.surface.silting_direct_mm, std::max(0.0, direct_mm - rise_to_surface_mm));
    const double surface_mm = std::max(0.0, direct_mm - rise_to_surface_mm - silting_mm);
    x.load_direct[uk] += c_in * surface_mm + c_silting * silting_mm + top_conc * rise_to_surface_mm + exfil;
    x.load_exfil[uk] += exfil;
    x.load_in[uk] += in_total;
    x.load_inter[uk] += inter;
    x.load_base[uk] += base;
    x.load_deep[uk] += deep;
  }
}

void SoilColumnSolute::SolveConcentrations(SoilColumnSolute& x, int n, double cap) {
  // Backward Euler, upwind: each layer's outflows carry its concentration at the end of the step,
  // C_j, and its tracer balance over the step reads
  //   C_j (water held + water received) - C_(j-1) down_(j-1) - C_(j+1) up_(j+1) = start + entering,
  // a tridiagonal system with a positive diagonal that dominates its column (a layer gives its
  // neighbours no more water than passed through it), so the elimination needs no pivoting and
  // every concentration is a mix of the start's and the inputs' (never below 0, never beyond the
  // largest of them). A layer with no water in the step has no concentration (0). A layer whose
  // concentration would exceed max_conc passes its water on at max_conc; the system is solved
  // again with it fixed there until no layer changes side.
  for (int round = 0; round <= n + 1; ++round) {
    // Forward elimination (Thomas), rows 1..n; sweep holds the eliminated upper coefficient.
    double previous_sweep = 0, previous_value = 0;
    for (int j = 1; j <= n; ++j) {
      const double start_amount = x.per_mm[j] > 0 ? x.start[j] : 0.0;
      double diagonal, lower, upper, right;
      if (x.capped[j] != 0 || !(x.throughput_m[j] > kEmptyThroughput_m)) {
        diagonal = 1;
        lower = upper = 0;
        right = x.capped[j] != 0 ? cap : 0.0;
      } else {
        diagonal = 1000.0 * x.throughput_m[j];
        lower = j > 1 ? -1000.0 * x.down_m[j - 1] : 0.0;
        upper = j < n ? -1000.0 * x.up_m[j + 1] : 0.0;
        right = start_amount + x.entering[j];
      }
      const double pivot = diagonal - lower * previous_sweep;
      x.sweep[j] = upper / pivot;
      x.conc[j] = (right - lower * previous_value) / pivot;
      previous_sweep = x.sweep[j];
      previous_value = x.conc[j];
    }
    for (int j = n - 1; j >= 1; --j) x.conc[j] -= x.sweep[j] * x.conc[j + 1];
    bool changed = false;
    for (int j = 1; j <= n; ++j) {
      if (x.capped[j] == 0) {
        if (x.conc[j] > cap) {
          x.capped[j] = 1;
          changed = true;
        }
        continue;
      }
      // A capped layer whose water would now mix below max_conc (its neighbours were capped since)
      // takes part again.
      const double start_amount = x.per_mm[j] > 0 ? x.start[j] : 0.0;
      double received = start_amount + x.entering[j];
      if (j > 1) received += 1000.0 * x.conc[j - 1] * x.down_m[j - 1];
      if (j < n) received += 1000.0 * x.conc[j + 1] * x.up_m[j + 1];
      if (x.throughput_m[j] > kEmptyThroughput_m && received < cap * 1000.0 * x.throughput_m[j]) {
        x.capped[j] = 0;
        changed = true;
      }
    }
    if (!changed) return;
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
