// Permafrost end to end: the winter basin with thaw coefficient, thaw depth and root depth grids.
// The thaw depth follows the snow-free days of every cell, never exceeds alpha * sqrt(days of the
// run), freezes back under the winter snow, and is the same at 1 and 4 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kWinter = fs::path(FLUMO_FIXTURES) / "snow" / "winter";

std::string PermafrostControl() {
  std::string text = ReadFile(kWinter / "control.ini");
  text = Replaced(text, "[standard_grids]\n3\n", "[standard_grids]\n6\n");
  text = Replaced(text, "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2 writecode = 0\n",
                  "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2 writecode = 0\n"
                  "permafrost/thaw_coefficient.asc ThawCoeffPermaFrost 0\n"
                  "permafrost/thaw_depth.asc PermafrostThawDepth 0\n"
                  "permafrost/root_depth.asc root_depth1 0\n");
  text += "\n[permafrost]\n"
          "1           # Permafrost-Method: alpha * sqrt(snow-free days)\n"
          "10          # Min_Snow_Age_Refreeze, days\n"
          "5           # Max_SWE_SnowFree, mm\n"
          "thaw.tab 2001\n"
          "1e-7        # reduced k_sat, m/s\n";
  return text;
}

FlumoRun RunPermafrost(const std::string& name) {
  const fs::path where = FreshDir("permafrost_" + name);
  CopyFixture("snow/winter/grids", where);
  CopyFixture("snow/winter/stations", where);
  CopyFixture("snow/permafrost", where);
  WriteFile(where / "control.ini", PermafrostControl());
  return RunFlumo(where, "control.ini");
}

TEST(PermafrostRun, ThawDepthFollowsTheSnowCoverAndIsTheSameAtFourThreads) {
  FlumoRun runs[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    const ScopedEnv env{{"OMP_NUM_THREADS", threads[k]}, {"OMP_SCHEDULE", "dynamic,1"}, {"OMP_WAIT_POLICY", "passive"}};
    runs[k] = RunPermafrost(std::string("threads_") + threads[k]);
    ASSERT_EQ(runs[k].exit_status, 0) << runs[k].console;
  }
  EXPECT_TRUE(runs[0].File("thaw.tab") == runs[1].File("thaw.tab"));
  EXPECT_TRUE(runs[0].File("storage.tab") == runs[1].File("storage.tab"));

  const auto thaw = TableValues(runs[0].File("thaw.tab"));
  const auto storage = TableValues(runs[0].File("storage.tab"));
  ASSERT_EQ(thaw.size(), 80u * 2);
  ASSERT_EQ(storage.size(), thaw.size());
  // The first half day is bare everywhere: 0.1 * sqrt(0.5) m.
  for (std::size_t z = 0; z < 4; ++z) EXPECT_NEAR(thaw[0][z], 0.1 * std::sqrt(0.5), 1e-4) << z;
  for (std::size_t k = 0; k < thaw.size(); ++k) {
    for (std::size_t z = 0; z < 4; ++z) {
      EXPECT_GE(thaw[k][z], 0);
      EXPECT_LE(thaw[k][z], 0.1 * std::sqrt((k + 1) / 2.0) + 1e-4) << k << " " << z;
    }
  }
  // The highest zone lies under snow for far longer than 10 days: its ground has frozen back.
  EXPECT_GT(storage[2 * 55][3], 100);
  EXPECT_EQ(thaw[2 * 55][3], 0);
  // The valley is bare at the end and thawing again.
  EXPECT_EQ(storage.back()[2], 0);
  EXPECT_GT(thaw.back()[2], 0);
}

}  // namespace
