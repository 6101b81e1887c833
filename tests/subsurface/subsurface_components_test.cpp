#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "component_world.h"
#include "framework/log_capture.h"
#include "groundwater_world.h"
#include "subsurface/groundwater_flow_model.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace subsurface_components_test {

namespace {

class SubsurfaceComponents : public ::testing::Test {
 protected:
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  // The unsaturated zone on the world of its set-up tests (zones 1..8), with its complete section
  // from path (kUnsatzonFixture, or a control file where it is off or missing).
  std::unique_ptr<unsatzonmodellklasse> Unsatzon(const std::string& path, int substeps = 4) {
    int code = -1;
    auto unsatzon =
        std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &soil_world_.registry, 200, "unsatzon_model",
                                               path, &soil_world_.store, soil_world_.settings, 0, nullptr, substeps);
    EXPECT_EQ(code, 0);
    return unsatzon;
  }
  std::unique_ptr<gwflowclass> Groundwater(const std::string& path, const RankedZones& zones) {
    int code = -1;
    auto gw = std::make_unique<gwflowclass>(code, capture_.log.get(), &world_.registry, 200, "groundwater_flow", path,
                                            &world_.store, world_.settings, 0, nullptr, zones, 4);
    EXPECT_EQ(code, 0);
    return gw;
  }

