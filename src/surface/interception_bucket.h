#pragma once

#include <span>

// The interception bucket of one cell: the work of one cell in one step, free of grids. All water
// quantities in mm per step.

// One vegetation layer of a cell. Inputs are marked; the rest is state (in-out) or output.
struct InterceptionLayer {
  bool present = true;          // input: the layer has a land-use code in the cell
  double coverage = 0;          // input: covered fraction 0..1
  double capacity_mm = 0;       // input: what the bucket holds at most
  double pot_interception = 0;  // input: potential interception evaporation, mm
  double pot_transpiration = 0; // in-out: potential transpiration, reduced by the evaporation
  double storage = 0;           // in-out: water in the bucket
  double evaporation = 0;       // out: evaporated from the bucket
  double throughfall = 0;       // out: water leaving the layer downwards
};

// One tracer carried with the water through the bucket of a single vegetation layer.
struct InterceptionTracer {
  bool evaporating = false;  // input: storage holds a concentration; else an amount (concentration times mm)
  double decay = 1;          // input: share left after one step (1: stable)
  double max_conc = 0;       // input: largest concentration of the overflow
  double c_in = 0;           // input: concentration of the incoming water
  double c_s = 0;            // in-out: tracer in the storage
  double c_f = 0;            // out: concentration of the throughfall
};

// Weighted mean of a and b with the weights wa and wb; 0 when both weights are 0.
double WeightedMean(double a, double b, double wa, double wb);

// Evaporation demand and transpiration cut of an interception method: 1 and 11 evaporate against
// the potential transpiration, 2 and 12 against the potential interception evaporation; any other
// method evaporates nothing.
bool EvaporatesAgainstTranspiration(int method);
bool EvaporatesAgainstInterception(int method);

// Fills the bucket of one layer with water_mm, lets the uncovered part and the overflow through and
// evaporates from it. The potential transpiration loses the evaporation (methods 1, 11) or at most
// itself (2, 12). Returns how much the potential transpiration was cut, mm.
// With tracers, each is mixed into the storage, shares the overflow and leaves with the throughfall;
// evaporation leaves them in the storage.
double FillAndEmptyLayer(int method, double water_mm, InterceptionLayer& layer,
                         std::span<InterceptionTracer> tracers = {});

// The layers of a cell: layers[1..L] from the top down, layers[0] receives the totals (storage and
// evaporation summed, throughfall of the lowest layer, potential transpiration of the cell). A
// layer that is not present passes its input on unchanged and holds nothing. With one layer the
// totals repeat it, its potential transpiration included.
// Tracers move only in a cell of one layer.
void FillAndEmptyCell(int method, double water_mm, std::span<InterceptionLayer> layers,
                      std::span<InterceptionTracer> tracers = {});

// The part of a cell glacierized by at least 0.99999: nothing is held or evaporated and no water
// leaves the lowest layer.
constexpr double kFullyGlacierized = 0.99999;
void ClearGlacierizedCell(std::span<InterceptionLayer> layers);
