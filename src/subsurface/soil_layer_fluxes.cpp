#include "subsurface/soil_layer_fluxes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "framework/soil_type_record.h"
#include "subsurface/parlange_infiltration.h"
#include "subsurface/river_exchange.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_groundwater_table.h"

namespace {

constexpr double kHeadTolerance_m = 0.001;
constexpr int kMaxHalvings = 50;
// Water across an interface in one internal step (m) below which the flux limiter's bisection
// stops refining its factor: 1e-9 mm, far below what the iteration resolves.
constexpr double kNegligibleWater_m = 1e-12;
// Head difference (m) within which the limiter takes the heads after the step to meet its tolerance.
constexpr double kHeadResolution_m = 1e-9;
// Share of the saturated content of the layer above the groundwater layer from which water drains
// into it behind a saturated front (in full at saturation).
constexpr double kFrontStart = 0.99;
// Suctions (m) closer than this take the integral-mean conductivity over a range of this width.
constexpr double kSameSuction_m = 1e-4;
// Suction difference, as a share of the mean suction, over which the integral mean takes over
// from the layers' table conductivity.
constexpr double kSameSuctionRamp = 0.1;
// Suction difference, as a share of the wetter suction (at least 0.01 mm), over which the bound of
// a flux from wetter into drier soil comes in from the integral mean.
constexpr double kWetterBoundRamp = 0.1;
constexpr double kLeastWetterSuction_m = 1e-5;
// Layer thickness, in capillary lengths of its soil, from which the sharp front comes in, and from
// which it holds in full.
constexpr double kFrontFromLengths = 0.3;
constexpr double kFrontFullLengths = 1.3;
// Contrast between the wet layer's content and the dry soil ahead of a front, as a share of the
// front layer's pore space, over which the sharp front comes in from the integral mean.
constexpr double kFrontContrast = 0.05;

double MidHeight(const SoilColumn& c, int j) { return 0.5 * (c.z[j - 1] + c.z[j]); }

// Liquid water content of layer j the fluxes of the step are computed from: the end of the
// internal step (the relaxed iterate). A mean of start and end held a top layer that filled within
// a long step at half its suction, so that it passed nothing on.
double StepContent(const SoilColumn& c, int j) { return c.theta_relaxed[j] * c.heat.liquid[j]; }
// Liquid water content of layer j at the start of the internal step.
double StartContent(const SoilColumn& c, int j) { return c.theta_start[j] * c.heat.liquid[j]; }

// The layer that holds the pass's driest soil from layer `from` down, where the pass's heads have
// its suction and it reads the tables of layer table_layer: the lookups of that content in those
// tables are that layer's own, bit for bit. 0 where they have to be looked up.
int DryLayerOfPass(const SoilColumn& c, int from, int table_layer) {
  const int k = c.driest_layer[from];
  return k >= 1 && k <= c.heads_layers && c.soil->SharesHydraulicTables(table_layer, k) ? k : 0;
}

}  // namespace

double SoilLayerFluxes::LayerFlux(double k, double h_upper, double h_lower, double d_upper, double d_lower) {
  return k * (h_upper - h_lower) / ((d_upper + d_lower) * -0.5);
}

double SoilLayerFluxes::FrontShare(double thickness_m, double capillary_length_m) {
  // The front's suction falls off over about a capillary length: a layer of up to 0.3 of that
  // holds a good part of the front's profile, and with its neighbours resolves it, so the integral
  // mean between the layers carries the water. From there the sharp front comes in, slowly, and
  // holds in full from 1.3 capillary lengths. Coming in from 3/8 and full from 3/4, it took 0.93 of
  // a 0.05-m loam layer: a loam column in such layers over a table 2 m down drained past 0.5 m 35 %
  // early on the first day after a rain of 65.5 mm in 7 h and 14 % on the second (hourly; 33 %
  // on the first at daily steps) against a fine-grid Richards solution; with 0.42 now 15 % (0.41
  // mm) and 7 %. Silt loam's infiltration into dry soil in 0.05-m layers bounds it the other way:
  // with less than about a fifth of a front there (from 3/8 to 5/4 capillary lengths, or from 5/8
  // to one) it took 5.1 % too much water at 6 h under 3 Ks. From a quarter (full from a half) a
  // 0.05-m layer of silt loam was a full front layer.
  if (!(capillary_length_m > 0)) return 1.0;
  const double from_m = kFrontFromLengths * capillary_length_m;
  const double full_m = kFrontFullLengths * capillary_length_m;
  return std::clamp((thickness_m - from_m) / (full_m - from_m), 0.0, 1.0);
}

