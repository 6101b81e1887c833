// Surface routing split in two runs through its "[SurfaceRoutingModel]" section of the storage
// content file gives the runoff of one long run exactly. The water left on the surface is handed
// over by the surface storage grid, as a run does with the unsaturated zone's state; the flow
// velocities with which method 2 starts the next step by the section.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "surface_routing_world.h"

namespace surface_routing_restart_test {

namespace {

constexpr int kSteps = 8;
constexpr int kSubsteps = 2;

struct Outputs {
  std::vector<double> qg;       // Qg of the subbasin per step, mm
  std::vector<double> storage;  // surface storage per cell at the end
};

// Steps first..last of one run: rain of 6 mm per sub-step during the first three steps.
void Steps(SurfaceRoutingWorld& w, surfaceroutingclass& sr, int first, int last, Outputs& out) {
  for (int step = first; step <= last; ++step) {
    sr.PrepareStep(24, step, 3, 2021);
    for (int s = 0; s < kSubsteps; ++s) {
      for (long r = 1; r <= w.rows; ++r)
        for (long c = 1; c <= w.columns; ++c) {
          const bool river = w.river_depth[r][c] > 0 && w.river_width[r][c] > 0;
          w.directflow[r][c] = (river ? 0 : w.surface_storage[r][c]) + (step <= 3 ? 6.0 : 0.0);
          w.interflow[r][c] = 0.2;
        }
      sr.RunStep(24, step, 3, 2021);
    }
    sr.ConcentrateRunoff(24, step, 3, 2021);
    out.qg.push_back((*sr.GetQg())[0][1]);
  }
}

// Builds surface routing on the world with the unsaturated zone's arrays handed over, the storage
// content file named "state.txt" and read with read_mode.
std::unique_ptr<surfaceroutingclass> Make(SurfaceRoutingWorld& w, LogCapture& capture, PerTracerArray& qbb,
                                          std::vector<double>& kelsqd, std::vector<double>& kelsqi, int read_mode) {
  int code = -1;
  auto sr = w.Build(capture, code, kSubsteps);
  EXPECT_EQ(code, 0) << capture.Text();
  sr->InitTracerGrids(code, 0, nullptr, &w.registry, 200);
  EXPECT_EQ(code, 0);
  ReadyForRestart(*sr, qbb, kelsqd, kelsqi, read_mode);
  return sr;
}

TEST(SurfaceRoutingRestart, TwoRunsThroughTheStateSectionEqualOneLongRun) {
  for (int method : {2, 6}) {
    SCOPED_TRACE(method);
    LogCapture capture;
    PerTracerArray qbb(1, std::vector<double>{0, 0.3});
    std::vector<double> kelsqd{0, 180}, kelsqi{0, 600};  // minutes
    SurfaceRoutingSection section;
    section.method = method;
    section.min_substep_s = 10;
    section.max_substep_s = 300;

    Outputs whole;
    {
      SurfaceRoutingWorld w(9, 8, "restart_whole_" + std::to_string(method));
      Slope(w);
      w.PublishFlowTimes();
      w.WriteSection(section);
      auto sr = Make(w, capture, qbb, kelsqd, kelsqi, 0);
      Steps(w, *sr, 1, kSteps, whole);
      sr->FinishRun(false);
      for (long r = 1; r <= w.rows; ++r)
        for (long c = 1; c <= w.columns; ++c) whole.storage.push_back(w.surface_storage[r][c]);
    }

    Outputs parts;
    SurfaceRoutingWorld w(9, 8, "restart_parts_" + std::to_string(method));
    Slope(w);
    w.PublishFlowTimes();
    w.WriteSection(section);
    {
      auto first = Make(w, capture, qbb, kelsqd, kelsqi, 0);
      Steps(w, *first, 1, kSteps / 2, parts);
      first->FinishRun(false);
    }
    const std::string state = ReadFile(w.dir / "state.txt");
    ASSERT_NE(state.find("[SurfaceRoutingModel]"), std::string::npos) << capture.Text();
    // Method 2 lists the cells that still flow; method 6 makes its velocities anew.
    const std::size_t velocities = state.find("(cells with a flow velocity");
    if (method == 2) {
      ASSERT_NE(velocities, std::string::npos) << state;
      EXPECT_GT(std::stoi(state.substr(state.rfind('\n', velocities) + 1)), 0) << state;
    } else {
      EXPECT_EQ(velocities, std::string::npos) << state;
    }
    auto second = Make(w, capture, qbb, kelsqd, kelsqi, 1);
    Steps(w, *second, kSteps / 2 + 1, kSteps, parts);
    second->FinishRun(false);
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) parts.storage.push_back(w.surface_storage[r][c]);

    ASSERT_EQ(parts.qg.size(), whole.qg.size());
    for (std::size_t i = 0; i < whole.qg.size(); ++i) {
      EXPECT_GT(whole.qg[i], 0) << i;
      EXPECT_EQ(parts.qg[i], whole.qg[i]) << "step " << i + 1;
    }
    ASSERT_EQ(parts.storage.size(), whole.storage.size());
    for (std::size_t i = 0; i < whole.storage.size(); ++i) EXPECT_EQ(parts.storage[i], whole.storage[i]) << i;
  }
}

}  // namespace

}  // namespace surface_routing_restart_test
