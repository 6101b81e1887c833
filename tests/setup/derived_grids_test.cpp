#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "setup/defaultini.h"
#include "setup/derived_grid_names.h"
#include "setup/terrain_functions.h"
#include "setup_test_support.h"
#include "temp_dir.h"

namespace derived_grids_test {

namespace {

constexpr double N = -9999;
constexpr double kDegrees = 57.29577951307855;
using Rows = std::vector<std::vector<double>>;

// An ASCII grid of the given rows (top row first) with the lower-left corner (1000, 2000).
std::string AsciiGrid(const Rows& rows, double cell_size) {
  std::ostringstream out;
  out.precision(17);
  out << "ncols " << rows[0].size() << "\nnrows " << rows.size() << "\nxllcorner 1000\nyllcorner 2000\ncellsize "
      << cell_size << "\nnodata_value -9999\n";
  for (const auto& row : rows) {
    for (double v : row) out << v << " ";
    out << "\n";
  }
  return out.str();
}

Rows Filled(int nrows, int ncols, const std::function<double(int, int)>& value) {
  Rows rows(static_cast<std::size_t>(nrows), std::vector<double>(static_cast<std::size_t>(ncols)));
  for (int i = 1; i <= nrows; ++i)
    for (int j = 1; j <= ncols; ++j) rows[i - 1][j - 1] = value(i, j);
  return rows;
}

// The control file of a run over grids/zones.asc and grids/dem.asc; standard_grids is the body of
// [standard_grids], extra sections go at the end.
std::string Control(const std::string& standard_grids, const std::string& extra = "",
                    const std::string& distance = "[region_transition_distance]\n500\n\n") {
  return "[output_interval]\n24\n0\n0\n0\nWriteAsciiGrids = 1\n\n[output_list]\n0\n\n"
         "[coordinates]\n47.5\n8.5\n15.0\n0\n\n[meteo_data_count]\n0\n\n[meteo_names]\n\n"
         "[model_time]\n1\n1\n1\n2000\n24\n2\n1\n2000\n\n"
         "[zone_grid]\ngrids/zones.asc\n\n[elevation_model]\ngrids/dem.asc\n\n"
         "[standard_grids]\n" +
         standard_grids +
         "\n[variable_grids]\n0\n\n[landuse_table]\n0\n\n[soil_table]\n0\n\n[irrigation]\n0\n\n[radiation_correction]\n0\n\n" + distance +
         extra;
}

// The start-up sequence of a set-up object in a fresh working directory holding the grids and
// the control file the test gives, run to its end or to its first error.
struct DerivedRun {
  DerivedRun(const std::string& name, const Rows& zones, const Rows& dem, double cell_size) : cwd(name) {
    std::filesystem::create_directories("grids");
    WriteFile("grids/zones.asc", AsciiGrid(zones, cell_size));
    WriteFile("grids/dem.asc", AsciiGrid(dem, cell_size));
    log = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console);
  }
  ~DerivedRun() {
    if (setup) setup->Release();
  }
  void Grid(const std::string& file, const Rows& rows, double cell_size) {
    WriteFile(file, AsciiGrid(rows, cell_size));
  }

  int Start(const std::string& control) {
    WriteFile("control.ini", control);
    int out = -1;
    setup = std::make_unique<defaultini>(out, log.get(), "control.ini", &registry, OutputRegistry::kCapacity,
                                         defaultini::kModelVariant, &store);
    try {
      for (bool done = false; !done;) setup->InitStep(done);
    } catch (int thrown) {
      return thrown;
    }
    return 0;
  }
  const Matrix& Data(const std::string& name) {
    const int index = store.IndexOf(name);
    EXPECT_GT(index, 0) << name;
    return *store[index].Data;
  }
  // A grid file as the run reads grids.
  Rows File(const std::string& file) {
    Matrix m;
    setup->ReadGrid(file, m, 0, true, false, 0, false, true);
    return Filled(setup->nrows, setup->ncols, [&](int i, int j) { return m[i][j]; });
  }
  bool Logged(const std::string& text) const { return console.str().find(text) != std::string::npos; }

  ScopedTestCwd cwd;
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry;
  std::unique_ptr<defaultini> setup;
};

// Zones of a 4 x 5 grid with nodata in two corners.
const Rows kZones = {{N, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, N}};
const Rows kFlat = Filled(4, 5, [](int, int) { return 500.0; });

void ExpectNear(const Rows& actual, const Rows& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    for (std::size_t j = 0; j < actual[i].size(); ++j) {
      EXPECT_NEAR(actual[i][j], expected[i][j], 1e-9) << what << " " << i + 1 << "," << j + 1;
    }
  }
}

