#include "count_and_state_entry_points.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "code_of.h"
#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "harness_folder.h"
#include "routing/surface_routing_model.h"
#include "routing/surface_routing_world.h"
#include "setup/defaultini.h"
#include "subsurface/groundwater_flow_model.h"
#include "subsurface/groundwater_world.h"

namespace fuzz_entry {
namespace {

// A log whose messages are dropped, or shown on stderr when FLUMO_FUZZ_LOG is set.
struct QuietLog {
  std::ostringstream console;
  DiagnosticsLog log{"/dev/null", DIAG_FATAL, console};
  ~QuietLog() {
    if (std::getenv("FLUMO_FUZZ_LOG")) std::fputs(console.str().c_str(), stderr);
  }
};

}  // namespace

int ReadGeneralSections(const std::string& path) {
  const std::string input = ReadAll(path);
  HarnessFolder folder("general_sections");
  folder.Write("control.ini", input);
  QuietLog q;
  GridStore store;
  OutputRegistry registry;
  return CodeOf([&] {
    int code = 0;
    defaultini setup(code, &q.log, "control.ini", &registry, OutputRegistry::kCapacity, defaultini::kModelVariant,
                     &store);
    if (code != 0) throw code;
    setup.ReadGeneralSettings("control.ini");
  });
}

int ReadGroundwaterSection(const std::string& path) {
  const std::string input = ReadAll(path);
  HarnessFolder folder("groundwater_section");
  folder.Write("control.ini", input);
  QuietLog q;
  GroundwaterWorld world(3, 4, 1);
  return CodeOf([&] {
    int code = 0;
    auto gw = std::make_unique<gwflowclass>(code, &q.log, &world.registry, 200, "groundwater_flow", "control.ini",
                                            &world.store, world.settings, 0, nullptr, world.ranked, 1);
    if (code != 0) throw code;
  });
}

int ReadSurfaceRoutingState(const std::string& path) {
  const std::string input = ReadAll(path);
  HarnessFolder folder("surface_routing_state");
  QuietLog q;
  SurfaceRoutingWorld w(9, 8, "fuzz_state");
  Slope(w);
  w.PublishFlowTimes();
  std::ofstream(w.dir / "state.txt", std::ios::binary) << input;
  PerTracerArray qbb(1, std::vector<double>{0, 0.3});
  std::vector<double> kelsqd{0, 180}, kelsqi{0, 600};  // minutes
  std::unique_ptr<surfaceroutingclass> sr;
  const int result = CodeOf([&] {
    int code = 0;
    sr = std::make_unique<surfaceroutingclass>(code, &q.log, &w.registry, 200, "SurfaceRoutingModel", w.control_file,
                                               &w.store, w.settings, 0, nullptr, 1);
    if (code != 0) throw code;
    sr->InitTracerGrids(code, 0, nullptr, &w.registry, 200);
    if (code != 0) throw code;
    ReadyForRestart(*sr, qbb, kelsqd, kelsqi, 1);
    for (int step = 1; step <= 2; ++step) {
      sr->PrepareStep(24, step, 3, 2021);
      for (long r = 1; r <= w.rows; ++r)
        for (long c = 1; c <= w.columns; ++c) {
          w.directflow[r][c] = 2.0;
          w.interflow[r][c] = 0.2;
        }
      sr->RunStep(24, step, 3, 2021);
      sr->ConcentrateRunoff(24, step, 3, 2021);
    }
    sr->FinishRun(false);
  });
  std::error_code ignored;
  std::filesystem::remove_all(w.dir, ignored);
  return result;
}

}  // namespace fuzz_entry
