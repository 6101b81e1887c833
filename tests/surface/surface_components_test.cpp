#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "component_world.h"
#include "framework/log_capture.h"
#include "surface/evapotranspiration_model.h"
#include "surface/interception_model.h"
#include "surface/irrigation_model.h"
#include "surface/silting_up_model.h"

namespace surface_components_test {

namespace {

class SurfaceComponents : public ::testing::Test {
 protected:
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  template <typename T>
  std::unique_ptr<T> Submodel(const std::string& module, const std::string& path) {
    int code = -1;
    auto submodel = std::make_unique<T>(code, capture_.log.get(), &world_.registry, 200, module, path, &world_.store,
                                        world_.settings, 0, nullptr);
    EXPECT_EQ(code, 0) << module;
    return submodel;
  }
  std::unique_ptr<irrigationclass> Irrigation(const std::string& path) {
    // The grids irrigation binds while on.
    for (const char* name : {"precipitation", "irrigation_codes", "Max_Pumping", "irrigation_amounts", "SB_1_grid",
                             "SBLOW_grid", "SBHIGH_grid", "ETR2ETP", "root_depth1"}) {
      if (world_.store.IndexOf(name) == 0) {
        world_.Publish(world_.store.FirstFreeIndex(), name, std::string(name) + ".asc", &inputs_);
      }
    }
    int code = -1;
    auto irrigation = std::make_unique<irrigationclass>(code, capture_.log.get(), &world_.registry, 200, "irrigation",
                                                        path, &world_.store, world_.settings, 0, nullptr, zones_);
    EXPECT_EQ(code, 0);
    return irrigation;
  }

  // The grids evapotranspiration by Wendling reads.
  void PublishEvapotranspirationInputs() {
    const char* names[] = {"temperature", "[elevation_model]", "landuse1", "albedo", "sunshine_duration"};
    int index = 3;
    for (const char* name : names) world_.Publish(index++, name, std::string(name) + ".asc", &inputs_);
  }

  // The grids interception binds (its own output grids take the entries after them).
  void PublishInterceptionInputs() {
    const char* names[] = {"landuse1",           "leaf_area_index1",   "vegetation_coverage_degree1",
                           "pot_transpiration0", "pot_transpiration1", "potential_InterceptionEvap0",
                           "potential_InterceptionEvap1", "real_transpiration0", "real_transpiration1",
                           "precipitation",      "[elevation_model]"};
    for (const char* name : names) {
      if (world_.store.IndexOf(name) == 0) {
        world_.Publish(world_.store.FirstFreeIndex(), name, std::string(name) + ".asc", &inputs_);
      }
    }
  }

  // The grids silting-up binds (its water input among them).
  void PublishSiltingInputs() {
    const char* names[] = {"[elevation_model]", "landuse1", "vegetation_coverage_degree1", "soil_types",
                           "SurfStorSiltingUp", "precipitation"};
    for (const char* name : names) {
      if (world_.store.IndexOf(name) == 0) {
        world_.Publish(world_.store.FirstFreeIndex(), name, std::string(name) + ".asc", &inputs_);
      }
    }
  }

