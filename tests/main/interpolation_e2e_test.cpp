// End-to-end runs of the meteorological interpolation: flumo on a basin of 6 x 5 cells with four
// stations and hourly records over three days (tests/fixtures/e2e_meteo). The expected grids,
// zone means and warnings were computed by make_fixture.py beside the fixture, independently of
// the program; the runs must reproduce them, end where the data or the end date say, and stop
// on bad input with the FATAL entry and code of the fault.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diag_entries.h"
#include "diag_xml.h"
#include "e2e_support.h"

namespace interpolation_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBasin = fs::path(FLUMO_FIXTURES) / "e2e_meteo";

using Date = std::array<int, 4>;  // year, month, day, hour

// One row of a zone table: the date, the means of zones 1, 2 and 3 and of the whole domain.
struct TableRow {
  Date date{};
  std::vector<double> values;
};

// The text with its first occurrence of from replaced by to.
// Lines of a text file that are neither empty nor comments.
std::vector<std::string> DataLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

TableRow ParseRow(const std::string& line) {
  std::istringstream in(line);
  TableRow row;
  for (int& field : row.date) in >> field;
  for (double v; in >> v;) row.values.push_back(v);
  return row;
}

// Rows of a zone table written by the program (three header lines).
std::vector<TableRow> WrittenTable(const FlumoRun& run, const std::string& file) {
  std::vector<TableRow> rows;
  const std::vector<std::string> lines = DataLines(run.File(file));
  for (std::size_t k = 3; k < lines.size(); ++k) rows.push_back(ParseRow(lines[k]));
  return rows;
}

std::vector<TableRow> ExpectedTable(const std::string& variable) {
  std::vector<TableRow> rows;
  for (const std::string& line : DataLines(ReadFile(kBasin / ("expected_" + variable + ".tab"))))
    rows.push_back(ParseRow(line));
  return rows;
}

// The dated name of a result grid written at every step.
std::string DatedGrid(const std::string& variable, const Date& d) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%04d%02d%02d.%03d", variable.c_str(), d[0], d[1], d[2], d[3]);
  return name;
}

// Cell (row, column), counted from 1 with row 1 on top, of an ASCII grid file.
double GridCell(const FlumoRun& run, const std::string& file, int row, int column) {
  std::istringstream in(run.File(file));
  std::string word;
  for (int k = 0; k < 12; ++k) in >> word;  // six header lines of key and value
  std::vector<double> cells;
  for (double v; in >> v;) cells.push_back(v);
  const std::size_t at = static_cast<std::size_t>((row - 1) * 6 + column - 1);
  EXPECT_EQ(cells.size(), 30u) << file;
  return at < cells.size() ? cells[at] : NAN;
}

// The table rows must be the expected ones, rounded to the three decimals of the table.
void ExpectRows(const std::vector<TableRow>& written, const std::vector<TableRow>& expected, std::size_t count,
                const std::string& what) {
  ASSERT_EQ(written.size(), count) << what;
  ASSERT_LE(count, expected.size()) << what;
  for (std::size_t k = 0; k < count; ++k) {
    EXPECT_EQ(written[k].date, expected[k].date) << what << " row " << k + 1;
    ASSERT_EQ(written[k].values.size(), 4u) << what << " row " << k + 1;
    for (std::size_t z = 0; z < 4; ++z) {
      EXPECT_NEAR(written[k].values[z], expected[k].values[z], 0.00051)
          << what << " row " << k + 1 << " column " << z + 1;
    }
  }
}

// The basin in a fresh directory with control as its control file.
fs::path Basin(const std::string& name, const std::string& control) {
  const fs::path dir = FreshDir("e2e_meteo_" + name);
  CopyFixture("e2e_meteo/grids", dir);
  CopyFixture("e2e_meteo/stations", dir);
  WriteFile(dir / "control.ini", control);
  return dir;
}

const std::string& Control() {
  static const std::string text = ReadFile(kBasin / "control.ini");
  return text;
}

const char* const kEndDate = "24          # end hour\n31          # end day\n7           # end month\n";

