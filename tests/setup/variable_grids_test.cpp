#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "setup/defaultini.h"
#include "setup_test_support.h"
#include "temp_dir.h"

namespace variable_grids_test {

// Runs on the domain of tests/fixtures/domain (5 x 5 cells, 11 in the domain, six set-up grids
// after the elevation model) and on the code grids of tests/fixtures/validation.
namespace {

const std::filesystem::path kFixtures = FLUMO_FIXTURES;
constexpr double N = -9999;
using Rows = std::vector<std::vector<double>>;

Rows RowsOf(const Matrix& m) {
  Rows rows(5, std::vector<double>(5));
  for (long i = 1; i <= 5; ++i)
    for (long j = 1; j <= 5; ++j) rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = m[i][j];
  return rows;
}

// A set-up object that records the entries it hands to the output aggregation and the grids it
// re-reads during the run. A re-read whose file does not exist fills the domain with 5.
class RecordingSetup : public defaultini {
 public:
  using defaultini::defaultini;
  void UpdateOutputGrids(int index, int region_check, int aggregate_only) override {
    outputs.push_back({index, region_check * 10 + aggregate_only});
    defaultini::UpdateOutputGrids(index, region_check, aggregate_only);
  }
  void UpdateOutputGridList(std::span<const int> indices) override {
    for (const int index : indices) outputs.push_back({index, 10});
    defaultini::UpdateOutputGridList(indices);
  }
  void ReadGrid(const std::string& file_name, Matrix& target, int fill_code, bool allocate, bool verbose,
                double default_value, bool report_fills, bool whole_grid, int unused, bool halo) override {
    if (!allocate) {
      rereads.push_back(file_name);
      if (!std::filesystem::exists(file_name)) {
        for (long i = 1; i <= nrows; ++i)
          for (long j = 1; j <= ncols; ++j) target[i][j] = (*Store)[1].Data[0][i][j] == nodata ? nodata : 5;
        return;
      }
    }
    defaultini::ReadGrid(file_name, target, fill_code, allocate, verbose, default_value, report_fills, whole_grid,
                         unused, halo);
  }
  std::vector<std::pair<int, int>> outputs;
  std::vector<std::string> rereads;
};

// The start-up sequence over a control text, in a fresh directory holding the grids of fixture.
struct GridRun {
  GridRun(const std::string& name, const std::string& fixture, const std::string& control) : cwd(name) {
    std::filesystem::copy(kFixtures / fixture / "grids", cwd.Dir() / "grids");
    WriteFile(cwd.Dir() / "control.ini", control);
    log = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console);
    int out = -1;
    setup = std::make_unique<RecordingSetup>(out, log.get(), "control.ini", &registry, OutputRegistry::kCapacity,
                                             defaultini::kModelVariant, &store);
    EXPECT_EQ(out, 0);
  }
  ~GridRun() {
    if (setup) setup->Release();
  }
  // Runs the start-up steps; the code thrown, 0 when none.
  int StartUp() {
    try {
      for (bool done = false; !done;) setup->InitStep(done);
    } catch (int code) {
      return code;
    }
    return 0;
  }
  Matrix& Grid(const std::string& name) { return *store[store.IndexOf(name)].Data; }

  ScopedTestCwd cwd;
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry;
  std::unique_ptr<RecordingSetup> setup;
};

std::string DomainControl() { return ReadFile(kFixtures / "domain" / "domain.ini"); }

struct Date {
  int year, month, day, hour;
};

// Hourly steps from from (inclusive) up to to (inclusive), in 2000.
std::vector<Date> HourlySteps(Date from, Date to) {
  const int days_in_month[] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<Date> steps;
  for (Date d = from;;) {
    steps.push_back(d);
    if (d.month == to.month && d.day == to.day && d.hour == to.hour) break;
    if (++d.hour == 24) {
      d.hour = 0;
      if (++d.day > days_in_month[d.month]) {
        d.day = 1;
        ++d.month;
      }
    }
  }
  return steps;
}

}  // namespace

