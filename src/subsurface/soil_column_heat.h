#pragma once

#include <vector>

#include "subsurface/soil_heat_transfer.h"

// Settings of the heat model that every soil column of a run shares ("[heat_transfer]").
struct SoilHeatSettings {
  bool on = false;
  int method = 0;  // below 11: explicit scheme with limiter; 11 and above: implicit scheme
  SoilHeatTransfer::Parameters parameters;
  double shortest_step_s = 60;
  double longest_step_s = 1800;
  double thaw_threshold = 0.5;  // liquid fraction at which a layer counts as thawed
  bool groundwater_model = false;  // "frozenSoilInGroundwater" is computed
};

// Temperatures of one soil column and the work vectors of its heat steps; one per thread, sized
// with the column. Layer vectors hold index 0 and layers 1..n; liquid is 1 without the heat model.
class SoilColumnHeat {
 public:
  void Resize(int n);

  // ---- inputs of the sub-step ----
  double t_air = 0;             // degC
  double t_lower = 0;           // degC, lower boundary
  bool flux_boundary = false;   // the lower boundary is the heat flux below
  double flux_lower = 0;        // W/m2, heat flux into the bottom layer
  double n_factor = 1;          // surface temperature = n_factor * t_air

  // ---- state ----
  std::vector<double> t;       // degC
  std::vector<double> liquid;  // liquid fraction of the pore water (0..1)

  // ---- work ----
  std::vector<double> t_start, lambda, capacity, freezing, flux, change, t_new, a, b, c, r, x, no_extra;
  int steps = 1;            // heat steps of the sub-step
  int per_water_step = 1;   // heat steps after each internal water step
  double step_s = 0;        // length of one heat step
  bool blown_up = false;    // a temperature left the physically possible range: restored

  // ---- outputs of the time step ----
  double thaw_depth_m = 0;
  double frozen_below_table_m = 0;  // frozen soil at or below the groundwater layer, m
};
