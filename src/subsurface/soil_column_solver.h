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
  // From this pass of an internal step's iteration on, the tolerance is this many times max_error.
  static constexpr int kLooseTolerancePass = 21;
  static constexpr double kLooseToleranceFactor = 5;

  explicit SoilColumnSolver(const SoilColumnSettings& settings) : s_(settings) {}

  // Number of internal steps V of the sub-step for this column (method 2: 1, more where the water
  // input exceeds what the top layer takes in one step; method 3: from the shortest travel time
  // through the layers above the groundwater table).
  int InternalSteps(const SoilColumn& c) const;
  // One sub-step of the column. The column must hold its soil, inputs and state and be sized for
  // the soil's layer count. A non-finite result puts the state back as it was (c.restored).
  void Solve(SoilColumn& c) const;

  const SoilColumnSettings& Settings() const { return s_; }

 private:
  // One internal step of tau s (tau_ms ms), the sub-step over steps; heat_share: its length over
  // that of the steps the heat steps were planned for. Returns false when the result is not finite.
  bool InternalStep(SoilColumn& c, int kept, int clay_layer, double steps, double tau, double tau_ms,
                    double heat_share) const;
  // Internal steps of method 2 for a sub-step of substep_s seconds.
  int InfiltrationSteps(const SoilColumn& c, double substep_s) const;
  void SaveState(SoilColumn& c) const;
  void RestoreState(SoilColumn& c) const;

  // Heat model (soil_column_solver_heat.cpp). Liquid fraction, conductivity, latent term and heat
  // capacity of the column from its temperatures and water contents.
  void HeatProperties(SoilColumn& c) const;
  // Heat steps of the sub-step from a trial explicit step over the whole time step, combined with
  // the internal water steps (which it may raise); sets the heat-step length and the steps per
  // water step.
  void PlanHeatSteps(SoilColumn& c, int& water_steps) const;
  // The heat steps after one internal water step, share the length of that step over the one they
  // were planned for. A temperature outside the possible range puts the sub-step's start profile
  // back and marks the column.
  void RunHeatSteps(SoilColumn& c, double share) const;
  // Thaw depth and the frozen soil at or below the groundwater layer after the sub-step.
  void ThawDepth(SoilColumn& c) const;

  SoilColumnSettings s_;
};