// Cell values of m over the grid of rows.
Rows Cells(const Matrix& m, int nrows, int ncols) {
  return Filled(nrows, ncols, [&](int i, int j) { return m[i][j]; });
}

}  // namespace

TEST(TerrainFunctions, SlopeAndAspectOfTiltedPlanes) {
  // A plane falling towards the compass direction theta with the gradient s (m per m): its aspect
  // is theta and its slope atan(s), whatever the cell size.
  struct Case {
    double theta;
    double s;
    double cell_size;
  };
  const Case cases[] = {{0, 0.5, 100},   {45, 1, 10},     {90, 0.1, 100},  {135, 2, 25},
                        {180, 0.5, 100}, {225, 0.3, 50},  {270, 1, 100},   {315, 0.7, 100},
                        {30, 0.2, 1},    {200, 1.5, 100}, {300, 0.05, 30}, {110, 0.9, 100}};
  for (const Case& c : cases) {
    const double t = c.theta / kDegrees;
    auto z = [&](double x, double y) { return 1000 - c.s * (x * std::sin(t) + y * std::cos(t)); };
    const double h = c.cell_size;
    const double north = z(0, h), south = z(0, -h), west = z(-h, 0), east = z(h, 0);
    EXPECT_NEAR(SlopeAspect(north, south, west, east, h), c.theta, 1e-9) << c.theta;
    EXPECT_NEAR(SlopeAngle(north, south, west, east, h), std::atan(c.s) * kDegrees, 1e-9) << c.theta;
  }
  // Rising by 10 per cell of 10 m towards the west: it falls to the east at 45 degrees.
  EXPECT_NEAR(SlopeAspect(500, 500, 510, 490, 10), 90, 1e-9);
  EXPECT_NEAR(SlopeAngle(500, 500, 510, 490, 10), 45, 1e-9);
  // A flat cell.
  EXPECT_EQ(SlopeAspect(500, 500, 500, 500, 10), 0);
  EXPECT_EQ(SlopeAngle(500, 500, 500, 500, 10), 0);
}

TEST(TerrainFunctions, CircularMeanOfDirections) {
  struct Case {
    std::vector<double> values;
    double mean;
  };
  const std::vector<Case> cases = {
      {{350, 10}, 0},          {{10, 20}, 15},     {{90, 180}, 135},     {{270, 0}, 315},
      {{355, 5, 15}, 5},       {{0, 90, 180}, 90}, {{340, 350, 0}, 350}, {{180}, 180},
      {{359.5, 359.5}, 359.5}, {{90, 270}, 180},  // no mean direction: the arithmetic mean
  };
  for (const Case& c : cases) {
    const double mean = CircularMeanDegrees(c.values.data(), c.values.size());
    EXPECT_NEAR(mean, c.mean, 1e-9) << c.values[0] << ", " << c.values[1];
    EXPECT_GE(mean, 0);
    EXPECT_LT(mean, 360);
  }
  const double values[] = {350, 10};
  EXPECT_EQ(ArithmeticMean(values, 2), 180);
}

TEST(DerivedGridNames, SuffixReplacesTheExtensionOfTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"basin.asc", "basin.$csx"},
      {"basin", "basin.$csx"},
      {"a.b.grd", "a.b.$csx"},
      {"grids/basin.asc", "grids/basin.$csx"},
      {"./grids/basin", "./grids/basin.$csx"},  // a '.' of the directory is not cut at
      // a source outside the folder it is read from gives the file name alone: the derived grid
      // is written inside the output folder, never beside a source elsewhere
      {"../grids/basin.asc", "basin.$csx"},
      {"/data/grids/basin.asc", "basin.$csx"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(DerivedFileName(source, ".$csx"), expected) << source;
}

