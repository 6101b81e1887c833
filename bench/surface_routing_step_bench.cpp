// One sub-step of surface routing (surfaceroutingclass::RunStep: the input pass, the inner
// sub-steps of the cell passes with the Courant search, the zone pass) over a 1000 x 1000 grid of
// 100 m cells, for flow-path method 1 (cell by cell, eight directions), method 2 (cell by cell,
// the steepest direction: the whole-chain basin's) and method 6 (implicit water-level sweeps), on
// a wet basin (2 mm of rain on the water of two warm-up steps) and, for methods 1 and 2, on a dry
// one (no water at all: what most cells of a basin are on most days), at one thread, at 8 (on a
// larger machine) and at every thread of the machine. Items are
// cell-steps (cells times inner sub-steps). Counters: inner_steps, the number of inner sub-steps of
// the step; step_ms, the whole step; serial_ms, the part of it on the calling thread alone (adding
// the rows' partial sums of the water sums of method 6 and of the zone pass); cell_passes_ms = step_ms - serial_ms, the parallel
// passes over the cells; eff_step and eff_cell_passes, the parallel efficiency against the
// one-thread runs of the same method (t1 / (threads x tn), t1 the median of the one-thread
// repetitions, 0 when they were filtered out). Each case is repeated five times and reported by
// mean, median and spread: on a shared machine single runs move by tens of percent. load1,
// the machine's one-minute load average at the end (the machine may be shared); cpu_ms, the
// processor time of all threads per step, and eff_cpu, the one-thread processor time over it: on
// a loaded machine, where the wall times of many threads say little, this still shows how much
// work the threads add (memory stalls, waiting in barriers with an active wait policy).
//
// BM_SurfaceRoutingCourantSearch times the search for the fastest flow alone (once per step).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "bench_world.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/landuse_record.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "routing/surface_routing_model.h"

namespace {

constexpr int kSize = 1000;  // rows and columns
constexpr double kRain_mm = 2;  // added to the surface water before every step on the wet basin

std::string Section(int method) {
  std::ostringstream s;
  s << "[m" << method << "]\n1\n60\n" << method
    << "\nqd.tab 0\nqi.tab 0\nqb.tab 0\nqg.tab 0\nv.stk\n0\nf.stk\n0\n0.0001\n50\n0.000001\n50\n10\n600\n0.005\n1.0\n0\n"
       "st.tab 0\n";
  return s.str();
}

struct World {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "flumo_surface_routing_bench";
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry{OutputRegistry::kEntries};
  GeneralSettings settings;
  RowBounds bounds;
  std::vector<ZoneRecord> zones{{0, 0, 0, 10000, 0}, {1e6, 1e6, 1, 1, 1e6}};
  std::vector<int> code_map{0, 1};
  std::vector<LanduseRecord> landuse;
  std::vector<std::unique_ptr<Matrix>> grids;
  std::map<int, std::unique_ptr<surfaceroutingclass>> models;
  Matrix* surface = nullptr;
  Matrix* direct = nullptr;

  Matrix& Add(const std::string& name, double (*value)(long, long)) {
    return AddStoreGrid(store, grids, name, std::make_unique<Matrix>(0, kSize + 1, kSize + 1), kSize, value);
  }

