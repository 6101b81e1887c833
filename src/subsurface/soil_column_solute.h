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
  // step, mm. Every outflow of a layer carries the layer's concentration at the start of the step
  // (capped at max_conc), outflows are limited to the water the layer holds, and what one layer
  // gives the next receives, so the tracer mass is conserved.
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

  // ---- outputs of the sub-step, amounts per tracer 1..T ----
  std::vector<double> load_in;      // entered the layers: infiltration, macropores, river, groundwater rise
  std::vector<double> load_direct;  // left with the direct runoff (surface water and exfiltration)
  std::vector<double> load_exfil;   // of load_direct: what left the top layer upward
  std::vector<double> load_inter;   // left with the interflow (tile drainage included)
  std::vector<double> load_base;    // left with the baseflow and the exfiltration into rivers
  std::vector<double> load_deep;    // left through the bottom of the column
  std::vector<double> decayed;      // lost by decay
  std::vector<double> load_groundwater;  // taken from (below 0: given to) the groundwater by the alignment

  // ---- state and work ----
  std::vector<double> store;  // [(k - 1) * (n + 2) + j]
  std::vector<double> saved;  // the stores at the start of the sub-step
  std::vector<double> start;  // the stores at the start of the internal step
  std::vector<double> water_m, limit, per_mm, down_m, up_m, inter_m, base_m;  // per layer 0..n+1

 private:
  std::size_t Index(int k, int j) const {
    return static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(n_ + 2) + static_cast<std::size_t>(j);
  }
  int n_ = 0;
  int t_ = 0;
};
