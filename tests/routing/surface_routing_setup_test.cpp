#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "component_world.h"
#include "surface_routing_world.h"

namespace surface_routing_setup_test {

namespace {

class SurfaceRoutingSetUp : public ::testing::Test {
 protected:
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }
  LogCapture capture_;
  SurfaceRoutingWorld world_{3, 4, "setup"};
  ScopedTestCwd cwd_{"surface_routing_setup_cwd"};
};

// The grids registered at consecutive store entries, in this order, with their values on active
// cells and elsewhere.
TEST_F(SurfaceRoutingSetUp, RegistersItsGridsInOrder) {
  world_.zone_grid[3][4] = SurfaceRoutingWorld::N;
  int code = -1;
  auto sr = world_.Build(capture_, code);
  ASSERT_EQ(code, 0);
  const int first = 12;  // after the eleven grids of the world
  const char* names[] = {"SurfaceRoutingVelocity",   "SurfaceRoutingFluxes",       "SurfaceRoutingWeights",
                         "SurfaceRoutingHead",       "SurfaceRoutingHeadOld",      "SurfaceRoutingRoughnessX",
                         "SurfaceRoutingRoughnessY", "SurfaceRoutingManningCoeff", "Plancurvature",
                         "SurfaceRoutingQIn",        "SurfaceRoutingQOut",         "CriticalShearStress"};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(world_.store[first + k].DataSetName.value_or(""), names[k]);
  EXPECT_EQ(world_.store[first].FileName.value_or(""), "velocity.stack");
  EXPECT_EQ(world_.store[first + 1].FileName.value_or(""), "fluxes.stack");
  EXPECT_EQ(sr->RoughnessX[1][1], 10.0);
  EXPECT_EQ(sr->RoughnessX[3][4], 0.0);
  EXPECT_EQ(sr->ManningCoeff[2][2], 20.0);
  EXPECT_EQ(sr->Head[3][4], SurfaceRoutingWorld::N);
  EXPECT_EQ((*sr->CriticalShear)[2][2], 0.9);
  EXPECT_EQ(sr->Velocity[2][2][9], 0.0);
  EXPECT_EQ(sr->FlowPathMethod, 2);
  sr->FinishRun(false);
  EXPECT_EQ(world_.store.IndexOf("SurfaceRoutingVelocity"), 0);
}

// A grid "Plancurvature" or "CriticalShearStress" published before is used as it stands and
// survives the end of the run.
TEST_F(SurfaceRoutingSetUp, UsesExistingCurvatureAndShearGrids) {
  Matrix shear(0, 4, 5);
  shear.Fill(2.5);
  world_.Publish(world_.store.FirstFreeIndex(), "CriticalShearStress", &shear);
  int code = -1;
  auto sr = world_.Build(capture_, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(sr->CriticalShear, &shear);
  sr->FinishRun(false);
  EXPECT_GT(world_.store.IndexOf("CriticalShearStress"), 0);
}

// The sub-step bounds become whole fractions of the sub-step: 700 s of 3600 s becomes 720 s
// (INFO), a minimum longer than the sub-step becomes the sub-step (WARNING).
TEST_F(SurfaceRoutingSetUp, SubStepBoundsBecomeWholeFractions) {
  SurfaceRoutingSection s;
  s.min_substep_s = 5000;
  s.max_substep_s = 700;
  world_.WriteSection(s);
  int code = -1;
  auto sr = world_.Build(capture_, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(sr->MaxSubStep, 720.0);
  EXPECT_EQ(sr->MinSubStep, 3600.0);
  // INFO and WARNING entries reach the XML diagnostics file.
  std::ifstream xml(std::filesystem::temp_directory_path() /
                    "flumo_SurfaceRoutingSetUp_SubStepBoundsBecomeWholeFractions.xml");
  const std::string text((std::istreambuf_iterator<char>(xml)), std::istreambuf_iterator<char>());
  const auto in_xml = [&](const std::string& t) { return text.find(t) != std::string::npos; };
  EXPECT_TRUE(in_xml("longest allowed subtimestep changed from 700 to 720. Must be integer fraction of time "
                     "step in seconds."));
  EXPECT_TRUE(in_xml("shortest allowed subtimestep changed from 5000 to 3600."));
}

// Without the optional last line the surface storage table has no name and write code 0.
TEST_F(SurfaceRoutingSetUp, OptionalStorageStatisticsLine) {
  SurfaceRoutingSection s;
  s.storage_line = false;
  world_.WriteSection(s);
  int code = -1;
  auto sr = world_.Build(capture_, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(sr->StatNames[surfaceroutingclass::kStatStorage].name, "");
  EXPECT_EQ(sr->StatNames[surfaceroutingclass::kStatStorage].code, 0);
}

// Failures of the set-up, with their codes and messages.
TEST_F(SurfaceRoutingSetUp, FailuresAndSwitches) {
  SurfaceRoutingSection s;
  s.method = 7;
  world_.WriteSection(s);
  int code = -1;
  world_.Build(capture_, code);
  EXPECT_EQ(code, 10);
  EXPECT_TRUE(Logged("invalid method (7) read for SurfaceRoutingModel\n"));

  world_.WriteSection(SurfaceRoutingSection{});
  Matrix glacier(0, 4, 5);
  world_.Publish(world_.store.FirstFreeIndex(), "GlacierCodes", &glacier);
  world_.Build(capture_, code);
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(Logged("Surface routing module cannot be used when glacier model is active."));
}

TEST_F(SurfaceRoutingSetUp, MissingGridAndSpinUp) {
  world_.store[5].DataSetName.reset();  // "soil_types"
  world_.store[5].FileName.reset();
  int code = -1;
  world_.Build(capture_, code);
  EXPECT_EQ(code, 33);

  SurfaceRoutingWorld other(2, 2, "setup_spinup");
  int spin_code = -1;
  auto sr = other.Build(capture_, spin_code, 1, 1);
  EXPECT_EQ(spin_code, 0);
  EXPECT_TRUE(sr->IsOff());
  EXPECT_EQ(sr->GetQg(), nullptr);
  EXPECT_EQ(other.store.IndexOf("SurfaceRoutingVelocity"), 0);
}

// Plan curvature of the paraboloid z = (x^2 + y^2) / L^2 on cells of L = 50 m: with the second
// differences D = E = 1 / L^2 and no cross term, 2 (E G^2 + D H^2) / (G^2 + H^2) = 2 / L^2 wherever
// the gradient is not 0.
TEST_F(SurfaceRoutingSetUp, PlanCurvatureOfAParaboloid) {
  SurfaceRoutingWorld bowl(5, 5, "setup_curvature");
  const double L = 50;
  for (long r = 1; r <= 5; ++r)
    for (long c = 1; c <= 5; ++c) {
      const double x = (c - 1) * L, y = (5 - r) * L;
      bowl.elevation[r][c] = (x * x + y * y) / (L * L);
    }
  int code = -1;
  auto sr = bowl.Build(capture_, code);
  ASSERT_EQ(code, 0);
  for (long r = 2; r <= 4; ++r)
    for (long c = 2; c <= 4; ++c) EXPECT_NEAR((*sr->PlanCurvature)[r][c], 2 / (L * L), 1e-15) << r << "," << c;
  // The border is filled from the neighbours: the corner (1, 1) from (1, 2), (2, 1) and (2, 2)
  // after those were filled in row order.
  EXPECT_NEAR((*sr->PlanCurvature)[1][1], 2 / (L * L), 1e-15);
}

// Moved here from the routing component tests: the runoff arrays come with the second set-up stage.
TEST_F(SurfaceRoutingSetUp, RunoffComesWithTheSecondSetUpStage) {
  const std::string not_linked =
      " (surface routing) not initialized (may be, tracer module not linked? -> programmers error!)\n";
  int code = -1;
  auto on = world_.Build(capture_, code, 4);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(on->GetSubsteps(), 4);
  EXPECT_EQ(CodeThrown([&] { on->GetQg(); }), 57);
  EXPECT_TRUE(Logged("Qg" + not_linked));
  on->Qg.assign(1, {});
  EXPECT_EQ(CodeThrown([&] { on->GetQg(); }), 57);
  EXPECT_TRUE(Logged("Qg[0]" + not_linked));

  std::vector<TracerRecord> tracers = TestTracers(2, 0.5);
  Matrix conc[4];
  for (int k = 1; k <= 2; ++k)
    for (const char* stem : {"_CONC_QD_", "_CONC_QI_"}) {
      Matrix& m = conc[(k - 1) * 2 + (stem[6] == 'D' ? 0 : 1)];
      m = Matrix(0, 4, 5);
      world_.Publish(world_.store.FirstFreeIndex(), stem + std::to_string(k) + "_", &m);
    }
  on->InitTracerGrids(code, 2, tracers.data(), &world_.registry, 200);
  ASSERT_EQ(code, 0);
  PerTracerArray* qg = on->GetQg();
  ASSERT_NE(qg, nullptr);
  ASSERT_EQ(qg->size(), 3u);
  EXPECT_EQ((*qg)[0].size(), 2u) << "the zones 0..1 of the model domain";
  EXPECT_GT(world_.store.IndexOf("concstor_tracer_1_SurfaceRoutingModel"), 0);
  EXPECT_GT(world_.store.IndexOf("concstor_tracer_2_SiltingUpModel"), 0) << "created when silting-up has none";
  EXPECT_FALSE(on->AllTracerGridsBorrowed);

  on->FinishRun(true);
  EXPECT_TRUE(on->Qg.empty());
  EXPECT_EQ(world_.store.IndexOf("concstor_tracer_1_SurfaceRoutingModel"), 0);
  EXPECT_EQ(world_.store.IndexOf("concstor_tracer_2_SiltingUpModel"), 0);
  EXPECT_TRUE(Logged("deleting module SurfaceRoutingModel"));
}

}  // namespace

// A non-conserving cultivation takes the stem diameter of the step's date from the land-use table's
// course. The expected coefficients are the "crops_drag" and "crops_thin_stems" cases of
// tests/fixtures/surface_routing/resistance_reference.txt (friction laws evaluated independently):
// stems of 5 mm on day 200 add drag, stems of 0.5 mm on day 100 leave the soil's 20.
TEST_F(SurfaceRoutingSetUp, NonConservingCultivationTakesTheStemDiameterOfTheStepDate) {
  LanduseRecord record;
  record.ParseBlockEntry(*capture_.log,
                         "1 maize method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 1; "
                         "JulDays = 100 200 300; Albedo = 1 1 1; rsc = 1 1 1; LAI = 1 1 1; Z0 = 1 1 1; VCF = 1 1 1; "
                         "RootDepth = 1 1 1; AltDep = 0 0 0; SR_cultivation = nonconserving; SR_K_ST = 20; "
                         "SR_rough_coeff1 = 2.0 0.5 0.3; SR_rough_coeff2 = 1.0 0.4 0.2; "
                         "SR_StemDiameter = 0.0005 0.005 0.005; SR_CropDistX = 0.15; SR_CropDistY = 0.2; "
                         "SR_C_WR = 1.0; }",
                         "VariableDayCount");
  ASSERT_EQ(record.GetSRCultivation(), 2);
  world_.landuse[1] = record;
  auto sr = world_.Ready(capture_);
  ASSERT_TRUE(sr) << capture_.Text();
  sr->AnlTolerance = 0.0001;
  sr->AnlLimit = 50;
  sr->MinCropDepth = 0.005;
  sr->RunStep(24, 19, 7, 2001);  // the step's date: day 200
  EXPECT_NEAR(sr->FlowResistance(2, 2, 1, 2, 0.2, 0.05, 0.3, 0.05), 1.430791526107e+01, 1e-9 * 14.3);
  sr->RunStep(24, 10, 4, 2001);  // day 100
  EXPECT_NEAR(sr->FlowResistance(2, 2, 1, 2, 0.2, 0.05, 0.3, 0.05), 20.0, 1e-12);
  sr->FinishRun(false);
}

}  // namespace surface_routing_setup_test
