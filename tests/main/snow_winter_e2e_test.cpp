// A winter of the degree-day snow model on a small basin: the storages and zone tables against
// the independent computation of tests/fixtures/snow/winter/make_reference.py (numpy), a restart
// through the state grids, and the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace snow_winter_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kWinter = fs::path(FLUMO_FIXTURES) / "snow" / "winter";

struct Row {
  std::vector<int> date;
  std::vector<double> values;
};

// Rows of a table: of the program's (after its three header lines) or of the reference (after
// its comment line).
std::vector<Row> Rows(const std::string& text, int header_lines) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < header_lines && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    Row row;
    row.date.resize(4);
    for (int& d : row.date) fields >> d;
    for (double v; fields >> v;) row.values.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// The cell values of an ASCII grid or of the reference's cell list, row by row.
std::vector<double> Cells(const std::string& text, int skip_words) {
  std::istringstream in(text);
  std::string word;
  for (int k = 0; k < skip_words; ++k) in >> word;
  std::vector<double> cells;
  for (double v; in >> v;) cells.push_back(v);
  return cells;
}

std::string ReferenceCells(const std::string& name) {
  std::string text = ReadFile(kWinter / name);
  return text.substr(text.find('\n') + 1);  // without the comment line
}

// The fixture's control text with every occurrence of from replaced by to.
FlumoRun RunWinter(const std::string& name, const std::string& control, const fs::path& dir = {}) {
  const fs::path where = dir.empty() ? FreshDir("snow_" + name) : dir;
  CopyFixture("snow/winter/grids", where);
  CopyFixture("snow/winter/stations", where);
  WriteFile(where / "control.ini", control);
  return RunFlumo(where, "control.ini");
}

// Sets an environment variable for its lifetime.
TEST(SnowWinter, StoragesAndZoneTablesFollowTheIndependentComputation) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const FlumoRun run = RunWinter("reference", ReadFile(kWinter / "control.ini"));
  ASSERT_EQ(run.exit_status, 0) << run.console;

  // Zone means of every step: 3 decimals of the storage table, 4 of the outflow table.
  for (const auto& [table, tolerance] :
       std::vector<std::pair<std::string, double>>{{"storage", 0.00051}, {"outflow", 0.000051}}) {
    const std::vector<Row> written = Rows(run.File(table + ".tab"), 3);
    const std::vector<Row> expected = Rows(ReadFile(kWinter / ("expected_" + table + ".tab")), 1);
    ASSERT_EQ(written.size(), expected.size()) << table;
    ASSERT_EQ(expected.size(), 80u * 2) << "1 January to 20 March, 2 steps a day";
    for (std::size_t k = 0; k < written.size(); ++k) {
      ASSERT_EQ(written[k].date, expected[k].date) << table << " row " << k;
      ASSERT_EQ(written[k].values.size(), 4u) << table << " row " << k;
      for (std::size_t z = 0; z < 4; ++z) {
        EXPECT_NEAR(written[k].values[z], expected[k].values[z], tolerance) << table << " row " << k << " col " << z;
      }
    }
  }
  // The snow builds up in winter and melts out from the valley in spring.
  const std::vector<Row> storage = Rows(run.File("storage.tab"), 3);
  EXPECT_GT(storage[2 * 55].values[3], 100);
  EXPECT_LT(storage.back().values[3], 40);
  EXPECT_EQ(storage.back().values[2], 0) << "the valley zone is bare";

  // Every cell at the end of the run (ASCII grids: six significant digits).
  for (const char* name : {"solid", "liquid"}) {
    const std::vector<double> written = Cells(run.File(std::string(name) + ".asc"), 12);
    const std::vector<double> expected = Cells(ReferenceCells(std::string("expected_") + name + ".txt"), 0);
    ASSERT_EQ(written.size(), 30u) << name;
    ASSERT_EQ(expected.size(), 30u) << name;
    for (std::size_t c = 0; c < 30; ++c) {
      EXPECT_NEAR(written[c], expected[c], 1e-4 + 1e-5 * std::fabs(expected[c])) << name << " cell " << c;
    }
  }
  const std::vector<double> solid = Cells(ReferenceCells("expected_solid.txt"), 0);
  EXPECT_GT(solid[4], 100) << "the highest cell keeps its snow";
}

// Binary double grids, so that the state passes without rounding.
std::string DoubleGrids(const std::string& control) {
  return Replaced(control, "WriteAsciiGrids = 1", "WriteAsciiGrids = 0\nWriteDoubleGrids = 1");
}

TEST(SnowWinter, RestartThroughTheStateGridsEqualsOneLongRun) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const std::string control = DoubleGrids(ReadFile(kWinter / "control.ini"));
  const FlumoRun whole = RunWinter("restart_whole", control);
  ASSERT_EQ(whole.exit_status, 0) << whole.console;

  // First part to the end of February, second part from 1 March on from the state grids it wrote.
  const fs::path dir = FreshDir("snow_restart_parts");
  const FlumoRun first = RunWinter(
      "restart_first",
      Replaced(control, "24          # end hour\n20          # end day\n3           # end month",
               "24\n29\n2"),
      dir);
  ASSERT_EQ(first.exit_status, 0) << first.console;
  std::string second_control =
      Replaced(control, "12          # start hour\n1           # start day\n1           # start month",
               "12\n1\n3");
  second_control = Replaced(second_control, "0           # readgrid: cold start", "1           # readgrid");
  second_control = Replaced(second_control, "storage.tab 2001", "storage2.tab 2001");
  const FlumoRun second = RunWinter("restart_second", second_control, dir);
  ASSERT_EQ(second.exit_status, 0) << second.console;
  EXPECT_NE(second.console.find("reading solid.asc for snow_model"), std::string::npos) << second.console;

  for (const char* file : {"solid.asc", "liquid.asc", "total.asc", "days_snow.asc", "snow_age.asc"}) {
    EXPECT_TRUE(second.File(file) == whole.File(file)) << file;
  }
  const std::vector<Row> long_rows = Rows(whole.File("storage.tab"), 3);
  const std::vector<Row> second_rows = Rows(second.File("storage2.tab"), 3);
  ASSERT_EQ(second_rows.size(), 20u * 2);
  const std::size_t offset = long_rows.size() - second_rows.size();
  for (std::size_t k = 0; k < second_rows.size(); ++k) {
    EXPECT_EQ(second_rows[k].date, long_rows[offset + k].date) << k;
    EXPECT_EQ(second_rows[k].values, long_rows[offset + k].values) << k;
  }
}

TEST(SnowWinter, OneAndFourThreadsWriteTheSameFiles) {
  const std::string control = DoubleGrids(ReadFile(kWinter / "control.ini"));
  FlumoRun runs[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    const ScopedEnv env{{"OMP_NUM_THREADS", threads[k]}, {"OMP_SCHEDULE", "dynamic,1"}, {"OMP_WAIT_POLICY", "passive"}};  // idle threads sleep on a shared machine
    runs[k] = RunWinter(std::string("threads_") + threads[k], control);
    ASSERT_EQ(runs[k].exit_status, 0) << runs[k].console;
  }
  for (const char* file : {"solid.asc", "liquid.asc", "total.asc", "days_snow.asc", "snow_age.asc", "storage.tab",
                           "outflow.tab"}) {
    ASSERT_TRUE(runs[0].Has(file)) << file;
    EXPECT_TRUE(runs[0].File(file) == runs[1].File(file)) << file;
  }
}

}  // namespace

}  // namespace snow_winter_e2e_test
