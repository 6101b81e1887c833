// Irrigation with the routing objects: two tributaries (zones 7 and 3) drain into subbasin 5. Each
// tributary's river pays its own withdrawal, the availability below them falls by what both took,
// and the routing takes from each river what irrigation counted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "routing/routing_test_bench.h"
#include "surface/irrigation_model.h"

namespace irrigation_network_test {

namespace {

// A channel without translation (1 m long) and without flood plains.
const std::string kShortChannel =
    ": kh = 0, kv = 0, Bh = 3, Bv = 20, Th = 10, Mh = 25, Mv = 15, I = 0.002, L = 1, AE = 20\n";

TEST(IrrigationNetwork, EachTributaryPaysItsOwnWithdrawal) {
  RoutingBench bench("irrigation_network");
  RoutingSection section;
  section.line3 = "1 1000 4 1";
  section.descriptions = "TG 5 (AE = 0.07, f = 1)\n  OL 7" + kShortChannel + "  OL 3" + kShortChannel;
  ASSERT_EQ(bench.Build(section), 0) << bench.capture.Text();
  abflussmodellklasse& routing = *bench.routing;
  ComponentWorld& world = bench.world;
  const int i3 = world.code_map[3], i5 = world.code_map[5], i7 = world.code_map[7];

  // Cells of zones 7 and 3 are irrigated from surface water: 2 mm per hour on 1 January.
  IrrigationTable rules(2);
  rules[0].code = 1;
  rules[1].method = 1;
  rules[1].origin = 2;
  rules[1].tabcnt = 1;
  rules[1].months = {0, 1};
  rules[1].days = {0, 1};
  rules[1].amounts = {0, 48};
  world.settings.IrrigationRules = &rules;
  constexpr double N = -9999;
  Matrix precipitation(1, 3, 4), codes(1, 3, 4), pumping(1, 3, 4), amounts(1, 3, 4), soil(1, 3, 4);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) {
      const double zone = world.zone_grid[r][c];
      codes[r][c] = zone == 7 || zone == 3 ? 1 : N;
      amounts[r][c] = zone == N ? N : 0;
    }
  }
  int index = 20;
  for (auto [name, grid] : std::vector<std::pair<const char*, Matrix*>>{
           {"precipitation", &precipitation}, {"irrigation_codes", &codes}, {"Max_Pumping", &pumping},
           {"irrigation_amounts", &amounts}, {"SB_1_grid", &soil}, {"SBLOW_grid", &soil}, {"SBHIGH_grid", &soil},
           {"ETR2ETP", &soil}, {"root_depth1", &soil}}) {
    world.Publish(index++, name, std::string(name) + ".asc", grid);
  }
  int code = -1;
  irrigationclass irrigation(code, bench.capture.log.get(), &world.registry, 200, "irrigation",
                             std::string(FLUMO_FIXTURES) + "/irrigation/component.ini", &world.store, world.settings,
                             0, nullptr, bench.Zones());
  ASSERT_EQ(code, 0) << bench.capture.Text();

  // Wired as the run object wires them, with a river-flow table of our own.
  PerTracerArray runoff(1, std::vector<double>(4, 0.0));
  runoff[0][static_cast<std::size_t>(i7)] = 1.0;
  runoff[0][static_cast<std::size_t>(i3)] = 3.0;
  RiverflowTable rivers(4);
  routing.SetRunoffInput(&runoff);
  routing.InitLakeModel(false);
  routing.InitRouting();
  routing.SetIrrigationDemand(irrigation.GetIrrigationDemand());
  routing.LinkRiverflowTable(&rivers);
  routing.SetReady(1);
  irrigation.SetRiverflowTable(&rivers);
  irrigation.SetMaxIrrigation(routing.GetMaxIrrig(), routing.GetMaxIrrigFromReservoirs());
  irrigation.SetRoutingTarget(routing.GetRoutingTarget());
  irrigation.SetAbfrel(routing.GetAbfrel());
  const std::vector<int>& downstream = (*routing.GetRoutingTarget())[1];
  ASSERT_EQ(downstream[static_cast<std::size_t>(i7)], i5);
  ASSERT_EQ(downstream[static_cast<std::size_t>(i3)], i5);

  // Hour 1: the initial routings offered the tributaries' runoff; 7 asks 2 mm and gets its 1 mm.
  // Routing offers it again for hour 2.
  irrigation.RunStep(1, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(amounts[1][1], 1.0);
  routing.RunStep(1, 1, 1, 2021);
  const PerTracerArray& maxirrig = *routing.GetMaxIrrig();
  ASSERT_DOUBLE_EQ(maxirrig[0][static_cast<std::size_t>(i7)], 1.0);
  ASSERT_DOUBLE_EQ(maxirrig[0][static_cast<std::size_t>(i3)], 3.0);
  ASSERT_NE(rivers[static_cast<std::size_t>(i7)].stretch, 0);
  ASSERT_NE(rivers[static_cast<std::size_t>(i3)].stretch, 0);
  const RiverflowTable before = rivers;

  // Hour 2: 7 asks 2 mm and gets the 1 mm of its river; 3 asks 2 mm of its 3 mm.
  irrigation.RunStep(2, 1, 1, 2021);
  const SurfaceWaterShares& s = irrigation.LastShares;
  EXPECT_DOUBLE_EQ(s.river[static_cast<std::size_t>(i7)], 1.0);
  EXPECT_DOUBLE_EQ(s.river[static_cast<std::size_t>(i3)], 2.0);
  EXPECT_DOUBLE_EQ(amounts[1][1], 1.0) << "zone 7 short: half of its 2 mm";
  EXPECT_DOUBLE_EQ(amounts[1][3], 2.0) << "zone 3 covered";
  const double area = world.zones[0].area_fraction;
  const double a7 = world.zones[static_cast<std::size_t>(i7)].area_fraction;
  const double a3 = world.zones[static_cast<std::size_t>(i3)].area_fraction;
  EXPECT_NEAR(rivers[static_cast<std::size_t>(i7)].flowm3s,
              std::max(0.0, before[static_cast<std::size_t>(i7)].flowm3s - 1.0 * area * a7 / 3.6), 1e-15);
  EXPECT_NEAR(rivers[static_cast<std::size_t>(i3)].flowm3s,
              std::max(0.0, before[static_cast<std::size_t>(i3)].flowm3s - 2.0 * area * a3 / 3.6), 1e-15)
      << "3 pays its own withdrawal only, not 7's";
  EXPECT_EQ(maxirrig[0][static_cast<std::size_t>(i5)], 1.0) << "5 asks nothing";

  // Routing takes from each river what irrigation counted there.
  routing.RunStep(2, 1, 1, 2021);
  const IrrigationDemand& d = *irrigation.GetIrrigationDemand();
  EXPECT_DOUBLE_EQ(d[static_cast<std::size_t>(i7)].cell_count, 1.0);
  EXPECT_DOUBLE_EQ(d[static_cast<std::size_t>(i3)].cell_count, 2.0);
  routing.Release();
  irrigation.Release();
}

}  // namespace

}  // namespace irrigation_network_test
