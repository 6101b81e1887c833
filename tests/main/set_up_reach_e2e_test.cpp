// Inputs that the run cannot use as meant are found at set-up, on copies of the demo basin: nodata
// under active cells in a grid every cell is computed with, stations that no cell can reach, and a
// subbasin that no routing description takes. Before these checks each of them ran to the end
// with exit 0 and a wrong result (cells at the temperature limit, no precipitation, runoff lost).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "diag_xml.h"
#include "e2e_support.h"
#include "split_run_support.h"
#include "framework/diagnostics_log.h"

namespace set_up_reach_e2e_test {

namespace {

namespace fs = std::filesystem;

// With daily rows for the demo's tables of the year, which five days would leave empty (a warning each).
fs::path Demo(const std::string& name) {
  return split_run::DemoFolder("set_up_reach_" + name, split_run::WithDailyTables(split_run::DemoFiveDays()));
}

// The entries that hold part (as written into the diagnostics file).
std::vector<std::string> Holding(const std::vector<std::string>& entries, const std::string& text) {
  const std::string part = DiagnosticsLog::EscapeXml(text);
  std::vector<std::string> found;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(found),
               [&](const std::string& e) { return e.find(part) != std::string::npos; });
  return found;
}

// A hole of nodata (-9999), size x size cells from row, column (from 1, the top row and left
// column first) in an ASCII grid of six header lines.
void PunchHole(const fs::path& grid, int row, int column, int size) {
  std::istringstream in(ReadFile(grid));
  std::ostringstream out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const int r = n - 6;
    if (r >= row && r < row + size) {
      std::istringstream fields(line);
      std::vector<std::string> values;
      for (std::string v; fields >> v;) values.push_back(v);
      for (int c = column; c < column + size; ++c) values.at(static_cast<std::size_t>(c - 1)) = "-9999";
      line.clear();
      for (std::size_t k = 0; k < values.size(); ++k) line += (k ? "\t" : "") + values[k];
    }
    out << line << "\n";
  }
  WriteFile(grid, out.str());
}

// Rows 11 to 14, columns 9 to 12 of the demo lie in subbasin 7: 16 active cells.
constexpr int kHoleRow = 11;
constexpr int kHoleColumn = 9;

