// One interpolation step over a 1000 x 1000 grid of 100 m cells with 50 stations, by inverse
// distance weighting, Thiessen polygons and bilinear look-up stations, at one thread and at every
// thread of the machine. Items are cell-steps.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"
#include "framework/row_bounds.h"
#include "meteo/interpolation_methods.h"
#include "meteo/station_geometry.h"

namespace {

constexpr int kSize = 1000;      // rows and columns
constexpr double kCell = 100;    // m
constexpr int kStations = 50;

// Grids, stations and geometry, built once for all runs.
struct Basin {
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  RowBounds bounds;
  std::unique_ptr<modelobject> owner;
  Matrix zones, coordX, coordY, elevation, result;
  std::vector<double> x{0}, y{0}, altitude{0}, value{0};
  std::unique_ptr<StationGeometry> geometry;
  StationView stations;

  Basin() {
    log = std::make_unique<DiagnosticsLog>(
        (std::filesystem::temp_directory_path() / "flumo_interpolation_bench.xml").string(), DIAG_WARNING, console);
    owner = std::make_unique<modelobject>(log.get(), "control.ini");
    owner->ModuleName = "precipitation";
    owner->ncols = owner->nrows = kSize;
    owner->cellsize = kCell;
    owner->nodata = -9999;
    owner->Store = &store;
    bounds.first.assign(kSize + 1, 1);
    bounds.last.assign(kSize + 1, kSize);
    owner->Bounds = &bounds;
    zones = coordX = coordY = elevation = result = Matrix(1, kSize, kSize);
    for (long i = 1; i <= kSize; ++i) {
      for (long j = 1; j <= kSize; ++j) {
        zones[i][j] = 1;
        coordX[i][j] = (j - 0.5) * kCell;
        coordY[i][j] = (kSize - i + 0.5) * kCell;
        elevation[i][j] = 300 + 0.01 * (coordX[i][j] + coordY[i][j]);
      }
    }
    owner->RegisterGrid(1, "zones", &zones, nullptr, 1, "zones", 0, 1, kSize);
    // A jittered 7 x 7 mesh over the 100 km square and one station in the middle.
    for (int k = 0; k < kStations; ++k) {
      const int u = k % 7, v = k / 7;
      const double sx = k < 49 ? 7000 + 14000 * u + 1500 * std::sin(k) : 50000;
      const double sy = k < 49 ? 7000 + 14000 * v + 1500 * std::cos(k) : 50000;
      x.push_back(sx);
      y.push_back(sy);
      altitude.push_back(300 + 0.01 * (sx + sy));
      value.push_back(k % 11 == 3 ? -10000 : 2 + 0.5 * k);  // a few missing values
    }
    geometry = std::make_unique<StationGeometry>(*owner, "precipitation", coordX, coordY);
    const StationView plain{kStations, x, y, altitude, value, {}, {}};
    const StationView files[] = {plain};
    geometry->Prepare(5, 2, files, 0, 1);
    stations = geometry->FrameView(1, plain);
  }
  ~Basin() { geometry->Release(); }
};

// CPU seconds of all threads of the process.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Basin& TheBasin() {
  static Basin basin;
  return basin;
}

// One step of method over every cell, threads given by the second argument; the loop schedule
// comes from the environment (OMP_SCHEDULE), as in the model.
void BM_InterpolationStep(benchmark::State& state) {
  Basin& b = TheBasin();
  InterpolationMethods::Settings s;
  s.method = static_cast<int>(state.range(0));
  s.nodata = 9999;
  s.idwWeight = 2;
  s.maxDistance = 40000.0 * 40000.0;
  const InterpolationMethods methods(s);
  const RegressionCoefficients regression;
  const int threads = static_cast<int>(state.range(1));
  omp_set_num_threads(threads);
  const double cpu_start = ProcessCpuSeconds();
  for (auto _ : state) {
#pragma omp parallel for schedule(runtime)
    for (long i = 1; i <= kSize; ++i) {
      InterpolationMethods::Cell cell;
      for (long j = b.bounds.First(i); j <= b.bounds.Last(i); ++j) {
        cell.x = cell.frameX = b.coordX[i][j];
        cell.y = cell.frameY = b.coordY[i][j];
        cell.elevation = b.elevation[i][j];
        cell.lookup = b.geometry->Lookup(1, i, j);
        b.result[i][j] = methods.CellValue(cell, b.stations, b.stations, regression).value;
      }
    }
    benchmark::ClobberMemory();
  }
  // CPU time of all threads per step: stays flat with the thread count when the loop scales, even on
  // a machine too busy to show it in the wall-clock time. Run with OMP_WAIT_POLICY=passive so that
  // threads spinning at the end of the loop are not counted.
  state.counters["cpu_ms_per_step"] =
      1000 * (ProcessCpuSeconds() - cpu_start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
  state.SetLabel(s.method == 1 ? "idw" : s.method == 4 ? "thiessen" : "bilinear");
}

void Arguments(benchmark::internal::Benchmark* bench) {
  for (int method : {1, 4, 5}) {
    for (int threads = 1; threads < omp_get_num_procs(); threads *= 2) bench->Args({method, threads});
    bench->Args({method, omp_get_num_procs()});
  }
}
BENCHMARK(BM_InterpolationStep)->Apply(Arguments)->ArgNames({"method", "threads"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
