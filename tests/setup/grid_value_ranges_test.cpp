#include "setup/grid_value_ranges.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "setup/active_cell_coverage.h"
#include "setup/three_by_four_grid.h"

namespace grid_value_ranges_test {

namespace {

using three_by_four_grid::Grid;
using three_by_four_grid::kNodata;
using three_by_four_grid::Zones;

// Elevations of a basin with one cell changed to value at row 2, column 3 (and, for several,
// more cells): accepted from -450 to 8900 m, refused outside with the cells and the likely slip.
TEST(GridValueRanges, ElevationsOutsideTheirRangeNameCellsAndSlip) {
  const struct {
    const char* what;
    std::vector<double> dem;
    int code;
    std::vector<std::string> parts;
  } cases[] = {
      {"a basin at the Dead Sea and one on Everest",
       {-450, 0, 100, kNodata, 8900, 8848, 1, 2, 3, 4, 5, 6}, 0, {}},
      {"nodata outside the basin and under it are another check's",
       {100, 100, 100, -32768, 100, 100, kNodata, 100, 100, 100, 100, 100}, 0, {}},
      {"SRTM voids",
       {100, -32768, 100, 100, 100, 100, -32768, 100, 100, 100, 100, 100}, 22,
       {"the elevation model dem.asc ([elevation_model]) holds 2 values outside -450 .. 8900 m under active cells",
        "row 1, column 2: -32768; row 2, column 3: -32768;",
        "-32768 is the value SRTM elevation models give their voids, while the header's nodata_value is -9999: the "
        "voids were written with a value other than the header's NODATA_value"}},
      {"another nodata value",
       {-99999, -99999, -99999, 100, -99999, -99999, -99999, 100, 100, 100, 100, 100}, 22,
       {"holds 6 values outside", "row 1, column 1: -99999; row 1, column 2: -99999; row 1, column 3: -99999; row 2, "
        "column 1: -99999; row 2, column 2: -99999; and 1 more;",
        "all of them hold -99999, most likely a nodata value other than the header's nodata_value -9999"}},
      {"one cell just below the Dead Sea", {100, 100, 100, 100, 100, 100, -451, 100, 100, 100, 100, 100}, 22,
       {"holds 1 value outside", "row 2, column 3: -451;", "elevations are metres above sea level"}},
      {"feet", {1000, 5000, 29000, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 22,
       {"holds 1 value outside", "the highest is 29000: it looks like feet (29000 feet = 8839.2 m) or dm (29000 dm = 2900 m)"}},
      {"centimetres", {10000, 50000, 300000, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 22,
       {"holds 3 values outside", "the highest is 300000: it looks like cm (300000 cm = 3000 m)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const Matrix dem = Grid(c.dem);
    EXPECT_EQ(CodeThrown([&] {
                RequireElevationsInRange(*log.log, dem, Zones(), 3, 4, kNodata, "dem.asc", "[elevation_model]");
              }),
              c.code);
    for (const std::string& part : c.parts) {
      EXPECT_NE(log.Text().find(part), std::string::npos) << part << "\n" << log.Text();
    }
    if (c.code == 0) {
      EXPECT_EQ(log.Text(), "");
    }
  }
}

// Nodata (or NaN) under active cells: the count and the first cell in reading order, whichever
// thread met which row.
TEST(GridValueRanges, NodataUnderActiveCellsNamesTheCountAndTheFirstCell) {
  const double nan = std::nan("");
  const struct {
    const char* what;
    std::vector<double> grid;
    int code;
    const char* part;  // of the entry, "" for none
  } cases[] = {
      {"values under every active cell, nodata outside the basin",
       {1, 2, 3, kNodata, 5, 6, 7, 8, 9, 10, 11, 12}, 0, ""},
      {"holes in the last row and at the end of the second",
       {1, 2, 3, 4, 5, 6, 7, nan, 9, kNodata, 11, kNodata}, 25,
       "holds nodata under 3 active cells of the zone grid zones.asc, the first at row 2, column 4 "},
      {"one hole in the first cell", {kNodata, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 25,
       "holds nodata under 1 active cell of the zone grid zones.asc, the first at row 1, column 1 "},
  };
  const int saved = omp_get_max_threads();
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    omp_set_schedule(omp_sched_dynamic, 1);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      LogCapture log;
      const Matrix grid = Grid(c.grid);
      EXPECT_EQ(CodeThrown([&] {
                  RequireValuesUnderActiveCells(*log.log, grid, Zones(), 3, 4, kNodata, "soil.asc", "soil_types",
                                                "zones.asc");
                }),
                c.code);
      if (*c.part) {
        EXPECT_NE(log.Text().find(c.part), std::string::npos) << log.Text();
      } else {
        EXPECT_EQ(log.Text(), "");
      }
    }
  }
  omp_set_num_threads(saved);
}

// Degrees: cells smaller than 1 and an extent inside -180 .. 180, -90 .. 90. Cells below 0.1
// stop the run, larger ones warn; metres of a projected or local system pass.
TEST(GridValueRanges, GridsThatLookGeographic) {
  const struct {
    const char* what;
    int columns, rows;
    double xll, yll, cell_size;
    bool geographic;
    int code;
    const char* part;  // of the entry, "" for none
  } cases[] = {
      {"a basin in degrees", 60, 40, 11.2, 47.1, 0.0013, true, 22,
       "FATAL: the zone grid zones.asc looks geographic: its cell size 0.0013 and its extent, x 11.2 .. 11.278 and y "
       "47.1 .. 47.152, lie within the longitudes -180 .. 180 and latitudes -90 .. 90"},
      {"the whole earth at half a degree", 720, 360, -180, -90, 0.5, true, 0,
       "WARNING: the zone grid zones.asc looks geographic: its cell size 0.5"},
      {"the demo in Gauss-Krueger metres", 60, 40, 3456000, 5432100, 100, false, 0, ""},
      {"a local grid of 1 m cells at the origin", 100, 50, 0, 0, 1, false, 0, ""},
      // Outside the extent of degrees cells below a metre are only unusual.
      {"degrees east of 180", 60, 40, 179.99, 47.1, 0.0013, false, 0,
       "WARNING: the zone grid zones.asc: cellsize = 0.0013 m lies below the usual 1 m"},
      {"degrees south of -90", 60, 40, 11.2, -90.01, 0.0013, false, 0,
       "WARNING: the zone grid zones.asc: cellsize = 0.0013 m lies below the usual 1 m"},
      {"the demo with its cell size in km", 60, 40, 3456000, 5432100, 0.1, false, 0,
       "WARNING: the zone grid zones.asc: cellsize = 0.1 m lies below the usual 1 m (grid coordinates are metres of "
       "a projected system; cells below 1 m are a plot or a flume): it looks like km (0.1 km = 100 m); the run takes "
       "it as m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LooksGeographic(c.columns, c.rows, c.xll, c.yll, c.cell_size), c.geographic);
    LogCapture log;
    EXPECT_EQ(CodeThrown([&] {
                RequireProjectedGrid(*log.log, "zones.asc", c.columns, c.rows, c.xll, c.yll, c.cell_size);
              }),
              c.code);
    if (*c.part) {
      // The console copy drops the level prefix; the level is the first word of the entry.
      const std::string expected = std::string(c.part).substr(std::string(c.part).find(' ') + 1);
      EXPECT_EQ(log.Text().rfind(expected, 0), 0u) << log.Text();
    } else {
      EXPECT_EQ(log.Text(), "");
    }
  }
}

}  // namespace

}  // namespace grid_value_ranges_test
