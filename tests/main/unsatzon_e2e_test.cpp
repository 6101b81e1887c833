// The demo basin with the unsaturated zone on, run by the program over its first days: the set-up
// outputs of the zone (statistics tables, point files, the start-of-run lines of the run log, the
// lower temperature boundary of the heat model), its failures, and the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "split_run_support.h"

namespace unsatzon_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo's control text over its first five days.
std::string DemoControl() {
  std::string text = ReadFile(kDemo / "control.ini");
  const std::string end = "24          # end hour\n31          # end day\n12          # end month";
  const std::size_t at = text.find(end);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos)
    text.replace(at, end.size(), "24          # end hour\n5           # end day\n1           # end month");
  return text;
}

// Runs control text in a fresh copy of the demo with OMP_NUM_THREADS set to threads.
FlumoRun RunDemo(const std::string& name, const std::string& control, const char* threads = "2") {
  const fs::path dir = FreshDir("unsatzon_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", control);
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  FlumoRun run = RunFlumo(dir, "control.ini");
  return run;
}

TEST(UnsatzonEndToEnd, DemoStartsColdWithItsTablesPointFilesAndReport) {
  const FlumoRun r = RunDemo("demo", DemoControl());
  ASSERT_EQ(r.exit_status, 0) << r.console;
  EXPECT_NE(r.console.find("ranking zones from grids/zones.asc for unsatzon_model"), std::string::npos);

  // Subbasins 3, 5 and 7 with their area fractions; one row per step follows later.
  const std::string qd = r.File("output/qd.tab");
  EXPECT_EQ(qd.substr(0, qd.find("--")),
            "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\ndirect discharge [mm per Zone] "
            "(QD)_submodel:unsatzon_model\n");
  for (const char* table : {"gwstand.tab", "gwn.tab", "sb1.tab", "sb2.tab", "root.tab", "infex.tab", "qi.tab", "qb.tab",
                            "qg.tab", "macro.tab", "infilt.tab"}) {
    EXPECT_TRUE(r.Has(std::string("output/") + table)) << table;
  }
  EXPECT_FALSE(r.Has("output/qdrain.tab")) << "drainage is off";

  // The legacy soils of the demo have ten layers.
  // Then one line of the control cell's water contents per sub-step, written at the end of the run.
  const std::string theta = r.File("output/theta.txt");
  EXPECT_TRUE(theta.starts_with("YY\tMM\tDD\tHH\ttheta[20][30][1]\t[2]\t[3]\t[4]\t[5]\t[6]\t[7]\t[8]\t[9]\t[10]\n"
                                "2000\t1\t1\t24\t"))
      << theta;
  EXPECT_TRUE(r.File("output/other.txt").starts_with("YY\tMM\tDD\tHH\totherdata[20][30]QD\tQI\t"));
  // Every point file's header has as many tab-separated columns as its data lines (a table reader
  // takes it at one call, with no empty column at the end).
  const auto columns = [](const std::string& line) { return 1 + std::count(line.begin(), line.end(), '\t'); };
  for (const char* name : {"qbottom.txt", "theta.txt", "hhyd.txt", "other.txt", "etr.txt", "interflow.txt"}) {
    std::istringstream lines(r.File(std::string("output/") + name));
    std::string header, data;
    std::getline(lines, header);
    std::getline(lines, data);
    EXPECT_FALSE(header.ends_with('\t')) << name;
    EXPECT_EQ(columns(header), columns(data)) << name << "\n" << header << "\n" << data;
  }

  const std::string log = r.File("modell_0.log");
  double control_mm = 0, all = 0, soil = 0, glacier = -1;
  ASSERT_EQ(std::sscanf(log.c_str(),
                        "soil water content (for control point r=20 c=30) at model-start: %lf mm\n"
                        "mean soil water content for all cells at model-start: %lf m^3/m^2\n"
                        "mean soil water content for unglacierized or only partly unglacierized cells at "
                        "model-start: %lf m^3/m^2\n"
                        "mean soil water content for partly or completely glacierized cells at model-start: %lf",
                        &control_mm, &all, &soil, &glacier),
            4)
      << log;
  // Without glaciers the first two means agree and the third is 0; a column of 4.5 m holds less
  // than its pore volume (at most 0.43 * 4.5 m).
  EXPECT_EQ(all, soil);
  EXPECT_EQ(glacier, 0);
  EXPECT_GT(control_mm, 0);
  EXPECT_LT(control_mm, 0.43 * 4.5 * 1000);
  EXPECT_GT(all, 0);
  EXPECT_LT(all, 0.43 * 4.5);
}

