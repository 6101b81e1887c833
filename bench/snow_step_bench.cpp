// One time step of the snow model (schneemodellklasse::RunStep: seasonal factors, the parallel
// cell loop, statistics and output by write code) over a 1000 x 1000 grid, for the degree-day
// method 1 and the energy balance method 5, at one thread and at every thread of the machine.
// Items are cell-steps.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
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
#include "snow/snow_model.h"

namespace {

constexpr int kSize = 1000;  // rows and columns

// The section of a method with every output off; the energy balance adds its lines.
std::string Section(int method) {
  std::ostringstream s;
  s << "[m" << method << "]\n1\n60\n" << method << "\n1\n0.5\n0\n0.1\n0.5\n2.5\n1.5\n0.3\n0.01\n1\n3\n0.45\n0.9\n";
  for (int k = 0; k < 4; ++k) s << "g.asc\n0\nt.tab 0\n";
  s << "t.tab 0\n";
  for (int k = 0; k < 2; ++k) s << "g.asc\n0\nt.tab 0\n";
  s << "g.asc\n0\ng.asc\n0\nt.tab 0\ng.asc\n0\n0\n";
  if (method > 4) {
    for (int k = 0; k < 5; ++k) s << "g.asc\n0\nt.tab 0\n";
    s << "30\n2\n30\n0.5\n1\n1\n1\n";
  }
  return s.str();
}

struct World {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "flumo_snow_step_bench";
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry{OutputRegistry::kEntries};
  GeneralSettings settings;
  RowBounds bounds;
  std::vector<ZoneRecord> zones{{0, 0, 0, 10000, 0}, {1e6, 1e6, 1, 1, 1e6}};
  std::vector<int> code_map{0, 1};
  std::vector<std::unique_ptr<Matrix>> grids;
  std::map<int, std::unique_ptr<schneemodellklasse>> models;

  Matrix& Add(const std::string& name, double (*value)(long, long)) {
    return AddStoreGrid(store, grids, name, std::make_unique<Matrix>(1, kSize, kSize), kSize, value);
  }

  World() {
    std::filesystem::create_directories(dir);
    log = std::make_unique<DiagnosticsLog>((dir / "diag.xml").string(), DIAG_WARNING, console);
    bounds.first.assign(kSize + 1, 1);
    bounds.last.assign(kSize + 1, kSize);
    Add("[zone_grid]", [](long, long) { return 1.0; });
    Add("[elevation_model]", [](long i, long j) { return 300.0 + i + j; });
    Add("zonegrid_soilmodel", [](long, long) { return 1.0; });
    Add("MPIRegions", [](long, long) { return 0.0; });
    Add("albedo", [](long, long) { return 0.2; });
    Add("landuse1", [](long, long) { return 1.0; });
    // From -6 degC in the north-west to +4 degC in the south-east: snowfall and melt side by side.
    Add("temperature", [](long i, long j) { return -6.0 + 10.0 * (i + j) / (2.0 * kSize); });
    Add("precipitation", [](long i, long) { return i % 3 == 0 ? 1.5 : 0.2; });
    Add("wind_speed", [](long, long j) { return 1.0 + j % 5; });
    Add("cloudiness", [](long i, long) { return (i % 10) / 10.0; });
    Add("air_humidity", [](long, long) { return 0.8; });
    Add("AspectCorrectedGlobalRadiation", [](long i, long j) { return 100.0 + (i * j) % 300; });
    SetSquareBasin(settings, kSize, 100, zones, code_map, bounds, dir);
    std::ofstream(dir / "control.ini") << Section(1) << Section(5);
    for (int method : {1, 5}) {
      int code = 0;
      auto m = std::make_unique<schneemodellklasse>(code, log.get(), &registry, OutputRegistry::kCapacity,
                                                    std::string("m").append(std::to_string(method)), (dir / "control.ini").string(),
                                                    &store, settings, 0, nullptr);
      if (code != 0) throw code;
      m->SetPrecipitationSource(false);
      models[method] = std::move(m);
    }
  }
  ~World() {
    for (auto& [method, m] : models) m->Release();
    std::filesystem::remove_all(dir);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// One RunStep of the method, threads given by the second argument; the loop schedule comes from
// the environment (OMP_SCHEDULE), as in the model. The packs carry on from step to step.
void BM_SnowStep(benchmark::State& state) {
  World& w = TheWorld();
  const int method = static_cast<int>(state.range(0));
  schneemodellklasse& m = *w.models.at(method);
  omp_set_num_threads(static_cast<int>(state.range(1)));
  std::int64_t hour = 1;
  for (auto _ : state) {
    m.RunStep(hour % 24 + 1, 15, 3, 2000);
    ++hour;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSize) * kSize);
  state.SetLabel(method == 1 ? "degree-day" : "energy balance");
}

void Arguments(benchmark::internal::Benchmark* bench) {
  for (int method : {1, 5}) {
    bench->Args({method, 1});
    if (omp_get_num_procs() > 1) bench->Args({method, omp_get_num_procs()});
  }
}
BENCHMARK(BM_SnowStep)->Apply(Arguments)->ArgNames({"method", "threads"})->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
