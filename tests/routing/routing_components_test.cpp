#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "component_world.h"
#include "framework/log_capture.h"
#include "routing/discharge_routing_model.h"
#include "routing/surface_routing_model.h"

namespace routing_components_test {

namespace {

class RoutingComponents : public ::testing::Test {
 protected:
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  std::unique_ptr<surfaceroutingclass> SurfaceRouting(const std::string& path) {
    int code = -1;
    auto routing =
        std::make_unique<surfaceroutingclass>(code, capture_.log.get(), &world_.registry, 200, "SurfaceRoutingModel",
                                              path, &world_.store, world_.settings, 0, nullptr, 4);
    EXPECT_EQ(code, 0);
    return routing;
  }
  std::unique_ptr<abflussmodellklasse> Routing(const std::string& path) {
    int code = -1;
    auto routing = std::make_unique<abflussmodellklasse>(code, capture_.log.get(), &world_.registry, 200,
                                                         "routing_model", path, &world_.store, world_.settings, 0,
                                                         nullptr, zones_, 2, tracers_.data(), 1);
    EXPECT_EQ(code, 0);
    return routing;
  }

  LogCapture capture_;
  ComponentWorld world_;
  RankedZones zones_{nullptr, {{0, 0, 0, 0.05, 0}, {2, 2, 3, 0.4, 2}, {3, 3, 5, 0.6, 3}}, {0, 0, 0, 1, 0, 2}, 2, 5};
  std::vector<TracerRecord> tracers_ = TestTracers(2, 0.5);
};

// The surface routing submodel while on is tested with its own grids in surface_routing_setup_test.cpp.
TEST_F(RoutingComponents, SurfaceRoutingOffHandsOverNull) {
  auto off = SurfaceRouting(kComponentsOff);
  int code = -1;
  EXPECT_EQ(off->InitTracerGrids(code, 2, tracers_.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(off->GetQg(), nullptr);
  PerTracerArray qbb;
  off->SetUnsatzonQBb(&qbb);
  EXPECT_EQ(off->UnsatzonQBb, nullptr);
  EXPECT_EQ(CodeThrown([&] { SurfaceRouting(kNoComponentSections); }), 17);
}

TEST_F(RoutingComponents, RoutingOwnsTheIrrigationArraysWhileOn) {
  auto on = Routing(kComponentsOn);
  ASSERT_NE(on->GetMaxIrrig(), nullptr);
  EXPECT_EQ(on->GetMaxIrrig()->size(), 3u) << "water and two tracers";
  EXPECT_EQ((*on->GetMaxIrrig())[2].size(), 3u) << "subbasins 0..2";
  EXPECT_EQ(on->GetMaxIrrigFromReservoirs()->size(), 3u);
  const RoutingTargetArrays& target = *on->GetRoutingTarget();
  EXPECT_EQ(target[0].size(), 5u);
  EXPECT_EQ(target[1].size(), 3u);
  EXPECT_EQ(target[2].size(), 3u);
  EXPECT_EQ((*on->GetAbfrel())[1].size(), 3u);

  EXPECT_EQ(CodeThrown([&] { on->SetRunoffInput(nullptr); }), 43);
  EXPECT_TRUE(
      Logged("No valid discharges for discharge routing!\nYou have to run the model including at least "
             "precipitation interpolation and soil model\nif discharges are wished.\n"));
  PerTracerArray runoff(3, std::vector<double>(3));
  on->SetRunoffInput(&runoff);
  EXPECT_EQ(on->RunoffInput, &runoff);

  auto off = Routing(kComponentsOff);
  EXPECT_EQ(off->GetMaxIrrig(), nullptr);
  EXPECT_EQ(off->GetMaxIrrigFromReservoirs(), nullptr);
  EXPECT_EQ(off->GetRoutingTarget(), nullptr);
  EXPECT_EQ(off->GetAbfrel(), nullptr);
  EXPECT_EQ(CodeThrown([&] { off->SetRunoffInput(nullptr); }), 0) << "nothing is routed while off";
  off->RunStep(1, 2, 3, 2021);
  EXPECT_EQ(off->ActDate, ModelDate{});
}

TEST_F(RoutingComponents, RoutingDecayPerStepAndPerSubInterval) {
  auto on = Routing(kComponentsOn);
  on->SubIntervals = 4;
  tracers_[2].radioactive = 1;
  tracers_[2].half_time = 0;
  int code = -1;
  on->InitTracerGrids(code, 2, tracers_.data(), &world_.registry, 200);
  EXPECT_EQ(code, 0);
  EXPECT_DOUBLE_EQ(tracers_[1].DecayFactor, std::exp(-(60.0 / 1440) / (0.5 * 1.442695041111)));
  EXPECT_DOUBLE_EQ(tracers_[1].RoutingDecayFactor, std::exp(-(15.0 / 1440) / (0.5 * 1.442695041111)));
  EXPECT_EQ(tracers_[2].DecayFactor, 0) << "a half time of 0 days";
  EXPECT_EQ(tracers_[2].RoutingDecayFactor, 0);
}

}  // namespace

}  // namespace routing_components_test