  LogCapture capture_;
  ComponentWorld world_;
  Matrix inputs_{1, 3, 4};
  // The unsaturated zone's subbasins: codes 3 and 5.
  RankedZones zones_{nullptr, {{0, 0, 0, 0.05, 0}, {2, 2, 3, 0.4, 2}, {3, 3, 5, 0.6, 3}}, {0, 0, 0, 1, 0, 2}, 2, 5};
};

TEST_F(SurfaceComponents, EachReadsItsSectionFrame) {
  PublishEvapotranspirationInputs();
  const struct {
    std::string module;
    std::function<int(const std::string&)> method;
  } cases[] = {
      {"evapotranspiration",
       [&](const std::string& p) { return Submodel<verdunstungsmodellklasse>("evapotranspiration", p)->GetMethod(); }},
      {"interception_model",
       [&](const std::string& p) {
         PublishInterceptionInputs();
         return Submodel<interzeptionsmodellklasse>("interception_model", p)->GetInterceptionMethod();
       }},
      {"SiltingUpModel",
       [&](const std::string& p) {
         PublishSiltingInputs();
         return Submodel<siltingupclass>("SiltingUpModel", p)->GetMethod();
       }},
      {"irrigation", [&](const std::string& p) { return Irrigation(p)->GetMethod(); }},
  };
  const int on_methods[] = {3, 12, 1, 1};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].method(kComponentsOn), on_methods[i]) << cases[i].module;
    EXPECT_TRUE(Logged("initializing module " + cases[i].module));
    EXPECT_EQ(cases[i].method(kComponentsOff), 0) << cases[i].module;
    EXPECT_EQ(CodeThrown([&] { cases[i].method(kNoComponentSections); }), 17) << cases[i].module;
  }
}

TEST_F(SurfaceComponents, EvapotranspirationKeepsGridsOnlyWhileOn) {
  PublishEvapotranspirationInputs();
  Matrix radiation(1, 3, 4), snow(1, 3, 4);
  for (const std::string& path : {kComponentsOn, kComponentsOff}) {
    auto et = Submodel<verdunstungsmodellklasse>("evapotranspiration", path);
    et->SetCorrectedRadiation(&radiation);
    et->SetSnowStorage(&snow);
    et->SetSnowMethod(2);
    const bool on = path == kComponentsOn;
    EXPECT_EQ(et->CorrectedRadiation, on ? &radiation : nullptr);
    EXPECT_EQ(et->SnowStorage, on ? &snow : nullptr);
    EXPECT_EQ(et->SnowMethod, 2) << "the snow method is kept in any case";
    et->RunPotentialEvaporation(7, 1, 2, 2021);
    EXPECT_EQ(et->ActDate, on ? (ModelDate{7, 1, 2, 2021}) : ModelDate{}) << "the step starts with the progress line";
    et->Release();
  }
}

