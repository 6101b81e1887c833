// Silting-up with surface routing on: the water left on the surface by surface routing
// ("SurfStorSiltingUp") joins the next step's water at the surface once. Silting-up hands it on in
// the water input or in its direct runoff and leaves the total in the storage grid, which surface
// routing replaces by its own storage; with several sub-steps the unsaturated zone takes up what
// surface routing left between two of them. Over many steps the rain equals the water taken by the
// soil, the river inflow and the water still on the surface, at one and at several sub-steps.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "routing/surface_routing_world.h"
#include "surface/silting_up_model.h"

namespace {

class SiltingUpWithSurfaceRouting : public ::testing::TestWithParam<int> {};

TEST_P(SiltingUpWithSurfaceRouting, SurfaceWaterIsCountedOnce) {
  const int substeps = GetParam();
  LogCapture capture;
  ScopedTestCwd cwd("silting_up_surface_routing_" + std::to_string(substeps));
  SurfaceRoutingWorld w(4, 6, "silting_up");
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) {
      w.elevation[r][c] = 100 + 1.5 * (w.columns - c) + 0.3 * r;
      if (c == w.columns) w.River(r, c);
    }
  w.elevation[2][3] -= 2;
  w.code_map = {0, 1};  // one subbasin  // a pit that keeps water on the surface from step to step
  // Tilled on day 100; without a residue coverage list the soil is bare.
  w.landuse[1].SoilTillage = {100 - 366, 100};
  w.landuse[1].SoilTillageCount = 1;
  Matrix input(0, w.rows + 1, w.columns + 1);
  w.Publish(w.store.FirstFreeIndex(), "precipitation", &input);
  std::ofstream(w.control_file) << SurfaceRoutingSection{}.Text()
                                << "[SiltingUpModel]\n1\n60\n2 method\nsdisp.tab 1000\nqdsu.tab 1000\n"
                                   "disp.asc\n0\nrp.asc\n0\nekin.asc\n0\ntsbb.asc\n0\nqdsu.asc\n0\n1 1\n0.5\n0\n"
                                   "2\n0.5\n0\n0\n0.05\n-1.03\n0.7\n-0.19\n";  // a weak crust: 2 mm/h down to 0.5
  int code = -1;
  siltingupclass silting(code, capture.log.get(), &w.registry, 200, "SiltingUpModel", w.control_file, &w.store,
                         w.settings, 0, nullptr);
  ASSERT_EQ(code, 0) << capture.Text();
  silting.SetInterceptionFirst(false);
  auto sr = w.Build(capture, code, substeps);
  ASSERT_EQ(code, 0) << capture.Text();
  sr->InitTracerGrids(code, 0, nullptr, &w.registry, 200);
  silting.InitTracerGrids(code, 0, nullptr, &w.registry, 200);
  ASSERT_EQ(code, 0);

  const Matrix& direct_runoff = *w.store[w.store.IndexOf("DirectRunoffSiltingUp")].Data;
  double rain = 0, soil = 0, river = 0, silting_runoff = 0, carried = 0, between = 0;
  for (int step = 0; step < 30; ++step) {
    const double mm = step < 12 ? 4.0 + step % 3 : 0.0;
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) {
        input[r][c] = mm;
        rain += mm;
      }
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) carried += w.surface_storage[r][c];
    silting.RunStep(step % 24 + 1, 10 + step / 24, 4, 2021);
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) silting_runoff += direct_runoff[r][c];
    for (int k = 1; k <= substeps; ++k) {
      // The unsaturated zone in brief: the soil takes the sub-step's share of the water input and,
      // after the first sub-step, the water surface routing left on the surface; the share of the
      // silting-up direct runoff becomes "directflow".
      for (long r = 1; r <= w.rows; ++r)
        for (long c = 1; c <= w.columns; ++c) {
          soil += input[r][c] / substeps;
          if (k > 1) {
            soil += w.surface_storage[r][c];
            between += w.surface_storage[r][c];
          }
          w.directflow[r][c] = direct_runoff[r][c] / substeps;
          w.interflow[r][c] = 0;
        }
      sr->RunStep(step % 24 + 1, 10 + step / 24, 4, 2021);
      for (long r = 1; r <= w.rows; ++r)
        for (long c = 1; c <= w.columns; ++c)
          if (c == w.columns) river += w.directflow[r][c];
    }
  }
  double surface = 0;
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) surface += w.surface_storage[r][c];
  EXPECT_GT(silting_runoff, 0.2 * rain) << "the crust sends water over the surface";
  EXPECT_GT(carried, 0.0) << "water stays on the surface from one step to the next";
  EXPECT_GT(river, 0.0);
  if (substeps > 1) {
    EXPECT_GT(between, 0.0) << "water stays on the surface between sub-steps";
  }
  EXPECT_NEAR(rain, soil + river + surface, 1e-9 * rain);
  silting.Release();
  sr->Release();
}

INSTANTIATE_TEST_SUITE_P(Substeps, SiltingUpWithSurfaceRouting, ::testing::Values(1, 3));

}  // namespace
