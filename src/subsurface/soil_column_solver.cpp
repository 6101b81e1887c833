#include "subsurface/soil_column_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "framework/soil_type_record.h"
#include "subsurface/root_water_uptake.h"
#include "framework/riverflow_record.h"
#include "subsurface/river_exchange.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_dump.h"
#include "subsurface/soil_groundwater_table.h"
#include "subsurface/soil_infiltration.h"
#include "subsurface/soil_layer_fluxes.h"

namespace {

constexpr double kFieldCapacitySuction_m = 3.45;
// Its bracket among the suction steps (2.6 m < 3.45 m <= 3.45 m): the lookup's guess.
constexpr int kFieldCapacityBracket = 21;
constexpr double kSnowForDirectRunoff_mm = 10;
// Internal steps under infiltration excess: the share of the top layer's free pore space a step
// takes beyond what the layer passes on at its saturated conductivity, the least free space
// counted (share of its pore space) and the shortest step (s).
constexpr double kFreeSpaceShare = 0.5;
constexpr double kLeastFreeShare = 0.1;
constexpr double kShortestInfiltrationStep_s = 300;
// Method 2: the share of the top layer's free pore space a step takes of a water input below Ks;
// the share of the time water takes to cross the fastest layer (its thickness over its
// conductivity) that a step lasts at most, about the time a wetting front with a content step of
// a tenth takes; and the most steps that bound makes of a sub-step.
constexpr double kInputShare = 1.0;
constexpr double kTravelShare = 0.1;
constexpr double kMostTravelSteps = 24;
}  // namespace

int SoilColumnSolver::InternalSteps(const SoilColumn& c) const {
  const SoilTypeRecord& soil = *c.soil;
  const double substep_s = 60.0 * s_.time_step_min / s_.substeps;
  if (s_.method != 3) return InfiltrationSteps(c, substep_s);
  double shortest = substep_s;
  for (int k = 1; k < c.gw_level && k <= c.Layers(); ++k) {
    // The liquid fraction of the heat model (at least 0.5) scales the content here.
    const double liquid = std::max(0.5, c.heat.liquid[k]);
    const double krel =
        c.water_input_mm != 0 ? 1.0 : soil.RelConductivityFromTheta(k, c.theta[k], liquid * c.theta[k]);
    if (!(krel > 0) || !(c.ksat[k] > 0)) continue;
    shortest = std::min(shortest, (c.z[k - 1] - c.z[k]) / (krel * c.ksat[k]));
  }
  return static_cast<int>(std::ceil(substep_s / std::max(s_.min_dynamic_step_s, shortest)));
}

