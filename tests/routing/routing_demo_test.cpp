#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "routing_test_bench.h"
#include "setup/defaultini.h"

namespace routing_demo_test {

namespace {

namespace fs = std::filesystem;

// The demo's routing network, preprocessed as a run reads it (and switched on): 7 -> 3 -> 5, the
// outlet, with one table file per channel and the gauge of subbasin 5 in column 1.
TEST(RoutingDemo, DemoNetworkParses) {
  RoutingBench bench("demo");
  const fs::path demo = fs::path(FLUMO_FIXTURES) / ".." / ".." / "examples" / "demo" / "control.ini";
  fs::copy_file(demo, "control.ini");
  std::string expanded;
  {
    int code = -1;
    defaultini setup(code, bench.capture.log.get(), "control.ini", nullptr, 0, defaultini::kModelVariant, nullptr);
    ASSERT_EQ(code, 0);
    setup.PreprocessControlFile("control.ini", expanded);
  }
  std::string text = ReadFile(expanded);
  const std::string head = "[routing_model]\n";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos);
  text.replace(at + head.size(), text.find('\n', at + head.size()) - at - head.size(), "1");

  ASSERT_EQ(bench.Build(text), 0) << bench.capture.Text();
  const abflussmodellklasse& r = *bench.routing;
  EXPECT_EQ(r.stretchCount, 2);
  EXPECT_EQ(r.SubIntervals, 24);
  EXPECT_EQ(r.RoutingTarget[1], (std::vector<int>{0, 2, 0, 1})) << "7 -> 3 -> 5";
  EXPECT_EQ(r.RoutingTarget[2], (std::vector<int>{0, 1, 2, 0}));
  EXPECT_TRUE(fs::exists(bench.Dir() / "wq_table.001"));
  EXPECT_TRUE(fs::exists(bench.Dir() / "wq_table.003"));
  EXPECT_TRUE(fs::exists(bench.Dir() / "routed_discharge.tab"));
  EXPECT_EQ(r.gaugeColumn[2], 1) << "subbasin 5 (index 2) is gauged; its observed file is not in this directory";
  bench.routing->Release();
}

}  // namespace

}  // namespace routing_demo_test