double SoilLayerFluxes::LowerConductivityAt(const SoilColumn& c, int j, double suction_m, double k_upper) {
  const SoilTypeRecord& soil = *c.soil;
  const auto same = [&](const std::vector<double>& v) { return v[j] == v[j + 1]; };
  const bool same_soil =
      soil.SharesHydraulicTables(j, j + 1) || (same(soil.alpha) && same(soil.Par_n) && same(soil.Par_m) &&
                                               same(soil.Par_tau) && same(soil.theta_sat) && same(soil.theta_res));
  if (same_soil) {
    return c.ksat[j] > 0 ? k_upper * (c.ksat[j + 1] / c.ksat[j]) : c.ksat[j + 1];
  }
  // The suction is the upper layer's: its bracket in the content table is a good guess.
  const double theta = soil.ThetaFromSuction(j + 1, suction_m, c.heads_bracket[j]);
  return soil.RelConductivityFromTheta(j + 1, theta, theta) * c.ksat[j + 1];
}

double SoilLayerFluxes::UnsaturatedFlux(SoilColumn& c, int j, bool upper_saturated) {
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  const double s_upper = upper_saturated ? 0.0 : c.suction[j];
  const double x_upper = upper_saturated ? 0.0 : c.flux_coordinate[j];
  const double s_lower = c.suction[j + 1];
  const double mean_lower = StepContent(c, j + 1);
  // Saturated, a layer that holds ice conducts at its liquid content.
  const double liquid_saturated = soil.theta_sat[j] * c.heat.liquid[j];
  const double kr_saturated =
      c.heat.liquid[j] < 1 ? soil.RelConductivityFromTheta(j, liquid_saturated, liquid_saturated) : 1.0;
  const double k_upper = upper_saturated ? kr_saturated * c.ksat[j] : c.step_krel[j] * c.ksat[j];
  // Matric flux potential (m2/s) of either layer between two table coordinates: the integral of
  // the conductivity over the suction, so that its difference over a distance is the capillary
  // flux of steady flow between them whatever the distance.
  // Within a horizon both layers read one table: a lookup in one gives the other's number, and the
  // column's innermost loop saves the other two.
  const bool one_table = soil.SharesHydraulicTables(j, j + 1);
  auto potential = [&](double from, double to) {
    const double upper = soil.MatricFluxAt(j, to) - soil.MatricFluxAt(j, from);
    const double lower = one_table ? upper : soil.MatricFluxAt(j + 1, to) - soil.MatricFluxAt(j + 1, from);
    return 0.5 * (upper * c.ksat[j] + lower * c.ksat[j + 1]);
  };
  const double distance_m = 0.5 * (c.d[j] + c.d[j + 1]);
  const double difference = s_lower - s_upper;
  // Integral-mean conductivity over the two suctions: it carries both gravity and the capillary
  // pull, keeps a hydrostatic column at rest, and converges to the solution as layers get thinner.
  // Suctions closer than kSameSuction_m take it over a range of that width around their mean,
  // which the integral over the two suctions meets where they are that far apart.
  double k_integral;
  if (std::fabs(difference) < kSameSuction_m) {
    const double from = std::max(0.0, 0.5 * (s_upper + s_lower - kSameSuction_m));
    k_integral = potential(SoilTypeRecord::MatricFluxCoordinate(from),
                           SoilTypeRecord::MatricFluxCoordinate(from + kSameSuction_m)) /
                 kSameSuction_m;
  } else {
    // potential(x_upper, x_lower), each layer's potential at its own coordinate taken from the pass.
    // (At coordinate 0, that of a saturated upper layer, every table holds 0.)
    const double own_upper = upper_saturated ? 0.0 : c.own_matric_flux[j];
    const double upper_at_lower = one_table ? c.own_matric_flux[j + 1] : soil.MatricFluxAt(j, c.flux_coordinate[j + 1]);
    const double lower_at_upper = one_table ? own_upper : soil.MatricFluxAt(j + 1, x_upper);
    k_integral =
        0.5 * ((upper_at_lower - own_upper) * c.ksat[j] + (c.own_matric_flux[j + 1] - lower_at_upper) * c.ksat[j + 1]) /
        difference;
  }
  // Where the suctions meet, a uniform column drains at the conductivity of its content, the mean
  // of the two layers' table conductivities; the analytic curve of the integral lies up to a fifth
  // below it between the table's suction steps (loam at 0.5 m). The table's conductivity gives way
  // to the integral mean over a suction difference of kSameSuctionRamp times the mean suction: a
  // switch at 1e-4 m made the flux jump by up to 2.3 times there, and the iteration circled.
  const double k_table = 0.5 * (k_upper + c.step_krel[j + 1] * c.ksat[j + 1]);
  const double integral_share =
      std::min(1.0, std::fabs(difference) / std::max(kSameSuctionRamp * 0.5 * (s_upper + s_lower), kSameSuction_m));
  const double k_mean = integral_share * k_integral + (1 - integral_share) * k_table;
  double mean_flux = -k_mean * (1 + difference / distance_m);
  if (!(difference > 0)) return mean_flux;
  // Steady flow from wetter into drier soil is faster than the wetter soil conducts: where it is
  // slower, the suction falls with depth (q = K (1 + ds/dz)) and cannot reach the drier soil
  // below. The integral mean breaks that bound where the conductivity falls steeply just below
  // saturation (clay): the layers behind a front, a hair below saturation, then held the water
  // back at a tenth of Ks. Across a change of soil the bound is the smaller of both soils'
  // conductivities at the wetter suction.
  double k_wet = std::min(k_upper, LowerConductivityAt(c, j, s_upper, k_upper));
  // The bound's conductivity (of the table content) and the integral mean's (of the analytic
  // curve) differ where the suctions meet, so the bound comes in over a range of suction
  // differences, from nothing at equal suctions: switched on at once, it made the flux jump there
  // as the suctions crossed, and the iteration circled between the two.
  const double ramp = std::min(1.0, difference / (kWetterBoundRamp * std::max(s_upper, kLeastWetterSuction_m)));
  k_wet = ramp * k_wet + (1 - ramp) * std::min(k_wet, -mean_flux);
  mean_flux = std::min(mean_flux, -k_wet);
  if (j + 2 > n) return mean_flux;
  // Wetter above, and a layer below too thick to resolve the wetting front it holds: its mean
  // content puts the front's water at a suction that pulls over a fixed half-layer distance, and
  // the integral mean over the whole suction range starves gravity, so a thick dry layer would
  // take a fraction of Ks. There the water moves behind a sharp front instead, at the capacity of
  // Parlange's equation (ParlangeInfiltration): the conductivity of the wetted soil below (the
  // bound above) times coth of the depth of the front from the surface over the capillary length.
  // The pull of the dry soil gives way to gravity within about a capillary length, as fine-grid
  // solutions show (a pull over the front's depth added in quadrature to gravity took 6 % too much
  // water into silt loam from 6 h on).
  // Only in a layer thick against the capillary length of its soil (FrontShare).
  const double share = FrontShare(c.d[j + 1], soil.CapillaryLength(j + 1));
  if (share <= 0) return mean_flux;
  // The front lies in layer j + 1 while the next layer down is still as dry as the driest soil
  // below; the water layer j + 1 gained over that dry content, at the content of the wet layer's
  // suction, sets its depth there. Once the front moves on, the pull passes through the head of
  // the wetted layer and the integral mean takes over.
  const double dry = c.driest_below[j + 2];
  const double wet = soil.ThetaFromSuction(j + 1, s_upper, c.heads_bracket[j]);
  if (!(wet > dry)) return mean_flux;
  const double wetted = std::clamp((mean_lower - dry) / (wet - dry), 0.0, 1.0);
  const double moved_on = std::clamp((StepContent(c, j + 2) - dry) / (wet - dry), 0.0, 1.0);
  double weight = share * (1 - moved_on);
  // Without contrast there is no front: its share comes in with the contrast. Switched on at any
  // contrast, the front took its whole share where the wet layer's content passed the dry soil's,
  // and the iteration circled between the front and the integral mean (most of the demo's
  // columns that did not converge).
  // Likewise it comes in with the suction difference across the interface, as the bound does: a
  // layer below as wet as the one above is fed no front across it.
  weight *= ramp * std::min(1.0, (wet - dry) / (kFrontContrast * (soil.theta_sat[j + 1] - soil.theta_res[j + 1])));
  if (weight <= 0) return mean_flux;
  // Below the top layer the pull acts over the depth from the surface, as behind a front that
  // starts at a ponded surface: the saturated top layer passes the surface's head on, so a pull
  // from its centre fell half a layer short (a front in a thick layer below took 12 % too much
  // water after 6 h).
  const double front_distance_m = (j == 1 ? c.d[1] : 0.5 * c.d[j]) + wetted * c.d[j + 1];
  // The dry soil's suction: that the pass's heads found for its layer where it reads these tables
  // (one deep dry layer mostly serves every interface above it), else a lookup.
  const int dry_layer = DryLayerOfPass(c, j + 2, j + 1);
  const double s_dry_layer =
      dry_layer > 0 ? c.suction[dry_layer] : soil.SuctionFromTheta(j + 1, dry, c.dry_bracket[j + 1]);
  // The larger suction, with its table coordinate from the pass where the pass has it.
  const int s_dry_of = s_lower < s_dry_layer ? dry_layer : j + 1;
  const double s_dry = std::max(s_lower, s_dry_layer);
  const double x_dry = s_dry_of > 0 && s_dry_of <= c.flux_coordinate_layers
                           ? c.flux_coordinate[s_dry_of]
                           : SoilTypeRecord::MatricFluxCoordinate(s_dry);
  const double pull = potential(x_upper, x_dry);
  const double front_flux = pull > 0 ? -k_wet * ParlangeInfiltration::Rate(front_distance_m * k_wet / pull) : -k_wet;
  return weight * front_flux + (1 - weight) * mean_flux;
}

