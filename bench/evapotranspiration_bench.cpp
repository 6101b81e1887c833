// One step of the radiation correction with terrain shadow and of the potential
// evapotranspiration after Penman-Monteith with two vegetation layers (hourly and daily) over a
// 1000 x 1000 grid of 100 m cells of hilly terrain, at one thread and at every thread of the
// machine. Items are cell-steps. The shadow sweep, which runs on the calling thread, is measured
// on its own so that its share of a correction step can be told.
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
#include "framework/multilayer_landuse_record.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "meteo/radiation_correction.h"
#include "surface/evapotranspiration_model.h"

namespace {

constexpr int kSize = 1000;    // rows and columns
constexpr double kCell = 100;  // m
constexpr double kPi = 3.141592653;

std::string EvapotranspirationSection(int interval) {
  std::ostringstream s;
  s << "[evapotranspiration]\n1\n" << interval
    << "\n1\n1 1 1 1 1 1 1 1 1 1 1 1\n0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2\n1\n"
       "etp.asc\n0\netp.tab 0\netr.asc\n0\netr.tab 0\nevap.asc\n0\nevap.tab 0\nevar.asc\n0\nevar.tab 0\n"
       "evs.asc\n0\nevs.tab 0\neip.asc\n0\neip.tab 0\nrgex.tab 0\n0.23 0.5 0.27 0\n0.072 -0.808 1.749 -0.239\n"
       "0.7 0.05\n1000\n5 6 7 8 9 10 10 10 9 8 6 5\n0.6 0.1\n\n";
  return s.str();
}

// Grids, settings and the three components, built once.
struct World {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "flumo_evapotranspiration_bench";
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry{OutputRegistry::kEntries};
  GeneralSettings settings;
  RowBounds bounds;
  std::vector<ZoneRecord> zones{{0, 0, 0, 10000, 0}, {1e6, 1e6, 1, 1, 1e6}};
  std::vector<int> code_map{0, 1};
  std::vector<MultilayerLanduseRecord> multilayer;
  std::map<std::string, Matrix> grids;
  std::unique_ptr<expokorrklasse> correction;
  std::map<int, std::unique_ptr<verdunstungsmodellklasse>> evapotranspiration;  // by interval

  Matrix& Grid(const std::string& name, double value) {
    Matrix& m = grids[name];
    m = Matrix(1, kSize, kSize);
    m.Fill(value);
    const int index = store.FirstFreeIndex();
    store[index].FileName = name;
    store[index].DataSetName = name;
    store[index].Data = &m;
    return m;
  }

