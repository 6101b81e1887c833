#include "surface/interception_bucket.h"

#include <algorithm>

double WeightedMean(double a, double b, double wa, double wb) {
  const double w = wa + wb;
  return w == 0 ? 0.0 : (a * wa + b * wb) / w;
}

bool EvaporatesAgainstTranspiration(int method) { return method == 1 || method == 11; }

bool EvaporatesAgainstInterception(int method) { return method == 2 || method == 12; }

double FillAndEmptyLayer(int method, double water_mm, InterceptionLayer& layer,
                         std::span<InterceptionTracer> tracers) {
  layer.evaporation = 0;
  if (!layer.present) {
    layer.storage = 0;
    layer.throughfall = water_mm;
    // The water passes unchanged.
    for (InterceptionTracer& t : tracers) t.c_f = t.c_in;
    return 0;
  }
  layer.throughfall = (1 - layer.coverage) * water_mm;
  const double caught = layer.coverage * water_mm;
  for (InterceptionTracer& t : tracers) {
    t.c_s *= t.decay;
    if (t.evaporating) {
      t.c_f = t.c_in;
      t.c_s = WeightedMean(t.c_s, t.c_in, layer.storage, caught);
    } else {
      t.c_f = t.c_in * layer.throughfall;  // an amount until the throughfall is complete
      t.c_s += t.c_in * caught;
    }
  }
  layer.storage += caught;
  if (layer.storage > layer.capacity_mm) {
    const double overflow = layer.storage - layer.capacity_mm;
    for (InterceptionTracer& t : tracers) {
      if (t.evaporating) {
        t.c_f = WeightedMean(t.c_s, t.c_f, overflow, layer.throughfall);
      } else {
        const double m = std::min(overflow * t.max_conc, overflow / layer.storage * t.c_s);
        t.c_s -= m;
        t.c_f += m;
      }
    }
    layer.throughfall += overflow;
    layer.storage = layer.capacity_mm;
  }
  for (InterceptionTracer& t : tracers) {
    if (!t.evaporating) t.c_f = layer.throughfall > 0 ? t.c_f / layer.throughfall : 0.0;
  }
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

void FillAndEmptyCell(int method, double water_mm, std::span<InterceptionLayer> layers,
                      std::span<InterceptionTracer> tracers) {
  InterceptionLayer& total = layers[0];
  const std::size_t lowest = layers.size() - 1;
  if (lowest == 1) {
    FillAndEmptyLayer(method, water_mm, layers[1], tracers);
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
