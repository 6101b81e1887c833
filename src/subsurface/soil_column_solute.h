#pragma once

#include <vector>

class SoilColumn;

// What the soil columns of a run share about the dissolved substances they carry: per tracer
// (index 0 for tracer 1) whether it leaves with evaporation (then its store is a concentration,
// else an amount, concentration times mm of water), the largest concentration a water flux may
// carry, and the share left after one sub-step of decay (1 for a stable substance).
struct SoilSoluteSettings {
  struct Tracer {
    bool evaporating = false;
    double max_conc = 0;
    double decay_per_substep = 1;
  };
  std::vector<Tracer> tracers;
  int Count() const { return static_cast<int>(tracers.size()); }
};

// Tracers of one soil column: the stores per tracer and layer (state), the concentrations of the
// waters that enter from outside (inputs), the tracer loads that leave with the column's outflows
// in a sub-step (outputs) and the work vectors of the transport. One object per thread, sized with
// the column, so nothing is allocated per cell. Loads are amounts: concentration times mm of water.
class SoilColumnSolute {
 public:
  // Sizes for n layers and t tracers; allocates only when they grow.
  void Resize(int n, int t);
  int Tracers() const { return t_; }
  // Store of tracer k (1..T) in layer j (0..n; 0 the surface slot, which the water does not use).
  double& Store(int k, int j) { return store[Index(k, j)]; }
  double Store(int k, int j) const { return store[Index(k, j)]; }
  void ClearOutputs();
  void Save() { saved = store; }
  void Restore() { store = saved; }

  // Moves the tracers with the water of one internal step of the column: c holds the interface
  // fluxes, lateral outflows, macropore and groundwater inflows and the water contents at the start
  // (theta_start) and the end (theta) of the step. tau in s; direct_mm the direct runoff of the
  // step, mm. Every outflow of a layer carries the layer's concentration at the end of the step
  // (capped at max_conc): the tracer balance of every layer is solved with the step's fluxes
  // (implicit upwind), so a layer that passes on more water than it held passes on the tracer of
  // the water it received as well, whatever the step's length. What one layer gives the next
  // receives, so the tracer mass is conserved.
  static void Transport(SoilColumn& c, const SoilSoluteSettings& s, double tau, double direct_mm);
  // Groundwater model on: the layers from the groundwater layer down hold groundwater, so they take
  // the concentration of aquifer layer 1 (conc_groundwater, capped at max_conc) before the water of
  // an internal step moves; the amount this adds (or removes) is booked in load_groundwater.
  // Tracers whose groundwater concentration is unknown (below 0) keep their stores.
  static void AlignWithGroundwater(SoilColumn& c, const SoilSoluteSettings& s);
  // Decay of one sub-step in every layer 0..n.
  static void Decay(SoilColumn& c, const SoilSoluteSettings& s);
  // Concentration of tracer k in layer j (per mm of water) from the store and the water content.
  static double Concentration(const SoilColumn& c, const SoilSoluteSettings& s, int k, int j);

  // ---- inputs of the sub-step, concentration per mm of water, per tracer 1..T ----
  std::vector<double> conc_input;  // of the water that reaches the soil surface
  std::vector<double> conc_river;  // of the river water infiltrating into the layers
  // Of the groundwater (aquifer layer 1) under the column; below 0 when no groundwater model gives
  // one: then groundwater rising into a layer carries the layer's own concentration.
  std::vector<double> conc_groundwater;
  // Of the surface water left on the cell since the last sub-step (a surface storage), and of a
  // silting-up direct runoff; below 0 when unknown: then they carry conc_input.
  std::vector<double> conc_surface;
  std::vector<double> conc_silting_direct;
  // The water that reaches the soil surface in the internal step, mm, by origin (set by the
  // solver): the water input and the pond (at conc_input), a surface storage (at conc_surface) and
  // a silting-up amount (at conc_silting_direct) that join the surface water, which after serving
  // the transpiration holds pool_mm; and a silting-up direct runoff that leaves at once.
  struct SurfaceWater {
    double input_mm = 0;
    double storage_mm = 0;
    double silting_mm = 0;
    double pool_mm = 0;
    double silting_direct_mm = 0;
  };
  SurfaceWater surface;
  // Concentration of tracer k in the surface water of the internal step (before the cap): the
  // flow-weighted mix of its waters; a non-evaporating tracer stays behind when the surface water
  // serves the transpiration.
  double SurfaceConcentration(const SoilSoluteSettings& s, int k) const;

  // ---- outputs of the sub-step, amounts per tracer 1..T ----
  std::vector<double> load_in;           // entered the layers: infiltration, macropores, river, groundwater rise
  std::vector<double> load_direct;       // left with the direct runoff (surface water and exfiltration)
  std::vector<double> load_exfil;        // of load_direct: what left the top layer upward
  std::vector<double> load_inter;        // left with the interflow (tile drainage included)
  std::vector<double> load_base;         // left with the baseflow and the exfiltration into rivers
  std::vector<double> load_deep;         // left through the bottom of the column
  std::vector<double> decayed;           // lost by decay
  std::vector<double> load_groundwater;  // taken from (below 0: given to) the groundwater by the alignment

  // ---- state and work ----
  std::vector<double> store;  // [(k - 1) * (n + 2) + j]
  std::vector<double> saved;  // the stores at the start of the sub-step
  std::vector<double> start;  // the stores at the start of the internal step
  // Per layer 0..n+1: water before the step's fluxes, the water held or received in the step, the
  // outflows (m); the inverse of the start water (1/mm; 0 for a dry layer); per tracer the amount
  // entering from outside the column, the concentrations solved for (per mm), the elimination's
  // coefficients and the layers passing their water on at max_conc.
  std::vector<double> water_m, throughput_m, per_mm, down_m, up_m, inter_m, base_m;
  std::vector<double> entering, conc, sweep;
  std::vector<unsigned char> capped;

 private:
  // The layers' concentrations at the end of the step (conc, per mm of water) from start, entering,
  // the outflows and the throughput; cap is the tracer's max_conc.
  static void SolveConcentrations(SoilColumnSolute& x, int n, double cap);
  std::size_t Index(int k, int j) const {
    return static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(n_ + 2) + static_cast<std::size_t>(j);
  }
  int n_ = 0;
  int t_ = 0;
};