double SoilLayerFluxes::SurfaceCapacity(SoilColumn& c, double input_rate, double tau) {
  // While the wetting front is inside the top layer, the surface takes water like a uniform soil
  // of the top layer's kind over the driest soil below, after Parlange's equation: the water the
  // step takes from what the top layer has gained at its start, the rain entering in full until
  // the capacity falls to it. Without it the top layer would fill at once and pull from its
  // centre, however early in the storm: too much water in the first hour. A capacity from the
  // content at one point of the step took all of the first hour's rain where the surface ponds
  // within that hour (dry clay under 3 Ks: +16 %).
  const SoilTypeRecord& soil = *c.soil;
  const double dry = c.driest_below[2];
  const double wet = soil.theta_sat[1] * c.heat.liquid[1];
  const double ksat = c.ksat[1];
  if (!(wet > dry) || !(tau > 0) || !(ksat > 0)) return std::numeric_limits<double>::infinity();
  const int dry_layer = DryLayerOfPass(c, 2, 1);
  const double s_dry = dry_layer > 0 ? c.suction[dry_layer] : soil.SuctionFromTheta(1, dry, c.dry_bracket[1]);
  if (!(s_dry > kSameSuction_m)) return ksat;
  const double capillary_length_m = dry_layer > 0 && dry_layer <= c.flux_coordinate_layers
                                        ? c.own_matric_flux[dry_layer]
                                        : soil.MatricFluxPotential(1, s_dry);
  if (!(capillary_length_m > 0)) return ksat;
  const double water_per_scaled_m = (wet - dry) * capillary_length_m;
  const double taken_m = std::clamp(StartContent(c, 1) - dry, 0.0, wet - dry) * c.d[1];
  const double scaled_step = ksat * tau / water_per_scaled_m;
  const double taken = ParlangeInfiltration::Step(taken_m / water_per_scaled_m, input_rate / ksat, scaled_step);
  return taken * water_per_scaled_m / tau;
}

