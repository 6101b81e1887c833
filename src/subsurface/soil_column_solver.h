#pragma once

#include "subsurface/soil_column_settings.h"

class SoilColumn;

// The water of one soil column through one sub-step of the unsaturated zone: the sub-step is split
// into internal steps; in each, the water input reaches the surface (pond, silting-up storage,
// snow direct runoff, macropores), transpiration and soil evaporation leave the layers, the
// baseflow leaves the groundwater part, and the Richards equation is solved over the layers by a
// relaxed fixed-point iteration of a finite-difference scheme; then the groundwater table, the
// recharge and the surface runoff follow. Reads and writes only the column it is given, so one
// solver serves every thread. The iteration and its step control (the halving of a step that does
// not converge) are in soil_column_solver_iteration.cpp, the heat steps in
// soil_column_solver_heat.cpp.
class SoilColumnSolver {
 public:
  // From this pass of an internal step's iteration on, the tolerance is this many times max_error.
  static constexpr int kLooseTolerancePass = 21;
  static constexpr double kLooseToleranceFactor = 5;

  // The tolerance the stop test of an iteration of at most max_iterations passes ends with: from
  // kLooseTolerancePass on the loose one, else max_error.
  static double FinalTolerance(double max_error, double max_iterations);

  // Passes of an internal step whose next iterate comes from Anderson mixing; later passes take
  // the running mean of the contents.
  static constexpr int kMixingPasses = 12;

  // What the pass just made says about the step's equations (m3/m3): the residual, the largest
  // |G(x) - x| of the contents G(x) the fluxes give against the iterate x they were computed from,
  // and the change, the largest difference of those contents from the pass before's.
  struct PassChange {
    double residual = 0;
    double change = 0;
  };
  // The new contents of layers 1..last_layer from the fluxes of the pass after the layer balance
  // (into c.theta); the iterate (c.theta_relaxed) stays as it was.
  static PassChange UpdateContents(SoilColumn& c, int last_layer, double tau);
  // The next iterate as the running mean of the contents, the k-th (k >= 1) of the later passes.
  static void RunningMean(SoilColumn& c, int k, int last_layer);

  // What an internal step's iteration was computed from, handed to a probe after it ended.
  struct IterationEnd {
    int kept = 0, clay_layer = 0, passes = 0;
    double input_rate = 0, tau_s = 0;
    bool converged = false;
  };
  // A measuring harness's view of every internal step's iteration (tests/probes); null in the
  // program. It is called from the threads that solve the columns, so it must be thread-safe.
  using IterationProbe = void (*)(const SoilColumn& c, const SoilColumnSettings& s, const IterationEnd& end);
  static inline IterationProbe iteration_probe = nullptr;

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
  // The internal steps of a sub-step of `steps` steps, each step that does not converge computed
  // again in halves (soil_column_solver_iteration.cpp). Counts the steps computed and the halvings;
  // returns false when a result is not finite.
  bool StepThrough(SoilColumn& c, int steps, int kept, int clay_layer, int& computed, int& refinements) const;
  // The iteration of one internal step over the layers above the lowest interface: passes until
  // the residual test holds or max_iterations passes were made; sets the column's pass counts and
  // convergence marks.
  void Iterate(SoilColumn& c, int kept, int clay_layer, double input_rate, double tau) const;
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
