#pragma once

#include <vector>

#include "subsurface/anderson_mixing.h"
#include "subsurface/soil_column_dump.h"
#include "subsurface/soil_column_heat.h"
#include "subsurface/soil_column_solute.h"

struct riverflow_table;

class SoilTypeRecord;

// Vegetation of one land-use layer of a cell as the root uptake reads it.
struct LanduseLayerInput {
  bool valid = false;               // the cell has a land use in this layer
  double root_dist = 0;             // "RootDist" shape parameter
  double h_redu_dry_m = 3.45;       // suction at which dry stress begins, m
  double t_redu_wet = 0.95;         // fraction of saturation at which wet stress begins
  double limit_redu_wet = 0;        // uptake left at saturation (0..1)
  double root_depth_m = 0;          // m
  double coverage = 1;              // vegetation coverage degree (0..1)
  double pot_transpiration_mm = 0;  // potential transpiration of the time step, mm
};

// One soil column: its inputs for a sub-step, its state (carried between sub-steps in the grids and
// stacks of the unsaturated zone), the work vectors of the solver and the outputs of the sub-step.
// One object per thread is sized once (Resize) and reused for every cell, so the solver allocates
// nothing per cell. Layer vectors hold index 0 (surface) and layers 1..n. The columns of the
// threads lie side by side: each starts on a cache line of its own (64 bytes), so that a thread
// writing its column's inputs never takes the line another thread reads its column's size from.
class alignas(64) SoilColumn {
 public:
  // Sizes every vector for n layers and nl land-use layers; allocates only when they grow.
  void Resize(int n, int nl);
  int Layers() const { return n_; }
  int LanduseLayers() const { return static_cast<int>(landuse.size()); }
  // Water stored in layers 1..n, mm.
  double StoredWater_mm() const;
  // Zeroes the outputs of the sub-step.
  void ClearOutputs();

  // The column at the start of an internal step: its state and the outputs of the sub-step so far,
  // kept so that a step whose iteration ends above the tolerance can be computed again in two
  // halves. One per halving depth, sized on first use and reused (no allocation per cell).
  // The members keep the column's names (q is not kept: each step sets it anew).
  struct StepStart {
    std::vector<double> theta, heads, uptake_mm, interflow_mm, real_tr_mm;
    SoilColumnHeat heat;      // temperatures, liquid fraction, conductivity, capacity: heat model on
    SoilColumnSolute solute;  // tracers defined
    int gw_level = 0;
    double theta_in_gw = 0, gw_distance_m = 0, ponding_mm = 0, river_reserved_m3s = 0;
    double directflow = 0, interflow_total = 0, drainage_total = 0, macropore_total = 0, infiltration_excess = 0,
           total_infiltration = 0, recharge = 0, percolation = 0, capillary_rise = 0, real_evaporation = 0,
           baseflow_mm = 0, river_infiltration = 0, river_exfiltration = 0;
    int iterations = 0, max_passes = 0;
    double last_change = 0, unconverged_change = 0;
    bool converged = true;
  };
  void SaveStepStart(StepStart& s, bool heat_on) const;
  void RestoreStepStart(const StepStart& s, bool heat_on);
  std::vector<StepStart> step_starts;

  // ---- inputs of the sub-step ----
  const SoilTypeRecord* soil = nullptr;
  double water_input_mm = 0;               // water reaching the soil in the time step, mm
  double snow_storage_mm = -1;             // solid snow, mm; below 0 without snow grid
  double snow_runoff_fraction = 0;         // share of the input that becomes direct runoff under snow
  double silting_mm = 0;                   // silting-up amount of the time step, mm
  bool silting_is_storage = false;         // true: a surface storage, false: a direct-runoff amount
  double surface_storage_mm = 0;           // water left on the surface by surface routing since the last sub-step, mm
  double max_ponding_mm = 0;               // above 0: the cell has a pond
  double clay_depth_m = 0;                 // above 0: depth of the clay layer
  int drainage_layer = 0;                  // layer of the tile drains, 0 none
  double drainage_distance_m = 0;          // distance of the drains, m
  double drainage_density = 0;             // channel network density of the subbasin
  double kelsqlat = 0;                     // inverse recession constant of the baseflow, 1/m
  double q0_mm = 0;                        // largest baseflow of the time step, mm
  double gw_baseflow_m_s = 0;              // groundwater model on: baseflow exported by aquifer layer 1, m/s
  bool external_table = false;             // the table is prescribed from outside: no baseflow of its own
  double tan_beta = 0;                     // slope factor of the interflow
  double thaw_depth_m = -1;                // permafrost thaw depth, m; below 0 without permafrost
  bool macropores = true;                  // macropores take part (no lake cell with water)
  double pot_evaporation_mm = 0;           // potential soil evaporation of the time step, mm
  std::vector<LanduseLayerInput> landuse;  // land-use layers 1..nl at index 0..nl-1

  // ---- river exchange (groundwater model on) ----
  riverflow_table* river = nullptr;  // record of the subbasin named by the cell's river link; null: none
  double river_depth_m = 0;          // river bed below the surface; 0: no river in the cell
  double river_width_m = 0;
  double kolmation_per_s = 0;        // leakage coefficient of the river bed, 1/s
  double cell_size_m = 0;
  int lake_switch = 0;
  bool lake_cell = false;
  double river_infiltration_rate = 0;  // m/s of the current internal step
  double river_exfiltration_rate = 0;
  double river_reserved_m3s = 0;       // river water this sub-step reserved, as a step-mean rate