int SoilLayerFluxes::LowestInterface(const SoilColumn& c, int kept) {
  const int n = c.Layers();
  int lowest = std::max(c.gw_level + 1, kept);
  // River exchange reaches deeper layers: the pass follows its sources and sinks.
  while (lowest < n - 1 && (c.river_source[lowest + 1] > 0 || c.river_sink[lowest + 1] > 0)) ++lowest;
  return std::min(lowest, n - 1);
}

void SoilLayerFluxes::InterfaceHeads(SoilColumn& c, int last_layer) {
  const SoilTypeRecord& soil = *c.soil;
  const int g = c.gw_level;
  c.heads_layers = last_layer;
  c.flux_coordinate_layers = std::max(0, std::min(last_layer, g));
  // Liquid fraction of the heat model enters here (factor 1 without it). The groundwater layer's
  // head is the height of the table where the table lies inside it: the water below the table is
  // at rest against it, whatever suction the layer's mean content would give. Taken from the
  // suction of the content instead, the head of a layer the table crosses depended on how much of
  // the layer lay above the table, and with it the flux into the layer and the interflow above it
  // on the step length (daily steps drained 40 % less laterally than five-minute ones).
  const double table_m = c.z[0] + c.gw_distance_m;
  for (int j = 1; j <= last_layer; ++j) {
    const SoilTypeRecord::SuctionAndConductivity at =
        soil.SuctionAndRelConductivityAt(j, c.heat.liquid[j] * c.theta_relaxed[j], c.heads_bracket[j]);
    const double psi = at.suction_m;
    c.heads[j] = MidHeight(c, j) - psi;
    c.suction[j] = psi;
    c.step_krel[j] = at.krel;
    // The matric flux potential serves the interfaces between unsaturated layers only, the
    // groundwater layer's upper interface included.
    c.flux_coordinate[j] = j <= g ? SoilTypeRecord::MatricFluxCoordinate(psi) : 0.0;
    c.own_matric_flux[j] = soil.MatricFluxAt(j, c.flux_coordinate[j]);
    if (j == g && table_m <= c.z[j - 1] && table_m >= c.z[j]) c.heads[j] = table_m;
    if (j > g && g >= 1 && MidHeight(c, j) < c.heads[g]) c.heads[j] = c.heads[g];
  }
}