TEST(DerivedGrids, FillingFromNeighboursAveragesDirectionsOnTheCircle) {
  DerivedRun run("derived_fill", kZones, kFlat, 100);
  ASSERT_EQ(run.Start(Control("0\n")), 0) << run.console.str();
  // A north-facing edge cell between cells facing 350 and 10 degrees faces north.
  Matrix grid(1, 4, 5);
  grid.Fill(N);
  grid[2][1] = 350;
  grid[2][3] = 10;
  run.setup->FillFromNeighbours(1, 2, grid, true);
  EXPECT_NEAR(grid[1][2], 0, 1e-9);
  grid[1][2] = N;
  run.setup->FillFromNeighbours(1, 2, grid, false);
  EXPECT_EQ(grid[1][2], 180);
  // Without a valid neighbour the cell keeps its value; neighbours outside the grid do not count.
  grid.Fill(N);
  grid[4][5] = 7;
  run.setup->FillFromNeighbours(1, 1, grid, false);
  EXPECT_EQ(grid[1][1], N);
  grid[3][4] = 5;
  run.setup->FillFromNeighbours(4, 4, grid, false);
  EXPECT_EQ(grid[4][4], 6);
}

TEST(DerivedGrids, SlopeAndAspectOfACone) {
  // A cone falling from its apex in the centre cell (6, 6) with the gradient 0.5; cells of 10 m.
  const double k = 0.5;
  const double c = 10;
  const Rows zones = Filled(11, 11, [](int, int) { return 1.0; });
  const Rows cone = Filled(11, 11, [&](int i, int j) { return 1000 - k * c * std::hypot(i - 6.0, j - 6.0); });
  DerivedRun run("derived_cone", zones, cone, c);
  ASSERT_EQ(run.Start(Control("0\n")), 0) << run.console.str();
  const Matrix& slope = run.Data("slope_angle");
  const Matrix& aspect = run.Data("slope_aspect");

  // Away from the apex the cells on the axes and the diagonals fall straight away from it. On the
  // axes the differences across the cell are exact; on the diagonals both gradients are equal.
  const double exact_slope = std::atan(k) * kDegrees;
  for (int r = 2; r <= 4; ++r) {
    EXPECT_NEAR(aspect[6 - r][6], 0, 1e-9) << r;
    EXPECT_NEAR(aspect[6][6 + r], 90, 1e-9) << r;
    EXPECT_NEAR(aspect[6 + r][6], 180, 1e-9) << r;
    EXPECT_NEAR(aspect[6][6 - r], 270, 1e-9) << r;
    EXPECT_NEAR(aspect[6 - r][6 + r], 45, 1e-9) << r;
    EXPECT_NEAR(aspect[6 + r][6 + r], 135, 1e-9) << r;
    EXPECT_NEAR(aspect[6 + r][6 - r], 225, 1e-9) << r;
    EXPECT_NEAR(aspect[6 - r][6 - r], 315, 1e-9) << r;
    for (const auto& [i, j] : {std::pair{6 - r, 6}, {6 + r, 6}, {6, 6 - r}, {6, 6 + r}}) {
      EXPECT_NEAR(slope[i][j], exact_slope, 1e-9) << i << "," << j;
    }
  }
  // Every interior cell but the apex falls within 2 degrees of the direction away from the apex.
  for (int i = 2; i <= 10; ++i) {
    for (int j = 2; j <= 10; ++j) {
      if (i == 6 && j == 6) continue;
      double azimuth = std::atan2(j - 6.0, 6.0 - i) * kDegrees;
      if (azimuth < 0) azimuth += 360;
      const double difference = std::remainder(aspect[i][j] - azimuth, 360.0);
      EXPECT_LT(std::fabs(difference), 2.0) << i << "," << j << ": " << aspect[i][j] << " vs " << azimuth;
    }
  }
  // The ring of edge cells takes the mean of its valid neighbours: the corner (1, 1) those of
  // (1, 2), (2, 1) and (2, 2), which fall to about 315 degrees; the apex is flat.
  EXPECT_NEAR(aspect[1][1], 315, 2);
  // The northern edge falls to the north: its neighbours lie on both sides of 0 degrees.
  EXPECT_LT(std::fabs(std::remainder(aspect[1][6], 360.0)), 15) << aspect[1][6];
  EXPECT_EQ(aspect[6][6], 0);
  EXPECT_EQ(slope[6][6], 0);
  EXPECT_GT(slope[1][1], 0);
  EXPECT_NE(slope[11][11], N);
  EXPECT_TRUE(run.Logged("calculating the lokal topography (aspect, slope ...).. \n"));
}

