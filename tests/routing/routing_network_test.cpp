#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "routing_test_bench.h"

namespace routing_network_test {

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return ReadFile(fs::path(FLUMO_FIXTURES) / "routing" / name); }

// Subbasin indices of the three-zone world: code 3 -> 1, 5 -> 2, 7 -> 3.
constexpr int k3 = 1, k5 = 2, k7 = 3;

// The network of the fixture: 7 flows through a channel into 3, 3 (with everything above it) and a
// constant inflow through channels into 5, the outlet. Its table files match the fixture byte by byte.
TEST(RoutingNetwork, ThreeSubbasinsBuiltEndToEnd) {
  RoutingBench bench("network");
  ASSERT_EQ(bench.Build(Fixture("network.ini")), 0) << bench.capture.Text();
  abflussmodellklasse& r = *bench.routing;

  for (const char* line : {"number inbetween areas (routings)    : 2\n", "number tributaries  total      (OL)  : 2\n",
                           " - flowing into another at the end   : 2\n", " - flowing into another at the start : 0\n",
                           "so the total of routingchannels is   : 2\n", "number of inflows              (ZL)  : 1\n",
                           "number of abstractions         (AL)  : 0\n", "number reservoirs              (SP)  : 0\n",
                           "reading routing description 1\n", "reading routing description 2\n"}) {
    EXPECT_TRUE(bench.Logged(line)) << line;
  }
  EXPECT_FALSE(bench.Logged("Basin ")) << "both basin areas agree with the zone grid";

  ASSERT_EQ(r.stretchCount, 2);
  EXPECT_EQ(r.RoutingTarget[0], (std::vector<int>{0, k7, k3, 0, 0, 0, 0})) << "tributaries in routing order";
  EXPECT_EQ(r.RoutingTarget[1], (std::vector<int>{0, k5, 0, k3})) << "7 -> 3 -> 5, 5 the outlet";
  EXPECT_EQ(r.RoutingTarget[2], (std::vector<int>{0, 1, 2, 0})) << "stretches of the TG subbasins 3 and 5";
  EXPECT_DOUBLE_EQ(r.Abfrel[0][k3], 4.0 / 7) << "3 collects 3 and 7";
  EXPECT_DOUBLE_EQ(r.Abfrel[0][k5], 1.0) << "5 collects the whole domain";
  EXPECT_DOUBLE_EQ(r.Abfrel[0][k7], 2.0 / 7);
  EXPECT_EQ(r.Abfrel[1], (std::vector<double>{1, 1, 1, 1}));

  const routingclass& upper = *r.stretches[1];
  EXPECT_EQ(upper.tgCode, 3);
  EXPECT_EQ(upper.channelCode, (std::vector<int>{3, 7}));
  EXPECT_DOUBLE_EQ(upper.areaShare[0], 0.5);
  EXPECT_DOUBLE_EQ(upper.areaShare[1], 0.5);
  const routingclass& lower = *r.stretches[2];
  EXPECT_EQ(lower.channelCode, (std::vector<int>{5, 3, 1}));
  EXPECT_DOUBLE_EQ(lower.areaShare[0], 3.0 / 7) << "the TG's own share";
  EXPECT_DOUBLE_EQ(lower.areaShare[1], 4.0 / 7) << "the accumulated basin of 3";
  EXPECT_EQ(lower.areaShare[2], 0) << "an inflow channel has no area share";
  EXPECT_EQ(lower.inflowMode[1], routingclass::kConstant);
  EXPECT_EQ(lower.inflowValue[0][1], 0.5);
  EXPECT_EQ(lower.subIntervals, 4);
  EXPECT_EQ(r.SubIntervals, 4);

  for (const char* name : {"wq_table.003", "wq_table.001", "wq_tabZL.001"}) {
    EXPECT_EQ(ReadFile(bench.Dir() / name), Fixture(std::string("network_expected/") + name)) << name;
  }
  EXPECT_GT(bench.world.store.IndexOf("PrecOnLakes"), 0);
  EXPECT_TRUE(ReadFile(bench.Dir() / "routed.tab").find("routed discharge [mm per subbasin] ") != std::string::npos);
  EXPECT_TRUE(
      bench.Logged("error opening observed.txt\nRouting will be done without comparison to observed "
                   "discharge data!\n"));

  r.Release();
  EXPECT_TRUE(bench.Logged(" free memory TG 3, OL 1 (Subb. 7) Rest... ok\n"));
  EXPECT_TRUE(bench.Logged(" free memory TG 5, OL 1 (Subb. 3), (only ZL's), --> ZLs... 1, Rest... ok\n"));
  EXPECT_EQ(bench.world.store.IndexOf("PrecOnLakes"), 0);
}

}  // namespace

}  // namespace routing_network_test
