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
#include <vector>

#include "component_world.h"

#include "routing/surface_routing_world.h"
#include "surface/silting_up_model.h"

namespace silting_up_surface_routing_test {

namespace {

// One subbasin on a slope down to a river in the last column, with a pit that keeps water on the
// surface from step to step; tilled on day 100, and without a residue coverage list the soil is
// bare.
void SlopeWithPit(SurfaceRoutingWorld& w) {
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) {
      w.elevation[r][c] = 100 + 1.5 * (w.columns - c) + 0.3 * r;
      if (c == w.columns) w.River(r, c);
    }
  w.elevation[2][3] -= 2;  // the pit
  w.code_map = {0, 1};
  w.landuse[1].SoilTillage = {100 - 366, 100};
  w.landuse[1].SoilTillageCount = 1;
}

// Writes the control file (surface routing's default section and a weak crust: 2 mm/h down to
// 0.5) and builds silting-up on it, after interception.
std::unique_ptr<siltingupclass> WeakCrust(SurfaceRoutingWorld& w, LogCapture& capture, int& code) {
  std::ofstream(w.control_file) << SurfaceRoutingSection{}.Text()
                                << "[SiltingUpModel]\n1\n60\n2 method\nsdisp.tab 1000\nqdsu.tab 1000\n"
                                   "disp.asc\n0\nrp.asc\n0\nekin.asc\n0\ntsbb.asc\n0\nqdsu.asc\n0\n1 1\n0.5\n0\n"
                                   "2\n0.5\n0\n0\n0.05\n-1.03\n0.7\n-0.19\n";
  auto silting = std::make_unique<siltingupclass>(code, capture.log.get(), &w.registry, 200, "SiltingUpModel",
                                                  w.control_file, &w.store, w.settings, 0, nullptr);
  if (code == 0) silting->SetInterceptionFirst(false);
  return silting;
}

class SiltingUpWithSurfaceRouting : public ::testing::TestWithParam<int> {};

TEST_P(SiltingUpWithSurfaceRouting, SurfaceWaterIsCountedOnce) {
  const int substeps = GetParam();
  LogCapture capture;
  ScopedTestCwd cwd("silting_up_surface_routing_" + std::to_string(substeps));
  SurfaceRoutingWorld w(4, 6, "silting_up");
  SlopeWithPit(w);
  Matrix input(0, w.rows + 1, w.columns + 1);
  w.Publish(w.store.FirstFreeIndex(), "precipitation", &input);
  int code = -1;
  const std::unique_ptr<siltingupclass> crust = WeakCrust(w, capture, code);
  ASSERT_EQ(code, 0) << capture.Text();
  siltingupclass& silting = *crust;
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

// The same basin with two tracers: 1 conservative whose rain concentration changes from step to
// step, 2 evaporating at a constant concentration. The tracer grids handed between silting-up,
// surface routing and the soil hold concentrations: silting-up leaves the concentration of the
// water it lets infiltrate in its storage grid (the soil columns copy it at the start of the step)
// and that of its direct runoff in its flux grid; surface routing leaves the concentration of the
// water it keeps on the surface in the same storage grid, which the soil columns take with that
// water between sub-steps and silting-up mixes with the next step's rain. The mass of tracer 1
// closes over rain, soil, rivers and surface; tracer 2 stays at its concentration everywhere.
TEST_P(SiltingUpWithSurfaceRouting, TracersCloseThroughSiltingUpSurfaceRoutingAndSoil) {
  const int substeps = GetParam();
  constexpr int kTracers = 2;
  constexpr double kConstant = 3.0;
  LogCapture capture;
  ScopedTestCwd cwd("silting_up_surface_routing_tracers_" + std::to_string(substeps));
  SurfaceRoutingWorld w(4, 6, "silting_up_tracers");
  SlopeWithPit(w);
  Matrix input(0, w.rows + 1, w.columns + 1);
  w.Publish(w.store.FirstFreeIndex(), "precipitation", &input);
  std::vector<TracerRecord> tracers = TestTracers(kTracers, -9999);
  Matrix rain_conc[kTracers + 1], conc_qd[kTracers + 1], conc_qi[kTracers + 1];
  for (int k = 1; k <= kTracers; ++k) {
    TracerRecord& t = tracers[static_cast<std::size_t>(k)];
    t.radioactive = 0;
    t.evaporating = k == 2 ? 1 : 0;
    t.max_conc = 1e9;
    rain_conc[k] = Matrix(0, w.rows + 1, w.columns + 1);
    conc_qd[k] = Matrix(0, w.rows + 1, w.columns + 1);
    conc_qi[k] = Matrix(0, w.rows + 1, w.columns + 1);
    const std::string n = std::to_string(k);
    w.Publish(w.store.FirstFreeIndex(), "concflux_tracer_" + n + "_input", &rain_conc[k]);
    w.Publish(w.store.FirstFreeIndex(), "_CONC_QD_" + n + "_", &conc_qd[k]);
    w.Publish(w.store.FirstFreeIndex(), "_CONC_QI_" + n + "_", &conc_qi[k]);
  }
  int code = -1;
  const std::unique_ptr<siltingupclass> crust = WeakCrust(w, capture, code);
  ASSERT_EQ(code, 0) << capture.Text();
  siltingupclass& silting = *crust;
  auto sr = w.Build(capture, code, substeps);
  ASSERT_EQ(code, 0) << capture.Text();
  silting.InitTracerGrids(code, kTracers, tracers.data(), &w.registry, 200);
  ASSERT_EQ(code, 0) << capture.Text();
  sr->InitTracerGrids(code, kTracers, tracers.data(), &w.registry, 200);
  ASSERT_EQ(code, 0) << capture.Text();
  const auto grid = [&](const std::string& name) -> Matrix& { return *w.store[w.store.IndexOf(name)].Data; };
  const Matrix& direct_runoff = grid("DirectRunoffSiltingUp");
  const Matrix* surface_conc[kTracers + 1] = {nullptr, &grid("concstor_tracer_1_SiltingUpModel"),
                                              &grid("concstor_tracer_2_SiltingUpModel")};
  const Matrix* direct_conc[kTracers + 1] = {nullptr, &grid("concflux_tracer_1_SiltingUpModel"),
                                             &grid("concflux_tracer_2_SiltingUpModel")};

  double rain_mass = 0, soil_mass = 0, river_mass = 0, silting_mass = 0;
  double largest_deviation = 0;  // of tracer 2 from its constant concentration
  const auto check_constant = [&](double water, double conc) {
    if (water > 1e-12) largest_deviation = std::max(largest_deviation, std::abs(conc - kConstant));
  };
  for (int step = 0; step < 30; ++step) {
    const double mm = step < 12 ? 4.0 + step % 3 : 0.0;
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) {
        input[r][c] = mm;
        rain_conc[1][r][c] = 1.0 + (step % 5) + 0.1 * c;
        rain_conc[2][r][c] = kConstant;
        rain_mass += mm * rain_conc[1][r][c];
      }
    silting.RunStep(step % 24 + 1, 10 + step / 24, 4, 2021);
    // The soil columns' copy of the concentration of the infiltrating water.
    const Matrix infiltrating = *surface_conc[1];
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) {
        silting_mass += direct_runoff[r][c] * (*direct_conc[1])[r][c];
        check_constant(input[r][c], (*surface_conc[2])[r][c]);
        check_constant(direct_runoff[r][c], (*direct_conc[2])[r][c]);
      }
    for (int k = 1; k <= substeps; ++k) {
      // The soil columns in brief: the sub-step's share of the infiltrating water, after the first
      // sub-step the water surface routing left, each at its own concentration; the share of the
      // silting-up direct runoff becomes "directflow" at its concentration.
      for (long r = 1; r <= w.rows; ++r)
        for (long c = 1; c <= w.columns; ++c) {
          soil_mass += input[r][c] / substeps * infiltrating[r][c];
          if (k > 1) {
            soil_mass += w.surface_storage[r][c] * (*surface_conc[1])[r][c];
            check_constant(w.surface_storage[r][c], (*surface_conc[2])[r][c]);
          }
          w.directflow[r][c] = direct_runoff[r][c] / substeps;
          w.interflow[r][c] = 0;
          for (int t = 1; t <= kTracers; ++t) conc_qd[t][r][c] = (*direct_conc[t])[r][c];
        }
      sr->RunStep(step % 24 + 1, 10 + step / 24, 4, 2021);
      for (long r = 1; r <= w.rows; ++r) {
        const long c = w.columns;
        river_mass += w.directflow[r][c] * conc_qd[1][r][c];
        check_constant(w.directflow[r][c], conc_qd[2][r][c]);
      }
    }
  }
  double surface_mass = 0;
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) surface_mass += w.surface_storage[r][c] * (*surface_conc[1])[r][c];
  EXPECT_GT(silting_mass, 0.1 * rain_mass);
  EXPECT_GT(river_mass, 0.0);
  EXPECT_NEAR(rain_mass, soil_mass + river_mass + surface_mass, 1e-9 * rain_mass);
  EXPECT_LT(largest_deviation, 1e-9) << "a constant concentration stays constant";
  silting.ReleaseTracerGrids();
  sr->ReleaseTracerGrids();
  silting.Release();
  sr->Release();
}

INSTANTIATE_TEST_SUITE_P(Substeps, SiltingUpWithSurfaceRouting, ::testing::Values(1, 3));

}  // namespace

}  // namespace silting_up_surface_routing_test