TEST(UnsatzonEndToEnd, HeatModelWritesTheLowerTemperatureBoundary) {
  const FlumoRun r = RunDemo("heat", split_run::WithHeatTransfer(DemoControl(), 0));
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const std::string lower = r.File("output/T_Lower_Boundary_Condition");
  ASSERT_FALSE(lower.empty());
  EXPECT_TRUE(lower.starts_with("ncols")) << "an ASCII grid, as the demo writes them";
  EXPECT_TRUE(r.File("output/thaw.tab").find("soil thaw depth [m] _submodel:unsatzon_model") != std::string::npos);
  EXPECT_TRUE(r.File("output/temper.txt").starts_with("YY\tMM\tDD\tHH\ttemper[20][30][1]\t"));
}

// The temperature pre-spin-up ([SpinUp] 1, doTemperaturePreSpinUp 1, one pass) runs the temperature
// interpolator alone over the five days, then rewinds it: its zone table holds the five days twice,
// and the heat model's accumulation grids hold the pre-spin-up's own temperatures. Every day of
// the five is below freezing in every cell, so the freezing degree days are five times minus the
// mean temperature.
TEST(UnsatzonEndToEnd, TemperaturePreSpinUpRunsTheRangeBeforeThePass) {
  const std::string control = split_run::WithHeatTransfer(DemoControl(), 0) +
                              "\n[SpinUp]\n1\n1\n1\n1\nelevation_model 100 linear\n";
  const FlumoRun r = RunDemo("pre_spin_up", control);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  std::vector<std::string> days;
  for (std::size_t at = r.console.find("temperature pre-SpinUp "); at != std::string::npos;
       at = r.console.find("temperature pre-SpinUp ", at + 1)) {
    days.push_back(r.console.substr(at + 23, r.console.find('\n', at) - at - 23));
  }
  EXPECT_EQ(days, (std::vector<std::string>{"1.1.2000 24. h ", "2.1.2000 24. h ", "3.1.2000 24. h ",
                                            "4.1.2000 24. h ", "5.1.2000 24. h "}));
  const std::size_t finished =
      r.console.find("pre-SpinUp reached end of defined time range. Soil-temperatures are going to be set now.");
  ASSERT_NE(finished, std::string::npos);
  EXPECT_EQ(r.console.find("temperature pre-SpinUp ", finished), std::string::npos);
  EXPECT_EQ(r.console.find("SpinUp reached end of defined time range for run #"), std::string::npos);

  // Zones 3, 5, 7 and the domain: the pre-spin-up's five rows, then the pass's same five.
  const std::vector<std::vector<double>> rows = TableValues(r.File("output/temperature.tab"));
  ASSERT_EQ(rows.size(), 10u);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(rows[k], rows[k + 5]) << k;

  // The accumulation grids, with the zone grid: mean temperature of each zone over the five days.
  const auto grid = [&](const std::string& name) {
    std::istringstream in(r.File(name));
    std::string word;
    for (int k = 0; k < 12; ++k) in >> word;
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
  };
  const std::vector<double> annual = grid("output/AnnualTemperature");
  const std::vector<double> freezing = grid("output/FreezingDegreeDays");
  const std::vector<double> zones = grid("grids/zones.asc");
  ASSERT_EQ(annual.size(), 60u * 40u);
  ASSERT_EQ(freezing.size(), annual.size());
  ASSERT_EQ(zones.size(), annual.size());
  const double zone_codes[3] = {3, 5, 7};
  for (int z = 0; z < 3; ++z) {
    double sum = 0;
    int cells = 0;
    for (std::size_t k = 0; k < annual.size(); ++k) {
      if (zones[k] != zone_codes[z] || annual[k] == -9999) continue;
      sum += annual[k];
      ++cells;
      EXPECT_NEAR(freezing[k], -5 * annual[k], 2e-4) << k;  // six significant digits each
    }
    ASSERT_GT(cells, 0);
    double table_mean = 0;
    for (std::size_t k = 0; k < 5; ++k) table_mean += rows[k][static_cast<std::size_t>(z)] / 5;
    EXPECT_NEAR(sum / cells, table_mean, 1e-3) << "zone " << zone_codes[z];  // the table keeps 3 decimals
  }
}

