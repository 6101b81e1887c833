// The demo basin with the soil heat model on, run by the program over its first days with the
// explicit and the implicit scheme: no column leaves the possible temperature range, and the files
// are the same at 1 and 4 threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e_support.h"

namespace soil_heat_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo's control text over its first five days with "[heat_transfer]" of the given method.
std::string HeatControl(int method) {
  std::string text = ReadFile(kDemo / "control.ini");
  const std::string end = "24          # end hour\n31          # end day\n12          # end month";
  std::size_t at = text.find(end);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos)
    text.replace(at, end.size(), "24          # end hour\n5           # end day\n1           # end month");
  std::string heat = "[heat_transfer]\n1\n" + std::to_string(method) + "\n0\n0\n12\n-0.007\n";
  for (const char* v : {"800", "1500", "0.58", "1e-10", "0.5562", "2.33", "4187", "1940", "2090", "334000", "1000",
                        "1.22", "0.5", "60", "1800", "1", "1"}) {
    heat += std::string(v) + "\n";
  }
  heat += "temper.txt\nthaw.tab 2001\ntemper.stack\n0\nthawdepth.asc\n0\n\n";
  at = text.find("[unsatzon_tuning]");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.insert(at, heat);
  return text;
}

FlumoRun RunDemo(const std::string& name, const std::string& control, const char* threads) {
  const fs::path dir = FreshDir("soil_heat_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", control);
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  FlumoRun run = RunFlumo(dir, "control.ini");
  return run;
}

TEST(SoilHeatEndToEnd, SameFilesAtOneAndFourThreadsWithBothSchemes) {
  for (const int method : {1, 11}) {
    const std::string m = std::to_string(method);
    const FlumoRun one = RunDemo("m" + m + "_threads_1", HeatControl(method), "1");
    const FlumoRun four = RunDemo("m" + m + "_threads_4", HeatControl(method), "4");
    ASSERT_EQ(one.exit_status, 0) << one.console;
    ASSERT_EQ(four.exit_status, 0) << four.console;
    EXPECT_NE(one.File("output/thaw.tab").find("soil thaw depth [m] _submodel:unsatzon_model"), std::string::npos);
    EXPECT_EQ(one.console.find("left the possible range"), std::string::npos) << method;
    for (const char* file : {"output/thaw.tab", "output/temper.txt", "output/qd.tab", "output/sb2.tab",
                             "output/theta.txt"}) {
      EXPECT_EQ(one.File(file), four.File(file)) << method << " " << file;
    }
  }
}

}  // namespace

}  // namespace soil_heat_e2e_test
