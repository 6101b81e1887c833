// The groundwater solvers on 1000 x 1000 cells of 100 m with one and two layers: one relaxation
// sweep, one row-by-row pass, and a whole sub-step solved to convergence by each (sweeps to
// convergence as a counter), at the thread counts given as the last argument. Parallel efficiency
// is t(1) / (p * t(p)) of the same benchmark. The problem: a layer between two fixed-head columns
// (left 100 m, right 90 m) with a recharge mound in the middle and a pumping well, started from a
// head surface disturbed by a smooth wave, one hour per sub-step.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "framework/matrix.h"
#include "subsurface/groundwater_aquifer.h"
#include "subsurface/groundwater_solvers.h"

namespace {

constexpr int kSide = 1000;
constexpr double kNodata = -9999;
constexpr double kTolerance_m = 1e-4;
constexpr int kMaxSweeps = 2000;
constexpr int kMaxRowPasses = 200;

struct Aquifer {
  std::deque<Matrix> grids;
  AquiferDomain d;

  explicit Aquifer(int layers) {
    d.nrows = kSide;
    d.ncols = kSide;
    d.nodata = kNodata;
    d.cellsize = 100;
    d.dt_s = 3600;
    d.zones = &Grid(1);
    d.layers.resize(static_cast<std::size_t>(layers) + 1);
    for (int k = 1; k <= layers; ++k) {
      AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
      for (Matrix** g : {&L.head, &L.head_old, &L.head_oo, &L.head_prev, &L.trans_x, &L.trans_y, &L.flow_x, &L.flow_y,
                         &L.balance, &L.leakage}) {
        *g = &Grid(0);
      }
      const double bottom = 60.0 - 30.0 * k;
      L.top = &Grid(bottom + 30.0);
      L.thickness = &Grid(30);
      L.k_x = &Grid(k == 1 ? 2e-4 : 5e-5);
      L.k_y = &Grid(k == 1 ? 2e-4 : 5e-5);
      L.storage = &Grid(k == 1 ? 0.15 : 1e-3);
      Matrix& fixed_head = Grid(kNodata);
      Matrix& fixed_flux = Grid(kNodata);
      for (long r = 1; r <= kSide; ++r) {
        fixed_head[r][1] = 100;
        fixed_head[r][kSide] = 90;
        for (long c = 1; c <= kSide; ++c) {
          const double x = (c - 1.0) / (kSide - 1.0), y = (r - 1.0) / (kSide - 1.0);
          const double h = 100 - 10 * x + 0.5 * std::sin(6.283 * 3 * x) * std::sin(6.283 * 2 * y);
          for (Matrix* m : {L.head, L.head_old, L.head_oo, L.head_prev}) (*m)[r][c] = h;
          const double dr = r - kSide / 2.0, dc = c - kSide / 2.0;
          if (dr * dr + dc * dc < 100.0 * 100.0) fixed_flux[r][c] = 2e-8;  // recharge, m/s
        }
      }
      fixed_flux[kSide / 4][kSide / 4] = -2e-6;  // a well of 20 l/s, m/s over its cell
      L.fixed_head = &fixed_head;
      L.fixed_flux = &fixed_flux;
    }
  }
  Matrix& Grid(double value) {
    Matrix& m = grids.emplace_back(1, kSide, kSide);
    m.Fill(value);
    return m;
  }
  AquiferLayer& Layer(int k) { return d.layers[static_cast<std::size_t>(k)]; }
  // The heads reached become the heads of the next sub-step.
  void NextSubstep(int k) {
    AquiferLayer& L = Layer(k);
    *L.head_oo = *L.head_old;
    *L.head_old = *L.head;
    *L.head_prev = *L.head;
  }
  int Layers() const { return static_cast<int>(d.layers.size()) - 1; }
};

void SetThreads(benchmark::State& state) {
  omp_set_num_threads(static_cast<int>(state.range(1)));
  omp_set_schedule(omp_sched_static, 0);
}

void Report(benchmark::State& state, double sweeps) {
  state.counters["sweeps_per_s"] = benchmark::Counter(sweeps, benchmark::Counter::kIsRate);
  state.counters["cells_per_s"] =
      benchmark::Counter(sweeps * kSide * static_cast<double>(kSide), benchmark::Counter::kIsRate);
}

// One relaxation sweep of every layer (fixed factor 1.5).
void BM_RelaxationSweep(benchmark::State& state) {
  SetThreads(state);
  Aquifer a(static_cast<int>(state.range(0)));
  for (int k = 1; k <= a.Layers(); ++k) GroundwaterTransmissivity::Prepare(a.d, k);
  double sweeps = 0;
  for (auto _ : state) {
    for (int k = 1; k <= a.Layers(); ++k) {
      benchmark::DoNotOptimize(GroundwaterRelaxationSolver::Iterate(a.d, k, 1.5, false));
      sweeps += 1;
    }
  }
  Report(state, sweeps);
}

// One row-by-row pass of every layer.
void BM_RowPass(benchmark::State& state) {
  SetThreads(state);
  Aquifer a(static_cast<int>(state.range(0)));
  for (int k = 1; k <= a.Layers(); ++k) GroundwaterTransmissivity::Prepare(a.d, k);
  double sweeps = 0;
  for (auto _ : state) {
    for (int k = 1; k <= a.Layers(); ++k) {
      benchmark::DoNotOptimize(GroundwaterRowSolver::Solve(a.d, k));
      sweeps += 1;
    }
  }
  Report(state, sweeps);
}

// A whole sub-step: transmissivities, then each layer solved until the largest change is at most
// 1e-4 m (relaxation with a fixed factor, with self-estimated factors, or repeated row passes; the
// row passes take the rows above and below explicitly and converge slowly: the model makes one
// pass per sub-step, so their count is capped at 200 here).
template <int kMethod>
void BM_SubstepToConvergence(benchmark::State& state) {
  SetThreads(state);
  Aquifer a(static_cast<int>(state.range(0)));
  double sweeps = 0, steps = 0;
  for (auto _ : state) {
    for (int k = 1; k <= a.Layers(); ++k) {
      a.NextSubstep(k);
      GroundwaterTransmissivity::Prepare(a.d, k);
      int n = 0;
      double err = 0;
      do {
        ++n;
        if (kMethod == 0) err = GroundwaterRelaxationSolver::Iterate(a.d, k, 1.5, false).max_change;
        if (kMethod == 1) err = GroundwaterRelaxationSolver::Iterate(a.d, k, 0, true).max_change;
        if (kMethod == 2) err = GroundwaterRowSolver::Solve(a.d, k);
      } while (err > kTolerance_m && n < (kMethod == 2 ? kMaxRowPasses : kMaxSweeps));
      sweeps += n;
    }
    steps += 1;
  }
  state.counters["sweeps_per_substep"] = sweeps / std::max(1.0, steps);
  Report(state, sweeps);
}

void Threads(benchmark::internal::Benchmark* b) {
  const int most = omp_get_num_procs();
  for (int layers : {1, 2}) {
    for (int t : {1, 2, 4, 8}) {
      if (t <= most) b->Args({layers, t});
    }
    if (most > 8) b->Args({layers, most});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The sweep, whose parallel efficiency is a target, five times over: its median and spread.
BENCHMARK(BM_RelaxationSweep)->Apply(Threads)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RowPass)->Apply(Threads);
BENCHMARK_TEMPLATE(BM_SubstepToConvergence, 0)->Name("BM_SubstepRelaxationFixed")->Apply(Threads)->Iterations(2);
BENCHMARK_TEMPLATE(BM_SubstepToConvergence, 1)->Name("BM_SubstepRelaxationEstimated")->Apply(Threads)->Iterations(2);
BENCHMARK_TEMPLATE(BM_SubstepToConvergence, 2)->Name("BM_SubstepRowPasses")->Apply(Threads)->Iterations(2);

}  // namespace