TEST(DerivedGrids, MadeWhenNotSuppliedAndWrittenOnce) {
  // Elevation rises by 10 per cell of 10 m towards the west; the peak in (1, 1) lies outside the
  // domain.
  const Rows dem = Filled(4, 5, [](int i, int j) { return i == 1 && j == 1 ? 9000 : 600.0 - 10 * j; });
  DerivedRun run("derived_defaults", kZones, dem, 10);
  ASSERT_EQ(run.Start(Control("0\n")), 0) << run.console.str();

  const Rows domain_values = Filled(4, 5, [](int i, int j) { return kZones[i - 1][j - 1] == N ? N : 10.0; });
  EXPECT_EQ(Cells(run.Data("CellSizeX"), 4, 5), domain_values);
  EXPECT_EQ(Cells(run.Data("CellSizeY"), 4, 5), domain_values);
  const Rows ones = Filled(4, 5, [](int i, int j) { return kZones[i - 1][j - 1] == N ? N : 1.0; });
  EXPECT_EQ(Cells(run.Data("RelCellArea"), 4, 5), ones);
  EXPECT_EQ(run.setup->RelCellArea, &run.Data("RelCellArea"));
  EXPECT_EQ(Cells(run.Data("CoordX"), 4, 5),
            Filled(4, 5, [](int i, int j) { return kZones[i - 1][j - 1] == N ? N : 1000.0 + (j - 1) * 10; }));
  EXPECT_EQ(Cells(run.Data("CoordY"), 4, 5),
            Filled(4, 5, [](int i, int j) { return kZones[i - 1][j - 1] == N ? N : 2000.0 + (4 - i) * 10; }));
  EXPECT_EQ(run.setup->GetMaxElevation(), 590);

  // The plane falls to the east at 45 degrees, also in the filled edge cells.
  const Matrix& aspect = run.Data("slope_aspect");
  const Matrix& slope = run.Data("slope_angle");
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 5; ++j) {
      EXPECT_NEAR(aspect[i][j], 90, 1e-9) << i << "," << j;
      EXPECT_NEAR(slope[i][j], 45, 1e-9) << i << "," << j;
    }
  }

  // Each is written once under the name of its source with its "$" suffix, and never again.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"grids/zones.$rca", "RelCellArea"}, {"grids/zones.$csx", "CellSizeX"},
      {"grids/zones.$csy", "CellSizeY"},   {"grids/zones.$cx", "CoordX"},
      {"grids/zones.$cy", "CoordY"},       {"grids/dem.$ex", "slope_aspect"},
      {"grids/dem.$sl", "slope_angle"},    {"grids/zones.$w1", "regression_weights1"}};
  for (const auto& [file, name] : files) {
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    ExpectNear(run.File(file), Cells(run.Data(name), 4, 5), file);
    EXPECT_EQ(run.store[run.store.IndexOf(name)].WriteMode, 0) << name;
    std::filesystem::remove(file);
  }
  // The default region grid is never written.
  EXPECT_EQ(run.store[run.store.IndexOf("regression_regions")].FileName.value_or(""), "grids/zones.$r1");
  EXPECT_FALSE(std::filesystem::exists("grids/zones.$r1"));
  run.setup->WriteStandardGrids(12, 1, 1, 2000);
  for (const auto& [file, name] : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;

  // Start-up step entries and the glacier grid.
  EXPECT_TRUE(run.Logged("Checking cell sizes for variable Cells...\n"));
  EXPECT_TRUE(run.Logged("make_Slope_and_Aspect...\ncalculating the lokal topography"));
  EXPECT_TRUE(run.Logged("check_ice_firn_grid...\nice-grid not found in memory (at position 13)\n...ok\n"));
}

TEST(DerivedGrids, SuppliedGridsAreKept) {
  DerivedRun run("derived_supplied", kZones, kFlat, 100);
  run.Grid("grids/slope.asc", Filled(4, 5, [](int, int) { return 12.5; }), 100);
  run.Grid("grids/ice.asc", Filled(4, 5, [](int, int) { return 1.0; }), 100);
  ASSERT_EQ(run.Start(Control("2\ngrids/slope.asc slope_angle 0\ngrids/ice.asc ice_firn 0\n")), 0) << run.console.str();
  EXPECT_EQ(Cells(run.Data("slope_angle"), 4, 5), Filled(4, 5, [](int, int) { return 12.5; }));
  EXPECT_FALSE(std::filesystem::exists("grids/dem.$sl"));
  EXPECT_TRUE(std::filesystem::exists("grids/dem.$ex"));  // only the missing one is made
  EXPECT_EQ(run.store.IndexOf("slope_angle"), 3);
  EXPECT_FALSE(run.Logged("ice-grid not found"));
}