int SoilColumnSolver::InfiltrationSteps(const SoilColumn& c, double substep_s) const {
  // One implicit step takes the fluxes of its end for the whole step: a long one moves the water a
  // layer ahead of where it is (a day of rain below Ks that one step puts into a thin top layer is
  // passed on at the conductivity of the wetted layer for the whole day, and every dry day drains
  // at the conductivity of its end). The sub-step is split where the water needs it, into the
  // largest of
  //  - parts of the water input of at most kInputShare of the top layer's free pore space (beyond
  //    what the layer passes on at Ks, kFreeSpaceShare of it: there the surface ponds within the
  //    step, and one step would take the water at the infiltration capacity of its end all the
  //    way through, too much early in a storm, or hold the front back later);
  //  - steps no longer than kTravelShare of the time water takes to cross the fastest layer above
  //    the groundwater layer at the conductivity of its content (in the top layer at least the
  //    conductivity that carries the water input), at most kMostTravelSteps of them: the cost of a
  //    wet column in sand stays bounded (the demo's year costs a third more at one thread);
  // and never steps shorter than kShortestInfiltrationStep_s.
  const int n = c.Layers();
  if (n < 1) return 1;
  const SoilTypeRecord& soil = *c.soil;
  const double most = std::max(1.0, std::floor(substep_s / kShortestInfiltrationStep_s));
  double steps = 1;
  const double input_m = c.water_input_mm * 1e-3 / s_.substeps;
  const double input_rate = input_m / substep_s;
  if (input_m > 0) {
    const double d1 = c.z[0] - c.z[1];
    const double pores_m = (soil.theta_sat[1] - soil.theta_res[1]) * d1;
    const double free_m = std::max(kLeastFreeShare * pores_m, (soil.theta_sat[1] - c.theta[1]) * d1);
    steps = std::max(steps, std::ceil(input_m / (kInputShare * free_m)));
    const double beyond_m = input_m - soil.ksat[1] * substep_s;
    if (beyond_m > 0) steps = std::max(steps, std::ceil(beyond_m / (kFreeSpaceShare * free_m)));
  }
  double shortest_s = std::numeric_limits<double>::infinity();
  for (int k = 1; k < c.gw_level && k <= n; ++k) {
    if (!(c.ksat[k] > 0)) continue;
    const double liquid = c.heat.liquid[k] * c.theta[k];
    double k_m_s = soil.RelConductivityFromTheta(k, liquid, liquid) * c.ksat[k];
    if (k == 1) k_m_s = std::max(k_m_s, std::min(input_rate, c.ksat[1]));
    if (!(k_m_s > 0)) continue;
    shortest_s = std::min(shortest_s, (c.z[k - 1] - c.z[k]) / k_m_s);
  }
  steps = std::max(steps, std::min(kMostTravelSteps, std::ceil(substep_s / (kTravelShare * shortest_s))));
  return static_cast<int>(std::clamp(steps, 1.0, most));
}

void SoilColumnSolver::SaveState(SoilColumn& c) const {
  c.saved_theta = c.theta;
  c.saved_heads = c.heads;
  c.saved_q = c.q;
  if (c.solute.Tracers() > 0) c.solute.Save();
}

void SoilColumnSolver::RestoreState(SoilColumn& c) const {
  c.theta = c.saved_theta;
  c.heads = c.saved_heads;
  c.q = c.saved_q;
  if (c.solute.Tracers() > 0) c.solute.Restore();
}

void SoilColumnSolver::Solve(SoilColumn& c) const {
  c.ClearOutputs();
  c.dry_stress_soil = nullptr;  // the thread's column served another cell before
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  double depth = 0;
  for (int j = 1; j <= n; ++j) {
    c.d[j] = c.z[j - 1] - c.z[j];
    c.theta_fc[j] = soil.ThetaFromSuction(j, kFieldCapacitySuction_m, kFieldCapacityBracket);
    depth += c.d[j];
    // Below the permafrost thaw depth the soil conducts only the reduced saturated conductivity.
    c.ksat[j] = c.thaw_depth_m >= 0 && depth > c.thaw_depth_m ? s_.reduced_ksat_m_s : soil.ksat[j];
    c.uptake[j] = c.evap[j] = 0;
  }
  c.ksat[n + 1] = 0;
  c.d[n + 1] = 0;
  // Heat model: the number of heat steps of the sub-step combines with V here.
  if (s_.heat.on) HeatProperties(c);
  int steps = InternalSteps(c);
  if (s_.heat.on && steps >= 1) PlanHeatSteps(c, steps);
  c.internal_steps = steps;
  if (steps < 1) return;
  SaveState(c);
  const int saved_level = c.gw_level;
  const double saved_theta_gw = c.theta_in_gw, saved_distance = c.gw_distance_m, saved_pond = c.ponding_mm;
  int clay_layer = 0;
  if (c.clay_depth_m > 0) {
    double sum = 0;
    for (int j = 1; j <= n; ++j) {
      sum += c.d[j];
      if (sum >= c.clay_depth_m) {
        clay_layer = j;
        break;
      }
    }
  }
  const int kept = c.gw_level;
  c.river_reserved_m3s = 0;
  int computed = 0, refinements = 0;
  const bool finite = StepThrough(c, steps, kept, clay_layer, computed, refinements);
  if (!finite) {
    RestoreState(c);
    c.gw_level = saved_level;
    c.theta_in_gw = saved_theta_gw;
    c.gw_distance_m = saved_distance;
    c.ponding_mm = saved_pond;
    if (c.river) RiverExchange::Release(*c.river, c.river_reserved_m3s);
    c.river_reserved_m3s = 0;
    if (s_.heat.on) {
      std::copy(c.heat.t_start.begin(), c.heat.t_start.begin() + n + 1, c.heat.t.begin());
      HeatProperties(c);
    }
    c.ClearOutputs();
    c.internal_steps = computed + 1;
    c.refinements = refinements;
    c.restored = true;
    return;
  }
  steps = computed;
  c.internal_steps = steps;
  c.refinements = refinements;
  if (s_.heat.on) ThawDepth(c);
  if (c.solute.Tracers() > 0) SoilColumnSolute::Decay(c, s_.solute);
  // Root-zone and profile indicators.
  double root = 0;
  for (const LanduseLayerInput& lu : c.landuse) {
    if (lu.valid) root = std::max(root, lu.root_depth_m);
  }
  const double nodata = -9999;
  if (root > 0) {
    // The mean water content of the root zone (m3/m3), as at set-up and as irrigation compares it
    // with the water contents of its thresholds and turns the difference into mm.
    const double water = SoilLayerFluxes::IntegrateOverDepth(c, 1, 0, root, nodata);
    c.sb1 = water / root;
    c.mean_suction_root_m = soil.SuctionFromTheta(1, water / root);
  } else {
    c.sb1 = c.theta[1];
    c.mean_suction_root_m = soil.SuctionFromTheta(1, c.theta[1]);
  }
  c.sb2_mm = 1000.0 * SoilLayerFluxes::IntegrateOverDepth(c, 1, 0, 9999, nodata);
  c.root_mm = 1000.0 * root;
}