void SoilLayerFluxes::LayerConductivities(SoilColumn& c, const SoilColumnSettings& s, int lowest_interface,
                                          int clay_layer, double input_rate, double tau) {
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  const int g = c.gw_level;
  c.driest_below[n + 1] = std::numeric_limits<double>::infinity();
  c.driest_layer[n + 1] = 0;
  for (int j = n; j >= 1; --j) {
    // As std::min(below, content): of equal contents the deeper layer's.
    const double content = StepContent(c, j);
    const bool drier = content < c.driest_below[j + 1];
    c.driest_below[j] = drier ? content : c.driest_below[j + 1];
    c.driest_layer[j] = drier ? j : c.driest_layer[j + 1];
  }
  c.q[0] = -input_rate;
  if (input_rate > 0 && g >= 2 && n >= 2) c.q[0] = std::max(c.q[0], -SurfaceCapacity(c, input_rate, tau));
  // Permafrost below the thaw depth also limits the surface flux.
  if (c.thaw_depth_m >= 0 && c.d[1] > c.thaw_depth_m) c.q[0] = std::max(c.q[0], -s.reduced_ksat_m_s);
  // River exchange (groundwater model on), before the interface fluxes: river_source and river_sink.
  if (s.groundwater_model && s.surface_water_interaction > 0) {
    RiverExchange::Cell cell;
    cell.interaction = s.surface_water_interaction;
    cell.lake_switch = c.lake_switch;
    cell.lake_cell = c.lake_cell;
    cell.ponding_mm = c.ponding_mm;
    cell.river_depth_m = c.river_depth_m;
    cell.river_width_m = c.river_width_m;
    cell.kolmation_per_s = c.kolmation_per_s;
    cell.linked = c.river != nullptr;
    cell.cell_size_m = c.cell_size_m;
    cell.groundwater_distance_m = c.gw_distance_m;
    cell.groundwater_layer = g;
    cell.step_s = tau;
    const std::size_t layers = static_cast<std::size_t>(n) + 1;
    cell.heights = std::span<const double>(c.z.data(), layers);
    cell.theta_start = std::span<const double>(c.theta_start.data(), layers);
    cell.theta_relaxed = std::span<const double>(c.theta_relaxed.data(), layers);
    cell.theta_fc = std::span<const double>(c.theta_fc.data(), layers);
    cell.theta_sat = std::span<const double>(soil.theta_sat.data(), std::min(layers, soil.theta_sat.size()));
    cell.hydraulic_head = std::span<const double>(c.heads.data(), layers);
    double available = 0;
    if (c.river) {
      cell.river_flow_m3s = c.river->flowm3s;
      cell.river_speed_m_s = c.river->speed;
      available = RiverExchange::RemainingRate(*c.river, tau / (60.0 * s.time_step_min));
    }
    if (cell.theta_sat.size() == layers) {
      RiverExchange::Compute(cell, available, std::span<double>(c.river_source.data(), layers),
                             std::span<double>(c.river_sink.data(), layers), c.river_infiltration_rate,
                             c.river_exfiltration_rate);
    }
  }
  const double maxratio = soil.maxratio > 0 ? soil.maxratio : 1000.0;
  for (int j = 1; j <= lowest_interface && j + 1 <= n; ++j) {
    double k;
    if (clay_layer > 0 && (j == clay_layer || j + 1 == clay_layer)) {
      const double mean = 0.5 * (c.theta_start[clay_layer] + c.theta_relaxed[clay_layer]) * c.heat.liquid[clay_layer];
      k = soil.RelConductivityFromTheta(clay_layer, mean, mean) * s.clay_ksat_m_s;
    } else if (j > g) {
      k = c.ksat[j];
    } else if (j < g - 1) {
      // Between two unsaturated layers: the integral mean and the wetting front.
      c.q[j] = UnsaturatedFlux(c, j, false);
      SoilGroundwaterTable::LayerInterflow(c, s, j, tau);
      continue;
    } else {
      const double mean_upper = StepContent(c, j);
      double kr_upper = c.step_krel[j];
      double kr_lower = c.step_krel[j + 1];
      // Neither may exceed the other by more than maxratio: the smaller is raised to the larger
      // over maxratio. Between a wet and a dry layer the water moves behind a wetting front, driven
      // by the dry layer's suction at the wet layer's conductivity; cutting the larger down to
      // maxratio times the dry layer's instead closed the interface as the dry layer neared
      // theta_res (its relative conductivity goes to 0 there), so a dry layer took no water and
      // infiltration ran off. Raised, the conductivity is continuous at theta_res as well: a
      // layer at theta_res behaves like one just above it (a state written with six digits
      // continues the run, the iteration does not flip there).
      if (kr_lower < kr_upper / maxratio) kr_lower = kr_upper / maxratio;
      if (kr_upper < kr_lower / maxratio) kr_upper = kr_lower / maxratio;
      const double k_upper = kr_upper * c.ksat[j];
      const double k_lower = kr_lower * c.ksat[j + 1];
      if (j == g - 1 && c.heads[j] > c.heads[j + 1] &&
          mean_upper > kFrontStart * SoilGroundwaterTable::kSaturated * soil.theta_sat[j]) {
        // Nearly saturated soil draining into the groundwater layer: the water enters it behind a
        // saturated front, not at the conductivity of the layer's mean content. Without that, a
        // groundwater layer drained to field capacity (the table at its bottom) under a layer that
        // infiltration has saturated would take next to nothing, and the column would fill up
        // above it and never raise its table. The front's share grows linearly from 0 to 1 over the
        // last percent below saturation, so the flux stays continuous in the content above: a
        // switch at saturation made the iteration flip between the two conductivities.
        const double saturated_content = SoilGroundwaterTable::kSaturated * soil.theta_sat[j];
        const double share =
            std::min(1.0, (mean_upper - kFrontStart * saturated_content) / ((1 - kFrontStart) * saturated_content));
        const double matrix_denominator = k_lower * c.d[j] + k_upper * c.d[j + 1];
        const double k_matrix =
            matrix_denominator > 0 ? k_upper * k_lower * (c.d[j] + c.d[j + 1]) / matrix_denominator : 0.0;
        const double front_denominator = c.ksat[j + 1] * c.d[j] + c.ksat[j] * c.d[j + 1];
        const double k_front =
            front_denominator > 0 ? c.ksat[j] * c.ksat[j + 1] * (c.d[j] + c.d[j + 1]) / front_denominator : 0.0;
        k = (1 - share) * k_matrix + share * k_front;
      } else {
        const double denominator = k_lower * c.d[j] + k_upper * c.d[j + 1];
        k = denominator > 0 ? k_upper * k_lower * (c.d[j] + c.d[j + 1]) / denominator : 0.0;
      }
    }
    c.q[j] = LayerFlux(k, c.heads[j], c.heads[j + 1], c.d[j], c.d[j + 1]);
    if (j == g - 1 && c.suction[j] < c.suction[j + 1]) {
      // Wetter soil above the groundwater layer drains into it at least as it would into any
      // drier layer: at the integral-mean conductivity between their suctions, never slower than
      // the wetter soil conducts. The harmonic mean above it is the dry layer's conductivity
      // raised to a thousandth of the wet one's, and the front rule gives way to it within a
      // percent below saturation: a saturated layer that the first pass of a step drained by a
      // hair then passed on 0.1 % of Ks, the layers above filled, and the iteration ended on that
      // with the groundwater layer kept dry while the surface ran off (a ponded surface took less
      // than a rain below Ks, which fills the layer slowly).
      // It comes in with the suction difference, as the bound into drier soil does: switched on
      // where the suctions crossed, the flux jumped there and the iteration circled. And it comes
      // in over at least the distance between the two layers' centres: the Darcy flux above takes
      // the groundwater layer's head from its table, this rule from the suction of its content,
      // and the two heads of one layer differ by up to about that distance. Over a
      // tenth of the upper suction alone (1.5 mm in wet loamy sand) the flux swung from 0.8 Ks
      // upward to Ks downward within 0.001 m3/m3 of the groundwater layer's content, a gain of 130
      // on it at internal steps of 19 s in 0.01-m layers, and the iteration circled to its pass
      // limit.
      const double ramp_width_m =
          std::max(kWetterBoundRamp * std::max(c.suction[j], kLeastWetterSuction_m), 0.5 * (c.d[j] + c.d[j + 1]));
      const double ramp = std::min(1.0, (c.suction[j + 1] - c.suction[j]) / ramp_width_m);
      c.q[j] += ramp * (std::min(c.q[j], UnsaturatedFlux(c, j, false)) - c.q[j]);
    }
    SoilGroundwaterTable::LayerInterflow(c, s, j, tau);
  }
  // The limits hold down to the interface above the lowest layer whose outflow the pass computes.
  // A groundwater layer that is the column's last layer has its outflow as well: the column's
  // bottom, none within the pass. Its upper interface is limited like that of any other
  // groundwater layer: left free, the flux from its table's head drew the layer above up past the
  // groundwater layer's own head in one pass (emptying the groundwater layer to theta_r) and sent
  // it down again in the next, and closed columns of sand in 0.01-m layers circled to the pass
  // limit in every internal step as the water reached their bottom.
  const int last_limited = g == n ? n - 1 : std::min(lowest_interface - 1, n - 2);
  for (int j = 1; j <= last_limited; ++j) c.q[j] = LimitLayerFlux(c, j, tau);
}