TEST(SetUpReachEndToEnd, TheDemoRunsWithoutAWarningOfTheseChecks) {
  const fs::path dir = Demo("clean");
  const FlumoRun run = RunTwoThreads(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<std::string> warnings = EntriesOfLevel(run, 2);
  EXPECT_TRUE(Holding(warnings, "station").empty());
  EXPECT_TRUE(Holding(warnings, "routing description").empty());
  EXPECT_TRUE(Holding(EntriesOfLevel(run, 3), "nodata values replaced").empty());
}

// A grid the cells are computed with holds nodata under active cells: FATAL naming the grid, the
// count and the first cell, unless its fillcode fills them (then one INFO entry with the count).
TEST(SetUpReachEndToEnd, NodataUnderActiveCellsStopsUnlessTheFillCodeFillsIt) {
  const struct {
    const char* name;
    const char* grid;
    std::function<void(const fs::path&)> edit;
    int code;
    std::string message;  // part of the FATAL entry (or of the INFO entry when code is 0)
  } cases[] = {
      // The elevation model: the hole would sit at the temperature limit (the lapse rate from -9999 m).
      {"dem", "grids/dem.asc", [](const fs::path&) {}, 25,
       "the grid grids/dem.asc ([elevation_model]) holds nodata under 16 active cells of the zone grid "
       "grids/zones.asc, the first at row 11, column 9 (rows from the top, columns from the left, from 1)"},
      {"soil_unfilled", "grids/soil.asc",
       [](const fs::path& d) {
         Edit(d, "control.ini", "grids/soil.asc     soil_types   fillcode = 1", "grids/soil.asc     soil_types   fillcode = 0");
       },
       25,
       "the grid grids/soil.asc (soil_types) holds nodata under 16 active cells of the zone grid "
       "grids/zones.asc, the first at row 11, column 9"},
      {"soil_filled", "grids/soil.asc", [](const fs::path&) {}, 0, "In grids/soil.asc: 16 nodata values replaced!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Demo(std::string("hole_") + c.name);
    PunchHole(dir / c.grid, kHoleRow, kHoleColumn, 4);
    c.edit(dir);
    const FlumoRun run = RunTwoThreads(dir);
    EXPECT_EQ(run.exit_status, c.code) << run.console;
    if (c.code != 0) {
      const std::vector<std::string> fatal = EntriesOfLevel(run, 0);
      ASSERT_FALSE(fatal.empty()) << run.console;
      EXPECT_NE(fatal.front().find(DiagnosticsLog::EscapeXml(c.message)), std::string::npos) << fatal.front();
      EXPECT_NE(run.console.find("FATAL: " + c.message), std::string::npos) << run.console;
    } else {
      EXPECT_EQ(Holding(EntriesOfLevel(run, 3), c.message).size(), 1u) << run.console;
      EXPECT_TRUE(Holding(EntriesOfLevel(run, 0), "nodata").empty());
    }
  }
}

// Swaps lines 3 and 4 (x and y of the stations) of a station file.
void SwapXAndY(const fs::path& file) {
  std::istringstream in(ReadFile(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::swap(lines.at(2), lines.at(3));
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  WriteFile(file, text);
}

// Stations that no cell reaches: with the x and y lines swapped (every station some 2800 km
// away) the set-up stops naming the interpolator, the file and the distance, for a method with a
// search radius (inverse distance weighting) and for one without (Thiessen with lapse rate).
TEST(SetUpReachEndToEnd, AStationFileThatNoCellReachesStopsTheRun) {
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"stations/precipitation.txt",
       "interpolator precipitation (method 1): no station of stations/precipitation.txt lies within the search "
       "radius of 20000 m of an active cell; the nearest, station 5 (Outlet) at x = 5434000, y = 3462400, lies 2788334 "
       "m from the nearest active cell"},
      {"stations/temperature.txt",
       "interpolator temperature (method 12): no station of stations/temperature.txt lies within 500000 m of the "
       "grid; the nearest, station "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir = Demo(std::string("swapped_") + fs::path(c.file).stem().string());
    SwapXAndY(dir / c.file);
    const FlumoRun run = RunTwoThreads(dir);
    EXPECT_EQ(run.exit_status, 49) << run.console;
    const std::vector<std::string> fatal = EntriesOfLevel(run, 0);
    ASSERT_FALSE(fatal.empty()) << run.console;
    EXPECT_NE(fatal.front().find(DiagnosticsLog::EscapeXml(c.message)), std::string::npos) << fatal.front();
    EXPECT_NE(fatal.front().find("he x (line 3) and y (line 4) of the stations"), std::string::npos)
        << fatal.front();
    EXPECT_NE(run.console.find("FATAL: " + c.message), std::string::npos) << run.console;
  }
}

// One precipitation station 100 km west of the basin: one WARNING at set-up naming it, and the
// run goes on with the others; the end line counts the warning.
TEST(SetUpReachEndToEnd, OneStationThatNoCellReachesIsNamedOnce) {
  const fs::path dir = Demo("one_station_far");
  Edit(dir, "stations/precipitation.txt", "YY MM DD HH 3455600 ", "YY MM DD HH 3355600 ");
  const FlumoRun run = RunTwoThreads(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<std::string> warned = Holding(EntriesOfLevel(run, 2), "station 1 (West)");
  ASSERT_EQ(warned.size(), 1u) << run.console;
  EXPECT_NE(warned.front().find(DiagnosticsLog::EscapeXml(
                "interpolator precipitation: station 1 (West) at x = 3355600, y = 5434100 of "
                "stations/precipitation.txt lies farther than the search radius of 20000 m from every active cell: it "
                "gives no cell a value")),
            std::string::npos)
      << warned.front();
  EXPECT_TRUE(Holding(EntriesOfLevel(run, 2), "station 2").empty());
  // With the warning of the demo about its missing flow travel time grid.
  EXPECT_NE(run.console.find("2 warnings, 0 errors: see "), std::string::npos) << run.console;
}

// A forgotten OL line: subbasin 7 appears in no routing description, so its runoff never reaches
// the outlet. One WARNING at set-up names it with its area; the end line counts it.
TEST(SetUpReachEndToEnd, ASubbasinNoRoutingDescriptionTakesIsNamedWithItsArea) {
  const fs::path dir = Demo("unrouted_subbasin");
  Edit(dir, "control.ini",
       "  OL 7 kh = 6, kv = 24, Bh = 4, Bv = 40, Th = 0.6, Mh = 30, Mv = 15, I = 0.004, L = 2200, AE = 5.30\n", "");
  const FlumoRun run = RunTwoThreads(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<std::string> warned = Holding(EntriesOfLevel(run, 2), "routing description");
  ASSERT_EQ(warned.size(), 1u) << run.console;
  EXPECT_EQ(warned.front(),
            DiagnosticsLog::EscapeXml("subbasin 7 of the zone grid grids/zones.asc (zonegrid_soilmodel, 5.3 km2) appears in no routing "
            "description of [routing_model], neither as TG nor as a tributary (OL, SUMTRIB): its runoff leaves the "
            "model"));
  EXPECT_NE(run.console.find("WARNING: subbasin 7 of the zone grid"), std::string::npos);
  // Without subbasin 7 the catchment areas of TG 3 and TG 5 are not the zone grid's any more: a
  // warning each; and the warning of the demo about its missing flow travel time grid.
  EXPECT_NE(run.console.find("WARNING: Basin 3: area in contr.file: 11.98 <-> zone-grid 6.68"), std::string::npos);
  EXPECT_NE(run.console.find("WARNING: Basin 5: area in contr.file: 16 <-> zone-grid 10.7"), std::string::npos);
  EXPECT_NE(run.console.find("4 warnings, 0 errors: see "), std::string::npos) << run.console;
}

}  // namespace

}  // namespace set_up_reach_e2e_test