  World() {
    std::filesystem::create_directories(dir);
    log = std::make_unique<DiagnosticsLog>((dir / "diag.xml").string(), DIAG_WARNING, console);
    bounds.first.assign(kSize + 1, 1);
    bounds.last.assign(kSize + 1, kSize);
    landuse.resize(2);
    landuse[1].SR_cultivation = 3;
    landuse[1].SR_K_ST = 15;
    Add("[zone_grid]", [](long, long) { return 1.0; });
    // Hillslopes falling south to a river in every 100th row, with ripples that make pits.
    Add("[elevation_model]", [](long i, long j) {
      return 500.0 + 0.4 * (100 - i % 100) + 2.0 * std::sin(0.11 * j) * std::cos(0.07 * i);
    });
    Add("landuse1", [](long, long) { return 1.0; });
    Add("vegetation_coverage_degree1", [](long, long) { return 0.5; });
    Add("soil_types", [](long, long) { return 1.0; });
    surface = &Add("SurfStorSiltingUp", [](long, long) { return 0.0; });
    direct = &Add("directflow", [](long, long) { return 0.0; });
    Add("interflow", [](long, long) { return 0.1; });
    // Hillslope cells have no river (nodata), so that method 6 solves their levels.
    Add("river_depth", [](long i, long) { return i % 100 == 0 ? 1.0 : -9999.0; });
    Add("river_width", [](long i, long) { return i % 100 == 0 ? 5.0 : -9999.0; });
    Add("river_links", [](long, long) { return 1.0; });
    SetSquareBasin(settings, kSize, 100, zones, code_map, bounds, dir);
    settings.LanduseTable = &landuse;
    settings.InitialStateDirectory = dir.string() + "/";
    std::ofstream(dir / "control.ini") << Section(1) << Section(2) << Section(6);
    for (int method : {1, 2, 6}) {
      int code = 0;
      auto m = std::make_unique<surfaceroutingclass>(code, log.get(), &registry, OutputRegistry::kCapacity,
                                                     std::string("m").append(std::to_string(method)),
                                                     (dir / "control.ini").string(), &store, settings, 0, nullptr, 1);
      if (code != 0) throw code;
      m->InitTracerGrids(code, 0, nullptr, &registry, OutputRegistry::kCapacity);
      if (code != 0) throw code;
      models[method] = std::move(m);
    }
  }
  ~World() {
    for (auto& [method, m] : models) m->FinishRun(false);
    std::filesystem::remove_all(dir);
  }

  // Surface water of every cell (mm), so that each timed step starts from the same water
  // whatever ran before it on the shared grids.
  void SaveSurface(std::vector<double>& mm) const {
    mm.resize(static_cast<std::size_t>(kSize * kSize));
#pragma omp parallel for schedule(static)
    for (long i = 1; i <= kSize; ++i)
      for (long j = 1; j <= kSize; ++j) mm[static_cast<std::size_t>((i - 1) * kSize + j - 1)] = (*surface)[i][j];
  }
  void RestoreSurface(const std::vector<double>& mm) {
#pragma omp parallel for schedule(static)
    for (long i = 1; i <= kSize; ++i)
      for (long j = 1; j <= kSize; ++j)
        (*surface)[i][j] = mm.empty() ? 0.0 : mm[static_cast<std::size_t>((i - 1) * kSize + j - 1)];
  }

