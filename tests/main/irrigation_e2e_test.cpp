// The demo basin irrigated with routing on (tests/fixtures/irrigation_run): grassland from surface
// water by dates, forest from groundwater. Both statistics tables, the run sum of
// "irrigation_amounts" against them, the water input raised on an irrigation day, code 60 without
// routing, and the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace irrigation_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

std::string Control(const std::string& section_value = "", const std::string& value = "") {
  std::string text = ReadFile(fs::path(FLUMO_FIXTURES) / "irrigation_run" / "control.ini");
  if (!section_value.empty()) {
    // The first value line after the section header.
    const std::size_t at = text.find("[" + section_value + "]\n");
    EXPECT_NE(at, std::string::npos) << section_value;
    const std::size_t line = text.find('\n', at) + 1;
    text.replace(line, text.find(' ', line) - line, value);
  }
  return text;
}

FlumoRun RunIrrigated(const std::string& name, const std::string& control, const char* threads) {
  const fs::path dir = FreshDir("irrigation_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", control);
  ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(dir, "control.ini");
}

// Mean over the cells above nodata of an ASCII grid.
double GridMean(const std::string& grid) {
  std::istringstream in(grid);
  std::string key;
  double value = 0, nodata = -9999;
  int header = 0;
  while (header < 6 && in >> key >> value) {
    if (key == "NODATA_value" || key == "nodata_value") nodata = value;
    ++header;
  }
  double sum = 0;
  int n = 0;
  while (in >> value) {
    if (value > nodata) {
      sum += value;
      ++n;
    }
  }
  return n > 0 ? sum / n : 0;
}

