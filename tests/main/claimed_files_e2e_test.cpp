// No output overwrites a file the run reads, and none another output's file under a name only the
// file system makes one: with the working folder as the output folder, an output named like the
// control file, a grid, a station file, the observed discharge or a water level-discharge table
// stops the set-up (code 17) naming both, and the file read stays as it was; one folder under a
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
  const fs::path dir = c.demo ? split_run::DemoFolder(std::string("claimed_") + c.label, text)
                              : MinimalFolder(c.label, text);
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
                  "names grids/dem.asc, which the run reads as the input \"grids/dem.asc\" of [elevation_model] "
                  "(line 88 of control.ini): the run must not write over a file it reads"},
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
                  "control.ini", "name one file, wq_table.001: one file cannot hold two outputs"}),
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