TEST(InterpolationEndToEnd, GridsZoneMeansAndWarningsAsComputedIndependently) {
  const FlumoRun run = RunTwoThreads(Basin("run", Control()));
  ASSERT_EQ(run.exit_status, 0) << run.console;

  // The table heads: zones 1 to 3 with their shares of the 22 cells (8, 7 and 7), the search
  // radius as read (not squared).
  const std::vector<std::string> head = DataLines(run.File("precipitation.tab"));
  ASSERT_GE(head.size(), 3u);
  EXPECT_EQ(head[0], "YY\tMM\tDD\tHH\t\"1\"\t\"2\"\t\"3\"\ttot_average");
  EXPECT_EQ(head[1],
            "precipitation interpolated with idw from stations/precipitation.txt, zones from grids/zones.asc, "
            "weighting =  2.0,  maxentf =     2000, control file control.ini.$$$, additional columns: "
            "0_submodel:precipitation");
  EXPECT_EQ(head[2], "--\t--\t--\t--\t0.3636364\t0.3181818\t0.3181818\t1.0000");

  // Every step's zone means: temperature by the nearest station with lapse rates and inversion,
  // precipitation by inverse distance weighting (cells without a value left out).
  for (const std::string variable : {"temperature", "precipitation"}) {
    const std::vector<TableRow> expected = ExpectedTable(variable);
    ExpectRows(WrittenTable(run, variable + ".tab"), expected, expected.size(), variable);
  }

  // A few cells of the dated grids; a cell without a station in reach starts from the missing
  // marker -1000, which scaling (x 1.1) and the limit (below 0 becomes 0) turn into 0 mm.
  for (const std::string& line : DataLines(ReadFile(kBasin / "expected_cells.txt"))) {
    std::istringstream in(line);
    std::string variable;
    Date date{};
    int row = 0;
    int column = 0;
    double value = 0;
    in >> variable >> date[0] >> date[1] >> date[2] >> date[3] >> row >> column >> value;
    const std::string file = DatedGrid(variable, date);
    EXPECT_NEAR(GridCell(run, file, row, column), value, 1e-5 * std::max(1.0, std::fabs(value))) << line;
  }

  // The no-station warning: for each cell weighted without a station in reach, once per such step.
  std::map<std::string, int> warnings;
  for (const std::string& d : EntriesOfLevel(run, 2)) {
    if (d.ends_with(" no station within the specified search radius!")) ++warnings[d];
  }
  std::map<std::string, int> expected_warnings;
  for (const std::string& line : DataLines(ReadFile(kBasin / "expected_warnings.txt"))) {
    std::istringstream in(line);
    std::string x, y;
    int count = 0;
    in >> x >> y >> count;
    expected_warnings[" at x=" + x + ", y=" + y + " no station within the specified search radius!"] = count;
  }
  EXPECT_EQ(warnings, expected_warnings);
}

TEST(InterpolationEndToEnd, TheRunEndsAtTheEndOfTheDataOrAtTheEndDate) {
  const struct {
    const char* name;
    std::string end_date;  // the end hour, day and month
    bool drop_last_line_break;
    std::size_t steps;
  } cases[] = {
      // The temperature file ends, the precipitation file has "0 0 0" with records behind it.
      {"end_date_beyond_the_data", kEndDate, false, 72},
      {"last_line_without_line_break", kEndDate, true, 72},
      {"end_date_at_the_last_record", "24\n30\n6\n", false, 72},
      {"end_date_within_the_data", "12\n29\n6\n", false, 36},
  };
  const std::vector<TableRow> expected = ExpectedTable("temperature");
  const std::vector<TableRow> expected_precipitation = ExpectedTable("precipitation");
  for (const auto& c : cases) {
    const fs::path dir = Basin(c.name, Replaced(Control(), kEndDate, c.end_date));
    if (c.drop_last_line_break) {
      std::string text = ReadFile(dir / "stations/temperature.txt");
      ASSERT_EQ(text.back(), '\n');
      text.pop_back();
      WriteFile(dir / "stations/temperature.txt", text);
    }
    const FlumoRun run = RunTwoThreads(dir);
    ASSERT_EQ(run.exit_status, 0) << c.name << "\n" << run.console;
    EXPECT_NE(run.console.find("reached end of simulation sucessfully"), std::string::npos) << c.name;
    ExpectRows(WrittenTable(run, "temperature.tab"), expected, c.steps, c.name);
    ExpectRows(WrittenTable(run, "precipitation.tab"), expected_precipitation, c.steps, c.name);
    // The grid of the last step is written, none after it.
    EXPECT_TRUE(run.Has(DatedGrid("precipitation", expected[c.steps - 1].date))) << c.name;
    if (c.steps < expected.size()) {
      EXPECT_FALSE(run.Has(DatedGrid("precipitation", expected[c.steps].date))) << c.name;
    }
  }
}

