#include "surface/interception_bucket.h"

#include <algorithm>

bool EvaporatesAgainstTranspiration(int method) { return method == 1 || method == 11; }

bool EvaporatesAgainstInterception(int method) { return method == 2 || method == 12; }

double FillAndEmptyLayer(int method, double water_mm, InterceptionLayer& layer) {
  layer.evaporation = 0;
  if (!layer.present) {
    layer.storage = 0;
    layer.throughfall = water_mm;
    return 0;
  }
  layer.throughfall = (1 - layer.coverage) * water_mm;
  // Tracer mixing of the incoming water comes here (storage before the filling).
  layer.storage += layer.coverage * water_mm;
  if (layer.storage > layer.capacity_mm) {
    // Tracer share of the overflow comes here.
    layer.throughfall += layer.storage - layer.capacity_mm;
    layer.storage = layer.capacity_mm;
  }
  // Tracer concentration of the throughfall comes here.
  const bool by_transpiration = EvaporatesAgainstTranspiration(method);
  if (!by_transpiration && !EvaporatesAgainstInterception(method)) return 0;
  const double demand = by_transpiration ? layer.pot_transpiration : layer.pot_interception;
  if (demand >= layer.storage) {
    layer.evaporation = layer.storage;
    layer.storage = 0;
  } else {
    layer.evaporation = demand;
    layer.storage -= demand;
  }
  const double cut = by_transpiration ? layer.evaporation : std::min(layer.pot_transpiration, layer.evaporation);
  layer.pot_transpiration -= cut;
  return cut;
}

void FillAndEmptyCell(int method, double water_mm, std::span<InterceptionLayer> layers) {
  InterceptionLayer& total = layers[0];
  const std::size_t lowest = layers.size() - 1;
  if (lowest == 1) {
    FillAndEmptyLayer(method, water_mm, layers[1]);
    total.evaporation = layers[1].evaporation;
    total.pot_transpiration = layers[1].pot_transpiration;
    total.storage = layers[1].storage;
    total.throughfall = layers[1].throughfall;
    return;
  }
  total.evaporation = 0;
  total.storage = 0;
  total.throughfall = 0;
  double water = water_mm;
  for (std::size_t n = 1; n <= lowest; ++n) {
    InterceptionLayer& layer = layers[n];
    total.pot_transpiration -= FillAndEmptyLayer(method, water, layer);
    total.evaporation += layer.evaporation;
    total.storage += layer.storage;
    total.throughfall = layer.throughfall;
    water = layer.throughfall;
  }
}

void ClearGlacierizedCell(std::span<InterceptionLayer> layers) {
  for (InterceptionLayer& layer : layers) {
    layer.evaporation = 0;
    layer.storage = 0;
  }
  layers[0].throughfall = 0;
}
