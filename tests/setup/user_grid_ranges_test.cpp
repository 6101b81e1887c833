#include "setup/user_grid_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "setup/three_by_four_grid.h"

namespace user_grid_ranges_test {

namespace {

using three_by_four_grid::Grid;
using three_by_four_grid::kNodata;
using three_by_four_grid::Zones;

// Twelve cells of one value.
std::vector<double> All(double value) { return std::vector<double>(12, value); }

// A grid of all value but the cells given (index in reading order from 0) their own.
std::vector<double> With(double value, std::initializer_list<std::pair<int, double>> cells) {
  std::vector<double> v = All(value);
  for (const auto& [k, x] : cells) v[static_cast<std::size_t>(k)] = x;
  return v;
}

// The grid of 3 x 4 cells under the basin of zones, read from file as name.
JudgedGrid Judged(const Matrix& grid, const Matrix& zones, const std::string& file, const std::string& name) {
  JudgedGrid g;
  g.grid = &grid;
  g.zone = &zones;
  g.rows = 3;
  g.columns = 4;
  g.nodata = kNodata;
  g.file_name = file;
  g.data_set_name = name;
  return g;
}

long Entries(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The rows a grid's data-set name takes: layer numbers stand for "<k>"; codes and grids the
// model writes itself have none.
TEST(UserGridRanges, DataSetNamesFindTheirRows) {
  const struct {
    const char* name;
    const char* row;  // nullptr: no row
  } cases[] = {
      {"gw_k_x_1", "gw_k_x_<k>"},
      {"gw_k_x_12", "gw_k_x_<k>"},
      {"gw_boundary_fix_h_2", "gw_boundary_fix_h_<k>"},
      {"aquifer_thickness_3", "aquifer_thickness_<k>"},
      {"leaf_area_index1", "leaf_area_index<k>"},
      {"river_depth", "river_depth"},
      {"albedo", "albedo"},
      {"flow_times", "flow_times"},
      {"ThawCoeffPermaFrost", "ThawCoeffPermaFrost"},
      {"gw_k_x_", nullptr},
      {"river_depth2", nullptr},
      {"soil_types", nullptr},
      {"GlacierCodes", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ValueRange* row = GridValueRangeOf(c.name);
    if (!c.row) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->section, "grids");
    EXPECT_EQ(row->name, c.row);
  }
}

// Grids read from a file: a value no basin holds stops the run naming the file, the count, the
// first cell in reading order and the likely slip; unusual values give ONE WARNING per grid;
// nodata cells and cells outside the basin are no values.
TEST(UserGridRanges, CellValuesAreJudgedOncePerGrid) {
  const struct {
    const char* what;
    const char* name;
    std::vector<double> values;
    int code;
    long entries;  // entries logged
    std::vector<std::string> parts;
  } cases[] = {
      {"aquifer conductivities in m/s", "gw_k_x_1", All(2e-4), 0, 0, {}},
      {"nodata cells and a value outside the basin are no values", "gw_k_x_1",
       With(2e-4, {{3, 50}, {5, kNodata}}), 0, 0, {}},
      {"conductivities in m/day", "gw_k_x_2", With(17.28, {{0, 1e-4}}), 22, 1,
       {"the grid kx.asc (gw_k_x_2) holds values outside 0 .. 1 m/s under active cells of the zone grid in 10 cells, "
        "the first at row 1, column 2 (rows from the top, columns from the left, from 1): gw_k_x_2 = 17.28 m/s lies "
        "above 1 m/s",
        "it looks like m/day (17.28 m/day = 0.0002 m/s)"}},
      {"a few conductivities of open gravel in m/day warn once", "gw_k_y_1", With(2e-4, {{6, 0.864}, {9, 0.5}}), 0, 1,
       {"the grid kx.asc (gw_k_y_1) holds values few basins hold in 2 cells, the first at row 2, column 3",
        "gw_k_y_1 = 0.864 m/s lies above the usual 0.01 m/s", "looks like m/day (0.864 m/day = 1e-05 m/s)",
        "the run takes it as m/s"}},
      {"a storage coefficient in %", "gw_storage_coeff_1", All(20), 22, 1,
       {"gw_storage_coeff_1 = 20 lies above 1", "looks like % (20 % = 0.2)"}},
      {"an aquifer thickness in cm", "aquifer_thickness_2", All(2000), 0, 1,
       {"aquifer_thickness_2 = 2000 m lies above the usual 1000 m", "looks like cm (2000 cm = 20 m)"}},
      {"a negative thickness", "aquifer_thickness_1", With(10, {{11, -5}}), 22, 1,
       {"in 1 cell, the first at row 3, column 4", "aquifer_thickness_1 = -5 m lies below 0 m"}},
      {"a fixed flux in mm/day", "gw_boundary_fix_q_1", With(kNodata, {{4, 2}}), 22, 1,
       {"gw_boundary_fix_q_1 = 2 m/s lies above 0.01 m/s", "mm/day (2 mm/day = 2.31481e-08 m/s)"}},
      {"river depths in cm", "river_depth", With(0, {{1, 150}, {2, 150}}), 0, 1,
       {"in 2 cells, the first at row 1, column 2", "river_depth = 150 m lies above the usual 50 m",
        "cm (150 cm = 1.5 m)"}},
      {"albedo in %", "albedo", All(20), 22, 1, {"albedo = 20 lies above 1", "% (20 % = 0.2)"}},
      {"a leaf area index ten times too large", "leaf_area_index1", With(3, {{7, 15}}), 0, 1,
       {"leaf_area_index1 = 15 m2/m2 lies above the usual 10 m2/m2", "x 10 (15 x 10 = 1.5 m2/m2)"}},
      {"glacierized shares in %", "GlacierizedCells", With(0, {{0, 60}}), 22, 1, {"% (60 % = 0.6)"}},
      {"thaw coefficients in cm per sqrt(day)", "ThawCoeffPermaFrost", All(8), 22, 1,
       {"ThawCoeffPermaFrost = 8 m per sqrt(day) lies above 5 m per sqrt(day)",
        "cm (8 cm = 0.08 m per sqrt(day))"}},
      {"flow times of three years", "flow_times", With(3600, {{8, 2e8}}), 22, 1,
       {"holds values above 1e+08 s", "flow_times = 2e+08 s lies above 1e+08 s"}},
      {"flow times in hours", "flow_times", With(0, {{0, 2}, {1, 5}}), 0, 1,
       {"its largest flow time under active cells of the zone grid is 5 s",
        "lies below the usual 60 s", "looks like h (5 h = 18000 s)"}},
      {"flow times of 0: every runoff in its step", "flow_times", All(0), 0, 0, {}},
      {"a grid without a row is passed over", "soil_types", All(-5), 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const Matrix grid = Grid(c.values);
    const Matrix zones = Zones();
    JudgedGrid g = Judged(grid, zones, "kx.asc", c.name);
    EXPECT_EQ(CodeThrown([&] { RequireGridValuesInRange(*log.log, g); }), c.code);
    EXPECT_EQ(Entries(log.Text()), c.entries) << log.Text();
    for (const std::string& part : c.parts) {
      EXPECT_NE(log.Text().find(part), std::string::npos) << part << "\n" << log.Text();
    }
  }
}

// A created grid (readcode = 0) is named by its defaultValue, not by a cell.
TEST(UserGridRanges, CreatedGridsAreNamedByTheirDefaultValue) {
  const struct {
    const char* name;
    double default_value;
    int code;
    std::string part;
  } cases[] = {
      {"gw_k_x_1", 0.0002, 0, ""},
      {"gw_boundary_fix_h_1", kNodata, 0, ""},
      {"gw_k_x_1", 20, 22,
       "the grid gw_k_x_1.asc (gw_k_x_1), created with defaultValue = 20 (readcode = 0), holds values outside 0 .. 1 "
       "m/s under active cells of the zone grid: gw_k_x_1 = 20 m/s lies above 1 m/s"},
      {"gw_kolmation_1", 0.01, 0,
       "the grid gw_kolmation_1.asc (gw_kolmation_1), created with defaultValue = 0.01 (readcode = 0), holds values "
       "few basins hold: gw_kolmation_1 = 0.01 1/s lies above the usual 0.001 1/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.default_value));
    LogCapture log;
    const Matrix zones = Zones();
    Matrix grid = Grid(All(c.default_value));
    grid[1][4] = kNodata;
    JudgedGrid g = Judged(grid, zones, c.name + std::string(".asc"), c.name);
    g.created = true;
    g.default_value = c.default_value;
    EXPECT_EQ(CodeThrown([&] { RequireGridValuesInRange(*log.log, g); }), c.code);
    if (c.part.empty()) {
      EXPECT_EQ(log.Text(), "");
    } else {
      EXPECT_NE(log.Text().find(c.part), std::string::npos) << log.Text();
      EXPECT_EQ(Entries(log.Text()), 1);
    }
  }
}

// Bounds that follow from other inputs: a fixed head against the ground of the elevation model,
// a drain against the soil column of its cell, a river against its cell of 100 m. They only warn,
// once per grid.
TEST(UserGridRanges, BoundsFromOtherInputsWarnOncePerGrid) {
  const Matrix zones = Zones();
  const Matrix ground = Grid(All(500));
  const struct {
    const char* what;
    const char* name;
    std::vector<double> values;
    double column_m;
    long entries;
    std::string part;
  } cases[] = {
      {"heads some m below the ground", "gw_boundary_fix_h_1", With(kNodata, {{0, 495}, {4, 480}}), 0, 0, ""},
      {"an artesian head 20 m above the ground", "gw_boundary_fix_h_1", With(kNodata, {{0, 520}}), 0, 0, ""},
      {"depths below the ground written as heads", "gw_boundary_fix_h_2", With(kNodata, {{5, 5}, {6, 8}}), 0, 1,
       "the grid h.asc (gw_boundary_fix_h_2) holds fixed heads far from the ground of the elevation model in 2 "
       "cells, the first at row 2, column 2 (rows from the top, columns from the left, from 1), a head of 5 m a.s.l. "
       "where the ground lies at 500 m: gw_boundary_fix_h_2 over the ground = -495 m lies below the usual -200 m"},
      {"drains within the soil column", "drainage_depth", All(1.2), 2, 0, ""},
      {"rivers of some m in cells of 100 m", "river_width", With(0, {{1, 6}, {2, 40}}), 0, 0, ""},
      {"river widths in cm", "river_width", With(0, {{1, 600}, {2, 600}}), 0, 1,
       "holds rivers wider than their cells in 2 cells, the first at row 1, column 2 (rows from the top, columns "
       "from the left, from 1), a river 600 m wide in a cell of 100 m: river_width over the cell size = 6 lies "
       "above the usual 1"},
      // 40 m is unusual in itself too (cm): the grid's own WARNING comes first.
      {"drains in cm below the column", "drainage_depth", With(1.2, {{9, 40}}), 2, 2,
       "holds drains below the bottom of the soil column in 1 cell, the first at row 3, column 2 (rows from the top, "
       "columns from the left, from 1), a drain 40 m deep in a soil column of 2 m (the soil table): drainage_depth "
       "over the soil column's depth = 20 lies above the usual 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const Matrix grid = Grid(c.values);
    JudgedGrid g = Judged(grid, zones, "h.asc", c.name);
    g.ground = &ground;
    g.cell_size_m = 100;
    g.column_depth_m = [&](long, long) { return c.column_m > 0 ? c.column_m : std::nan(""); };
    EXPECT_EQ(CodeThrown([&] { RequireGridValuesInRange(*log.log, g); }), 0);
    const std::string text = log.Text();
    EXPECT_EQ(Entries(text), c.entries) << text;
    if (!c.part.empty()) {
      EXPECT_NE(text.find(c.part), std::string::npos) << c.part << "\n" << text;
    }
  }
}

}  // namespace

}  // namespace user_grid_ranges_test