double SoilLayerFluxes::LimitLayerFlux(SoilColumn& c, int j, double tau) {
  const SoilTypeRecord& soil = *c.soil;
  double qj = c.q[j];
  double interflow_j = c.interflow[j];
  // What the contents after the step are computed from, other than the share taken: read once
  // (the bisection below asks for the contents of up to fifty shares).
  const double start_upper = c.theta_start[j], inflow_upper = c.q[j - 1], d_upper = c.d[j];
  const double start_lower = c.theta_start[j + 1], outflow_lower = c.q[j + 1], lateral_lower = c.interflow[j + 1],
               d_lower = c.d[j + 1];
  auto upper_after = [&](double flux, double lateral) {
    return start_upper + (flux - inflow_upper - lateral) * tau / d_upper;
  };
  auto lower_after = [&](double flux) { return start_lower + (outflow_lower - lateral_lower - flux) * tau / d_lower; };
  double upper = upper_after(qj, interflow_j);
  if (upper > soil.theta_sat[j] && qj > 0) {
    qj = std::max(0.0, qj - (upper - soil.theta_sat[j]) * c.d[j] / tau);
    upper = upper_after(qj, interflow_j);
  }
  const double mid_upper = MidHeight(c, j);
  const double mid_lower = MidHeight(c, j + 1);
  // The flux may carry the heads of the two layers up to each other, not past each other: a
  // downward flux as far as the upper head stays above the lower one (within kHeadTolerance_m), an
  // upward flux the reverse. The direction is the flux's own. Taken from the heads the pass computed
  // the fluxes from, it disagreed with the heads after the step at the groundwater layer (before
  // the step its head is the table height, after it the suction head of its content): a flux into
  // a groundwater layer that the table height put above the layer over it was cut to 0 until it
  // grew large enough to restore that order at once, then passed in full. That jump left real
  // columns of clay and clay loam without convergence at every pass limit.
  const bool downward = qj < 0 || (qj == 0 && c.heads[j] > c.heads[j + 1]);
  // Suction of a layer's content after the step; the next interface down asks for the same one.
  auto suction_after = [&](int layer, double theta) {
    SoilColumn::LimiterSuction& last = c.limiter_suction;
    if (last.layer == layer && last.soil == &soil && last.theta == theta) return last.suction_m;
    last = {&soil, layer, theta, soil.SuctionFromTheta(layer, theta, c.limiter_bracket[layer])};
    return last.suction_m;
  };
  // How far the heads after the step (the share `factor` of the flux and the interflow taken) lie
  // past each other beyond the tolerance; at most 0 where the share may pass.
  auto overshoot = [&](double factor) {
    const double h_upper = mid_upper - suction_after(j, upper_after(qj * factor, interflow_j * factor));
    const double h_lower = mid_lower - suction_after(j + 1, lower_after(qj * factor));
    return (downward ? h_lower - h_upper : h_upper - h_lower) - kHeadTolerance_m;
  };
  // Within a horizon the suction falls as the content rises: a downward flux that leaves the upper
  // layer at least as wet as the lower one leaves the upper head above the lower one by at least
  // the distance between their centres, and passes without the two lookups (behind a wetting
  // front).
  const bool passes_by_contents = downward && soil.SharesHydraulicTables(j, j + 1) && upper >= lower_after(qj);
  const double at_full = passes_by_contents ? -kHeadTolerance_m : overshoot(1.0);
  if (!(at_full > 0)) {
    c.interflow[j] = interflow_j;
    return qj;
  }
  // The largest share that keeps the heads within the tolerance, resolved until the rest of the
  // bracket moves a negligible amount of water, so that the share is continuous in the contents (a
  // bisection that stopped anywhere within the tolerance band gave a share that jumped between
  // passes). Where the flux and the interflow move the two contents in opposite directions the
  // overshoot grows monotonically with the share: an overshoot left without any flux gives 0 at
  // once (the common case: the head of a groundwater layer after the step is its suction head),
  // and otherwise the root lies between 0 and 1.
  double kept = 0.0;
  const bool monotone = qj >= 0 ? qj - interflow_j >= 0 : qj - interflow_j <= 0;
  const double water_per_share_m = (std::fabs(qj) + std::fabs(interflow_j)) * tau;
  if (!monotone) {
    double passed = 1.0;
    for (int trial = 0; trial < kMaxHalvings && (passed - kept) * water_per_share_m >= kNegligibleWater_m; ++trial) {
      const double share = 0.5 * (kept + passed);
      (overshoot(share) > 0 ? passed : kept) = share;
    }
  } else if (const double at_kept = overshoot(0.0); !(at_kept > 0)) {
    // A monotone overshoot between a share that keeps the heads apart and one that carries them
    // past: regula falsi with the Illinois weighting, a few trials instead of the bisection's
    // thirty to resolve the share to the same water.
    double passed = 1.0;
    double f_kept = at_kept, f_passed = at_full;
    int side = 0;
    for (int trial = 0; trial < kMaxHalvings && (passed - kept) * water_per_share_m >= kNegligibleWater_m; ++trial) {
      double share = kept + (passed - kept) * f_kept / (f_kept - f_passed);
      if (!(share > kept && share < passed)) share = 0.5 * (kept + passed);
      const double f = overshoot(share);
      if (std::fabs(f) <= kHeadResolution_m) {
        kept = share;
        break;
      }
      if (f > 0) {
        passed = share;
        f_passed = f;
        if (side == 1) f_kept *= 0.5;
        side = 1;
      } else {
        kept = share;
        f_kept = f;
        if (side == -1) f_passed *= 0.5;
        side = -1;
      }
    }
  }
  c.interflow[j] = interflow_j * kept;
  return qj * kept;
}