bool SoilColumnSolver::InternalStep(SoilColumn& c, int kept, int clay_layer, double steps, double tau, double tau_ms,
                                    double heat_share) const {
  const int n = c.Layers();
  const double per_step = 1.0 / (s_.substeps * steps);
  const int nl = c.LanduseLayers();
  for (int k = 0; k < nl; ++k) {
    c.pot_tr_step_mm[k] = c.landuse[k].valid ? c.landuse[k].pot_transpiration_mm * per_step : 0.0;
  }
  const double pot_evaporation_mm = c.pot_evaporation_mm * per_step;
  const double silting_mm = c.silting_mm / steps;
  for (int j = 0; j <= n + 1; ++j) {
    c.interflow[j] = c.drain[j] = c.baseflow_layer[j] = c.upflow[j] = 0;
    c.river_source[j] = c.river_sink[j] = c.q[j] = c.macro[j] = 0;
  }
  // Groundwater model on: the tracer concentrations of the column are brought in line with the
  // groundwater first.
  if (s_.groundwater_model && c.solute.Tracers() > 0) SoilColumnSolute::AlignWithGroundwater(c, s_.solute);

  // Water at the surface, mm of the internal step.
  double input_mm = c.water_input_mm * per_step;
  double snow_mm = 0;
  if (c.snow_storage_mm > kSnowForDirectRunoff_mm && input_mm > 0) {
    snow_mm = c.snow_runoff_fraction * input_mm;
    input_mm -= snow_mm;
  }
  const bool with_pond = c.max_ponding_mm > 0;
  double silting_direct_rate = 0;
  // Surface water that surface routing left since the last sub-step is a surface storage like a
  // silting-up storage (next to a silting-up direct runoff, which is new water of the time step).
  const double surface_mm = c.surface_storage_mm / steps;
  // Where the surface water comes from, for its tracers' concentration.
  SoilColumnSolute::SurfaceWater& origin = c.solute.surface;
  origin = SoilColumnSolute::SurfaceWater{};
  origin.input_mm = input_mm + snow_mm;
  if (surface_mm > 0) origin.storage_mm = surface_mm;
  (c.silting_is_storage ? origin.storage_mm : origin.silting_mm) += silting_mm;
  if (with_pond) {
    double pond_in = c.ponding_mm + silting_mm + snow_mm;
    if (surface_mm > 0) pond_in += surface_mm;
    origin.input_mm += c.ponding_mm;
    const double pond = SoilInfiltration::ServeTranspiration(c, pond_in);
    snow_mm = 0;
    input_mm += pond;
    c.ponding_mm = input_mm;
  } else if (c.silting_is_storage) {
    input_mm += SoilInfiltration::ServeTranspiration(c, silting_mm);
  } else {
    silting_direct_rate = silting_mm / tau_ms;
    origin.silting_direct_mm = silting_mm;
    origin.silting_mm = 0;
    if (surface_mm > 0) input_mm += SoilInfiltration::ServeTranspiration(c, surface_mm);
  }
  origin.pool_mm = input_mm + snow_mm;
  double input_rate = input_mm / tau_ms;
  const double snow_rate = snow_mm / tau_ms;
  // A lake cell holding at least 1 mm of lake water keeps its macropores closed; an unknown lake
  // switch closes them everywhere.
  const bool lake_closed = c.lake_switch != 0 && (c.lake_switch != 1 || (c.lake_cell && c.ponding_mm >= 1));
  const double macro_mm =
      c.macropores && !lake_closed ? SoilInfiltration::MacroporeInfiltration(c, input_rate, tau_ms) : 0.0;

  // Transpiration per land-use layer; the first land-use layer of the cell carries the soil
  // evaporation (a cell without land use evaporates through an empty layer).
  double evap_rate = pot_evaporation_mm / tau_ms;
  bool any_landuse = false;
  for (int k = 0; k < nl; ++k) {
    const LanduseLayerInput& lu = c.landuse[k];
    if (!lu.valid) continue;
    any_landuse = true;
    c.rooted_layers = RootWaterUptake::DistributeRootUptake(c, lu, c.pot_tr_step_mm[k] / tau_ms, evap_rate, tau);
    evap_rate = 0;
    c.real_tr_mm[k] += 1000.0 * RootWaterUptake::WithdrawUptake(c, tau);
    c.real_evaporation += 1000.0 * RootWaterUptake::WithdrawEvaporation(c, tau);
  }
  if (!any_landuse && evap_rate > 0) {
    LanduseLayerInput bare;
    bare.valid = true;
    bare.coverage = 0;
    RootWaterUptake::DistributeRootUptake(c, bare, 0.0, evap_rate, tau);
    c.real_evaporation += 1000.0 * RootWaterUptake::WithdrawEvaporation(c, tau);
  }

  // Baseflow (without groundwater model) and the groundwater layer.
  const int g_old = c.gw_level;
  const double table_old = c.z[0] + c.gw_distance_m;
  double baseflow_rate = 0;
  const bool external_table = s_.external_table || c.external_table;
  if (!s_.groundwater_model && !external_table) {
    baseflow_rate =
        SoilGroundwaterTable::BaseflowRate(c.q0_mm, c.kelsqlat, c.gw_distance_m, s_.substeps, tau_ms, steps);
  } else if (s_.groundwater_model && !external_table) {
    // The groundwater model moved the head of aquifer layer 1 from this column's table to its new
    // head; the column follows at the rate it exported (negative: water rises into the column).
    baseflow_rate = c.gw_baseflow_m_s;
  }
  double taken_rate = SoilGroundwaterTable::ApplyBaseflow(c, baseflow_rate, tau);

  for (int j = 0; j <= n; ++j) c.theta_start[j] = c.theta_relaxed[j] = c.theta[j];
  if (c.dump_place) {
    // The dump shows the suctions at the start of the internal step; nothing else needs them.
    for (int j = 1; j <= n; ++j) {
      c.psi_start[j] = c.soil->SuctionFromTheta(j, c.heat.liquid[j] * c.theta_start[j]);
    }
    SoilColumnDump::Take(c, input_rate, taken_rate * tau_ms * steps, c.dump_snapshot);
  }

  Iterate(c, kept, clay_layer, input_rate, tau);
  for (int j = 1; j <= n; ++j) {
    if (!std::isfinite(c.theta[j]) || !std::isfinite(c.q[j - 1])) return false;
  }
  if (s_.heat.on) RunHeatSteps(c, heat_share);
  if (c.dump_place) {
    // The baseflow as the sub-step's amount at this step's rate, mm.
    const double found_mm = taken_rate * tau_ms * steps;
    double baseflow_mm = found_mm;
    SoilColumnDump::AfterStep(c, s_, baseflow_mm, static_cast<int>(steps), tau);
    if (baseflow_mm != found_mm) taken_rate = baseflow_mm / (tau_ms * steps);
  }
  // River exchange: the infiltration taken is reserved in the subbasin's river-flow record. When
  // other cells took the river's water meanwhile, the layers give back what was not granted.
  if (s_.groundwater_model && s_.surface_water_interaction > 0) {
    if (c.river && c.river_infiltration_rate > 0) {
      const double area_m2 = c.cell_size_m * c.cell_size_m;
      const double wanted = c.river_infiltration_rate;
      const double step_share = tau / (60.0 * s_.time_step_min);
      const double granted_m3s = RiverExchange::Reserve(*c.river, wanted * area_m2, step_share);
      c.river_reserved_m3s += granted_m3s * step_share;
      const double granted = granted_m3s / area_m2;
      if (granted < wanted) {
        const double scale = granted / wanted;
        for (int j = 1; j <= n; ++j) {
          const double given_back = c.river_source[j] * (1 - scale);
          c.river_source[j] -= given_back;
          c.theta[j] -= given_back * tau / c.d[j];
        }
        c.river_infiltration_rate = granted;
      }
    }
    c.river_infiltration += 1000.0 * c.river_infiltration_rate * tau;
    c.river_exfiltration += 1000.0 * c.river_exfiltration_rate * tau;
  }

  const double table_new = SoilGroundwaterTable::TableHeight(c);
  c.gw_distance_m = table_new - c.z[0];
  c.theta_in_gw = c.theta[c.gw_level];
  // The river's exchange with the groundwater is no recharge: exfiltration left the saturated zone
  // beside the baseflow, infiltration entered it from the river, not from the soil above.
  const double river_rate =
      s_.groundwater_model && s_.surface_water_interaction > 0 ? c.river_exfiltration_rate - c.river_infiltration_rate
                                                               : 0.0;
  c.river_infiltration_rate = c.river_exfiltration_rate = 0;
  const double recharge = SoilGroundwaterTable::GroundwaterRecharge(c, g_old, table_old, table_new,
                                                                    taken_rate + river_rate, tau_ms, external_table);
  c.recharge += recharge;
  if (recharge > 0) {
    c.percolation += recharge;
  } else {
    c.capillary_rise += recharge;
  }
  const SoilInfiltration::Surface surface =
      SoilInfiltration::SurfaceRunoff(c, input_rate, snow_rate, silting_direct_rate, macro_mm, with_pond, tau_ms);
  if (c.solute.Tracers() > 0) SoilColumnSolute::Transport(c, s_.solute, tau, surface.directflow);
  c.directflow += surface.directflow;
  c.infiltration_excess += surface.infiltration_excess;
  c.total_infiltration += surface.total_infiltration;
  c.macropore_total += macro_mm;
  double lateral = 0;
  double drains = 0;
  for (int j = 1; j <= n; ++j) {
    lateral += c.interflow[j];
    drains += c.drain[j];
    c.interflow_mm[j] += c.interflow[j] * tau_ms;
  }
  c.interflow_total += lateral * tau_ms;
  c.drainage_total += drains * tau_ms;
  c.baseflow_mm += taken_rate * tau_ms;
  return std::isfinite(c.directflow) && std::isfinite(c.recharge);
}