TEST(InterpolationEndToEnd, BadInputStopsWithItsFatalEntryAndCode) {
  const std::string precipitation_idw =
      "1                             # inverse distance weighting\nstations/precipitation.txt\n";
  // Precipitation as gradients and residuals of two station files.
  const std::string precipitation_method_6 = "6\nstations/precipitation.txt\nstations/second.txt\n";
  const std::string precipitation = ReadFile(kBasin / "stations/precipitation.txt");
  const std::string record_3 = "99 6 28 3 0 0 0 0\n";
  const struct {
    const char* name;
    std::string control;
    std::vector<std::pair<std::string, std::string>> files;  // station files written over the fixture's
    int code;
    std::string
        fatal;  // part of the FATAL entry as the diagnostics file holds it: ';' for line breaks, dash runs cut to two
  } cases[] = {
      {"no_start_record",
       Replaced(Control(), "28          # start day", "27"),
       {},
       51,
       ";file stations/temperature.txt dosnt contain date 27.6.1999, hour 1(feof)!"},
      // The precipitation file has no record of hour 3: it stops at the record of hour 4, naming its
      // own file and line, before the interpolators compare their dates.
      {"step_date_differs",
       Control(),
       {{"precipitation.txt", Replaced(precipitation, record_3, "")}},
       49,
       "line 8 of stations/precipitation.txt: the record of 28.6.1999 4 h is not one time step (60 minutes) after "
       "the record before it, of 28.6.1999 2 h"},
      {"method_6_station_count",
       Replaced(Control(), precipitation_idw, precipitation_method_6),
       {{"second.txt",
         "gradients\nYY MM DD HH 1350 500 1500\nYY MM DD HH 11200 12500 14600\n"
         "YY MM DD HH 23800 20600 24200\n\n1999 6 28 1 0 0 0\n"}},
       73,
       ";-- Error 73 in Interpolation input data --;meteorological station files stations/second.txt "
       ";and stations/precipitation.txt contain a different number of stations ;(3 and 4, resp.);"},
      {"method_6_station_moved",
       Replaced(Control(), precipitation_idw, precipitation_method_6),
       {{"second.txt", Replaced(precipitation, "14600 15100", "14600 15200")}},
       73,
       ";-- Error 73 in Interpolation input data --;Altitude and/or coordinates of station 4 are "
       "different in;meteorological station files stations/second.txt;H: 800,\tX: 15200\tY: 21500;and;"
       "stations/precipitation.txt;H: 800,\tX: 15100\tY: 21500;"},
      // The files agree at the start and part after the second step.
      {"method_6_dates_part",
       Replaced(Control(), precipitation_idw, precipitation_method_6),
       // Each file is in step on its own, the second one every two hours.
       {{"second.txt", precipitation.substr(0, precipitation.find("99 6 28 1 ")) +
                           "99 6 28 1 0.4 0 1.2 0\n99 6 28 3 0 0 0 0\n99 6 28 5 0 0 0 0\n"}},
       73,
       "error reading date from stationfiles:;file stations/precipitation.txt: YYYY=1999, MM=6, DD=28, HH=2;"
       "file stations/second.txt: YYYY=1999, MM=6, DD=28, HH=3;"},
      {"method_13",
       Replaced(Control(), "12                            # nearest", "13 #"),
       {},
       53,
       "error! interpolation method has to range from 1..12 (here: 13);"},
      {"method_0",
       Replaced(Control(), "12                            # nearest", "0 #"),
       {},
       53,
       "error! interpolation method has to range from 1..12 (here: 0);"},
      {"no_station",
       Control(),
       {{"temperature.txt", "no stations\nYY MM DD HH height\nYY MM DD HH x\nYY MM DD HH y\n\n1999 6 28 1 5\n"}},
       49,
       "no station in stations/temperature.txt for temperature: line 2 holds no number after its 4 heading fields"},
  };
  for (const auto& c : cases) {
    const fs::path dir = Basin(c.name, c.control);
    for (const auto& [file, text] : c.files) WriteFile(dir / "stations" / file, text);
    const FlumoRun run = RunTwoThreads(dir);
    EXPECT_EQ(run.exit_status, c.code) << c.name << "\n" << run.console;
    EXPECT_TRUE(run.console.ends_with("Program aborted with exit code " + std::to_string(c.code) + "\n"))
        << c.name << "\n"
        << run.console;
    // The fault is the first FATAL entry; the entries of the callers passing the code on follow.
    const std::vector<std::string> fatal = EntriesOfLevel(run, 0);
    ASSERT_FALSE(fatal.empty()) << c.name;
    EXPECT_NE(fatal.front().find(c.fatal), std::string::npos) << c.name << "\n" << fatal.front();
  }
}

}  // namespace