void SoilLayerFluxes::UpdateLayerBalance(SoilColumn& c, int sweeps, int last_layer, int lowest_interface, double tau) {
  const SoilTypeRecord& soil = *c.soil;
  // A saturated layer passes water down at least at the flux its lower interface carries when it
  // is saturated. Going down the column, an oversaturated layer first sends its excess down that
  // far, where the next layer may pass it on; only what no layer can pass is left for the sweeps
  // below, which cut the inflow (else a layer that the iteration left a hair above saturation
  // under a rain below Ks would run the rain off, since the Mualem conductivity falls steeply
  // just below saturation). The layer above the groundwater layer does so as well: else an
  // iterate that a pass had drained by a hair kept it at a fraction of Ks (loam: 0.42 Ks at 0.04 m
  // of suction), the iteration ended there with the layer full, and a thick groundwater layer
  // below took half of what it takes.
  for (int j = 1; j <= last_layer && j <= lowest_interface && j < c.gw_level; ++j) {
    if (!(c.q[j] <= 0)) continue;
    const double theta_new =
        c.theta_start[j] + (c.q[j] - c.q[j - 1] - c.interflow[j] - c.river_sink[j] + c.river_source[j]) * tau / c.d[j];
    if (!(theta_new > soil.theta_sat[j])) continue;
    const double saturated_down = -UnsaturatedFlux(c, j, true);
    if (saturated_down > -c.q[j]) {
      c.q[j] -= std::min((theta_new - soil.theta_sat[j]) * c.d[j] / tau, saturated_down + c.q[j]);
    }
  }
  for (int sweep = 0; sweep < sweeps; ++sweep) {
    bool adjusted = false;
    for (int j = last_layer; j >= 1; --j) {
      const double rate_to_theta = tau / c.d[j];
      const double theta_new =
          c.theta_start[j] +
          (c.q[j] - c.q[j - 1] - c.interflow[j] - c.river_sink[j] + c.river_source[j]) * rate_to_theta;
      const bool has_lower_interface = j <= lowest_interface;
      if (theta_new > soil.theta_sat[j]) {
        double excess = (theta_new - soil.theta_sat[j]) / rate_to_theta;  // m/s
        const double wanted = excess;
        // A river source of the layer gives way first (it is only set with the river exchange on
        // and infiltration allowed); the cell's infiltration total shrinks with it.
        if (c.river_source[j] > 0) {
          const double r = std::min(excess, c.river_source[j]);
          c.river_source[j] -= r;
          c.river_infiltration_rate = std::max(0.0, c.river_infiltration_rate - r);
          excess -= r;
        }
        if (excess > 0 && c.q[j - 1] < 0) {  // inflow from above
          const double r = std::min(excess, -c.q[j - 1]);
          c.q[j - 1] += r;
          excess -= r;
        }
        if (excess > 0 && has_lower_interface) {
          if (c.q[j] <= 0) {  // downward flux below: carries the rest down
            c.q[j] -= excess;
            excess = 0;
          } else {  // upward flux from below
            const double r = std::min(excess, c.q[j]);
            c.q[j] -= r;
            excess -= r;
          }
        }
        adjusted = adjusted || excess < wanted;
      } else {
        const double target = std::min(soil.theta_res[j], c.theta_fc[j]);
        if (theta_new < target) {
          double deficit = (target - theta_new) / rate_to_theta;  // m/s
          bool changed = false;
          if (c.q[j - 1] > 0) {  // outflow upward
            const double r = std::min(deficit, c.q[j - 1]);
            c.q[j - 1] -= r;
            deficit -= r;
            changed = changed || r > 0;
          }
          if (deficit > 0 && has_lower_interface && c.q[j] < 0) {  // outflow downward
            const double r = std::min(deficit, -c.q[j]);
            c.q[j] += r;
            deficit -= r;
            changed = changed || r > 0;
          }
          if (deficit > 0 && c.interflow[j] > 0) {
            const double r = std::min(deficit, c.interflow[j]);
            c.interflow[j] -= r;
            deficit -= r;
            changed = changed || r > 0;
          }
          // The river sink of the layer gives way last (it is only set with the river exchange on);
          // the cell's exfiltration total shrinks with it.
          if (deficit > 0 && c.river_sink[j] > 0) {
            const double r = std::min(deficit, c.river_sink[j]);
            c.river_sink[j] -= r;
            c.river_exfiltration_rate = std::max(0.0, c.river_exfiltration_rate - r);
            deficit -= r;
            changed = changed || r > 0;
          }
          adjusted = adjusted || changed;
        }
      }
      if (c.interflow[j] < 0) c.interflow[j] = 0;
    }
    if (!adjusted) break;
  }
}

double SoilLayerFluxes::IntegrateOverDepth(const SoilColumn& c, int mode, double top, double bottom, double nodata) {
  if (bottom <= 0 || top < -1e-4) return nodata;
  const int n = c.Layers();
  const double profile = c.z[0] - c.z[n];
  if (bottom == 9999 || bottom > profile - 1e-8) bottom = profile - 1e-8;
  if (bottom - top <= 1e-8) return 1.0;
  const SoilTypeRecord& soil = *c.soil;
  double sum = 0;
  double layer_top = 0;
  for (int j = 1; j <= n && layer_top < bottom; ++j) {
    const double layer_bottom = layer_top + c.d[j];
    const double covered = std::min(layer_bottom, bottom) - std::max(layer_top, top);
    if (covered > 0) sum += (mode == 1 ? c.theta[j] : c.theta[j] / soil.theta_sat[j]) * covered;
    layer_top = layer_bottom;
  }
  return mode == 1 ? sum : sum / (bottom - top);
}
