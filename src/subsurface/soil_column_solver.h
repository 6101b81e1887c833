#pragma once

#include "subsurface/soil_column_settings.h"

class SoilColumn;

// The water of one soil column through one sub-step of the unsaturated zone: the sub-step is split
// into internal steps; in each, the water input reaches the surface (pond, silting-up storage,
// snow direct runoff, macropores), transpiration and soil evaporation leave the layers, the
// baseflow leaves the groundwater part, and the Richards equation is solved over the layers by a
// relaxed fixed-point iteration of a finite-difference scheme; then the groundwater table, the
// recharge and the surface runoff follow. Reads and writes only the column it is given, so one
// solver serves every thread.
class SoilColumnSolver {
 public:
  explicit SoilColumnSolver(const SoilColumnSettings& settings) : s_(settings) {}

  // Number of internal steps V of the sub-step for this column (method 2: 1; method 3: from the
  // shortest travel time through the layers above the groundwater table).
  int InternalSteps(const SoilColumn& c) const;
  // One sub-step of the column. The column must hold its soil, inputs and state and be sized for
  // the soil's layer count. A non-finite result puts the state back as it was (c.restored).
  void Solve(SoilColumn& c) const;

  const SoilColumnSettings& Settings() const { return s_; }

 private:
  // One internal step; returns false when the result is not finite.
  bool InternalStep(SoilColumn& c, int kept, int clay_layer, int steps, double tau, double tau_ms) const;
  void SaveState(SoilColumn& c) const;
  void RestoreState(SoilColumn& c) const;

  SoilColumnSettings s_;
};
