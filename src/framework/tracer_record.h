#pragma once

#include <string>

// One dissolved substance carried with the water. Tracer arrays run 0..n; entry 0 holds no
// tracer, as index 0 of every per-tracer array of the model stands for the water itself.
struct TracerRecord {
  std::string name;               // exactly 3 lower-case characters
  int radioactive = 0;            // 1 radioactive, 0 not
  int evaporating = 0;            // 1 the substance leaves with evaporation, 0 not
  double min_conc = 0;            // minimum concentration
  double max_conc = 0;            // maximum concentration
  double half_time = 0;           // days; -9999 when not radioactive
  double gwini = 0;               // initial concentration in groundwater
  double soilini = 0;             // initial concentration in the soil
  double DecayFactor = 0;         // per model time step, filled in by the submodels
  double RoutingDecayFactor = 0;  // per routing sub-step, filled in by discharge routing
  std::string path;               // directory prefix of the tracer's output files
  std::string statext;            // extension of its statistics files
  std::string gridext;            // extension of its grid files
  int statcode = 0;               // write code of its statistics
  int gridcode = 0;               // write code of its grids
};