  // ---- state, read and written ----
  std::vector<double> theta;  // water content, m3/m3 (index 0: surface)
  std::vector<double> heads;  // hydraulic head, m
  std::vector<double> z;      // height of the layer boundaries, m; z[0] the surface
  std::vector<double> q;      // interface flux, m/s, positive upward; q[0] the surface
  // Suction (m) of each layer in the pass, its coordinate in the matric flux table and the layer's
  // own matric flux potential there (above the groundwater layer; both interfaces of the layer
  // read it).
  std::vector<double> suction;
  std::vector<double> flux_coordinate;
  std::vector<double> own_matric_flux;
  // Relative conductivity (0..1) of each layer's liquid content in the pass, the content the
  // fluxes are computed from; the interfaces above and below a layer and its interflow all read it.
  std::vector<double> step_krel;
  // Smallest liquid water content (m3/m3) of layers j..n in the pass: the dry soil ahead of a
  // wetting front; and the layer that holds it (of equal contents the deepest; 0 where none was
  // found in the pass). Its suction, coordinate and own potential are the dry soil's wherever it
  // reads the same tables, so that a front takes them from the pass instead of the tables.
  std::vector<double> driest_below;
  std::vector<int> driest_layer;
  // Layers 1..heads_layers have the suction and relative conductivity of the pass's contents,
  // layers 1..flux_coordinate_layers also their matric flux coordinate and own potential (both
  // set by the pass's heads).
  int heads_layers = 0;
  int flux_coordinate_layers = 0;
  int gw_level = 0;           // layer holding the groundwater table
  double theta_in_gw = 0;     // water content of that layer
  double gw_distance_m = 0;   // table height relative to the surface, m (negative below)
  double ponding_mm = 0;      // ponded water, mm

  // ---- work vectors of the solver ----
  std::vector<double> d;     // layer thickness, m
  std::vector<double> ksat;  // saturated conductivity used, m/s
  std::vector<double> theta_start, theta_relaxed, theta_fc, psi_start, interflow, drain, macro, uptake, evap, upflow,
      baseflow_layer, river_source, river_sink, rooted_share, root_weight, step_uptake, step_evap;
  std::vector<double> saved_theta, saved_heads, saved_q;  // state at the start of the sub-step
  // The suction (m) the flux limiter last computed for a content after the step: the limiter of
  // the next interface down asks for that of the same layer, mostly for the same content.
  struct LimiterSuction {
    const SoilTypeRecord* soil = nullptr;
    int layer = -1;
    double theta = 0;
    double suction_m = 0;
  };
  LimiterSuction limiter_suction;
  // The iteration's history of iterates and residuals (SoilColumnSolver::Iterate).
  AndersonMixing mixing;
  // Per layer: the bracket of its content in its soil's content table that the last lookup of the
  // pass's heads and of the limiter found, the guess of the next one (contents move little from
  // pass to pass).
  std::vector<int> heads_bracket, limiter_bracket;
  // Per layer, the bracket of the driest content below a wetting front into it in its content
  // table (layer 1: below the surface's front), the guess of the next lookup: that content mostly
  // lies deeper than the layers a pass moves and changes little or not at all.
  std::vector<int> dry_bracket;
  // Water content (m3/m3) of layers 1..dry_stress_layers at the suction where dry stress begins,
  // for the soil and the suction it was computed for: the same in every internal step of a
  // sub-step (Solve starts it afresh).
  std::vector<double> dry_stress_theta;
  const SoilTypeRecord* dry_stress_soil = nullptr;
  double dry_stress_suction_m = 0;
  int dry_stress_layers = 0;
  std::vector<double> pot_tr_step_mm;                     // per land-use layer, mm of one internal step
  std::vector<double> real_tr_mm;                         // per land-use layer, mm of the sub-step

  // ---- outputs of the sub-step, mm unless noted ----
  double directflow = 0, interflow_total = 0, drainage_total = 0, macropore_total = 0, infiltration_excess = 0,
         total_infiltration = 0, recharge = 0, percolation = 0, capillary_rise = 0, real_evaporation = 0,
         baseflow_mm = 0, river_infiltration = 0, river_exfiltration = 0;
  std::vector<double> uptake_mm;     // per layer: root uptake taken, mm
  std::vector<double> interflow_mm;  // per layer: lateral outflow (interflow and tile drainage), mm
  int internal_steps = 0;  // V
  int iterations = 0;      // passes summed over the internal steps
  int max_passes = 0;      // most passes of one internal step
  double last_change = 0;  // largest change of the last pass of that step
  bool converged = true;   // every internal step ended below the tolerance
  bool step_converged = true;     // the last internal step ended below the tolerance
  int step_passes = 0;            // passes of the last internal step
  double unconverged_change = 0;  // largest last change of the internal steps that ended above the tolerance
  int refinements = 0;            // internal steps computed again in two halves
  bool restored = false;   // a non-finite result was met: the state was put back
  double sb1 = 0, sb2_mm = 0, root_mm = 0, mean_suction_root_m = 0;

  // ---- heat model (temperatures, liquid fraction of the pore water) ----
  SoilColumnHeat heat;

  // ---- dump mode ----
  int rooted_layers = 0;                         // of the last root-uptake distribution
  int internal_step = 0;                         // number of the internal step being computed, from 1
  SoilColumnDump::Place* dump_place = nullptr;   // null: no dump mode
  SoilColumnDump::Snapshot dump_snapshot;        // the column before the iteration of the step

  // ---- tracers (sized by the unsaturated zone only when tracers are defined) ----
  SoilColumnSolute solute;

 private:
  int n_ = 0;
};
