// The heat steps of the soil-column solver: temperatures advance alongside the water, and the
// frozen share of the pore water (the liquid fraction) slows the water the solver moves.
#include <algorithm>
#include <cmath>
#include <span>

#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_heat_transfer.h"

void SoilColumnSolver::HeatProperties(SoilColumn& c) const {
  const SoilTypeRecord& soil = *c.soil;
  SoilColumnHeat& h = c.heat;
  const int n = c.Layers();
  const SoilHeatTransfer::Parameters& p = s_.heat.parameters;
  soil.LiquidFraction(h.liquid, h.t, c.theta);
  SoilHeatTransfer::ThermalConductivity(soil, n, p.lambda_water, p.lambda_ice, h.liquid, c.theta, h.lambda);
  soil.LiquidSaturationSlope(h.freezing, h.t, c.theta);
  SoilHeatTransfer::LatentHeat(soil, n, p, c.theta, h.freezing);
  soil.HeatCapacity(h.t, h.capacity, h.liquid, h.freezing, c.theta, p.rho_water, p.c_water, p.c_ice_0, p.c_ice_20);
}

namespace {

// Heat methods from this one on carry heat with the water of the column.
constexpr int kFirstAdvectiveMethod = 12;

// The water of the column's last internal step as the heat steps see it; in_step: inside the
// step, whose macropore inflow and water rising from the aquifer are known.
SoilHeatTransfer::WaterFlow WaterOfTheStep(const SoilColumn& c, bool in_step) {
  const std::size_t size = static_cast<std::size_t>(c.Layers()) + 1;
  SoilHeatTransfer::WaterFlow flow;
  flow.q = std::span<const double>(c.q.data(), size);
  if (in_step) {
    flow.macro = std::span<const double>(c.macro.data(), size);
    flow.rising = std::span<const double>(c.upflow.data(), size);
  }
  // Rain carries the air temperature; melt water from a snow cover 0 degC.
  flow.t_inflow = c.snow_storage_mm > 0 ? 0.0 : c.heat.t_air;
  return flow;
}

}  // namespace

void SoilColumnSolver::PlanHeatSteps(SoilColumn& c, int& water_steps) const {
  SoilColumnHeat& h = c.heat;
  const int n = c.Layers();
  std::copy(h.t.begin(), h.t.begin() + n + 1, h.t_start.begin());
  h.blown_up = false;
  // Trial explicit step over the whole time step; the profile itself stays. With advection the
  // water moves at the interface fluxes it last had (the step's other inflows are not known yet).
  const double whole_s = 60.0 * s_.time_step_min;
  SoilHeatTransfer::HeatFluxes(n, h.t_lower, h.t_air, h.n_factor, h.flux, h.lambda, c.d, h.t);
  SoilHeatTransfer::TemperatureChange(n, h.change, h.flux, c.d, h.capacity, whole_s);
  if (s_.heat.method >= kFirstAdvectiveMethod) {
    SoilHeatTransfer::AdvectiveChange(n, whole_s, WaterOfTheStep(c, false), h.t_lower, c.d, h.capacity, h.t,
                                      h.change);
  }
  SoilHeatTransfer::UpdateTemperatures(n, h.t_lower, h.t_air, h.t_new, h.t, h.change, h.flux, false);
  int heat_steps = SoilHeatTransfer::HeatSteps(h.t_new[1] - h.t[1], h.t_air, h.t[1], whole_s,
                                               s_.heat.shortest_step_s, s_.heat.longest_step_s);
  const int w = water_steps;
  const int bound = s_.method == 3 ? 2 * w : 2;
  if (heat_steps <= bound) {
    heat_steps = std::max(heat_steps, w);
    water_steps = heat_steps;
    h.per_water_step = 1;
  } else {
    heat_steps = (heat_steps / w + 1) * w;
    h.per_water_step = heat_steps / w;
  }
  h.steps = heat_steps;
  h.step_s = 60.0 * s_.time_step_min / s_.substeps / heat_steps;
}

void SoilColumnSolver::RunHeatSteps(SoilColumn& c, double share) const {
  SoilColumnHeat& h = c.heat;
  if (h.blown_up) return;
  const int n = c.Layers();
  const double step_s = h.step_s * share;
  for (int k = 0; k < h.per_water_step; ++k) {
    HeatProperties(c);
    if (s_.heat.method < 11) {
      SoilHeatTransfer::HeatFluxes(n, h.t_lower, h.t_air, h.n_factor, h.flux, h.lambda, c.d, h.t);
      SoilHeatTransfer::TemperatureChange(n, h.change, h.flux, c.d, h.capacity, step_s);
      SoilHeatTransfer::UpdateTemperatures(n, h.t_lower, h.t_air, h.t_new, h.t, h.change, h.flux, true);
      std::copy(h.t_new.begin() + 1, h.t_new.begin() + n + 1, h.t.begin() + 1);
    } else {
      const double bottom =
          h.flux_boundary ? SoilHeatTransfer::BottomFromFlux(h.t[n], h.flux_lower, c.d[n], h.lambda[n]) : h.t_lower;
      const SoilHeatTransfer::WaterFlow flow = WaterOfTheStep(c, true);
      SoilHeatTransfer::SolveImplicit(n, step_s, h.n_factor, h.t_air, bottom, h.lambda, h.capacity, c.d, h.t, h.a, h.b,
                                      h.c, h.r, h.x, s_.heat.method >= kFirstAdvectiveMethod ? &flow : nullptr);
    }
    if (!SoilHeatTransfer::Plausible(n, h.t)) {
      // The explicit scheme's step rule is no stability criterion: keep the start profile.
      std::copy(h.t_start.begin(), h.t_start.begin() + n + 1, h.t.begin());
      HeatProperties(c);
      h.blown_up = true;
      return;
    }
  }
}

void SoilColumnSolver::ThawDepth(SoilColumn& c) const {
  SoilColumnHeat& h = c.heat;
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  // The freezing temperatures go into the work vector r, free between heat steps.
  for (int i = 1; i <= n; ++i) h.r[i] = SoilHeatTransfer::FreezingTemperature(soil, i, s_.heat.thaw_threshold);
  h.thaw_depth_m = SoilHeatTransfer::ThawDepth(n, h.t, h.r, c.d, h.t_lower);
  h.frozen_below_table_m = 0;
  if (!s_.heat.groundwater_model) return;
  double top = 0;
  for (int i = 1; i <= n; ++i) {
    if (top + c.d[i] / 2 > h.thaw_depth_m && h.t[i] <= h.r[i] && i >= c.gw_level) h.frozen_below_table_m += c.d[i];
    top += c.d[i];
  }
}
