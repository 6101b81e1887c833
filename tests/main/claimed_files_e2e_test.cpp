// No output overwrites a file the run reads, and none another output's file under a name only the
// file system makes one: with the working folder as the output folder, an output named like the
// control file, a grid, a station file, the observed discharge or a water level-discharge table
// stops the set-up (code 17) naming both, and the file read stays as it was (a grid read later in
// the run too: a scenario's month grids, an external model's grids); one folder under a
// second name through a mount (not a link) is one folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "e2e_support.h"
#include "split_run_support.h"

namespace claimed_files_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";

// The minimal example over five days.
std::string MinimalControl() {
  std::string text = ReadFile(kMinimal / "control.ini");
  Replace(text, "30          # end day", "5           # end day");
  Replace(text, "4           # end month", "1           # end month");
  return text;
}

fs::path MinimalFolder(const std::string& name, const std::string& control) {
  const fs::path dir = FreshDir("claimed_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output");
  WriteFile(dir / "control.ini", control);
  return dir;
}

struct InputCase {
  const char* label;
  bool demo;         // the demo basin over five days, else the minimal example
  const char* from;  // this text of the control file becomes to
  const char* to;
  const char* kept;  // the file read, which stays as it was
  const char* fatal;
  const char* also_from = nullptr;  // a second text that becomes also_to
  const char* also_to = nullptr;
  const char* dem_copy = nullptr;  // a copy of the elevation model made here before the run
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.label; }

class OutputOverInput : public testing::TestWithParam<InputCase> {};

