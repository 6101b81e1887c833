#pragma once

#include "subsurface/soil_column_heat.h"
#include "subsurface/soil_column_solute.h"

// The settings of the unsaturated zone that every soil column of a run shares: time stepping,
// iteration tuning and the switches of the options the column solver honours.
struct SoilColumnSettings {
  double time_step_min = 1440;      // model time step, minutes
  int substeps = 1;                 // sub-steps per time step
  int method = 2;                   // 2: one internal step per sub-step, 3: internal steps from layer travel times
  double min_dynamic_step_s = 60;   // method 3: shortest internal step, s
  double max_error = 1e-5;          // largest change of water content that ends the iteration
  double max_iterations = 100;      // passes of the iteration at most
  bool groundwater_model = false;   // the groundwater model takes the baseflow
  bool external_table = false;      // an external groundwater table is applied: no baseflow here
  double clay_ksat_m_s = 0;         // saturated conductivity of the clay layer, m/s
  double reduced_ksat_m_s = 1e-9;   // soil below the permafrost thaw depth, m/s
  SoilHeatSettings heat;            // soil heat and frozen soil
  double cell_size_m = 1000;        // for tile drainage
  int region = 0;                   // region number of the run; the slow-iteration log line only in region 0
  int slow_iteration_passes = 100;  // more passes than this are recorded for the run log
  int surface_water_interaction = 0;  // river exchange with the groundwater model: 1 exfiltration, 2+ both ways
  bool dump = false;                  // dump mode: misbehaving internal steps are written to dump files
  bool close_after_dump = false;      // the run stops (199) after a dump
  bool repair_after_dump = false;     // misbehaving values are set back into their range
  long long max_dump_files = 0;       // 0: no limit
  SoilSoluteSettings solute;          // tracers carried with the water; none: no transport
};