TEST(DerivedGrids, CellSizeGrids) {
  const Rows zones = {{1, 1}, {1, N}};
  const Rows flat = {{0, 0}, {0, 0}};
  auto value_grid = [](double v) { return Rows{{v, v}, {v, N}}; };
  struct Case {
    std::string name;
    double x, y, r;  // supplied values (0: not supplied)
    int code;
    double expect_x, expect_y, expect_r;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"none", 0, 0, 0, 0, 100, 100, 1, ""},
      {"area_only", 0, 0, 4, 0, 200, 200, 4, ""},
      {"x_and_y", 200, 50, 0, 0, 200, 50, 1, ""},
      {"all_consistent", 200, 50, 1.0, 0, 200, 50, 1.0, ""},
      {"x_and_area", 200, 0, 3, 0, 200, 150, 3, ""},
      {"y_and_area", 0, 50, 2, 0, 400, 50, 2, ""},
      // One cell size alone: the other is the cell size of the header.
      {"x_only", 300, 0, 0, 0, 300, 100, 3, ""},
      {"y_only", 0, 25, 0, 0, 100, 25, 0.25, ""},
      {"all_inconsistent", 200, 50, 1.1, 66, 0, 0, 0,
       "FATAL: Cell size Y (50, from grids/y.asc) times\ncell size X (200, from grids/x.asc) \ndivided by the mean "
       "cell area is 1 and differs from \nthe relative grid cell size 1.1 (from grids/r.asc) by more than 0.001%%\n"},
      {"x_zero", -1, 50, 0, 66, 0, 0, 0,
       "FATAL: cell size in x direction is zero at row 1, column 1,\nread from file grids/x.asc\n"},
      {"y_zero", 0, -1, 2, 66, 0, 0, 0,
       "FATAL: cell size in y direction is zero at row 1, column 1,\nread from file grids/y.asc"},
  };
  for (const Case& c : cases) {
    DerivedRun run("derived_cell_sizes", zones, flat, 100);
    std::string grids;
    int count = 0;
    for (const auto& [file, name, value] : {std::tuple{"grids/x.asc", "CellSizeX", c.x},
                                            {"grids/y.asc", "CellSizeY", c.y},
                                            {"grids/r.asc", "RelCellArea", c.r}}) {
      if (value == 0) continue;
      run.Grid(file, value_grid(value < 0 ? 0 : value), 100);
      grids += std::string(file) + " " + name + " 0\n";
      ++count;
    }
    ASSERT_EQ(run.Start(Control(std::to_string(count) + "\n" + grids)), c.code) << c.name << run.console.str();
    if (c.code != 0) {
      EXPECT_TRUE(run.Logged(c.message.substr(7))) << c.name << "\n" << run.console.str();
      continue;
    }
    EXPECT_EQ(Cells(run.Data("CellSizeX"), 2, 2), (Rows{{c.expect_x, c.expect_x}, {c.expect_x, N}})) << c.name;
    EXPECT_EQ(Cells(run.Data("CellSizeY"), 2, 2), (Rows{{c.expect_y, c.expect_y}, {c.expect_y, N}})) << c.name;
    EXPECT_EQ(Cells(run.Data("RelCellArea"), 2, 2), (Rows{{c.expect_r, c.expect_r}, {c.expect_r, N}})) << c.name;
    // Supplied grids are not written, made ones are.
    EXPECT_EQ(std::filesystem::exists("grids/zones.$csx"), c.x == 0) << c.name;
    EXPECT_EQ(std::filesystem::exists("grids/zones.$csy"), c.y == 0) << c.name;
    EXPECT_EQ(std::filesystem::exists("grids/zones.$rca"), c.r == 0) << c.name;
  }
}

TEST(DerivedGrids, CoordinatesFollowVariableCellSizes) {
  const Rows zones = {{1, 1, 1}, {1, 1, N}};
  DerivedRun run("derived_coordinates", zones, Rows{{0, 0, 0}, {0, 0, 0}}, 100);
  run.Grid("grids/x.asc", Rows{{50, 100, 200}, {100, 300, 100}}, 100);
  run.Grid("grids/y.asc", Rows{{100, 100, 100}, {40, 60, 80}}, 100);
  ASSERT_EQ(run.Start(Control("2\ngrids/x.asc CellSizeX 0\ngrids/y.asc CellSizeY 0\n")), 0) << run.console.str();
  // Widths add up along each row from xll, heights up each column from yll; a cell outside the
  // domain has the cell size of the header.
  EXPECT_EQ(Cells(run.Data("CoordX"), 2, 3), (Rows{{1000, 1050, 1150}, {1000, 1100, N}}));
  EXPECT_EQ(Cells(run.Data("CoordY"), 2, 3), (Rows{{2040, 2060, 2100}, {2000, 2000, N}}));
  EXPECT_EQ(Cells(run.Data("RelCellArea"), 2, 3), (Rows{{0.5, 1, 2}, {0.4, 1.8, N}}));
}