  ScopedTestCwd cwd_{std::string("subsurface_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  LogCapture capture_;
  ComponentWorld world_;
  UnsatzonWorld soil_world_{capture_.log.get()};
};

TEST_F(SubsurfaceComponents, UnsaturatedZoneRanksItsSubbasins) {
  auto on = Unsatzon(kUnsatzonFixture);
  EXPECT_EQ(on->GetMethod(), 2);
  EXPECT_EQ(on->GetSubsteps(), 4);
  EXPECT_TRUE(Logged("ranking zones from zonegrid_soilmodel for unsatzon_model"));
  const RankedZones& zones = on->Subbasins;
  EXPECT_EQ(zones.grid, soil_world_.store[3].Data);
  ASSERT_EQ(zones.count, 8);
  EXPECT_EQ(zones.max_code, 8);
  EXPECT_EQ(zones.zones[1].zone_code, 1);
  EXPECT_EQ(zones.zones[3].zone_code, 3);
  EXPECT_EQ(on->GetKelsqd()->size(), 9u);
  EXPECT_EQ(on->GetKelsqi()->size(), 9u);
  ASSERT_NE(on->GetStorageFileName(), nullptr);

  // Without "zonegrid_soilmodel" the set-up fails through the out-code.
  soil_world_.store[3] = GridEntry{};
  int code = -1;
  unsatzonmodellklasse failed(code, capture_.log.get(), &soil_world_.registry, 200, "unsatzon_model", kUnsatzonFixture,
                              &soil_world_.store, soil_world_.settings, 0, nullptr, 1);
  EXPECT_EQ(code, 33);
}

TEST_F(SubsurfaceComponents, RunoffArraysComeWithTheSecondSetUpStage) {
  const std::string not_linked = " not initialized (may be, tracer module not linked? -> programmers error!)\n";
  auto on = Unsatzon(kUnsatzonFixture);
  EXPECT_EQ(CodeThrown([&] { on->GetQg(); }), 57);
  EXPECT_TRUE(Logged("Qg" + not_linked));
  EXPECT_EQ(CodeThrown([&] { on->GetQBb(); }), 57);
  EXPECT_TRUE(Logged("QBb" + not_linked));
  on->QBb.assign(1, {});
  EXPECT_EQ(CodeThrown([&] { on->GetQBb(); }), 57);
  EXPECT_TRUE(Logged("QBb[0]" + not_linked));

  auto tracers = TestTracers(2, 0.5);
  int code = -1;
  // The tracers come with the water that reaches the soil: without its concentration, code 33.
  EXPECT_EQ(on->InitTracerGrids(code, 2, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 33);
  for (int k = 1; k <= 2; ++k) soil_world_.Add("concflux_tracer_" + std::to_string(k) + "_input", 1);
  EXPECT_EQ(on->InitTracerGrids(code, 2, tracers.data(), &world_.registry, 200), nullptr);
  ASSERT_EQ(code, 0);
  for (PerTracerArray* array : {on->GetQg(), on->GetQBb()}) {
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 3u) << "water and two tracers";
    EXPECT_EQ((*array)[2].size(), 9u) << "subbasins 0..8";
  }
  EXPECT_EQ(on->GetRiverflowTable(), nullptr) << "only with the groundwater model";
  // Decay over one sub-step of 15 minutes for the radioactive tracer only.
  // Decay over one sub-step of 15 minutes for the radioactive tracer only, kept by the unsaturated
  // zone itself: the shared record holds the factor of a whole step.
  ASSERT_EQ(on->SoluteSettings.Count(), 2);
  EXPECT_DOUBLE_EQ(on->SoluteSettings.tracers[0].decay_per_substep, std::exp(-(15.0 / 1440) / (0.5 * 1.442695041111)));
  EXPECT_EQ(on->SoluteSettings.tracers[1].decay_per_substep, 1);
  EXPECT_DOUBLE_EQ(tracers[1].DecayFactor, std::exp(-(60.0 / 1440) / (0.5 * 1.442695041111)));

  on->GroundwaterSwitch = 1;
  // The river exchange takes the groundwater model's first aquifer layer.
  soil_world_.Add("aquifer_thickness_1", 10);
  soil_world_.Add("gw_storage_coeff_1", 0.2);
  for (int k = 1; k <= 2; ++k) soil_world_.Add("concstor_tracer_" + std::to_string(k) + "_layer_1_groundwater_flow", 0);
  on->InitTracerGrids(code, 2, tracers.data(), &world_.registry, 200);
  ASSERT_NE(on->GetRiverflowTable(), nullptr);
  EXPECT_EQ(on->GetRiverflowTable()->size(), 9u) << "records 0..8";

  on->FinishRun(false);
  EXPECT_TRUE(on->Qg.empty());
  EXPECT_TRUE(on->Riverflow.empty());
  EXPECT_TRUE(Logged("deleting module unsatzon_model"));
}

TEST_F(SubsurfaceComponents, UnsaturatedZoneOffHandsOverNull) {
  auto off = Unsatzon(kComponentsOff);
  EXPECT_EQ(off->Subbasins.count, 0);
  EXPECT_TRUE(off->Subbasins.zones.empty());
  auto tracers = TestTracers(1, 1);
  int code = -1;
  off->GroundwaterSwitch = 1;
  EXPECT_EQ(off->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(tracers[1].DecayFactor, 0);
  EXPECT_EQ(off->GetQg(), nullptr);
  EXPECT_EQ(off->GetQBb(), nullptr);
  EXPECT_EQ(off->GetKelsqd(), nullptr);
  EXPECT_EQ(off->GetKelsqi(), nullptr);
  EXPECT_EQ(off->GetStorageFileName(), nullptr);
  EXPECT_EQ(off->GetRiverflowTable(), nullptr);
  off->PrepareStep(1, 2, 3, 2021);
  EXPECT_EQ(off->ActDate, ModelDate{});
  off->FinishRun(true);
  EXPECT_TRUE(Logged("deleting module unsatzon_model")) << "the base release runs also while off";

  EXPECT_EQ(CodeThrown([&] { Unsatzon(kNoComponentSections); }), 17);
}

TEST_F(SubsurfaceComponents, GroundwaterKeepsItsInputsOnlyWhileOn) {
  auto unsatzon = Unsatzon(kUnsatzonFixture);
  RiverflowTable table(4);
  PerTracerArray qg(1, std::vector<double>(4));
  auto tracers = TestTracers(1, 2);

  std::deque<Matrix> aquifer;
  PublishGroundwaterInputs(world_.store, aquifer, 3, 4, 1);
  auto on = Groundwater(kComponentsOn, unsatzon->Subbasins);
  EXPECT_EQ(on->Subbasins.count, 8);
  EXPECT_EQ(on->GetSubsteps(), 4);
  on->SetRiverflowTable(&table);
  on->SetUnsatzonQg(&qg);
  EXPECT_EQ(on->Riverflow, &table);
  EXPECT_EQ(on->Qg, &qg);
  int code = -1;
  on->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200);
  EXPECT_EQ(code, 0);
  // The decay per sub-step is the groundwater model's own; the shared record keeps routing's factor.
  EXPECT_DOUBLE_EQ(on->DecayPerSubstep[1], std::exp(-(15.0 / 1440) / (2 * 1.442695041111)));
  EXPECT_EQ(tracers[1].DecayFactor, 0);
  on->BeginStep(1, 2, 3, 2021);
  EXPECT_EQ(on->ActDate, (ModelDate{1, 2, 3, 2021}));

  auto off = Groundwater(kComponentsOff, RankedZones{});
  off->SetRiverflowTable(&table);
  off->SetUnsatzonQg(&qg);
  EXPECT_EQ(off->Riverflow, nullptr);
  EXPECT_EQ(off->Qg, nullptr);
  off->BeginStep(1, 2, 3, 2021);
  EXPECT_EQ(off->ActDate, ModelDate{});
}

}  // namespace

}  // namespace subsurface_components_test
