// Permafrost end to end: the winter basin with thaw coefficient, thaw depth and root depth grids.
// The thaw depth follows the snow-free days of every cell, never exceeds alpha * sqrt(days of the
// run), freezes back under the winter snow, and is the same at 1 and 4 threads; a run split in two
// through its grids equals one long run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace permafrost_e2e_test {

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

FlumoRun RunPermafrost(const std::string& name, const std::string& control = PermafrostControl(),
                       std::optional<fs::path> folder = {}) {
  const fs::path where = folder ? *folder : FreshDir("permafrost_" + name);
  if (!fs::exists(where / "grids")) {
    CopyFixture("snow/winter/grids", where);
    CopyFixture("snow/winter/stations", where);
    CopyFixture("snow/permafrost", where);
  }
  WriteFile(where / "control.ini", control);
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

// The thaw depth and the snow-free and snow-cover days as standard grids written at the end (as
// text), the snow storages likewise: a first part to 10 March (zone 3 bare and thawing again, snow
// elsewhere) and a second part from 11 March that reads them equal one long run in every table and
// end grid.
TEST(PermafrostRun, RunSplitThroughItsGridsEqualsOneLongRun) {
  std::string control = PermafrostControl();
  control = Replaced(control, "[standard_grids]\n6\n", "[standard_grids]\n8\n");
  control = Replaced(control, "permafrost/thaw_depth.asc PermafrostThawDepth 0\n",
                     "permafrost/thaw_depth.asc PermafrostThawDepth fillcode = 0 writecode = 3 outname = thaw_end.asc\n"
                     "permafrost/thaw_depth.asc SnowFreeDaysGrid fillcode = 0 defaultValue = 0 writecode = 3 "
                     "outname = free_end.asc\n"
                     "permafrost/thaw_depth.asc SnowCoverDaysGrid fillcode = 0 defaultValue = 0 writecode = 3 "
                     "outname = cover_end.asc\n");
  const std::string end = "24          # end hour\n20          # end day\n3           # end month";
  const std::string start = "12          # start hour\n1           # start day\n1           # start month";
  const FlumoRun whole = RunPermafrost("split_whole", control);
  ASSERT_EQ(whole.exit_status, 0) << whole.console;
  const fs::path parts = FreshDir("permafrost_split_parts");
  const FlumoRun first = RunPermafrost("", Replaced(control, end, "24\n10\n3"), parts);
  ASSERT_EQ(first.exit_status, 0) << first.console;
  const auto first_thaw = TableValues(first.File("thaw.tab"));
  ASSERT_FALSE(first_thaw.empty());
  EXPECT_GT(first_thaw.back()[2], 0) << "zone 3 thaws on the split date";

  std::string second = Replaced(control, start, "12\n11\n3");
  second = Replaced(second, "0           # readgrid: cold start", "1           # readgrid");
  second = Replaced(second, "permafrost/thaw_depth.asc PermafrostThawDepth", "thaw_end.asc PermafrostThawDepth");
  second = Replaced(second, "permafrost/thaw_depth.asc SnowFreeDaysGrid", "free_end.asc SnowFreeDaysGrid");
  second = Replaced(second, "permafrost/thaw_depth.asc SnowCoverDaysGrid", "cover_end.asc SnowCoverDaysGrid");
  // The second part reads the end grids of the first where it left them, beside the control file.
  const FlumoRun continued = RunPermafrost("", second, parts);
  ASSERT_EQ(continued.exit_status, 0) << continued.console;
  for (const char* table : {"thaw.tab", "storage.tab", "outflow.tab"}) {
    const auto long_rows = TableValues(whole.File(table));
    const auto part_rows = TableValues(continued.File(table));
    ASSERT_FALSE(part_rows.empty()) << table;
    ASSERT_GT(long_rows.size(), part_rows.size()) << table;
    const std::size_t offset = long_rows.size() - part_rows.size();
    for (std::size_t k = 0; k < part_rows.size(); ++k) {
      EXPECT_EQ(part_rows[k], long_rows[offset + k]) << table << " row " << k;
    }
  }
  for (const char* grid : {"thaw_end.asc", "free_end.asc", "cover_end.asc", "solid.asc", "total.asc"}) {
    EXPECT_TRUE(continued.File(grid) == whole.File(grid)) << grid;
  }
}

}  // namespace

}  // namespace permafrost_e2e_test