  // The water left on the surface comes back as direct runoff, with rain on top (river cells
  // start empty: their water went to the routing).
  void Rain(double rain_mm) {
#pragma omp parallel for schedule(static)
    for (long i = 1; i <= kSize; ++i)
      for (long j = 1; j <= kSize; ++j) (*direct)[i][j] = (i % 100 == 0 ? 0.0 : (*surface)[i][j]) + rain_mm;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

struct StepTimes {
  double step_ms = 0;
  double cell_passes_ms = 0;
  double cpu_ms = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
// Every one-thread repetition of each method and basin (method x 2 + wet): the efficiencies are
// taken against their median, so that one repetition that ran on a slow or shared core does not
// set the reference.
std::map<int, std::vector<StepTimes>>& OneThreadTimes() {
  static std::map<int, std::vector<StepTimes>> times;
  return times;
}

StepTimes MedianOf(std::vector<StepTimes> runs) {
  if (runs.empty()) return {};
  const auto median = [&](double StepTimes::*field) {
    std::sort(runs.begin(), runs.end(), [&](const StepTimes& a, const StepTimes& b) { return a.*field < b.*field; });
    const std::size_t n = runs.size();
    return n % 2 ? runs[n / 2].*field : (runs[n / 2 - 1].*field + runs[n / 2].*field) / 2;
  };
  StepTimes m;
  m.step_ms = median(&StepTimes::step_ms);
  m.cell_passes_ms = median(&StepTimes::cell_passes_ms);
  m.cpu_ms = median(&StepTimes::cpu_ms);
  return m;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void BM_SurfaceRoutingStep(benchmark::State& state) {
  World& w = TheWorld();
  const int method = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const bool wet = state.range(2) != 0;
  const double rain_mm = wet ? kRain_mm : 0.0;
  surfaceroutingclass& m = *w.models.at(method);
  omp_set_num_threads(threads);
  // From a dry surface, two steps of warm-up so that the water moves; every timed step then starts
  // from the surface water after the warm-up, so that runs at different thread counts do the same
  // work (otherwise the water piles up from run to run and changes the number of inner steps).
  w.RestoreSurface({});
  for (int k = 0; k < 2; ++k) {
    w.Rain(rain_mm);
    m.RunStep(1, 15, 3, 2000);
  }
  std::vector<double> warm_mm;
  w.SaveSurface(warm_mm);
  double inner_steps = 0;
  double step_s = 0;
  double serial_s = 0;
  double cpu_s = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.RestoreSurface(warm_mm);
    w.Rain(rain_mm);
    state.ResumeTiming();
    const double start = omp_get_wtime();
    const double cpu_start = ProcessCpuSeconds();
    m.RunStep(1, 15, 3, 2000);
    cpu_s += ProcessCpuSeconds() - cpu_start;
    step_s += omp_get_wtime() - start;
    serial_s += m.SerialSeconds;
    inner_steps = std::round(3600.0 / m.SubStepLength);
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(state.iterations());
  const StepTimes times{1000 * step_s / n, 1000 * (step_s - serial_s) / n, 1000 * cpu_s / n};
  const int key = method * 2 + (wet ? 1 : 0);
  if (threads == 1) OneThreadTimes()[key].push_back(times);
  const StepTimes t1 = MedianOf(OneThreadTimes()[key]);
  state.counters["inner_steps"] = inner_steps;
  state.counters["step_ms"] = times.step_ms;
  state.counters["serial_ms"] = 1000 * serial_s / n;
  state.counters["cell_passes_ms"] = times.cell_passes_ms;
  state.counters["eff_step"] = t1.step_ms / (threads * times.step_ms);
  state.counters["eff_cell_passes"] = t1.cell_passes_ms / (threads * times.cell_passes_ms);
  state.counters["cpu_ms"] = times.cpu_ms;
  state.counters["eff_cpu"] = t1.cpu_ms / times.cpu_ms;
  state.counters["load1"] = LoadAverage();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inner_steps) * kSize * kSize);
  state.SetLabel(std::string(method == 6 ? "water-level scheme" : "cell by cell") + (wet ? ", wet" : ", dry"));
}

void BM_SurfaceRoutingCourantSearch(benchmark::State& state) {
  World& w = TheWorld();
  surfaceroutingclass& m = *w.models.at(static_cast<int>(state.range(0)));
  omp_set_num_threads(static_cast<int>(state.range(1)));
  double u = 0;
  for (auto _ : state) {
    u += m.MaxStableTimeStep();
    benchmark::DoNotOptimize(u);
  }
  state.counters["load1"] = LoadAverage();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
}

void Arguments(benchmark::internal::Benchmark* bench) {
  for (int method : {1, 6}) {
    bench->Args({method, 1});
    if (omp_get_num_procs() > 8) bench->Args({method, 8});
    if (omp_get_num_procs() > 1) bench->Args({method, omp_get_num_procs()});
  }
}
// Method, threads, wet (1) or dry (0).
void StepArguments(benchmark::internal::Benchmark* bench) {
  for (int method : {1, 2, 6})
    for (int wet : {1, 0}) {
      if (method == 6 && wet == 0) continue;
      bench->Args({method, 1, wet});
      if (omp_get_num_procs() > 8) bench->Args({method, 8, wet});
      if (omp_get_num_procs() > 1) bench->Args({method, omp_get_num_procs(), wet});
    }
}
BENCHMARK(BM_SurfaceRoutingStep)
    ->Apply(StepArguments)
    ->ArgNames({"method", "threads", "wet"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SurfaceRoutingCourantSearch)->Apply(Arguments)->ArgNames({"method", "threads"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
