// The values of the grids a user gives, the observed discharge and the soil table's block entries,
// end to end on copies of the minimal basin (five days) and the demo (two months): a grid value no
// basin holds stops at set-up naming the grid, the cell and the slip; unusual values and values
// far from another input give one WARNING per grid; observed discharge in mm/h is named at the
// end of the run; a block entry's word that is no number is named with its field and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "e2e_support.h"
#include "framework/diagnostics_log.h"
#include "split_run_support.h"

namespace grid_values_e2e_test {

namespace {

namespace fs = std::filesystem;

using split_run::kMinimal;

// A copy of the minimal basin over five days in a folder of its own.
fs::path Minimal(const std::string& name) { return split_run::MinimalFolder("grid_values_" + name); }

// A grid of the minimal basin's header whose every cell is made from the elevation model's.
void GridFromElevations(const fs::path& dir, const std::string& file, const std::function<double(double)>& value) {
  std::istringstream in(ReadFile(dir / "grids/dem.asc"));
  std::string text;
  std::string line;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) text += line + "\n";
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string row;
    for (std::string w; words >> w;) row += (row.empty() ? "" : "\t") + std::to_string(value(std::stod(w)));
    text += row + "\n";
  }
  WriteFile(dir / file, text);
}

// One more grid line in [standard_grids].
void AddStandardGrid(const fs::path& dir, const std::string& line) {
  Edit(dir, "control.ini", "[standard_grids]\n5\n", "[standard_grids]\n6\n" + line + "\n");
}

std::string MinimalLine(const std::string& part) {
  return "line " + std::to_string(LineOf(ReadFile(kMinimal / "control.ini"), part)) + " of control.ini";
}

// The observed discharge of the demo written in mm/h over the outlet's 16 km2: over so small a
// catchment mm/h differ from m3/s by a factor of 4.4 only.
void ObservedInMillimetresPerHour(const fs::path& dir) {
  std::istringstream in(ReadFile(dir / "observed_discharge.txt"));
  std::string text;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (number > 2) {
      const std::size_t last = line.rfind(' ');
      line = line.substr(0, last + 1) + std::to_string(std::stod(line.substr(last + 1)) * 3.6 / 16);
    }
    text += line + "\n";
  }
  WriteFile(dir / "observed_discharge.txt", text);
}

const char* const kMinimalSoil = "1 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 8 0.4 1000 0.5";

TEST(GridValuesEndToEnd, SlipsStopAtSetUpNamingGridCellAndWord) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    int code;
    std::vector<std::string> fatal;  // parts of the first FATAL entry
  } cases[] = {
      {"albedo_in_percent",
       [](const fs::path& d) {
         Edit(d, "control.ini", "readcode = 0  defaultValue = 0.2", "readcode = 0  defaultValue = 20");
       },
       22,
       {"the grid albedo.asc (albedo), created with defaultValue = 20 (readcode = 0), holds values outside 0 .. 1 "
        "under active cells of the zone grid: albedo = 20 lies above 1",
        "it looks like % (20 % = 0.2)"}},
      {"conductivity_in_m_per_day",
       [](const fs::path& d) {
         GridFromElevations(d, "grids/kx.asc", [](double) { return 17.28; });
         AddStandardGrid(d, "grids/kx.asc  gw_k_x_1  fillcode = 0  writecode = 0");
       },
       22,
       {"the grid grids/kx.asc (gw_k_x_1) holds values outside 0 .. 1 m/s under active cells of the zone grid in 400 "
        "cells, the first at row 1, column 1",
        "gw_k_x_1 = 17.28 m/s lies above 1 m/s", "it looks like m/day (17.28 m/day = 0.0002 m/s)"}},
      {"soil_block_with_a_unit_glued_to_a_value",
       [](const fs::path& d) {
         Edit(d, "control.ini", kMinimalSoil,
              "1 loam { method = MultipleHorizons; layers = 8; ksat = 1e-5m/s; theta_sat = 0.43; theta_res = 0.078; "
              "alpha = 3.6; Par_n = 1.56; thickness = 0.4; }");
       },
       29,
       {"Soil table code 1: some values could not be read: \"ksat\" holds \"1e-5m/s\", which is no number "
        "([soil_table], " + MinimalLine(kMinimalSoil)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Minimal(c.name);
    c.edit(dir);
    ExpectStoppedAtSetUp(RunTwoThreads(dir), dir, c.code, c.fatal);
  }
}

// Unusual grid values and values far from another input: ONE WARNING for the grid, and the run
// ends as usual; observed discharge in mm/h is named at the end of the run.
TEST(GridValuesEndToEnd, UnusualValuesGiveOneWarningPerGrid) {
  const struct {
    const char* name;
    bool demo;
    std::function<void(const fs::path&)> edit;
    std::string warning;  // part of the one WARNING entry
  } cases[] = {
      {"leaf_area_index_times_ten", false,
       [](const fs::path& d) {
         GridFromElevations(d, "grids/lai.asc", [](double) { return 15; });
         AddStandardGrid(d, "grids/lai.asc  leaf_area_index1  fillcode = 0  writecode = 0");
       },
       "the grid grids/lai.asc (leaf_area_index1) holds values few basins hold in 400 cells, the first at row 1, "
       "column 1 (rows from the top, columns from the left, from 1): leaf_area_index1 = 15 m2/m2 lies above the "
       "usual 10 m2/m2"},
      {"fixed_head_above_the_ground", false,
       [](const fs::path& d) {
         GridFromElevations(d, "grids/head.asc", [](double z) { return z + 300; });
         AddStandardGrid(d, "grids/head.asc  gw_boundary_fix_h_1  fillcode = 0  writecode = 0");
       },
       "the grid grids/head.asc (gw_boundary_fix_h_1) holds fixed heads far from the ground of the elevation model "
       "in 400 cells, the first at row 1, column 1 (rows from the top, columns from the left, from 1), a head of "
       "1400 m a.s.l. where the ground lies at 1100 m: gw_boundary_fix_h_1 over the ground = 300 m lies above the "
       "usual 100 m"},
      {"observed_discharge_in_mm_per_hour", true, [](const fs::path& d) { ObservedInMillimetresPerHour(d); },
       "(usually 0.4 .. 2.5): the values look like mm/h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The demo over two months: its simulated mean meets the observed one within a few percent
    // there, while over its first five days the two differ by a factor of 2.
    const fs::path dir = c.demo ? split_run::DemoFolder(std::string("grid_values_") + c.name,
                                                        split_run::DemoOver({1, 1, 2000}, {29, 2, 2000}))
                                : Minimal(c.name);
    c.edit(dir);
    const FlumoRun run = RunTwoThreads(dir);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_EQ(EntriesHolding(run, 2, c.warning), 1) << run.console;
  }
}

}  // namespace

}  // namespace grid_values_e2e_test