TEST(DerivedGrids, LanduseLayersOfAMultilayerLanduse) {
  const Rows zones = {{1, 1}, {1, N}};
  DerivedRun run("derived_layers", zones, Rows{{0, 0}, {0, 0}}, 100);
  // Codes equal to the entry numbers of both tables, so that they read the same before and after
  // the codes are replaced by entry numbers.
  run.Grid("grids/landuse.asc", Rows{{1, 2}, {2, 1}}, 100);
  const std::string tables =
      "[multilayer_landuse]\n2\n"
      "1 forest_over_meadow { Landuse_Layers = 2, 1; }\n"
      "2 meadow_over_bare { Landuse_Layers = 1, 3; }\n";
  const std::string entry =
      " method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 110 250 366; "
      "Albedo = 0.2 0.2 0.2 0.2; rsc = 80 80 80 80; LAI = 1 1 1 1; Z0 = 0.1 0.1 0.1 0.1; VCF = 1 1 1 1; "
      "RootDepth = 0.2 0.2 0.2 0.2; AltDep = 0 0 0 0; }\n";
  std::string control = Control("2\ngrids/landuse.asc landuse 0\nalbedo.asc albedo 0 readcode = 0 defaultValue = 0.2\n", tables);
  control = WithSection(control, "[landuse_table]", "3\n1 meadow" + entry + "2 forest" + entry + "3 bare" + entry);
  ASSERT_EQ(run.Start(control), 0) << run.console.str();
  ASSERT_EQ(run.setup->LanduseLayerCount(), 2);
  const std::vector<Matrix*>& layers = run.setup->LanduseLayers();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[0], &run.Data("landuse"));
  EXPECT_EQ(layers[1], &run.Data("landuse1"));
  EXPECT_EQ(layers[2], &run.Data("landuse2"));
  EXPECT_EQ(Cells(*layers[1], 2, 2), (Rows{{2, 1}, {1, N}}));
  EXPECT_EQ(Cells(*layers[2], 2, 2), (Rows{{1, 3}, {3, N}}));
  EXPECT_EQ(run.store[run.store.IndexOf("landuse1")].FileName.value_or(""), "landuse1");
  EXPECT_FALSE(std::filesystem::exists("landuse1"));  // layer grids are not written
}

TEST(DerivedGrids, OneLanduseLayerWithoutAMultilayerTable) {
  const Rows zones = {{1, 1}, {1, N}};
  DerivedRun run("derived_one_layer", zones, Rows{{0, 0}, {0, 0}}, 100);
  run.Grid("grids/landuse.asc", Rows{{1, 1}, {1, 1}}, 100);
  const std::string entry =
      " method = VariableDayCount { RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 110 250 366; "
      "Albedo = 0.2 0.2 0.2 0.2; rsc = 80 80 80 80; LAI = 1 1 1 1; Z0 = 0.1 0.1 0.1 0.1; VCF = 1 1 1 1; "
      "RootDepth = 0.2 0.2 0.2 0.2; AltDep = 0 0 0 0; }\n";
  const std::string control =
      WithSection(Control("2\ngrids/landuse.asc landuse 0\nalbedo.asc albedo 0 readcode = 0 defaultValue = 0.2\n"), "[landuse_table]", "1\n1 meadow" + entry);
  ASSERT_EQ(run.Start(control), 0) << run.console.str();
  EXPECT_EQ(run.setup->LanduseLayerCount(), 1);
  EXPECT_EQ(run.store.IndexOf("landuse"), 0);
  const Matrix* grid = &run.Data("landuse1");
  const std::vector<Matrix*>& layers = run.setup->LanduseLayers();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0], grid);
  EXPECT_EQ(layers[1], grid);
}