  World() {
    std::filesystem::create_directories(dir);
    log = std::make_unique<DiagnosticsLog>((dir / "diag.xml").string(), DIAG_WARNING, console);
    bounds.first.assign(kSize + 1, 1);
    bounds.last.assign(kSize + 1, kSize);
    Grid("[zone_grid]", 1);
    // Hills of 300 m on a 5 km wave; slope and aspect from the analytic gradient.
    Matrix& z = Grid("[elevation_model]", 0);
    Matrix& slope = Grid("slope_angle", 0);
    Matrix& aspect = Grid("slope_aspect", 0);
    for (long i = 1; i <= kSize; ++i) {
      for (long j = 1; j <= kSize; ++j) {
        const double x = j * kCell, y = (kSize - i) * kCell, w = 2 * kPi / 5000;
        z[i][j] = 800 + 150 * std::sin(w * x) + 150 * std::cos(w * y);
        const double gx = 150 * w * std::cos(w * x), gy = -150 * w * std::sin(w * y);
        slope[i][j] = std::atan(std::hypot(gx, gy)) * 180 / kPi;
        aspect[i][j] = std::fmod(std::atan2(-gx, -gy) * 180 / kPi + 360, 360);  // downhill direction
      }
    }
    Grid("MPIRegions", 0);
    Grid("temperature", 15);
    Grid("air_humidity", 0.7);
    Grid("wind_speed", 2.5);
    Grid("sunshine_duration", 0.6);
    Grid("albedo", 0.2);
    Grid("SurfaceEvaporationResistance", 100);
    Grid("landuse", 1);
    for (int k = 1; k <= 2; ++k) {
      const std::string n = std::to_string(k);
      Grid("landuse" + n, k);
      Grid("leaf_area_index" + n, k == 1 ? 5 : 2);
      Grid("root_depth" + n, 0.8);
      Grid("vegetation_coverage_degree" + n, 0.9);
      Grid("SurfaceCanopyResistance" + n, 70);
      Grid("SurfaceIntercepResistance" + n, 0);
      Grid("RoughnessLength" + n, k == 1 ? 1.5 : 0.05);
    }
    multilayer.resize(2);
    multilayer[0].code = 1;
    multilayer[1].LayerCount = 2;

    SetSquareBasin(settings, kSize, kCell, zones, code_map, bounds, dir);
    settings.Latitude = 47.5;
    settings.Longitude = 8.5;
    settings.ReferenceMeridian = 15;
    settings.MultilayerLanduseTable = &multilayer;

    // Method 1: shadow, no temperature correction; an hour in one piece.
    const std::string rc = (dir / "rc.ini").string();
    std::ofstream(rc) << "[radiation_correction]\n1\n60\n1\nt.asc\n0\n1\nf.asc\n0\ns.asc\n0\n1\n1\n";
    int code = 0;
    correction = std::make_unique<expokorrklasse>(code, log.get(), &registry, OutputRegistry::kCapacity,
                                                  "radiation_correction", rc, &store, settings, 0, nullptr);
    if (code != 0) throw code;
    Grid("temperature_night", 12);
    for (int interval : {60, 1440}) {
      const std::string path = (dir / ("et" + std::to_string(interval) + ".ini")).string();
      std::ofstream(path) << EvapotranspirationSection(interval);
      auto et = std::make_unique<verdunstungsmodellklasse>(code, log.get(), &registry, OutputRegistry::kCapacity,
                                                           "evapotranspiration", path, &store, settings, 0, nullptr);
      if (code != 0) throw code;
      et->SetCorrectedRadiation(correction->GetResultGrid());
      evapotranspiration[interval] = std::move(et);
    }
  }
  ~World() {
    for (auto& [interval, et] : evapotranspiration) et->Release();
    correction->Release();
    std::filesystem::remove_all(dir);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void Threads(benchmark::internal::Benchmark* bench) {
  bench->Arg(1);
  if (omp_get_num_procs() > 1) bench->Arg(omp_get_num_procs());
}

// One correction step at 10 h on 21 March: shadow sweep, irradiation and factors.
void BM_RadiationCorrectionWithShadow(benchmark::State& state) {
  World& w = TheWorld();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.correction->RunStep(10, 21, 3, 2000);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
}
BENCHMARK(BM_RadiationCorrectionWithShadow)->Apply(Threads)->ArgNames({"threads"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

// The serial part of that step alone: the shadow sweep at the sun of 10 h on 21 March.
void BM_ShadowSweep(benchmark::State& state) {
  World& w = TheWorld();
  Matrix shadow(1, kSize, kSize);
  for (auto _ : state) {
    SweepTerrainShadow(w.grids["[elevation_model]"], w.grids["[zone_grid]"], -9999, kSize, kSize, kCell, 2.4, 0.6,
                       shadow);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
}
BENCHMARK(BM_ShadowSweep)->UseRealTime()->Unit(benchmark::kMillisecond);

// One potential evapotranspiration step, Penman-Monteith with two layers; range(1): interval.
void BM_PenmanMonteithStep(benchmark::State& state) {
  World& w = TheWorld();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  verdunstungsmodellklasse& et = *w.evapotranspiration.at(static_cast<int>(state.range(1)));
  const bool daily = state.range(1) == 1440;
  for (auto _ : state) {
    et.RunPotentialEvaporation(daily ? 24 : 12, 21, 6, 2000);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
  state.SetLabel(daily ? "daily" : "hourly");
}
void ThreadsAndIntervals(benchmark::internal::Benchmark* bench) {
  for (int interval : {60, 1440}) {
    bench->Args({1, interval});
    if (omp_get_num_procs() > 1) bench->Args({omp_get_num_procs(), interval});
  }
}
BENCHMARK(BM_PenmanMonteithStep)->Apply(ThreadsAndIntervals)->ArgNames({"threads", "interval"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

// The parallel cell loop of that step alone (after one whole step has set the day values), without
// the serial statistics pass.
void BM_PenmanMonteithCells(benchmark::State& state) {
  World& w = TheWorld();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  verdunstungsmodellklasse& et = *w.evapotranspiration.at(static_cast<int>(state.range(1)));
  const bool daily = state.range(1) == 1440;
  et.RunPotentialEvaporation(daily ? 24 : 12, 21, 6, 2000);
  for (auto _ : state) {
#pragma omp parallel for schedule(runtime)
    for (long i = 1; i <= kSize; ++i) et.PotentialEvaporationRows(i, i);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
  state.SetLabel(daily ? "daily" : "hourly");
}
BENCHMARK(BM_PenmanMonteithCells)->Apply(ThreadsAndIntervals)->ArgNames({"threads", "interval"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
