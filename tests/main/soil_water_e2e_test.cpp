// The demo basin's soil columns run by the program over a few days: no layer goes below its
// residual water content; with the two-layer groundwater model and the river exchange (surface
// water interaction 1: groundwater exfiltrates into the rivers) the exfiltration is no loss of
// recharge, and in response-unit mode every cell of a unit shows every grid of its master cell,
// the river exchange grids included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "split_run_support.h"

namespace soil_water_e2e_test {

namespace {

namespace fs = std::filesystem;
using split_run::Day;

// The demo with the groundwater model and river exchange parameter interaction, over start..end,
// with the river bed's leakage coefficient leakage (1/s).
std::string Control(int interaction, Day start, Day end, const char* leakage = "1e-6") {
  std::string text = split_run::WithGroundwater(split_run::DemoOver(start, end), false);
  text = Replaced(text, "0                      # surface water interaction: off",
                  std::to_string(interaction) + "                      # surface water interaction");
  text = Replaced(text, "gwex.asc\n0\n", "gwex.asc\n3\n");
  text = WithStandardGrids(text, std::string("kolmation.asc  kolmation  fillcode = 0  readcode = 0  defaultValue = ") +
                                     leakage + "  writecode = 0\n");
  return text;
}

// The last column (basin mean) of a statistics table, summed over its rows, mm.
double BasinSum(const FlumoRun& r, const std::string& table) {
  double sum = 0;
  for (const std::vector<double>& row : TableValues(r.File("output/" + table))) {
    if (!row.empty()) sum += row.back();
  }
  return sum;
}

// Groundwater recharge is the water the soil gives the saturated zone: whether the groundwater
// then leaves by the aquifer or into a river does not change it. With interaction 1 the
// exfiltration appeared as negative recharge (GWN fell by most of GWEX).
TEST(RiverExchangeEndToEnd, ExfiltrationIsNoLossOfRecharge) {
  const Day start{2, 1, 2000}, end{15, 1, 2000};
  const FlumoRun without = split_run::RunIn(split_run::DemoFolder("gwn_interaction_0", Control(0, start, end)), "2");
  const FlumoRun with = split_run::RunIn(split_run::DemoFolder("gwn_interaction_1", Control(1, start, end)), "2");
  ASSERT_EQ(without.exit_status, 0) << without.console;
  ASSERT_EQ(with.exit_status, 0) << with.console;
  const double gwex = BasinSum(with, "gwex.tab");
  const double gwn_without = BasinSum(without, "gwn.tab");
  const double gwn_with = BasinSum(with, "gwn.tab");
  std::printf("GWN %.4f mm without river exchange, %.4f mm with it; GWEX %.4f mm\n", gwn_without, gwn_with, gwex);
  ASSERT_GT(gwex, 0.05) << "the rivers drain the groundwater";
  // The soil above the table hardly notices the river: the recharge changes far less than GWEX.
  EXPECT_LT(std::fabs(gwn_with - gwn_without), 0.25 * gwex);
}

// An ASCII grid or stack of the demo's 40 x 60 cells: per cell the values (one for a grid, the
// layer values of a stack), nodata cells included.
std::vector<std::vector<double>> CellValues(const fs::path& file) {
  std::ifstream in(file);
  std::string first;
  in >> first;
  std::vector<std::vector<double>> cells;
  std::string key;
  double value;
  if (first == "stack_ncols") {
    int levels = 0;
    in >> value;
    for (int k = 0; k < 11 && in >> key >> value; ++k) {  // nrows .. numlevels
      if (key == "numlevels") levels = static_cast<int>(value);
    }
    for (int cell = 0; cell < 40 * 60; ++cell) {
      std::vector<double> v(static_cast<std::size_t>(levels) + 1);
      for (double& x : v) in >> x;
      cells.push_back(v);
    }
  } else {
    in >> value;
    for (int k = 0; k < 5; ++k) in >> key >> value;
    for (int cell = 0; cell < 40 * 60 && in >> value; ++cell) cells.push_back({value});
  }
  return cells;
}

// Response units, one per grid row (the unit grid holds the row number), groundwater model on,
// interaction 1: the columns of a unit are copies of its master's, so every grid the unsaturated
// zone writes holds one value per row. The river rows drain into the river in every cell.
TEST(RiverExchangeEndToEnd, ResponseUnitsCopyEveryGridOfTheirMaster) {
  std::string control = Control(1, Day{2, 1, 2000}, Day{6, 1, 2000});
  // Every grid and stack of the zone (and its evapotranspiration grids) written at the end; not
  // "baseflow", which the groundwater model fills for every cell with what its aquifer exports.
  const std::vector<std::string> grids = {
      "sb1.asc",   "sb2.asc",    "root.asc",   "theta.stack", "hh.stack",  "hgeo.stack", "qdown.stack", "gwstand.asc",
      "gwtheta.asc", "gwn.asc",  "gwlevel.asc", "satt.asc",   "infex.asc", "qd.asc",     "qi.asc",      "gwin.asc",
      "gwex.asc",  "uprise.asc", "percol.asc", "macro.asc",   "etr.asc",   "evar.asc"};
  for (const std::string& g : grids) {
    const std::size_t at = control.find(g + "\n0\n");
    if (at != std::string::npos) control.replace(at, g.size() + 3, g + "\n3\n");
  }
  control = std::regex_replace(control, std::regex("(etr\\.asc[^\\n]*\\n)0\\n"), "$013\n");
  control = std::regex_replace(control, std::regex("(evar\\.asc[^\\n]*\\n)0\\n"), "$013\n");
  control = WithStandardGrids(control, "units.asc  HydrologicResponseUnits  fillcode = 0  writecode = 0\n");
  control += "\n[SpinUp]\n1\n0\n1\n0\n";
  const fs::path dir = split_run::DemoFolder("response_units", control);
  {
    // The unit grid: the row number in every cell of the basin.
    std::ifstream zones(dir / "grids" / "zones.asc");
    std::ofstream units(dir / "units.asc");
    std::string line;
    for (int k = 0; k < 6 && std::getline(zones, line); ++k) units << line << "\n";
    for (int row = 1; row <= 40; ++row) {
      for (int col = 1; col <= 60; ++col) {
        double zone;
        zones >> zone;
        units << (zone == -9999 ? -9999 : row) << (col < 60 ? " " : "\n");
      }
    }
  }
  const FlumoRun r = split_run::RunIn(dir, "2");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const std::vector<std::vector<double>> zones = CellValues(dir / "grids" / "zones.asc");
  ASSERT_EQ(zones.size(), 40u * 60u);
  int checked = 0;
  for (const std::string& g : grids) {
    const fs::path file = dir / "output" / g;
    ASSERT_TRUE(fs::exists(file)) << g;
    const std::vector<std::vector<double>> cells = CellValues(file);
    ASSERT_EQ(cells.size(), 40u * 60u) << g;
    for (int row = 0; row < 40; ++row) {
      const std::vector<double>* first = nullptr;
      int differing = 0;
      for (int col = 0; col < 60; ++col) {
        const std::size_t i = static_cast<std::size_t>(row * 60 + col);
        if (zones[i][0] == -9999) continue;
        if (!first) first = &cells[i];
        if (cells[i] != *first) ++differing;
      }
      EXPECT_EQ(differing, 0) << g << " row " << row + 1;
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(grids.size()));
  // The river rows exfiltrate in every cell, not only in the master.
  const std::vector<std::vector<double>> gwex = CellValues(dir / "output" / "gwex.asc");
  int exfiltrating = 0;
  for (const std::vector<double>& v : gwex) exfiltrating += v[0] > 0 ? 1 : 0;
  EXPECT_GT(exfiltrating, 1) << "more than the master cells of the river rows exfiltrate";
}

// Interaction 2 (the rivers also infiltrate) with rivers 0.2 m deep, their beds above the demo's
// tables, and a bed that leaks so much that the rivers run short: the cells of one river take its
// water in turn, and what each is granted must not depend on which thread came first. The same run
// at one and at four threads writes the same files. A bed leaking ten times more takes hardly more
// water: the rivers, not their beds, set what infiltrates.
TEST(RiverExchangeEndToEnd, RiversRunningShortGiveTheSameFilesAtOneAndFourThreads) {
  const auto run = [](const std::string& name, const char* leakage, const char* threads) {
    std::string control = Control(2, Day{2, 1, 2000}, Day{11, 1, 2000}, leakage);
    control = Replaced(control, "gwin.asc\n0\n", "gwin.asc\n3\n");
    const fs::path dir = split_run::DemoFolder("short_rivers_" + name, control);
    std::string depth = ReadFile(dir / "grids" / "river_depth.asc");
    for (std::size_t at = 0; (at = depth.find("\t1.5", at)) != std::string::npos; at += 4)
      depth.replace(at, 4, "\t0.2");
    WriteFile(dir / "grids" / "river_depth.asc", depth);
    return split_run::RunIn(dir, threads);
  };
  const FlumoRun one = run("1", "1e-2", "1");
  const FlumoRun four = run("4", "1e-2", "4");
  const FlumoRun leakier = run("leakier", "1e-1", "1");
  for (const FlumoRun* r : {&one, &four, &leakier}) ASSERT_EQ(r->exit_status, 0) << r->console;
  const double taken = BasinSum(one, "gwin.tab"), leakier_taken = BasinSum(leakier, "gwin.tab");
  std::printf("GWIN %.4f mm, %.4f mm with a bed leaking ten times more\n", taken, leakier_taken);
  ASSERT_GT(taken, 0.5) << "the rivers infiltrate";
  ASSERT_LT(leakier_taken, 1.2 * taken) << "the rivers run short";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(one.dir / "output")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = "output/" + entry.path().filename().string();
    ASSERT_TRUE(four.Has(name)) << name;
    EXPECT_TRUE(one.File(name) == four.File(name)) << name << " differs between one and four threads";
    ++files;
  }
  EXPECT_GT(files, 20);
}

// The demo's first five days (daily steps): the soil evaporates and the roots take water from the
// dry top layers of the sand and the loam, but no layer of any cell ends below the residual water
// content of its soil type (0.078 loam, 0.045 sand in the demo's soil table). Before, uptake and
// evaporation took layer 1 of about 1600 cells below it within these days.
TEST(SoilWaterEndToEnd, NoLayerGoesBelowTheResidualContent) {
  const std::string control = split_run::DemoFiveDays();
  const fs::path dir = split_run::DemoFolder("residual_content", control);
  const FlumoRun r = split_run::RunIn(dir, "2");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const std::vector<std::vector<double>> soil = CellValues(dir / "grids" / "soil.asc");
  const std::vector<std::vector<double>> theta = CellValues(dir / "output" / "theta.stack");
  ASSERT_EQ(soil.size(), theta.size());
  int layers = 0, below = 0;
  for (std::size_t i = 0; i < soil.size(); ++i) {
    if (soil[i][0] == -9999 || theta[i].size() < 2 || theta[i][1] == -9999) continue;
    const double theta_res = soil[i][0] == 1 ? 0.078 : 0.045;
    for (std::size_t j = 1; j < theta[i].size(); ++j) {
      ++layers;
      if (theta[i][j] < theta_res - 1e-9) ++below;
    }
  }
  EXPECT_GT(layers, 10000);
  EXPECT_EQ(below, 0) << "cell-layers below theta_r of " << layers;
}

}  // namespace

}  // namespace soil_water_e2e_test