TEST_F(SurfaceComponents, TracerGridsOnlyWhileOn) {
  auto tracers = TestTracers(1, 10);
  auto off = Submodel<interzeptionsmodellklasse>("interception_model", kComponentsOff);
  int code = -1;
  EXPECT_EQ(off->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(world_.store.IndexOf("concstor_tracer_1_interception_model"), 0);

  PublishSiltingInputs();
  auto on = Submodel<siltingupclass>("SiltingUpModel", kComponentsOn);
  code = -1;
  EXPECT_EQ(on->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 33) << "no input concentration of the tracer";
  on->ReleaseTracerGrids();
  world_.Publish(world_.store.FirstFreeIndex(), "concflux_tracer_1_input", "c.asc", &inputs_);
  code = -1;
  EXPECT_NE(on->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_GT(world_.store.IndexOf("concstor_tracer_1_SiltingUpModel"), 0);
  on->ReleaseTracerGrids();
  EXPECT_EQ(world_.store.IndexOf("concstor_tracer_1_SiltingUpModel"), 0);
}

TEST_F(SurfaceComponents, IrrigationDemandFollowsTheSubbasinsOfTheUnsaturatedZone) {
  auto on = Irrigation(kComponentsOn);
  IrrigationDemand* demand = on->GetIrrigationDemand();
  ASSERT_NE(demand, nullptr);
  ASSERT_EQ(demand->size(), 3u);
  for (int i = 0; i <= 2; ++i) {
    EXPECT_EQ((*demand)[i].zone_code, zones_.zones[i].zone_code) << i;
    EXPECT_EQ((*demand)[i].area_fraction, zones_.zones[i].area_fraction) << i;
    EXPECT_EQ((*demand)[i].cell_count, 0) << i;
    EXPECT_EQ((*demand)[i].area_sum, 0) << i;
    EXPECT_EQ((*demand)[i].weight_sum, 0) << i;
  }
  EXPECT_EQ(Irrigation(kComponentsOff)->GetIrrigationDemand(), nullptr);
}

TEST_F(SurfaceComponents, IrrigationNeedsTheRoutingArrays) {
  PerTracerArray maxirrig(1, std::vector<double>(3)), from_reservoirs(1, std::vector<double>(3));
  RoutingTargetArrays target;
  AbfrelArrays abfrel;
  const std::string need = "if irrigation is modelled, also routing has to be modelled!";
  const struct {
    const char* name;
    std::function<void(irrigationclass&)> call;
    std::string message;
  } cases[] = {
      {"maxirrig", [&](irrigationclass& i) { i.SetMaxIrrigation(nullptr, &from_reservoirs); },
       need + "\n(Adress of array maxirrig[] is NULL\n\n"},
      {"both", [&](irrigationclass& i) { i.SetMaxIrrigation(nullptr, nullptr); },
       need + "\n(Adress of array maxirrig[] is NULL\n\n"},
      {"maxirrigFromReservoirs", [&](irrigationclass& i) { i.SetMaxIrrigation(&maxirrig, nullptr); },
       need + "\n(Adress of array maxirrigFromReservoirs[] is NULL\n\n"},
      {"routing target", [&](irrigationclass& i) { i.SetRoutingTarget(nullptr); },
       need + " \n(Adress of array routing-target is NULL)\n\n"},
      {"abfrel", [&](irrigationclass& i) { i.SetAbfrel(nullptr); }, need + " \n(Adress of array abfrel is NULL)\n\n"},
  };
  auto on = Irrigation(kComponentsOn);
  auto off = Irrigation(kComponentsOff);
  for (const auto& c : cases) {
    capture_.console.str("");
    EXPECT_EQ(CodeThrown([&] { c.call(*on); }), 60) << c.name;
    EXPECT_EQ(capture_.Text(), c.message) << c.name;
    EXPECT_EQ(CodeThrown([&] { c.call(*off); }), 0) << c.name << ": routing may be off while irrigation is";
  }

  on->SetMaxIrrigation(&maxirrig, &from_reservoirs);
  on->SetRoutingTarget(&target);
  on->SetAbfrel(&abfrel);
  EXPECT_EQ(on->MaxIrrigation, &maxirrig);
  EXPECT_EQ(on->MaxIrrigationFromReservoirs, &from_reservoirs);
  EXPECT_EQ(on->RoutingTarget, &target);
  EXPECT_EQ(on->Abfrel, &abfrel);
}

TEST_F(SurfaceComponents, IrrigationBindsTheTracerStorageOfTheUnsaturatedZone) {
  auto tracers = TestTracers(1, 10);
  Matrix storage(1, 3, 4);
  Matrix input(1, 3, 4);
  auto on = Irrigation(kComponentsOn);
  int code = -1;
  on->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200);
  EXPECT_EQ(code, 33) << "the concentration of the incoming water is missing";
  on->ReleaseTracerGrids();
  world_.Publish(49, "concflux_tracer_1_input", "triinput.grd", &input);
  on->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(on->TracerInput.size(), 2u);
  EXPECT_EQ(on->TracerInput[1], &input);
  EXPECT_EQ(CodeThrown([&] { on->LinkTracerStorage(); }), 33);

  world_.Publish(50, "concstor_tracer_1_unsatzon_model", "tristore.grd", &storage);
  on->LinkTracerStorage();
  ASSERT_EQ(on->TracerStorage.size(), 2u);
  EXPECT_EQ(on->TracerStorage[1], &storage);

  auto off = Irrigation(kComponentsOff);
  off->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200);
  off->LinkTracerStorage();
  EXPECT_TRUE(off->TracerStorage.empty());
}

}  // namespace

}  // namespace surface_components_test