TEST(UnsatzonEndToEnd, FailuresOfTheSection) {
  const struct {
    const char* name;
    std::string control;
    int code;
    std::string entry;
  } cases[] = {
      {"kelsqlat_zero", Replaced(DemoControl(), "500 500 500            # kelsqlat", "500 0 500"), 10,
       "error reading kelsqlat[5]: a recession constant of 0 has no reciprocal for unsatzon_model"},
      {"control_row", Replaced(DemoControl(), "20 30                  # control cell:", "41 30 # control cell:"), 8,
       "row index (41) for output-cell must be between 1 and 40 (Input as row col) or 0 0 "},
      {"ini_gw_level", Replaced(DemoControl(), "2                      # ini_gw_level:", "1 # ini_gw_level:"), 17,
       "error in control file,  ini_gw_level  ; unsatzon_model: the value 1"},
  };
  for (const auto& c : cases) {
    const FlumoRun r = RunDemo(c.name, c.control);
    EXPECT_EQ(r.exit_status, c.code) << c.name << "\n" << r.console;
    EXPECT_NE(r.File("Flumo_Diag.xml").find(c.entry), std::string::npos) << c.name;
    EXPECT_NE(r.console.find("Program aborted with exit code " + std::to_string(c.code)), std::string::npos);
  }
}

// The run ends with the unsaturated zone's section of the storage content file (appended after
// discharge routing's; the snow model appends its own after it), a row of total runoff per step
// and the model-end lines.
TEST(UnsatzonEndToEnd, DemoEndsWithItsStorageSectionRunoffAndModelEndLines) {
  const FlumoRun r = RunDemo("finish", DemoControl());
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const std::string state = r.File("output/state.txt_0");
  // Discharge routing (on in the demo) opens the file with its section; the zone's follows.
  EXPECT_TRUE(state.starts_with("[routing_model]\n")) << state;
  EXPECT_NE(state.find("\n[unsatzon_model]\n3 (number of subasins)\n3\t5\t7\t(code)\n120 120 120 (kelsqd in min)\n"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find("\n1 1 (zone 1 and maxzeit)\n"), std::string::npos);
  // Surface routing's section ends with the cells that still flow (none on a dry last day).
  EXPECT_NE(state.find(" (QIi[0][3])\n0 (cells with a flow velocity"), std::string::npos) << state;
  EXPECT_NE(state.find("[m/s])\n\n[snow_model]\n"), std::string::npos) << state;

  // Five daily rows of total runoff, every subbasin above 0.
  const std::string qg = r.File("output/qg.tab");
  int rows = 0;
  for (std::size_t at = qg.find("\n2000\t 1\t"); at != std::string::npos; at = qg.find("\n2000\t 1\t", at + 1)) {
    double a = 0, b = 0, c = 0;
    int day = 0;
    ASSERT_EQ(std::sscanf(qg.c_str() + at, "\n2000\t 1\t %d\t24\t%lf\t%lf\t%lf", &day, &a, &b, &c), 4);
    EXPECT_EQ(day, ++rows);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_GT(c, 0);
  }
  EXPECT_EQ(rows, 5);

  const std::string log = r.File("modell_0.log");
  EXPECT_NE(log.find("(mpi_rank 0) soil water content (control point r=20 c=30) at model-end: "), std::string::npos);
  EXPECT_NE(log.find("mean soil water content for partly or completely glacierized cells at model-end: 0.000000"),
            std::string::npos);
}

TEST(UnsatzonEndToEnd, SameFilesAtOneAndFourThreads) {
  const FlumoRun one = RunDemo("threads_1", DemoControl(), "1");
  const FlumoRun four = RunDemo("threads_4", DemoControl(), "4");
  ASSERT_EQ(one.exit_status, 0);
  ASSERT_EQ(four.exit_status, 0);
  for (const char* file : {"output/qd.tab", "output/sb2.tab", "output/theta.txt", "output/hhyd.txt",
                           "output/temperature.tab", "output/qg.tab", "output/state.txt_0"}) {
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
  // The log's mark of each run's start holds the wall-clock time it started at: compared without it.
  const auto without_start_time = [](std::string log) {
    const std::string mark = "soil-column lines of the run started ";
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      log.erase(at + mark.size(), log.find(',', at) - at - mark.size());
    }
    return log;
  };
  EXPECT_EQ(without_start_time(one.File("modell_0.log")), without_start_time(four.File("modell_0.log")));
}

}  // namespace

}  // namespace unsatzon_e2e_test
