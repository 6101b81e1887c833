// Counts of the control file above what a real run needs, in a copy of the demo basin: each stops
// the set-up with code 17 (a table's own code for its count) and a FATAL entry naming the count's section, its line and the bound with
// its reason, before anything is sized from it (the program's peak memory stays under 300 MB). A
// count of grids whose lines are missing names the grid and the line found instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "flumo_child.h"
#include "split_run_support.h"

namespace count_bounds_e2e_test {

namespace {

namespace fs = std::filesystem;

struct CountCase {
  const char* name;
  const char* from;  // text of the demo's control file, its last line the count
  const char* to;
  const char* fatal;  // the message up to the line
  const char* line;  // the line named (at or after the count) as the expanded copy holds it: no comment
  int code = 17;     // a table reader's own code
};

// The user's line number of the first line at or after the text changed that begins with line.
long LineOf(const std::string& control, const std::string& changed, const std::string& line) {
  const std::size_t from = control.find(changed);
  const std::size_t at = from == std::string::npos ? from : control.find("\n" + line, from == 0 ? 0 : from - 1);
  EXPECT_NE(at, std::string::npos) << line;
  if (at == std::string::npos) return 0;
  return static_cast<long>(std::count(control.begin(), control.begin() + static_cast<long>(at) + 1, '\n')) + 1;
}

class CountBoundsEndToEnd : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountBoundsEndToEnd, ACountAboveItsBoundStopsNamingSectionLineAndBound) {
  const CountCase& c = GetParam();
  const std::string control = Replaced(split_run::DemoOver({1, 1, 2000}, {2, 1, 2000}), c.from, c.to);
  const fs::path dir = split_run::DemoFolder(std::string("count_") + c.name, control);
  FlumoChild flumo(dir, {"control.ini"}, {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
  ASSERT_TRUE(flumo.Started());
  const FlumoChild::End end = flumo.Wait(std::chrono::seconds(120));
  const std::string console = flumo.Console();
  EXPECT_EQ(end.exit_status, c.code) << console;
  const std::string where =
      "line " + std::to_string(LineOf(control, c.to, c.line)) + " of control.ini: \"" + std::string(c.line) + "\"";
  const std::size_t at = console.find(std::string("FATAL: ") + c.fatal);
  ASSERT_NE(at, std::string::npos) << console;
  EXPECT_NE(console.find(where, at), std::string::npos) << where << "\n" << console;
  EXPECT_LT(end.peak_mb, 300.0) << "peak memory of the program, MB";
  RecordProperty("peak_mb", std::to_string(end.peak_mb));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CountBoundsEndToEnd,
    ::testing::Values(
        // 398 MB for a table of read codes, then a message naming neither section nor line.
        CountCase{"variable_grids", "[variable_grids]\n0           # no variable grids",
                  "[variable_grids]\n100000000   # no variable grids",
                  "error in control file, the number of grids of [variable_grids] is 100000000, above its bound of ",
                  "100000000"},
        CountCase{"variable_grid_line_missing", "[variable_grids]\n0           # no variable grids",
                  "[variable_grids]\n1           # one grid",
                  "error in control file, [variable_grids]: variable grid 1 of 1 needs a line with its file name, "
                  "identifier, fill code and default value, not ",
                  "[landuse_table]"},
        // The first day did not end in 15 minutes.
        CountCase{"substeps", "[soil_surface_groundwater_substeps]\n1", "[soil_surface_groundwater_substeps]\n1000000",
                  "error in control file, the sub-step count of [soil_surface_groundwater_substeps] is 1000000, above "
                  "its bound of 1440 (one-minute sub-steps of a daily model step); at ",
                  "1000000"},
        // 5.4 GB within 141 s.
        CountCase{"radiation_splittings", "24                            # sub-intervals of the day",
                  "100000000                     # sub-intervals of the day",
                  "error in control file, the number of splittings of [radiation_correction] is 100000000, above its "
                  "bound of 1440 (sub-intervals of one minute in a daily step",
                  "100000000"},
        CountCase{"radiation_steps", "1                             # every step is computed",
                  "99999999999                   # every step is computed",
                  "error in control file, the steps per computation of [radiation_correction] is 99999999999, above "
                  "its bound of 8784",
                  "99999999999"},
        CountCase{"landuse_types", "[landuse_table]\n2   number of land-use types",
                  "[landuse_table]\n2000000   number of land-use types",
                  "error in control file, the number of land-use types of [landuse_table] is 2000000, above its "
                  "bound of 10000",
                  "2000000   number of land-use types", 29},
        CountCase{"soil_types", "[soil_table]\n2   number of soil types", "[soil_table]\n20000000   number of soil types",
                  "error in control file, the number of soil types of [soil_table] is 20000000, above its bound of "
                  "100000",
                  "20000000   number of soil types", 30},
        CountCase{"irrigation_rules", "[irrigation_table]\n2", "[irrigation_table]\n500000",
                  "error in control file, the number of irrigation rules of [irrigation_table] is 500000, above its "
                  "bound of 10000",
                  "500000", 29},
        CountCase{"meteo_variables", "[meteo_data_count]\n5", "[meteo_data_count]\n100000000",
                  "error in control file, the number of meteorological variables of [meteo_data_count] is 100000000, "
                  "above its bound of 1000",
                  "100000000"}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace count_bounds_e2e_test
