// The soil-column loop of one unsaturated-zone step on 500 x 500 columns of loam, with the
// parallel row loop, per-thread columns and the gather and scatter of each column's state as in
// the sub-step of the unsaturated zone (the grids of the run replaced by flat per-cell arrays).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <vector>

#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_solver.h"

namespace {

constexpr int kSide = 500;

SoilTypeRecord Loam(int layers, double thickness_m) {
  SoilTypeRecord r(1);
  r.LayerCount = layers;
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  r.theta_res.assign(size, 0.078);
  r.theta_sat.assign(size, 0.43);
  r.alpha.assign(size, 3.6);
  r.Par_n.assign(size, 1.56);
  r.Par_m.assign(size, 1 - 1 / 1.56);
  r.Par_tau.assign(size, 0.5);
  r.ksat.assign(size, 2.89e-6);
  r.thickness.assign(size, thickness_m);
  r.maxratio = 1000;
  r.EvapMaxDepth = thickness_m;
  r.PMacroThresh = 1;
  r.MacroDepth = 1;
  r.AllocateLayerTables();
  for (int j = 0; j <= layers; ++j) r.MakeHydraulicTables(j);
  return r;
}

// Per-cell state: theta, heads, z, q (n + 1 each) and the groundwater values.
struct CellStates {
  int n = 0;
  std::vector<double> theta, heads, z, q, gw_distance;
  std::vector<int> gw_level;
};

// Cold start: groundwater layer at 2/3 of the column, equilibrium above it.
CellStates ColdStart(const SoilTypeRecord& soil) {
  const int n = soil.LayerCount;
  CellStates s;
  s.n = n;
  const std::size_t cells = static_cast<std::size_t>(kSide) * kSide;
  const std::size_t w = static_cast<std::size_t>(n) + 1;
  s.theta.resize(cells * w);
  s.heads.resize(cells * w);
  s.z.resize(cells * w);
  s.q.assign(cells * w, 0.0);
  s.gw_distance.resize(cells);
  s.gw_level.resize(cells);
  const int g = 2 * n / 3;
  std::vector<double> z(w), theta(w);
  z[0] = 500;
  for (int j = 1; j <= n; ++j) z[static_cast<std::size_t>(j)] = z[static_cast<std::size_t>(j) - 1] - soil.thickness[1];
  const double reference = 0.5 * (z[static_cast<std::size_t>(g)] + z[static_cast<std::size_t>(g) + 1]);
  for (int j = 0; j <= n; ++j) {
    const std::size_t k = static_cast<std::size_t>(j);
    theta[k] = j == 0 || j > g ? soil.theta_sat[1] : soil.ThetaFromSuction(j, 0.5 * (z[k - 1] + z[k]) - reference);
  }
  for (std::size_t c = 0; c < cells; ++c) {
    std::copy(theta.begin(), theta.end(), s.theta.begin() + static_cast<long>(c * w));
    std::copy(z.begin(), z.end(), s.z.begin() + static_cast<long>(c * w));
    for (std::size_t k = 0; k < w; ++k) s.heads[c * w + k] = z[k];
    s.gw_distance[c] = z[static_cast<std::size_t>(g)] - z[0];
    s.gw_level[c] = g;
  }
  return s;
}

// args: layers, rain (1) or dry (0) day, threads (0: all)
void BM_SoilColumnStep(benchmark::State& state) {
  const int layers = static_cast<int>(state.range(0));
  const bool rain = state.range(1) != 0;
  const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : omp_get_num_procs();
  const SoilTypeRecord soil = Loam(layers, 2.0 / layers);
  const CellStates initial = ColdStart(soil);
  CellStates cells = initial;
  SoilColumnSettings settings;
  settings.time_step_min = 1440;
  settings.method = 3;
  settings.min_dynamic_step_s = 600;
  const SoilColumnSolver solver(settings);
  std::vector<SoilColumn> columns(static_cast<std::size_t>(threads));
  const std::size_t w = static_cast<std::size_t>(layers) + 1;
  long passes = 0, steps = 0;
  double wall_s = 0;
  omp_set_num_threads(threads);
  omp_set_schedule(omp_sched_dynamic, 1);  // the step's default without OMP_SCHEDULE
  for (auto _ : state) {
    state.PauseTiming();
    cells = initial;
    state.ResumeTiming();
    const double start = omp_get_wtime();
#pragma omp parallel reduction(+ : passes, steps)
    {
      SoilColumn& c = columns[static_cast<std::size_t>(omp_get_thread_num())];
      if (c.Layers() != layers) c.Resize(layers, 1);
#pragma omp for schedule(runtime)
      for (int row = 0; row < kSide; ++row) {
        for (int col = 0; col < kSide; ++col) {
          const std::size_t cell = static_cast<std::size_t>(row) * kSide + static_cast<std::size_t>(col);
          const std::size_t at = cell * w;
          c.soil = &soil;
          for (std::size_t k = 0; k < w; ++k) {
            c.theta[k] = cells.theta[at + k];
            c.heads[k] = cells.heads[at + k];
            c.z[k] = cells.z[at + k];
            c.q[k] = cells.q[at + k];
          }
          c.gw_level = cells.gw_level[cell];
          c.gw_distance_m = cells.gw_distance[cell];
          c.water_input_mm = rain ? 25.0 : 0.0;
          c.pot_evaporation_mm = rain ? 0.3 : 1.5;
          c.landuse[0] = LanduseLayerInput{true, 1.0, 3.45, 0.95, 0.2, 0.8, 0.9, rain ? 0.5 : 3.0};
          c.q0_mm = 0.3;
          c.kelsqlat = 0.5;
          solver.Solve(c);
          passes += c.iterations;
          steps += c.internal_steps;
          for (std::size_t k = 0; k < w; ++k) {
            cells.theta[at + k] = c.theta[k];
            cells.heads[at + k] = c.heads[k];
            cells.q[at + k] = c.q[k];
          }
          cells.gw_level[cell] = c.gw_level;
          cells.gw_distance[cell] = c.gw_distance_m;
        }
      }
    }
    wall_s += omp_get_wtime() - start;
  }
  const double column_steps = static_cast<double>(state.iterations()) * kSide * kSide;
  state.SetItemsProcessed(static_cast<long>(column_steps));
  state.counters["column_steps_per_s"] = benchmark::Counter(column_steps, benchmark::Counter::kIsRate);
  state.counters["internal_steps"] = static_cast<double>(steps) / column_steps;
  state.counters["iterations_per_internal_step"] = static_cast<double>(passes) / static_cast<double>(steps);
  // Wall time per layer and pass, ns; at several threads the wall time of all threads together.
  state.counters["ns_per_layer_pass"] = wall_s * 1e9 / (static_cast<double>(passes) * layers);
  state.counters["threads"] = threads;
}

BENCHMARK(BM_SoilColumnStep)
    ->ArgsProduct({{10, 20}, {1, 0}, {1, 0}})
    ->ArgNames({"layers", "rain", "threads"})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
