// Ordinary mistakes in a copy of the demo basin stop the run at set-up with a FATAL entry that
// names the section, file or line and the code of the reader, and leave the outputs of an earlier
// run as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "diag_xml.h"
#include "e2e_support.h"
#include "split_run_support.h"
#include "framework/diagnostics_log.h"

namespace input_mistakes_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo in a fresh directory, with its control file over five days.
fs::path Demo(const std::string& name) {
  return split_run::DemoFolder("input_mistakes_" + name, split_run::DemoFiveDays());
}


const char* const kRoutingTg3 =
    "TG 3 (AE = 11.98, f = 1.0)\n  OL 7 kh = 6, kv = 24, Bh = 4, Bv = 40, Th = 0.6, Mh = 30, Mv = 15, I = 0.004, "
    "L = 2200, AE = 5.30\n";
const char* const kRoutingTg5 =
    "TG 5 (AE = 16.00, f = 1.0)\n  OL 3 kh = 8, kv = 30, Bh = 6, Bv = 60, Th = 0.8, Mh = 30, Mv = 15, I = 0.003, "
    "L = 2000, AE = 11.98\n";

TEST(InputMistakesEndToEnd, EachMistakeStopsWithItsCodeNamingWhereItIs) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    int code;
    std::vector<std::string> fatal;  // parts of the first FATAL entry
  } cases[] = {
      {"unsatzon_interval_0",
       [](const fs::path& d) { Edit(d, "control.ini", "1440                   # time interval", "0 #"); }, 17,
       {"error in control file, [unsatzon_model]: the time interval must be positive (here 0 minutes)"}},
      {"snow_interval_negative",
       [](const fs::path& d) {
         Edit(d, "control.ini", "1440        # time interval in minutes\n1           # method: temperature index",
              "-1440\n1 #");
       },
       17, {"error in control file, [snow_model]: the time interval must be positive (here -1440 minutes)"}},
      {"routing_interval_0",
       [](const fs::path& d) { Edit(d, "control.ini", "1440        # time interval in minutes (daily data)", "0"); },
       17, {"error in control file, [routing_model]: the time interval must be positive (here 0 minutes)"}},
      // 50 of the 1440 minutes of every step.
      {"unsatzon_interval_50",
       [](const fs::path& d) { Edit(d, "control.ini", "1440                   # time interval", "50 #"); }, 17,
       {"error in control file, [unsatzon_model]: the time interval of 50 minutes with 1 sub-step per model step "
        "([soil_surface_groundwater_substeps]) covers 50 minutes of each model time step of 1440 minutes"}},
      {"tuning_decimal_comma",
       [](const fs::path& d) { Edit(d, "control.ini", "max_error = 1e-5", "max_error = 0,00001"); }, 17,
       {"error in control file, value in [unsatzon_tuning]: line " +
        std::to_string(LineOf(ReadFile(kDemo / "control.ini"), "max_error")) +
        " holds \"0,00001\", a number with a decimal comma; write it with a decimal point"}},
      {"routing_value_decimal_comma",
       [](const fs::path& d) { Edit(d, "control.ini", "L = 2200, AE", "L = 2200,5, AE"); }, 17,
       {"error in control file, routing description 1: value 9 of OL 7 is written \"2200,5\", a number with a "
        "decimal comma; write it with a decimal point"}},
      {"porosity_in_percent",
       [](const fs::path& d) { Edit(d, "control.ini", "300 1  0.43 0.078", "300 1  43 0.078"); }, 30,
       {"soil type 1 (loam), all layers: theta_sat = 43 lies outside 0 .. 1"}},
      {"transmissivity_in_percent",
       [](const fs::path& d) { Edit(d, "control.ini", "0.7 0.05                      # clear-sky", "70 5 #"); }, 10,
       {"[evapotranspiration], line " + std::to_string(LineOf(ReadFile(kDemo / "control.ini"), "0.7 0.05 ")),
        "transmissivity mean = 70 lies above 1", "looks like % (70 % = 0.7)"}},
      {"routing_downstream_first",
       [](const fs::path& d) {
         Edit(d, "control.ini", std::string(kRoutingTg3) + kRoutingTg5, std::string(kRoutingTg5) + kRoutingTg3);
       },
       41,
       {"routing description 1 (TG 5) takes the outflow of subbasin 3, but the routing description of 3 "
        "(description 2, TG 3) comes after it: upstream descriptions come first in [routing_model]"}},
      {"routing_unknown_subbasin", [](const fs::path& d) { Edit(d, "control.ini", "TG 5 (AE", "TG 9 (AE"); }, 41,
       {"there is no subbasin with code 9\n(routing description 2: \"TG 9 (AE = 16.00, f = 1.0)  OL 3 kh = 8"}},
      // Cut after the first value of 4 January (line 9).
      {"station_file_cut",
       [](const fs::path& d) {
         const std::string text = ReadFile(d / "stations/temperature.txt");
         WriteFile(d / "stations/temperature.txt", text.substr(0, text.find("2000 1 4 24 -5.1") + 16));
       },
       49,
       {"stations/temperature.txt ends in the middle of a record: its last line 9 (\"2000 1 4 24 -5.1\") has no line "
        "end and holds 5 of the 9 fields of a record"}},
      {"station_file_ends_early",
       [](const fs::path& d) {
         const std::string text = ReadFile(d / "stations/temperature.txt");
         WriteFile(d / "stations/temperature.txt", text.substr(0, text.find("2000 1 4 24")));
       },
       52,
       {"the data of temperature end before those of precipitation: the last record of stations/temperature.txt "
        "within the run's period is line 8 (\"2000 1 3 24",
        "but stations/precipitation.txt goes on to 5.1.2000 24 h (the end of the run's period)"}},
      {"station_record_missing",
       [](const fs::path& d) {
         Edit(d, "stations/precipitation.txt", "2000 1 4 24 0.0 0.0 0.0 0.0 0.0\n", "");
       },
       49,
       {"line 9 of stations/precipitation.txt: the record of 5.1.2000 24 h is not one time step (1440 minutes) after "
        "the record before it, of 3.1.2000 24 h"}},
      {"grid_path_is_a_directory",
       [](const fs::path& d) { Edit(d, "control.ini", "grids/soil.asc     soil_types", "grids     soil_types"); },
       21, {"error opening grids: it is a directory, not a grid file"}},
      {"grid_of_fewer_rows",
       [](const fs::path& d) {
         const std::string text = ReadFile(d / "grids/soil.asc");
         const std::string shorter = Replaced(text, "nrows\t40", "nrows\t39");
         WriteFile(d / "grids/soil.asc", shorter.substr(0, shorter.rfind('\n', shorter.size() - 2) + 1));
       },
       24,
       {"grids/soil.asc has not the specified grid measures",
        "nrows is 39 in grids/soil.asc but 40 in the zone grid grids/zones.asc"}},
      // Folded into the year, the dates 400 and 800 days on would be irrigated every year.
      {"irrigation_step_over_a_year",
       [](const fs::path& d) {
         Edit(d, "control.ini", "1 grassland 1 2 0 0 5\n6 15 15\n7 1 15\n7 15 15\n8 1 15\n8 15 15\n",
              "1 grassland 2 2 0 0 starting from 6 15 with 15 mm 3 times every 400 days\n");
       },
       29,
       {"irrigation type 1: \"3 times every 400 days\" needs a step shorter than the 366 days of a year (or whole "
        "years)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Demo(c.name);
    c.edit(dir);
    ExpectStoppedAtSetUp(RunTwoThreads(dir), dir, c.code, c.fatal);
  }
}

// Lakes asked for without a lake grid: the run goes on without lakes and says so once.
TEST(InputMistakesEndToEnd, LakesWithoutALakeGridAreNamedInAWarning) {
  const fs::path dir = Demo("lakes_without_grid");
  WriteFile(dir / "control.ini", split_run::DemoFiveDays() + "\n[lake_model]\n1\n1\n");
  const FlumoRun run = RunTwoThreads(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<std::string> warnings = EntriesOfLevel(run, 2);
  const std::string expected = DiagnosticsLog::EscapeXml(
      "[lake_model] switches lake modelling on (flow control parameter 1), but no grid \"lake_codes\" is given among "
      "the standard grids: lakes are not modelled in this run.");
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& w) { return w.find(expected) != std::string::npos; }),
            1);
}

// A record missing in the middle of the period is found before the first step: the grids and the
// routed discharge of the earlier run stay as they were.
TEST(InputMistakesEndToEnd, AGapFoundAtSetUpLeavesTheEarlierOutputs) {
  const fs::path dir = Demo("gap_after_good_run");
  ASSERT_EQ(RunTwoThreads(dir).exit_status, 0);
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "output")) {
    // Tables opened while the interpolators are built are not part of this check.
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "elevation.tab" || name == "temperature.tab" ||
        name == "precipitation.tab")
      continue;
    before.emplace_back(entry.path(), ReadFile(entry.path()));
  }
  ASSERT_GT(before.size(), 20u);

  Edit(dir, "stations/precipitation.txt", "2000 1 4 24 0.0 0.0 0.0 0.0 0.0\n", "");
  const FlumoRun failed = RunTwoThreads(dir);
  EXPECT_EQ(failed.exit_status, 49) << failed.console;
  for (const auto& [path, text] : before) EXPECT_EQ(ReadFile(path), text) << path;
}

}  // namespace

}  // namespace input_mistakes_e2e_test
