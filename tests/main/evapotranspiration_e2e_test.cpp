// End-to-end runs of radiation correction and potential evapotranspiration on a basin of 130 x 130
// cells with a ridge (tests/fixtures/e2e_evapotranspiration): Hamon against the grid cells and
// zone means that make_fixture.py computed beside the fixture independently of the program, and
// the radiation correction with shadow and Penman-Monteith giving the same files at 1 and 4
// threads (the grid is large enough for the cell loops to run in parallel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace evapotranspiration_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBasin = fs::path(FLUMO_FIXTURES) / "e2e_evapotranspiration";

FlumoRun RunBasin(const std::string& name, const std::string& control, const std::string& threads) {
  const fs::path dir = FreshDir(name);
  for (const char* part : {"grids", "stations"}) CopyFixture(std::string("e2e_evapotranspiration/") + part, dir);
  fs::copy_file(kBasin / control, dir / control);
  const ScopedEnv env{{"OMP_NUM_THREADS", threads.c_str()}};
  return RunFlumo(dir, control);
}

// Value of an ASCII grid at row and column (1-based, row 1 the northern row).
double GridCell(const std::string& text, int row, int column) {
  std::istringstream in(text);
  std::string word;
  for (int k = 0; k < 12; ++k) in >> word;  // six header lines of key and value
  double value = 0;
  for (int k = 0; k < (row - 1) * 130 + column; ++k) in >> value;
  return value;
}

// The data rows of a zone table: the values after the date.
std::vector<std::vector<double>> TableRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    if (row.size() > 4) rows.emplace_back(row.begin() + 4, row.end());
  }
  return rows;
}

TEST(EvapotranspirationEndToEnd, HamonMatchesTheIndependentComputation) {
  const FlumoRun r = RunBasin("e2e_hamon", "hamon.ini", "4");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  std::istringstream expected(ReadFile(kBasin / "expected_hamon.txt"));
  std::string line, word;
  std::getline(expected, line);  // comment
  const auto table = TableRows(r.File("etp.tab"));
  ASSERT_EQ(table.size(), 3u) << r.File("etp.tab");
  const std::string grid = r.File("etp.asc");  // written every step: the last day stands
  for (std::size_t day = 0; day < 3; ++day) {
    std::getline(expected, line);
    for (int k = 0; k < 3; ++k) {
      int row = 0, column = 0;
      double value = 0;
      expected >> word >> row >> column >> value;
      if (day == 2) { EXPECT_NEAR(GridCell(grid, row, column), value, 6e-6) << row << "," << column; }
    }
    double zone1 = 0, zone2 = 0, domain = 0;
    expected >> word >> zone1 >> zone2 >> domain;
    std::getline(expected, line);
    // Five decimals in the table.
    EXPECT_NEAR(table[day][0], zone1, 6e-6) << day;
    EXPECT_NEAR(table[day][1], zone2, 6e-6) << day;
    EXPECT_NEAR(table[day][2], domain, 2e-5) << day;
  }
  EXPECT_EQ(GridCell(grid, 1, 1), -9999) << "outside the domain";
  // Hamon computes no radiation: the corrected radiation stays 0 and the cloudiness 0.5.
  for (const auto& row : TableRows(r.File("rgex.tab"))) EXPECT_EQ(row[2], 0);
  for (const auto& row : TableRows(r.File("cloudiness.tab"))) EXPECT_EQ(row[2], 0.5);
}

TEST(EvapotranspirationEndToEnd, PenmanMonteithWithShadowIsTheSameAtOneAndFourThreads) {
  const FlumoRun one = RunBasin("e2e_penman_1", "penman.ini", "1");
  const FlumoRun four = RunBasin("e2e_penman_4", "penman.ini", "4");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"etp.asc", "eip.asc", "evap.asc", "exkorr.asc", "etp.tab", "eip.tab", "evap.tab",
                           "rgex.tab", "cloudiness.tab"}) {
    ASSERT_TRUE(one.Has(file)) << file;
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
  // Plausible values for three March days: a few tenths of a mm to a few mm, more on the sunny day.
  const auto etp = TableRows(one.File("etp.tab"));
  ASSERT_EQ(etp.size(), 3u);
  for (const auto& row : etp) {
    EXPECT_GT(row[2], 0.1);
    EXPECT_LT(row[2], 5);
  }
  EXPECT_GT(etp[1][2], etp[2][2]) << "the sunny, dry and windy day evaporates more than the dull, humid one";
}

}  // namespace

}  // namespace evapotranspiration_e2e_test