TEST_P(OutputOverInput, StopsAtSetUpAndTheInputStays) {
  const InputCase& c = GetParam();
  const ScopedEnv env = QuietThreads();
  std::string text = c.demo ? split_run::DemoFiveDays() : MinimalControl();
  // The working folder is the output folder.
  Replace(text, "$set $out = output/", "$set $out = ./");
  Replace(text, c.from, c.to);
  if (c.also_from) Replace(text, c.also_from, c.also_to);
  const fs::path dir = c.demo ? split_run::DemoFolder(std::string("claimed_") + c.label, text)
                              : MinimalFolder(c.label, text);
  if (c.dem_copy) fs::copy_file(dir / "grids" / "dem.asc", dir / c.dem_copy);
  const std::string before = ReadFile(dir / c.kept);
  const FlumoRun run = RunFlumo(dir, "control.ini");
  EXPECT_EQ(run.exit_status, 17) << run.console;
  EXPECT_NE(run.console.find(c.fatal), std::string::npos) << run.console;
  EXPECT_EQ(ReadFile(dir / c.kept), before);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputOverInput,
    testing::Values(
        InputCase{"grid_written_over_the_elevation_model", false,
                  "grids/dem.asc      elevation           fillcode = 0  writecode = 0",
                  "grids/dem.asc      elevation           fillcode = 0  writecode = 1", "grids/dem.asc",
                  "FATAL: the output \"grids/dem.asc\" of [standard_grids] (line 95 of control.ini) names "
                  "grids/dem.asc, which the run reads as the input \"grids/dem.asc\" of [elevation_model] "
                  "(line 88 of control.ini): the run must not write over a file it reads"},
        InputCase{"grid_statistics_written_over_the_elevation_model", false,
                  "grids/landuse.asc  landuse             fillcode = 1  writecode = 0",
                  "grids/landuse.asc  landuse             fillcode = 1  writecode = 0  statfile = grids/dem.asc  "
                  "statcode = 2001",
                  "grids/dem.asc",
                  "FATAL: the output \"grids/dem.asc\" of [standard_grids] (line 94 of control.ini) names "
                  "grids/dem.asc, which the run reads as the input \"grids/dem.asc\" of [elevation_model] "
                  "(line 88 of control.ini)"},
        InputCase{"table_named_like_the_control_file", false, "temperature.tab 2001", "./control.ini 2001",
                  "control.ini",
                  "FATAL: the output \"./control.ini\" of [temperature] (line 51 of control.ini) names control.ini, "
                  "which the run reads as its control file"},
        InputCase{"table_named_like_a_station_file", false, "temperature.tab 2001", "stations/precipitation.txt 2001",
                  "stations/precipitation.txt",
                  "names stations/precipitation.txt, which the run reads as the input \"stations/precipitation.txt\" "
                  "of [precipitation] (line 66 of control.ini)"},
        InputCase{"table_named_like_the_observed_discharge", true, "qg.tab 2001", "observed_discharge.txt 2001",
                  "observed_discharge.txt", "which the run reads as the input \"observed_discharge.txt\" of ["},
        // The routing writes its water level-discharge tables into the working folder.
        InputCase{"table_named_like_a_water_level_discharge_table", true, "qg.tab 2001", "wq_table.001 2001",
                  "control.ini", "name one file, wq_table.001: one file cannot hold two outputs"},
        // Read during the run, under their dates, and claimed at set-up all the same.
        InputCase{"table_named_like_a_periodic_grid", false, "defaultValue = 0.2  writecode = 0",
                  "defaultValue = 0.2  writecode = 0  periodicity = 1 day 1", "albedo.asc_2001010224",
                  "names albedo.asc_2001010224 (albedo.asc_YYYYMMDDHH), which the run reads as the input "
                  "\"albedo.asc\" of [standard_grids] (line 96 of control.ini)",
                  "temperature.tab 2001", "albedo.asc_2001010224 2001", "albedo.asc_2001010224"},
        // Read during the run, at each month's start, and claimed at set-up all the same.
        InputCase{"table_named_like_a_scenario_month_grid", false,
                  "0                       # no scenario\n\n[precipitation]",
                  "1\n5\n"  // on, method 5, and the grids of the twelve months
                  "grids/scenario.asc\ngrids/scenario.asc\ngrids/scenario.asc\n"
                  "grids/scenario.asc\ngrids/scenario.asc\ngrids/scenario.asc\n"
                  "grids/scenario.asc\ngrids/scenario.asc\ngrids/scenario.asc\n"
                  "grids/scenario.asc\ngrids/scenario.asc\ngrids/scenario.asc\n"
                  "\n[precipitation]",
                  "grids/scenario.asc",
                  "FATAL: the output \"grids/scenario.asc\" of [precipitation] (line 84 of control.ini) names "
                  "grids/scenario.asc, which the run reads as the input \"grids/scenario.asc\" of [temperature] "
                  "(line 64 of control.ini)",
                  "precipitation.tab 2001", "grids/scenario.asc 2001", "grids/scenario.asc"},
        InputCase{"table_named_like_an_external_coupling_grid", false, "[special_output]",
                  "[ExternalCoupling]\n1\nsync.flag\n100\nD\n60\n1\ngrids/coupled.asc temperature 0 7\n0\n0\n"
                  "inform.flag\nready\n\n[special_output]",
                  "grids/coupled.asc",
                  "names grids/coupled.asc, which the run reads as the input \"grids/coupled.asc\" of "
                  "[ExternalCoupling]",
                  "temperature.tab 2001", "grids/coupled.asc 2001", "grids/coupled.asc"}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.label); });

// The output folder mounted a second time inside itself ("output/alias", a bind mount in a user and
// mount namespace of the run's own): a table named through it is the other table's file.
TEST(MountedOutputFolder, OneFolderUnderTwoNamesIsOneFolder) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) {
    std::cout << "[  SKIPPED ] no user and mount namespace here\n";
    return;
  }
  const ScopedEnv env = QuietThreads();
  std::string text = MinimalControl();
  Replace(text, "temperature.tab 2001", "alias/precipitation.tab 2001");
  const fs::path dir = MinimalFolder("mounted", text);
  fs::create_directories(dir / "output" / "alias");
  const FlumoRun run =
      RunFlumo(dir, "control.ini", "", "unshare -rm sh -c 'mount --bind output output/alias && exec \"$@\"' sh ");
  EXPECT_EQ(run.exit_status, 17) << run.console;
  EXPECT_NE(run.console.find("and the output \"alias/precipitation.tab\" of [temperature] (line 51 of control.ini) name "
                             "one file"),
            std::string::npos)
      << run.console;
  EXPECT_FALSE(fs::exists(dir / "output" / "precipitation.tab"));
}

}  // namespace

}  // namespace claimed_files_e2e_test