TEST(RegionWeights, TwoRegionsFiveCellsApart) {
  // Region 1 in columns 1..7, region 2 in columns 8..14; cells of 100 m, transition distance
  // 500 m (5 cells). Row 3 lies outside the domain.
  const Rows zones = Filled(3, 14, [](int i, int) { return i == 3 ? N : 1.0; });
  DerivedRun run("regions_two", zones, Filled(3, 14, [](int, int) { return 0.0; }), 100);
  run.Grid("grids/regions", Filled(3, 14, [](int i, int j) { return i == 3 ? N : (j <= 7 ? 1.0 : 2.0); }), 100);
  ASSERT_EQ(run.Start(Control("1\ngrids/regions regression_regions 0\n")), 0) << run.console.str();
  EXPECT_EQ(run.setup->RegionCount(), 2);
  EXPECT_DOUBLE_EQ(run.setup->TransitionDistance(), 500);

  // Own weight 0.5 + d / 10 at d cells from the other region, up to 1 at 5 cells; beyond the
  // transition distance no other region is found.
  const double weight1[14] = {1, 1, 1, 0.9, 0.8, 0.7, 0.6, 0.6, 0.7, 0.8, 0.9, 1, 1, 1};
  const double region2[14] = {0, 0, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 0, 0};
  const Matrix& w1 = run.Data("regression_weights1");
  const Matrix& w2 = run.Data("regression_weights2");
  const Matrix& r2 = run.Data("regression_regions2");
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 14; ++j) {
      EXPECT_NEAR(w1[i][j], weight1[j - 1], 1e-12) << i << "," << j;
      EXPECT_NEAR(w1[i][j] + w2[i][j], 1, 1e-12) << i << "," << j;
      EXPECT_EQ(r2[i][j], region2[j - 1]) << i << "," << j;
    }
  }
  for (int j = 1; j <= 14; ++j) {
    EXPECT_EQ(w1[3][j], N);
    EXPECT_EQ(w2[3][j], N);
    EXPECT_EQ(r2[3][j], N);
    EXPECT_EQ(run.Data("regression_regions")[3][j], N);
  }
  EXPECT_EQ(run.store.IndexOf("regression_regions3"), 0);

  // Written once, named after the region grid file, which has no '.'.
  for (const char* file : {"grids/regions.$w1", "grids/regions.$r2", "grids/regions.$w2"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  EXPECT_EQ(run.File("grids/regions.$w1"), Cells(w1, 3, 14));
  EXPECT_TRUE(run.Logged("MakeRegionWeightGrids...\n"));
  EXPECT_TRUE(run.Logged("generating region weight grids\n...\n...ok\n"));  // one dot per row
}

TEST(RegionWeights, ThreeRegionsBlendAndSumToOne) {
  // Regions 1 (west), 2 (north-east) and 3 (south-east) meet near the centre of a 9 x 9 grid.
  const Rows zones = Filled(9, 9, [](int, int) { return 1.0; });
  auto region = [](int i, int j) { return j <= 4 ? 1.0 : (i <= 4 ? 2.0 : 3.0); };
  DerivedRun run("regions_three", zones, Filled(9, 9, [](int, int) { return 0.0; }), 100);
  run.Grid("grids/regions.asc", Filled(9, 9, region), 100);
  ASSERT_EQ(run.Start(Control("1\ngrids/regions.asc regression_regions 0\n")), 0) << run.console.str();
  ASSERT_EQ(run.setup->RegionCount(), 3);
  const Matrix& w1 = run.Data("regression_weights1");
  const Matrix& w2 = run.Data("regression_weights2");
  const Matrix& w3 = run.Data("regression_weights3");
  const Matrix& r2 = run.Data("regression_regions2");
  const Matrix& r3 = run.Data("regression_regions3");
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 9; ++j) {
      EXPECT_NEAR(w1[i][j] + w2[i][j] + w3[i][j], 1, 1e-12) << i << "," << j;
      for (double w : {w1[i][j], w2[i][j], w3[i][j]}) {
        EXPECT_GE(w, 0) << i << "," << j;
        EXPECT_LE(w, 1) << i << "," << j;
      }
      EXPECT_NE(r2[i][j], region(i, j));
      EXPECT_NE(r3[i][j], region(i, j));
      // With one other region in reach the two-region rule applies.
      if (r2[i][j] > 0 && r3[i][j] == 0) {
        EXPECT_EQ(w3[i][j], 0) << i << "," << j;
      }
    }
  }
  // Cell (5, 4) of region 1 touches region 3 at (5, 5) and region 2 at (4, 5) (d = 1 both):
  // r2 is the first met in scan order, and both others get a share.
  EXPECT_EQ(r2[5][4], 2);
  EXPECT_EQ(r3[5][4], 3);
  EXPECT_GT(w2[5][4], 0);
  EXPECT_GT(w3[5][4], 0);
  for (const char* file :
       {"grids/regions.$w1", "grids/regions.$r2", "grids/regions.$w2", "grids/regions.$r3", "grids/regions.$w3"}) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
}