TEST(VariableGrids, ReadCreatedRegisteredAndWritten) {
  GridRun run("variable_grids", "domain",
              WithSection(DomainControl(), "[variable_grids]",
                          "2\n"
                          "grids/values.asc filled_values 2 7.5\n"
                          "13\n"
                          "1\n"
                          "\n"
                          "storage.asc soil_storage 0 3.5\n"
                          "8\n"
                          "2\n"));
  ASSERT_EQ(run.StartUp(), 0) << run.console.str();
  defaultini& s = *run.setup;
  // Six set-up grids after the elevation model: the variable grids take entries 9 and 10.
  EXPECT_EQ(s.VariableGridCount(), 2);
  EXPECT_EQ(s.FirstVariableGrid(), 9);
  // The derived grids (cell sizes, relative area, coordinates, slope, aspect, the default region
  // and its weights) follow the variable grids.
  EXPECT_EQ(s.GridCount(), 17);
  EXPECT_EQ(s.VariableGridReadCodes(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(run.store[9].DataSetName.value_or(""), "filled_values");
  EXPECT_EQ(run.store[9].WriteMode, 3);
  EXPECT_EQ(run.store[9].TensDigit, 1);
  EXPECT_EQ(run.store[10].DataSetName.value_or(""), "soil_storage");
  EXPECT_EQ(s.SoilStorageGrid(), run.store[10].Data);
  // Read with fill code 2: holes in the domain get 0, not the value of the line.
  EXPECT_EQ(RowsOf(run.Grid("filled_values")),
            (Rows{{N, 1, 2, N, N}, {3, 4, 10, 20, N}, {N, 0, 30, 40, 100}, {N, N, N, 0, N}, {N, N, N, N, N}}));
  // Created: the value of the line in the domain, nodata outside.
  EXPECT_EQ(
      RowsOf(run.Grid("soil_storage")),
      (Rows{
          {N, 3.5, 3.5, N, N}, {3.5, 3.5, 3.5, 3.5, N}, {N, 3.5, 3.5, 3.5, 3.5}, {N, N, N, 3.5, N}, {N, N, N, N, N}}));
  // Write code 8 writes at registration, with the grid's values.
  Matrix written;
  s.ReadGrid("storage.asc.filled", written, 0, true, false, 0, false, true, 0, false);
  EXPECT_EQ(RowsOf(written), RowsOf(run.Grid("soil_storage")));

  // The standard-grid output stops before the first variable grid; the variable grids follow.
  run.setup->outputs.clear();
  s.WriteStandardGrids(1, 2, 1, 2000);
  s.WriteVariableGrids(1, 2, 1, 2000);
  std::vector<std::pair<int, int>> expected;
  for (int i = 2; i <= 10; ++i) expected.push_back({i, 10});
  EXPECT_EQ(run.setup->outputs, expected);
  EXPECT_EQ(s.ActDate, (ModelDate{1, 2, 1, 2000}));
}

TEST(VariableGrids, CountZeroAndBadSections) {
  {
    GridRun run("variable_grids_none", "domain", DomainControl());
    ASSERT_EQ(run.StartUp(), 0);
    EXPECT_EQ(run.setup->FirstVariableGrid(), 0);
    EXPECT_EQ(run.setup->VariableGridCount(), 0);
    EXPECT_EQ(run.setup->GridCount(), 15);  // six standard grids and nine derived ones
  }
  struct Case {
    std::string name;
    std::string control;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no section", WithoutSection(DomainControl(), "[variable_grids]"),
       "error in control file, [variable_grids]; (EOF)not found!"},
      {"three values", WithSection(DomainControl(), "[variable_grids]", "2\na.asc a 0 1\n0\n0\nb.asc b 0\n0\n0\n"),
       "error in control file, [variable_grids]: variable grid 2 of 2 needs a line with its file name, identifier, "
       "fill code and default value, not line "},
      // The read codes were sized from the count before the first line was read (398 MB).
      {"count beyond the store", WithSection(DomainControl(), "[variable_grids]", "100000000\na.asc a 0 1\n0\n0\n"),
       "error in control file, the number of grids of [variable_grids] is 100000000, above its bound of 991 (entries "
       "of the grid store left after the standard grids); at line "},
      {"write code", WithSection(DomainControl(), "[variable_grids]", "1\na.asc a 0 1\nx\n0\n"),
       "error in control file, Writegrid for a variable grid ; defaultsnot found!"},
  };
  for (const Case& c : cases) {
    GridRun run("variable_grids_bad", "domain", c.control);
    EXPECT_EQ(run.StartUp(), 17) << c.name;
    EXPECT_NE(run.console.str().find(c.message), std::string::npos) << c.name << "\n" << run.console.str();
  }
}

TEST(PeriodicGrids, ReadAtThePositionTheirPeriodicityGives) {
  GridRun run("periodic_dates", "domain",
              WithSection(DomainControl(), "[standard_grids]",
                          "6\n"
                          "a.asc daily 0 readcode = 0 defaultValue = 1 periodicity = 1 D 1\n"
                          "b.asc two_months 0 readcode = 0 defaultValue = 1 periodicity = 2 M 1\n"
                          "c.asc third_step 0 readcode = 0 defaultValue = 1 periodicity = 1 D 3\n"
                          "d.asc no_unit 0 readcode = 0 defaultValue = 1 periodicity = 1 Q 1\n"
                          "e.asc restored 0 readcode = 0 defaultValue = 1 periodicity = 1 D 1 persistent = 0 6\n"
                          "f.asc read_again 0 readcode = 0 defaultValue = 1 periodicity = 1 D 1 persistent = 0 30\n"));
  ASSERT_EQ(run.StartUp(), 0) << run.console.str();
  RecordingSetup& s = *run.setup;
  const double* restored = run.Grid("restored")[2];  // row 2, a domain row
  const double* read_again = run.Grid("read_again")[2];

  // Values of "restored" at some steps: read at hour 0 of each day, back to 1 six steps later.
  std::vector<std::pair<std::string, double>> restored_values;
  for (const Date& d : HourlySteps({2000, 1, 30, 5}, {2000, 4, 1, 2})) {
    s.UpdatePeriodicGrids(d.hour, d.day, d.month, d.year, 60);
    char key[16];
    std::snprintf(key, sizeof key, "%02d%02d%02d", d.month, d.day, d.hour);
    if (std::string(key).starts_with("0201")) restored_values.push_back({key, restored[2]});
  }
  std::vector<std::string> by_grid[6];
  for (const std::string& name : s.rereads) by_grid[name[0] - 'a'].push_back(name);

  // 1 D 1: the first step of the run, then the first step of every day (31 Jan to 1 Apr).
  ASSERT_EQ(by_grid[0].size(), 63u);
  EXPECT_EQ(by_grid[0][0], "a.asc_2000013005");
  EXPECT_EQ(by_grid[0][1], "a.asc_2000013100");
  EXPECT_EQ(by_grid[0][31], "a.asc_2000030100");  // 29 February is a day of its own
  EXPECT_EQ(by_grid[0][62], "a.asc_2000040100");
  // 2 M 1: not at the first step; the first step of the first new month, then every second month.
  EXPECT_EQ(by_grid[1], (std::vector<std::string>{"b.asc_2000020100", "b.asc_2000040100"}));
  // 1 D 3: the third step of each day, the first step of the run counting as its day's first.
  ASSERT_EQ(by_grid[2].size(), 63u);
  EXPECT_EQ(by_grid[2][0], "c.asc_2000013007");
  EXPECT_EQ(by_grid[2][1], "c.asc_2000013102");
  EXPECT_EQ(by_grid[2][62], "c.asc_2000040102");
  // No letter to watch: never read.
  EXPECT_TRUE(by_grid[3].empty());

  // Persistence 6: the start-up values come back six steps after each read.
  const std::vector<std::pair<std::string, double>> expected = {
      {"020100", 5}, {"020101", 5}, {"020102", 5}, {"020103", 5}, {"020104", 5}, {"020105", 5},
      {"020106", 1}, {"020107", 1}, {"020108", 1}, {"020109", 1}, {"020110", 1}, {"020111", 1},
      {"020112", 1}, {"020113", 1}, {"020114", 1}, {"020115", 1}, {"020116", 1}, {"020117", 1},
      {"020118", 1}, {"020119", 1}, {"020120", 1}, {"020121", 1}, {"020122", 1}, {"020123", 1}};
  EXPECT_EQ(restored_values, expected);
  // Persistence 30 with a read every 24 steps: each read starts the count again, nothing comes back.
  EXPECT_EQ(read_again[2], 5);
  // Cells outside the domain are never restored: row 2, column 5 keeps the file's nodata.
  EXPECT_EQ(restored[5], N);
}

// The unit "Y" counts the months in which steps fall: "1 Y 3" is read at the third month of each
// year (the run's first month counting as the first), "2 Y 1" at the first month of the second
// year that begins during the run. Daily steps at hour 0 from 30 January 2000 to 2 April 2001.
TEST(PeriodicGrids, YearUnitCountsTheMonthsOfTheYear) {
  GridRun run("periodic_years", "domain",
              WithSection(DomainControl(), "[standard_grids]",
                          "2\n"
                          "g.asc march 0 readcode = 0 defaultValue = 1 periodicity = 1 Y 3\n"
                          "h.asc second_year 0 readcode = 0 defaultValue = 1 periodicity = 2 Y 1\n"));
  ASSERT_EQ(run.StartUp(), 0) << run.console.str();
  RecordingSetup& s = *run.setup;
  const double* march = run.Grid("march")[2];  // row 2, a domain row; column 2 lies in the domain
  const double* second_year = run.Grid("second_year")[2];
  ASSERT_EQ(march[2], 1);

  std::vector<std::string> value_changes;  // date and grid at the first step each grid holds 5
  for (Date d{2000, 1, 30, 0};;) {
    const double before[2] = {march[2], second_year[2]};
    s.UpdatePeriodicGrids(d.hour, d.day, d.month, d.year, 1440);
    char key[32];
    std::snprintf(key, sizeof key, "%04d%02d%02d", d.year, d.month, d.day);
    if (before[0] != 5 && march[2] == 5) value_changes.push_back(std::string(key) + " march");
    if (before[1] != 5 && second_year[2] == 5) value_changes.push_back(std::string(key) + " second_year");
    if (d.year == 2001 && d.month == 4 && d.day == 2) break;
    const bool leap = d.year % 4 == 0;
    const int days_in_month[] = {0, 31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++d.day > days_in_month[d.month]) {
      d.day = 1;
      if (++d.month > 12) {
        d.month = 1;
        ++d.year;
      }
    }
  }
  EXPECT_EQ(s.rereads, (std::vector<std::string>{"g.asc_2000030100", "h.asc_2001010100", "g.asc_2001030100"}));
  EXPECT_EQ(value_changes, (std::vector<std::string>{"20000301 march", "20010101 second_year"}));
}

TEST(PeriodicGrids, ReReadCodeGridIsCheckedAndRenumbered) {
  std::string control = ReadFile(kFixtures / "validation" / "codes.ini");
  control = WithSection(control, "[standard_grids]",
                        "1\ngrids/soil.asc soil_types fillcode = 0 periodicity = 1 D 1 persistent = 0 2\n");
  GridRun run("periodic_codes", "validation", control);
  const std::string hdr = "ncols 5\nnrows 5\nxllcorner 1000\nyllcorner 2000\ncellsize 1000\nnodata_value -9999\n";
  const std::string outside = "-9999 -9999 -9999 -9999 -9999\n";
  WriteFile(run.cwd.Dir() / "grids/soil.asc_2000010100",
            hdr + "-9999 30 30 10 -9999\n30 30 30 30 -9999\n-9999 10 10 10 10\n-9999 -9999 -9999 20 -9999\n" + outside);
  WriteFile(
      run.cwd.Dir() / "grids/soil.asc_2000010200",
      hdr + "-9999 30 30 -9999 -9999\n30 30 30 30 -9999\n-9999 10 40 10 10\n-9999 -9999 -9999 20 -9999\n" + outside);
  ASSERT_EQ(run.StartUp(), 0) << run.console.str();
  const Rows start_up = {{N, 2, 2, 99, N}, {2, 2, 3, 3, 1}, {N, 3, 3, 3, 2}, {N, N, N, 3, N}, {N, N, N, N, N}};
  Matrix& soil = run.Grid("soil_types");
  ASSERT_EQ(RowsOf(soil), start_up);

  run.console.str("");
  run.setup->UpdatePeriodicGrids(0, 1, 1, 2000, 60);
  // Read from the dated file, checked and renumbered as at start-up (10 outside the domain too).
  EXPECT_EQ(run.setup->rereads, (std::vector<std::string>{"grids/soil.asc_2000010100"}));
  EXPECT_EQ(RowsOf(soil), (Rows{{N, 3, 3, 1, N}, {3, 3, 3, 3, N}, {N, 1, 1, 1, 1}, {N, N, N, 2, N}, {N, N, N, N, N}}));
  EXPECT_NE(run.console.str().find("1.: checking soil type codes\n2.:replacing soil type codes grids/soil.asc\n"
                                   "10 replaced by 1 ...\n20 replaced by 2 ...\n30 replaced by 3 ...\n"),
            std::string::npos)
      << run.console.str();

  // Two steps later the start-up grid comes back in the domain, as indices.
  run.setup->UpdatePeriodicGrids(1, 1, 1, 2000, 60);
  run.setup->UpdatePeriodicGrids(2, 1, 1, 2000, 60);
  Rows restored = start_up;
  restored[0][3] = 1;  // outside the domain the re-read values stay
  restored[1][4] = N;
  EXPECT_EQ(RowsOf(soil), restored);

  // A re-read with a code the table does not know stops the run.
  for (int hour = 3; hour <= 23; ++hour) run.setup->UpdatePeriodicGrids(hour, 1, 1, 2000, 60);
  int code = 0;
  try {
    run.setup->UpdatePeriodicGrids(0, 2, 1, 2000, 60);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, 32);
  EXPECT_NE(run.console.str().find("soil type 40 in grid grids/soil.asc (soil_types)"), std::string::npos);
}

}  // namespace variable_grids_test
