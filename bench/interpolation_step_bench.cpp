// One full time step of a meteorological interpolator (meteointerpol::InterpolateStep: date check,
// cell loop with post-processing, zone statistics) over a 1000 x 1000 grid of 100 m cells with 50
// stations, by inverse distance weighting, Thiessen polygons and bilinear look-up stations, at one
// thread and at every thread of the machine. Items are cell-steps.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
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
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "meteo/meteo_interpolator.h"

namespace {

constexpr int kSize = 1000;    // rows and columns
constexpr double kCell = 100;  // m
constexpr int kStations = 50;

// Grids, settings and one station file, built once; one interpolator per method.
struct World {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "flumo_interpolation_step_bench";
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry{OutputRegistry::kEntries};
  GeneralSettings settings;
  RowBounds bounds;
  std::vector<ZoneRecord> zones{{0, 0, 0, 10000, 0}, {1e6, 1e6, 1, 1, 1e6}};
  std::vector<int> code_map{0, 1};
  Matrix zone, elevation, weight, coordX, coordY, regions;
  std::map<int, std::unique_ptr<meteointerpol>> interpolators;

  World() {
    std::filesystem::create_directories(dir);
    log = std::make_unique<DiagnosticsLog>((dir / "diag.xml").string(), DIAG_WARNING, console);
    bounds.first.assign(kSize + 1, 1);
    bounds.last.assign(kSize + 1, kSize);
    for (Matrix* m : {&zone, &elevation, &weight, &coordX, &coordY, &regions}) *m = Matrix(1, kSize, kSize);
    for (long i = 1; i <= kSize; ++i) {
      for (long j = 1; j <= kSize; ++j) {
        zone[i][j] = 1;
        weight[i][j] = 1;
        coordX[i][j] = (j - 0.5) * kCell;
        coordY[i][j] = (kSize - i + 0.5) * kCell;
        elevation[i][j] = 300 + 0.01 * (coordX[i][j] + coordY[i][j]);
      }
    }
    const std::pair<const char*, Matrix*> grids[] = {{"[zone_grid]", &zone},   {"[elevation_model]", &elevation},
                                                     {"RelCellArea", &weight}, {"CoordX", &coordX},
                                                     {"CoordY", &coordY},      {"MPIRegions", &regions}};
    int index = 1;
    for (const auto& [name, data] : grids) {
      store[index].FileName = name;
      store[index].DataSetName = name;
      store[index++].Data = data;
    }
    SetSquareBasin(settings, kSize, kCell, zones, code_map, bounds, dir);

    // A 10 x 5 mesh of stations over the 100 km square, a few values missing.
    std::ostringstream heights, xs, ys, names, values;
    for (int k = 0; k < kStations; ++k) {
      const double sx = 5000 + 10000 * (k % 10);
      const double sy = 10000 + 20000 * (k / 10);
      heights << " " << 300 + 0.01 * (sx + sy);
      xs << " " << sx;
      ys << " " << sy;
      names << " s" << k + 1;
      values << " " << (k % 11 == 3 ? -9999 : 2 + 0.5 * k);
    }
    std::ofstream(dir / "stations.txt") << "bench stations\nYY MM DD HH" << heights.str() << "\nYY MM DD HH" << xs.str()
                                        << "\nYY MM DD HH" << ys.str() << "\nYY MM DD HH" << names.str()
                                        << "\n2000 1 1 1" << values.str() << "\n2000 1 1 2" << values.str() << "\n";
    std::ostringstream control;
    for (int method : {1, 4, 5}) {
      control << "[m" << method << "]\n"
              << method << "\n"
              << (dir / "stations.txt").string() << "\nnone\nm.asc\n0\n1\nm.tab 2001\n999\n2\n0\n40000\n0\n1\n"
              << "-1000\n-1000\n1000\n1000\n0\n";
    }
    std::ofstream(dir / "control.ini") << control.str();
    for (int method : {1, 4, 5}) {
      int code = 0;
      auto m = std::make_unique<meteointerpol>(code, log.get(), &registry, OutputRegistry::kCapacity,
                                               "m" + std::to_string(method), 0.0, settings,
                                               (dir / "control.ini").string(), &store, store.FirstFreeIndex(), 0,
                                               nullptr);
      if (code != 0) throw code;
      interpolators[method] = std::move(m);
    }
  }
  ~World() {
    for (auto& [method, m] : interpolators) m->Release();
    std::filesystem::remove_all(dir);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// CPU seconds of all threads of the process.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One InterpolateStep of the method, threads given by the second argument; the loop schedule
// comes from the environment (OMP_SCHEDULE), as in the model.
void BM_InterpolateStep(benchmark::State& state) {
  World& w = TheWorld();
  const int method = static_cast<int>(state.range(0));
  meteointerpol& m = *w.interpolators.at(method);
  omp_set_num_threads(static_cast<int>(state.range(1)));
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
    m.InterpolateStep(1, 1, 1, 2000);
    benchmark::ClobberMemory();
  }
  // Run with OMP_WAIT_POLICY=passive so that threads spinning after the loop are not counted.
  state.counters["cpu_ms_per_step"] =
      1000 * (ProcessCpuSeconds() - cpu_start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
  state.SetLabel(method == 1 ? "idw" : method == 4 ? "thiessen" : "bilinear");
}

void Arguments(benchmark::internal::Benchmark* bench) {
  for (int method : {1, 4, 5}) {
    bench->Args({method, 1});
    if (omp_get_num_procs() > 1) bench->Args({method, omp_get_num_procs()});
  }
}
BENCHMARK(BM_InterpolateStep)->Apply(Arguments)->ArgNames({"method", "threads"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