TEST(RegionWeights, DefaultRegionGridIsOneRegionAndBelongsToTheSetUpObject) {
  DerivedRun run("regions_default", kZones, kFlat, 100);
  ASSERT_EQ(run.Start(Control("0\n", "", "[region_transition_distance]\n0\n\n")), 0) << run.console.str();
  EXPECT_EQ(run.setup->RegionCount(), 1);
  EXPECT_DOUBLE_EQ(run.setup->TransitionDistance(), 0.01);  // 0 and below become 0.01
  EXPECT_EQ(Cells(run.Data("regression_weights1"), 4, 5), Cells(run.Data("RelCellArea"), 4, 5));
  EXPECT_EQ(run.store.IndexOf("regression_regions2"), 0);

  // Counted among the set-up grids: the hand-over names it, the release frees it.
  const int index = run.store.IndexOf("regression_regions");
  GeneralSettings handed;
  run.setup->HandOverSettings(handed);
  EXPECT_GE(handed.GridCount + 2, index);
  EXPECT_EQ(handed.GridCount + 2, run.store.IndexOf("regression_weights1"));
  run.setup->Release();
  EXPECT_FALSE(run.store[index].DataSetName);
  EXPECT_FALSE(run.store[index + 1].DataSetName);
  run.setup.reset();
}

TEST(RegionWeights, TransitionDistanceIsRequired) {
  struct Case {
    std::string distance;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "error in control file, [region_transition_distance]; (EOF)not found!"},
      {"[region_transition_distance]\nfar\n\n",
       "error in control file, transition distance (if or if not using a region grid) ; "},
  };
  for (const Case& c : cases) {
    DerivedRun run("regions_distance", kZones, kFlat, 100);
    EXPECT_EQ(run.Start(Control("0\n", "", c.distance)), 17) << c.distance;
    EXPECT_TRUE(run.Logged(c.message)) << c.distance << "\n" << run.console.str();
  }
}

TEST(DerivedGridsEndToEnd, ErrorsStopTheRunWithTheirCode) {
  struct Case {
    std::string name;
    std::string control;
    int code;
    std::string xml;
  };
  const std::vector<Case> cases = {
      {"no_distance", Control("0\n", "", ""), 17,
       "error in control file, [region_transition_distance]; (EOF)not found!"},
      {"cell_sizes", Control("3\ngrids/x.asc CellSizeX 0\ngrids/y.asc CellSizeY 0\ngrids/r.asc RelCellArea 0\n"), 66,
       "Cell size Y (50, from grids/y.asc) times;cell size X (200, from grids/x.asc) ;divided by the mean cell area "
       "is 1 and differs from ;the relative grid cell size 1.1 (from grids/r.asc) by more than 0.001%%"},
  };
  for (const Case& c : cases) {
    const auto dir = FreshDir("derived_e2e");
    std::filesystem::create_directories(dir / "grids");
    WriteFile(dir / "grids/zones.asc", AsciiGrid(kZones, 100));
    WriteFile(dir / "grids/dem.asc", AsciiGrid(kFlat, 100));
    WriteFile(dir / "grids/x.asc", AsciiGrid(Filled(4, 5, [](int, int) { return 200.0; }), 100));
    WriteFile(dir / "grids/y.asc", AsciiGrid(Filled(4, 5, [](int, int) { return 50.0; }), 100));
    WriteFile(dir / "grids/r.asc", AsciiGrid(Filled(4, 5, [](int, int) { return 1.1; }), 100));
    WriteFile(dir / "control.ini", c.control);
    const FlumoRun r = RunFlumo(dir, "control.ini");
    EXPECT_EQ(r.exit_status, c.code) << c.name << "\n" << r.console;
    const std::string xml = r.File("Flumo_Diag.xml");
    EXPECT_NE(xml.find("<line level=\"0\" description= \"" + c.xml), std::string::npos) << c.name << "\n" << xml;
  }
}

}  // namespace derived_grids_test