TEST(IrrigationEndToEnd, IrrigatedDemoWithRouting) {
  const FlumoRun one = RunIrrigated("one", Control(), "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;

  const std::string sw = one.File("output/irrigation_sw.tab");
  const std::string gw = one.File("output/irrigation_gw.tab");
  EXPECT_TRUE(sw.starts_with("YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\n"
                             "irrigation water amount from  surface water [mm]_submodel:irrigation\n"))
      << sw.substr(0, 200);
  EXPECT_NE(gw.find("\nirrigation water amount from groundwater [mm]_submodel:irrigation\n"), std::string::npos)
      << gw.substr(0, 200);
  // One row per April day: the zones 3, 5, 7 and the domain mean.
  const auto sw_rows = TableValues(sw), gw_rows = TableValues(gw);
  ASSERT_EQ(sw_rows.size(), 30u);
  ASSERT_EQ(gw_rows.size(), 30u);
  double total = 0;
  for (std::size_t n = 0; n < sw_rows.size(); ++n) {
    const int day = static_cast<int>(n) + 1;
    const bool sw_day = day == 10 || day == 20;
    const bool gw_day = day == 12 || day == 25;
    ASSERT_EQ(sw_rows[n].size(), 4u);
    for (std::size_t c = 0; c < sw_rows[n].size(); ++c) {
      // Grassland by the first of the two 10 April dates (12 mm, not 99), at most what it asked.
      if (sw_day) {
        EXPECT_GE(sw_rows[n][c], 0.0);
        EXPECT_LE(sw_rows[n][c], 12.0) << day;
      } else {
        EXPECT_EQ(sw_rows[n][c], 0.0) << day;
      }
      if (gw_day) {
        EXPECT_LE(gw_rows[n][c], 40.0);
      } else {
        EXPECT_EQ(gw_rows[n][c], 0.0) << day;
      }
    }
    total += sw_rows[n].back() + gw_rows[n].back();
  }
  EXPECT_GT(sw_rows[9].back(), 0.0) << "the rivers give some water on 10 April";
  EXPECT_GT(gw_rows[11].back(), 0.0);
  // The run sum of "irrigation_amounts" is what both tables gave over the run.
  const std::string sum = one.File("output/irrig.sum");
  ASSERT_FALSE(sum.empty());
  EXPECT_NEAR(GridMean(sum), total, 1e-3 * total + 1e-4);

  // Without irrigation the water input of 10 April is lower; the days before are the same.
  const FlumoRun dry = RunIrrigated("dry", Control("irrigation", "0"), "1");
  ASSERT_EQ(dry.exit_status, 0) << dry.console;
  const auto wet_tf = TableValues(one.File("output/throughfall.tab"));
  const auto dry_tf = TableValues(dry.File("output/throughfall.tab"));
  ASSERT_EQ(wet_tf.size(), 30u);
  ASSERT_EQ(dry_tf.size(), 30u);
  for (std::size_t n = 0; n < 9; ++n) {
    EXPECT_EQ(wet_tf[n], dry_tf[n]) << "row " << n;
  }
  EXPECT_GT(wet_tf[9].back(), dry_tf[9].back());

  const FlumoRun four = RunIrrigated("four", Control(), "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/irrigation_sw.tab", "output/irrigation_gw.tab", "output/irrig.sum",
                           "output/routed_discharge.tab", "output/throughfall.tab"}) {
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
}

TEST(IrrigationEndToEnd, WithoutRoutingTheRunStopsWithCode60) {
  const FlumoRun run = RunIrrigated("no_routing", Control("routing_model", "0"), "1");
  EXPECT_EQ(run.exit_status, 60) << run.console;
  EXPECT_NE(run.console.find("if irrigation is modelled, also routing has to be modelled!\n(Adress of array "
                             "maxirrig[] is NULL"),
            std::string::npos)
      << run.console;
}

// The irrigated demo over days first..last of April; warm: read mode 1, from the state files of a
// first part copied into the working directory (the soil's state grids written at the end).
std::string Period(int first, int last, bool warm) {
  std::string text = Control();
  text = Replaced(text, "24          # start hour\n1           # start day", "24\n" + std::to_string(first));
  text = Replaced(text, "24          # end hour\n30          # end day", "24\n" + std::to_string(last));
  for (const char* grid : {"hgeo.stack", "gwtheta.asc", "baseflow.asc"}) {
    text = Replaced(text, std::string(grid) + "\n0\n", std::string(grid) + "\n3\n");
  }
  if (warm) text = Replaced(text, "0                      # read mode: cold start", "1");
  return text;
}

// The river water that irrigation takes from the rivers comes from the routing of the step before.
// A run continued on 10 April (an irrigation date) from the state of 1 to 9 April finds the water
// the long run's routing of 9 April left, through the routing's state section, and irrigates as
// the long run does that day; a run that starts cold on 10 April irrigates with the water of its
// initial routings.
TEST(IrrigationEndToEnd, FirstStepIrrigatesWithTheRiverWaterOfTheStepBefore) {
  const FlumoRun whole = RunIrrigated("split_whole", Period(1, 12, false), "2");
  ASSERT_EQ(whole.exit_status, 0) << whole.console;
  const FlumoRun first = RunIrrigated("split_first", Period(1, 9, false), "2");
  ASSERT_EQ(first.exit_status, 0) << first.console;
  const fs::path dir = FreshDir("irrigation_e2e_split_second");
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  // The state files of the first part are read from the working directory.
  for (const auto& entry : fs::directory_iterator(first.dir / "output")) {
    if (entry.is_regular_file()) fs::copy(entry.path(), dir / entry.path().filename());
  }
  WriteFile(dir / "control.ini", Period(10, 12, true));
  FlumoRun second;
  {
    ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
    second = RunFlumo(dir, "control.ini");
  }
  ASSERT_EQ(second.exit_status, 0) << second.console;
  EXPECT_EQ(second.console.find("routing the initialization discharges"), std::string::npos)
      << "the routing continues from its state";

  const auto long_rows = TableValues(whole.File("output/irrigation_sw.tab"));
  const auto part_rows = TableValues(second.File("output/irrigation_sw.tab"));
  ASSERT_EQ(long_rows.size(), 12u);
  ASSERT_EQ(part_rows.size(), 3u);
  const std::vector<double>& long_day = long_rows[9];  // 10 April
  const std::vector<double>& part_day = part_rows[0];
  ASSERT_EQ(long_day.size(), part_day.size());
  EXPECT_GT(long_day.back(), 0.0) << "the long run irrigates on 10 April";
  for (std::size_t c = 0; c < long_day.size(); ++c) {
    EXPECT_NEAR(part_day[c], long_day[c], 1e-5 * long_day[c] + 1e-4) << "column " << c;
  }

  const FlumoRun cold = RunIrrigated("cold_on_a_date", Period(10, 11, false), "2");
  ASSERT_EQ(cold.exit_status, 0) << cold.console;
  const auto cold_rows = TableValues(cold.File("output/irrigation_sw.tab"));
  ASSERT_EQ(cold_rows.size(), 2u);
  for (std::size_t c = 0; c < cold_rows[0].size(); ++c) {
    EXPECT_GT(cold_rows[0][c], 0.0) << "a cold start irrigates on its first day, column " << c;
  }
}

// The demo irrigated in July by the ratio of real to potential transpiration: the grassland rule
// switched to method 4 with a minimum ratio of 0.99. Two grassland cells show the ratio grid, the
// transpiration grids and their irrigation amount at the end of every day (special output).
std::string RatioControlled(bool ratio_from_outside) {
  std::string text = Control();
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  };
  replace("1           # start day\n4           # start month", "1           # start day\n7           # start month");
  replace("30          # end day\n4           # end month", "31          # end day\n7           # end month");
  replace("1 grassland 1 2 0 0 3\n4 10 12\n4 20 12\n4 10 99\n", "1 grassland 4 2 0.99\n");
  replace("[special_output]\n0\n1440\n",
          "[special_output]\n1\n1440\nnumfiles = 1;\n{\nheader = points;\nfilename = ratio_points.txt;\n"
          "entity {ID = ETR2ETP; Symbol = r; Xcoords = 3461850, 3461250; Ycoords = 5434150, 5435150;}\n"
          "entity {ID = real_transpiration1; Symbol = etr; Xcoords = 3461850, 3461250; Ycoords = 5434150, 5435150;}\n"
          "entity {ID = pot_transpiration1; Symbol = etp; Xcoords = 3461850, 3461250; Ycoords = 5434150, 5435150;}\n"
          "entity {ID = irrigation_amounts; Symbol = irr; Xcoords = 3461850, 3461250; Ycoords = 5434150, 5435150;}\n"
          "}\n");
  if (ratio_from_outside) {
    replace("[standard_grids]\n7\n",
            "[standard_grids]\n8\nratio.asc  ETR2ETP  fillcode = 0  readcode = 0  "
            "defaultValue = 0.5  writecode = 0\n");
  }
  return text;
}

