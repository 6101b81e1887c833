// The water input chain of the demo basin over its first winter with interception after snow
// (method 1) and before it (method 11): per zone and day, what enters the bucket leaves it as
// throughfall and evaporation or stays in it, and the snow model's balance closes on the grid it
// takes; the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace interception_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo from 1 January to 31 March with the given interception method and daily zone tables of
// interception evaporation, snow evaporation and the real evapotranspiration.
std::string DemoControl(int method) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month",
                  "24          # end hour\n31          # end day\n3           # end month");
  text = Replaced(text, "interception_evaporation.tab 4366", "interception_evaporation.tab 2001");
  text = Replaced(text, "evs.tab 0", "evs.tab 2001");
  text = Replaced(text, "1                             # method: after snow",
                  std::to_string(method) + "                            # method");
  return text;
}

FlumoRun RunDemo(const std::string& name, const std::string& control, const char* threads) {
  const fs::path dir = FreshDir("interception_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", control);
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  FlumoRun run = RunFlumo(dir, "control.ini");
  return run;
}

// Rows of zone values (3, 5, 7 and the domain) of a table, after its three header lines.
std::vector<std::vector<double>> Rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 3 && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    double v = 0;
    for (int k = 0; k < 4; ++k) fields >> v;
    std::vector<double> row;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// Checks input = outflow + evaporation + storage change for every zone and day (storages start at 0).
void ExpectBalance(const FlumoRun& r, const std::string& what, const std::string& input, const std::string& outflow,
                   const std::string& evaporation, const std::string& storage, double tolerance) {
  const auto in = Rows(r.File("output/" + input));
  const auto out = Rows(r.File("output/" + outflow));
  const auto evap = Rows(r.File("output/" + evaporation));
  const auto stored = Rows(r.File("output/" + storage));
  ASSERT_EQ(in.size(), 91u) << what << " " << input;
  for (const auto* table : {&out, &evap, &stored}) ASSERT_EQ(table->size(), in.size()) << what;
  double total_in = 0;
  for (std::size_t d = 0; d < in.size(); ++d) {
    for (std::size_t z = 0; z < 4; ++z) {
      const double before = d == 0 ? 0 : stored[d - 1][z];
      EXPECT_NEAR(in[d][z], out[d][z] + evap[d][z] + stored[d][z] - before, tolerance)
          << what << ": day " << d + 1 << " column " << z;
    }
    total_in += in[d][3];
  }
  EXPECT_GT(total_in, 50) << what << ": a winter's water passes";
}

TEST(InterceptionEndToEnd, MethodOneTakesTheSnowCoverOutflow) {
  const FlumoRun r = RunDemo("method_1", DemoControl(1), "1");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  // The snow model takes the precipitation; the bucket takes what leaves the snow cover.
  ExpectBalance(r, "snow", "precipitation.tab", "snowcover_outflow.tab", "evs.tab", "snow_storage.tab", 2e-3);
  ExpectBalance(r, "bucket", "snowcover_outflow.tab", "throughfall.tab", "interception_evaporation.tab",
                "interception_storage.tab", 2e-4);
  const auto evaporation = Rows(r.File("output/interception_evaporation.tab"));
  double sum = 0;
  for (const auto& row : evaporation) sum += row[3];
  EXPECT_GT(sum, 1) << "the bucket evaporates";
  // The progress lines of the step in their order.
  const std::size_t evaporation_line = r.console.find("snow_evaporation 2.1.2000");
  const std::size_t snow_line = r.console.find("snow_model 2.1.2000");
  const std::size_t interception_line = r.console.find("interception_model 2.1.2000");
  const std::size_t real_line = r.console.find("real evapotranspir. 2.1.2000");
  EXPECT_LT(evaporation_line, snow_line);
  EXPECT_LT(snow_line, interception_line);
  EXPECT_LT(interception_line, real_line);
  EXPECT_NE(real_line, std::string::npos);
}

TEST(InterceptionEndToEnd, MethodElevenFeedsTheSnowModel) {
  const FlumoRun r = RunDemo("method_11", DemoControl(11), "1");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  // The precipitation table has 3 decimals.
  ExpectBalance(r, "bucket", "precipitation.tab", "throughfall.tab", "interception_evaporation.tab",
                "interception_storage.tab", 6e-4);
  ExpectBalance(r, "snow", "throughfall.tab", "snowcover_outflow.tab", "evs.tab", "snow_storage.tab", 2e-3);
  EXPECT_LT(r.console.find("interception_model 2.1.2000"), r.console.find("snow_model 2.1.2000"));
}

TEST(InterceptionEndToEnd, SameFilesAtOneAndFourThreads) {
  const FlumoRun one = RunDemo("threads_1", DemoControl(1), "1");
  const FlumoRun four = RunDemo("threads_4", DemoControl(1), "4");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/throughfall.tab", "output/interception_evaporation.tab",
                           "output/interception_storage.tab", "output/interception_storage.asc",
                           "output/throughfall_0003.sum", "output/etr.tab", "output/evs.tab", "output/qd.tab",
                           "output/snow_storage.tab"}) {
    EXPECT_FALSE(one.File(file).empty()) << file;
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
}

}  // namespace

}  // namespace interception_e2e_test
