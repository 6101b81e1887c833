#include "model_entry_points.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>
#include <vector>

#include "component_world.h"
#include "framework/diagnostics_log.h"
#include "framework/matrix.h"
#include "code_of.h"
#include "harness_folder.h"
#include "routing/discharge_routing_model.h"
#include "routing/operation_rule.h"
#include "setup/defaultini.h"
#include "snow/snow_model.h"
#include "snow/snow_test_support.h"
#include "subsurface/runoff_world.h"
#include "subsurface/unsaturated_zone_model.h"

namespace fuzz_entry {
namespace {

constexpr double N = ThreeZoneWorld::N;
const std::string kFixtures = FLUMO_FIXTURES;

// A log whose messages are dropped, or shown on stderr when FLUMO_FUZZ_LOG is set (to see why an
// input stops where it does).
struct QuietLog {
  std::ostringstream console;
  DiagnosticsLog log{"/dev/null", DIAG_FATAL, console};
  ~QuietLog() {
    if (std::getenv("FLUMO_FUZZ_LOG")) std::fputs(console.str().c_str(), stderr);
  }
};

auto su(int v) { return static_cast<std::size_t>(v); }

}  // namespace

int BuildRoutingNetwork(const std::string& path) {
  const std::string input = WithoutPaths(ReadAll(path));
  HarnessFolder folder("routing_network");
  bool has_state = false;
  for (const InputFile& file : SplitInput(input, "control.ini")) {
    folder.Write(file.name, file.text);
    has_state = has_state || file.name == "state.txt";
  }
  QuietLog q;
  ComponentWorld world;
  const RankedZones zones{&world.zone_grid, world.zones, world.code_map, 3, 7};
  std::vector<TracerRecord> tracers = TestTracers(1, 10);
  const std::string state = "state.txt";
  const int read_mode = has_state ? 1 : 0;
  std::unique_ptr<abflussmodellklasse> routing;
  // The run's runoff: 0.5 mm per step in every subbasin, a tracer of concentration 2.
  PerTracerArray runoff{std::vector<double>(4, 0.5), std::vector<double>(4, 2.0)};
  RiverflowTable riverflow(4);
  return CodeOf([&] {
    int code = 0;
    routing = std::make_unique<abflussmodellklasse>(code, &q.log, &world.registry, 200, "routing_model", "control.ini",
                                                    &world.store, world.settings, 0, nullptr, zones, 1, tracers.data(),
                                                    read_mode);
    if (code != 0) throw code;
    routing->SetRunoffInput(&runoff);
    routing->InitLakeModel(false);
    routing->InitRouting();
    routing->LinkRiverflowTable(&riverflow);
    routing->SetReady(1);
    routing->ReadStorageSection(&state, read_mode);
    for (int n = 0; n < 3; ++n) routing->RunStep(1 + n, 1, 1, 2021);
    routing->Release();
  });
}

int ReadOperationRule(const std::string& path) {
  QuietLog q;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return -1;
  OperationRule rule;
  const int code = CodeOf([&] {
    rule.Read(file, "[abstraction_rule_reservoir_1]", q.log);
    // The look-ups of a step: its season, the table at the rows' own inputs, between and beyond
    // them, the blended cap and the weekday window, on dates around the year and the day.
    const int dates[][3] = {{1, 1, 0}, {3, 31, 12}, {6, 15, 24}, {12, 31, 23}, {0, 0, 1}};
    for (const auto& d : dates) {
      const RuleSeason season = rule.Season(d[0], d[1]);
      std::vector<double> inputs{-1, 0, 1e300};
      for (int r = 1; r <= rule.ruleRows; ++r) inputs.push_back(rule.keyColumn[su(r)] + 0.5);
      for (const double x : inputs) rule.Lookup(x, season);
      rule.Blend(rule.targetCap, season);
      rule.WindowOpen(season, 2021, d[0], d[1], d[2]);
    }
  });
  std::fclose(file);
  return code;
}

int ReadSnowState(const std::string& path) {
  const std::string input = ReadAll(path);
  HarnessFolder folder("snow_state");
  folder.Write("control.ini", ReadAll(kFixtures + "/fuzz_models/snow_glacier.ini"));
  folder.Write("state.txt", input);
  QuietLog q;
  GlacierWorld world;
  world.DynamicGlaciers();
  // Snow enough on a bare cell to make a new glacier at the update; cold and dry.
  world.Data("temperature").Fill(-5);
  const std::string state = "state.txt";
  PerTracerArray qg{std::vector<double>(4, 0.0)};
  std::unique_ptr<schneemodellklasse> snow;
  return CodeOf([&] {
    int code = 0;
    snow = std::make_unique<schneemodellklasse>(code, &q.log, &world.registry, 200, "snow_model", "control.ini",
                                                &world.store, world.settings, 0, nullptr);
    if (code != 0) throw code;
    snow->ReadStorageSection(&state, 1);
    snow->SetPrecipitationSource(false);
    snow->SetUnsatzonQg(&qg);
    for (const char* name : {"snowstorage_solid", "snow_storage_total"}) world.Data(name)[2][3] = 1200;
    // The last step of the evaluation day: one yearly update of every glacier of the list.
    snow->RunStep(23, 30, 9, 2021);
    snow->RunStep(24, 30, 9, 2021);
    snow->Release();
  });
}

int ReadUnsatzonState(const std::string& path) {
  const std::string input = ReadAll(path);
  HarnessFolder folder("unsatzon_state");
  QuietLog q;
  RunoffWorld world;
  // Flow times of 1, 2 and 3 steps of 60 minutes.
  Matrix flow_times{1, 3, 4};
  const double seconds[3][4] = {{3600, 7200, 10800, N}, {N, 60, 7000, 9000}, {60, N, N, N}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) flow_times[r + 1][c + 1] = seconds[r][c];
  world.Publish(3, "flow_times", "flowtimes.asc", &flow_times);
  std::vector<TracerRecord> tracers = TestTracers(0, 1);
  std::unique_ptr<unsatzonmodellklasse> u;
  return CodeOf([&] {
    int code = 0;
    u = std::make_unique<unsatzonmodellklasse>(code, &q.log, &world.registry, 200, "unsatzon_model", kUnsatzonRunoff,
                                               &world.store, world.settings, 0, nullptr, 2);
    if (code != 0) throw code;
    folder.Write(u->StorageFileName, input);
    u->ReadMode = 1;
    u->InitTracerGrids(code, 0, tracers.data(), &world.registry, 200);
    if (code != 0) throw code;
    for (int step = 1; step <= 2; ++step) {
      u->PrepareStep(step, 1, 1, 2021);
      for (int s = 0; s < u->GetSubsteps(); ++s) {
        for (long r = 1; r <= 3; ++r) {
          for (long c = 1; c <= 4; ++c) {
            if (!u->IsActiveCell(r, c)) continue;
            const int i = u->Subbasins.code_map[static_cast<std::size_t>(world.zone_grid[r][c])];
            u->DeliverCellRunoff(i, u->FlowTimeZoneOfCell(r, c), 0.3 + 0.1 * r + 0.05 * c, 0.2 * step, 0, 1);
          }
        }
      }
      u->ConcentrateRunoff(step, 1, 1, 2021);
    }
    u->SetReady(1);
    u->FinishRun(false);
  });
}

int PreprocessControl(const std::string& path) {
  const std::string input = ReadAll(path);
  HarnessFolder folder("preprocessor");
  folder.Write("control.ini", input);
  QuietLog q;
  return CodeOf([&] {
    int code = 0;
    defaultini setup(code, &q.log, "control.ini", nullptr, 0, defaultini::kModelVariant, nullptr);
    if (code != 0) throw code;
    std::string expanded;
    setup.PreprocessControlFile("control.ini", expanded);
  });
}

}  // namespace fuzz_entry