// Rows of the special output: per day ratio, real and potential transpiration, and irrigation of
// the two cells (8 values).
std::vector<std::vector<double>> PointRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("2000")) continue;
    std::istringstream fields(line);
    double skip = 0;
    for (int d = 0; d < 4; ++d) fields >> skip;
    std::vector<double> values;
    for (double v; fields >> v;) values.push_back(v);
    rows.push_back(values);
  }
  return rows;
}

TEST(IrrigationEndToEnd, RatioControlledRuleIrrigatesBelowItsMinimum) {
  const FlumoRun one = RunIrrigated("ratio_one", RatioControlled(false), "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  const auto rows = PointRows(one.File("output/ratio_points.txt"));
  ASSERT_EQ(rows.size(), 31u) << one.File("output/ratio_points.txt");
  int below = 0, irrigated_after_below = 0;
  for (std::size_t d = 0; d < rows.size(); ++d) {
    ASSERT_EQ(rows[d].size(), 8u);
    for (std::size_t cell = 0; cell < 2; ++cell) {
      const double ratio = rows[d][cell], real = rows[d][2 + cell], potential = rows[d][4 + cell];
      // The ratio of the day is the cell's real over its potential transpiration, or 1.
      if (ratio != 1.0) {
        EXPECT_NEAR(ratio, real / potential, 1e-5 * ratio) << "day " << d + 1 << " cell " << cell;
      }
      EXPECT_LE(ratio, 1.0 + 1e-12);
      if (d + 1 == rows.size()) continue;
      // Irrigation reads the ratio at the start of the next day.
      const double next_amount = rows[d + 1][6 + cell];
      if (ratio < 0.99) {
        ++below;
        irrigated_after_below += next_amount > 0;
      } else {
        EXPECT_EQ(next_amount, 0.0) << "day " << d + 2 << " cell " << cell << ": ratio " << ratio;
      }
    }
  }
  EXPECT_GT(below, 0) << "a dry July lowers the ratio";
  EXPECT_GT(irrigated_after_below, 0);
  EXPECT_GT(TableValues(one.File("output/irrigation_sw.tab")).size(), 0u);

  // The same files at 4 threads.
  const FlumoRun four = RunIrrigated("ratio_four", RatioControlled(false), "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/ratio_points.txt", "output/irrigation_sw.tab", "output/routed_discharge.tab"}) {
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }

  // A ratio grid given as an input is not overwritten: 0.5 every day, below the minimum.
  const FlumoRun outside = RunIrrigated("ratio_outside", RatioControlled(true), "1");
  ASSERT_EQ(outside.exit_status, 0) << outside.console;
  for (const auto& row : PointRows(outside.File("output/ratio_points.txt"))) {
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[0], 0.5);
    EXPECT_EQ(row[1], 0.5);
  }
}

}  // namespace

}  // namespace irrigation_e2e_test