namespace {

// Mistakes a new user makes, each stopping the run with its code and a FATAL entry that says what
// is wrong; a run that stops in the time loop keeps the rows its tables had reached.
TEST(InterpolationEndToEnd, MistakesStopWithTheirCodeAndKeepTheEarlierRows) {
  const std::string precipitation = ReadFile(kBasin / "stations/precipitation.txt");
  const struct {
    const char* name;
    std::string control;
    std::vector<std::pair<std::string, std::string>> files;  // station files written over the fixture's
    int code;
    std::string fatal;  // words of the first FATAL entry
    std::size_t rows;   // table rows kept
  } cases[] = {
      // No record of 29 June, hour 12: the dates are read over the run's period at set-up, so the
      // run stops before its first step.
      {"missing_record",
       Control(),
       {{"precipitation.txt", Replaced(precipitation, "99 6 29 12 0.9 1.8 2.7 0.3\n", "")}},
       49,
       "line 41 of stations/precipitation.txt: the record of 29.6.1999 13 h is not one time step (60 minutes) "
       "after the record before it, of 29.6.1999 11 h",
       0},
      // Lines are those of the user's file, comment lines included.
      {"decimal_comma", Replaced(Control(), "1           # start hour", "1,5         # start hour"), {}, 17,
       "error in control file, starting hour in : line 29 holds", 0},
      // The lapse rate read as a line of its own: "-0,0065" would run with a lapse rate of 0.
      {"lapse_rate_decimal_comma", Replaced(Control(), "-0.0065 1000 0.002", "-0,0065 1000 0.002"), {}, 17,
       "error in control file, lapse rate line in : line 41 holds", 0},
      {"end_before_start", Replaced(Control(), "1999        # end year", "1998        # end year"), {}, 17,
       "[model_time]: the end 31.7.1998 24 h lies before the start 28.6.1999 1 h", 0},
      // A digit too many: a write code has at most four.
      {"write_code_20002", Replaced(Control(), "2                             # every step under a dated name",
                                    "20002                         # every step under a dated name"),
       {}, 17, "write code 20002 is none of the defined forms", 0},
  };
  const std::vector<TableRow> expected = ExpectedTable("temperature");
  const std::vector<TableRow> expected_precipitation = ExpectedTable("precipitation");
  for (const auto& c : cases) {
    const fs::path dir = Basin("mistake_" + std::string(c.name), c.control);
    for (const auto& [file, text] : c.files) WriteFile(dir / "stations" / file, text);
    const FlumoRun run = RunTwoThreads(dir);
    EXPECT_EQ(run.exit_status, c.code) << c.name << "\n" << run.console;
    EXPECT_TRUE(run.console.ends_with("Program aborted with exit code " + std::to_string(c.code) + "\n"))
        << c.name;
    const std::vector<std::string> fatal = EntriesOfLevel(run, 0);
    ASSERT_FALSE(fatal.empty()) << c.name;
    EXPECT_NE(fatal.front().find(c.fatal), std::string::npos) << c.name << "\n" << fatal.front();
    if (c.rows > 0) {
      ExpectRows(WrittenTable(run, "temperature.tab"), expected, c.rows, c.name);
      ExpectRows(WrittenTable(run, "precipitation.tab"), expected_precipitation, c.rows, c.name);
    }
  }
}

// An output directory that cannot be made stops the run naming itself and its key.
TEST(InterpolationEndToEnd, AnOutputDirectoryThatCannotBeMadeIsCode26) {
  const fs::path blocked = Basin("output_directory_blocked", Replaced(Control(), "WriteAsciiGrids = 1\n",
                                                                      "WriteAsciiGrids = 1\nDefaultOutputDirectory = "
                                                                      "control.ini/out/\n"));
  const FlumoRun failed = RunTwoThreads(blocked);
  EXPECT_EQ(failed.exit_status, 26) << failed.console;
  const std::vector<std::string> fatal = EntriesOfLevel(failed, 0);
  ASSERT_FALSE(fatal.empty());
  EXPECT_NE(fatal.front().find("error creating the output directory control.ini/out set by "
                               "DefaultOutputDirectory in [output_interval]"),
            std::string::npos)
      << fatal.front();
}

}  // namespace

}  // namespace interpolation_e2e_test
