// Tracer mixing of the groundwater model: upwind mixing of every layer with the water its cells and
// layers exchange in a sub-step, against its invariants (a uniform concentration stays, no new
// extremes appear), and the per-layer tracer tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/log_capture.h"
#include "framework/tracer_record.h"
#include "groundwater_world.h"
#include "subsurface/groundwater_flow_model.h"
#include "temp_dir.h"

namespace groundwater_tracer_test {

namespace {

class GroundwaterTracers : public ::testing::Test {
 protected:
  std::unique_ptr<gwflowclass> Make(GroundwaterWorld& w, int layers) {
    GroundwaterSection s;
    s.layers = layers;
    s.maxiter = 10000;
    s.maxerror = 1e-12;
    WriteFile("control.ini", s.Text());
    int code = -1;
    auto gw = std::make_unique<gwflowclass>(code, capture_.log.get(), &w.registry, 200, "groundwater_flow",
                                            "control.ini", &w.store, w.settings, 0, nullptr, w.ranked, 2);
    EXPECT_EQ(code, 0) << capture_.Text();
    tracers_.assign(2, TracerRecord{});
    tracers_[1].name = "cl_";
    tracers_[1].gwini = 3;
    tracers_[1].statcode = 2001;
    tracers_[1].statext = "tab";
    tracers_[1].gridext = "asc";
    gw->InitTracerGrids(code, 1, tracers_.data(), &w.registry, 200);
    EXPECT_EQ(code, 0) << capture_.Text();
    return gw;
  }
  void Drive(GroundwaterWorld& w) {
    // A pumped lower layer, an inflow to the upper one and a sloping table: flow in every direction
    // and leakage between the layers.
    w.Data("gw_boundary_fix_q_2")[3][3] = -2e-6;
    w.Data("gw_boundary_fix_q_1")[2][5] = 1e-7;
    w.Data("groundwater_distance")[1][1] = -1;
    w.Data("groundwater_distance")[6][7] = -3;
  }

  ScopedTestCwd cwd_{std::string("groundwater_tracers_") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  LogCapture capture_;
  std::vector<TracerRecord> tracers_;
};

TEST_F(GroundwaterTracers, UniformConcentrationStaysUniform) {
  GroundwaterWorld w(6, 7, 2);
  Drive(w);
  auto gw = Make(w, 2);
  for (int step = 0; step < 4; ++step) {
    gw->BeginStep(step, 1, 1, 2021);
    gw->RunStep(step, 1, 1, 2021);
  }
  for (int k = 1; k <= 2; ++k) {
    const Matrix& c = w.Data("concstor_tracer_1_layer_" + std::to_string(k) + "_groundwater_flow");
    for (long r = 1; r <= 6; ++r)
      for (long col = 1; col <= 7; ++col) EXPECT_NEAR(c[r][col], 3.0, 1e-12) << k << " " << r << "," << col;
  }
}

TEST_F(GroundwaterTracers, MixingMakesNoNewExtremesAndMovesTracer) {
  GroundwaterWorld w(6, 7, 2);
  Drive(w);
  auto gw = Make(w, 2);
  Matrix& upper = w.Data("concstor_tracer_1_layer_1_groundwater_flow");
  Matrix& lower = w.Data("concstor_tracer_1_layer_2_groundwater_flow");
  for (long r = 1; r <= 6; ++r)
    for (long c = 1; c <= 7; ++c) {
      upper[r][c] = c <= 2 ? 10.0 : 0.0;
      lower[r][c] = 1.0;
    }
  const Matrix start_upper = upper;
  for (int step = 0; step < 6; ++step) {
    gw->BeginStep(step, 1, 1, 2021);
    gw->RunStep(step, 1, 1, 2021);
    for (const Matrix* m : {&upper, &lower})
      for (long r = 1; r <= 6; ++r)
        for (long c = 1; c <= 7; ++c) {
          EXPECT_GE((*m)[r][c], -1e-12);
          EXPECT_LE((*m)[r][c], 10.0 + 1e-12);
        }
  }
  double changed = 0;
  for (long r = 1; r <= 6; ++r)
    for (long c = 1; c <= 7; ++c) changed += std::abs(upper[r][c] - start_upper[r][c]) + std::abs(lower[r][c] - 1);
  EXPECT_GT(changed, 1e-6) << "the exchanges carried tracer";
  gw->WriteGrids(1, 1, 1, 2021);
  gw->FlushStatistics();
  gw->ReleaseTracerGrids();
  // One table per layer, named by tracer, module and layer.
  for (const char* name : {"cl_grou1.tab", "cl_grou2.tab"}) EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

}  // namespace

}  // namespace groundwater_tracer_test
