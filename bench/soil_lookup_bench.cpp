#include <benchmark/benchmark.h>

#include "framework/soil_type_record.h"

namespace {

// Loam over sand, van Genuchten class means.
SoilTypeRecord LoamOverSand() {
  SoilTypeRecord r(7);
  r.LayerCount = 2;
  r.theta_res = {0.078, 0.078, 0.045};
  r.theta_sat = {0.43, 0.43, 0.43};
  r.alpha = {3.6, 3.6, 14.5};
  r.Par_n = {1.56, 1.56, 2.68};
  r.Par_m = {1 - 1 / 1.56, 1 - 1 / 1.56, 1 - 1 / 2.68};
  r.Par_tau = {0.5, 0.5, 0.5};
  r.DryDensity = {0, 1500, 1600};
  r.DryHeatCapacity = {0, 800, 900};
  r.AllocateLayerTables();
  for (int layer = 0; layer <= 2; ++layer) r.MakeHydraulicTables(layer);
  return r;
}

// One call each of the three hydraulic lookups per iteration, over the whole moisture range.
void BM_SoilHydraulicLookups(benchmark::State& state) {
  const SoilTypeRecord r = LoamOverSand();
  long i = 0;
  for (auto _ : state) {
    const double f = static_cast<double>(i++ % 1000) / 1000;
    benchmark::DoNotOptimize(r.SuctionFromTheta(1, 0.08 + 0.34 * f));
    benchmark::DoNotOptimize(r.RelConductivityFromTheta(1, 0.08 + 0.34 * f, 0.3));
    benchmark::DoNotOptimize(r.ThetaFromSuction(1, 200 * f));
  }
  state.SetItemsProcessed(state.iterations());
}
// One thread and every thread of the machine: the lookups are read-only and share nothing.
BENCHMARK(BM_SoilHydraulicLookups)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
