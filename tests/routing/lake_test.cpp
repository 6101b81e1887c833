// Lakes of discharge routing: the level-volume table against an independent computation
// (tests/fixtures/lakes/make_reference.py) and the exact prism of a flat-bottom lake, the checks of
// the lake cells, and the exchange of water and tracers between the lake and its cells.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code_of.h"
#include "framework/log_capture.h"
#include "framework/matrix.h"
#include "framework/row_bounds.h"
#include "routing/abstraction.h"
#include "routing/description_stream.h"
#include "routing/lake.h"
#include "routing/reservoir.h"
#include "temp_dir.h"

namespace lake_test {

namespace {

constexpr double N = -9999;

// A grid of rows x columns cells in subbasin 1 (zone code 1, index 1), no lake anywhere; cells are
// turned into lake cells of a number with their ground and maximum ponding.
struct LakeWorld {
  long rows, columns;
  double cell;
  std::deque<Matrix> grids;
  Matrix &zone, &codes, &dem, &max_pond, &pond, &transpiration, &qdown, &baseflow, &prec, &tracer1;
  RowBounds bounds;
  std::vector<int> zone_index{0, 1, 2};

  LakeWorld(long r, long c, double cell_m)
      : rows(r), columns(c), cell(cell_m), zone(Grid(1)), codes(Grid(-1)), dem(Grid(500)), max_pond(Grid(0)),
        pond(Grid(0)), transpiration(Grid(0)), qdown(Grid(0)), baseflow(Grid(0)), prec(Grid(0)), tracer1(Grid(0)) {
    bounds.first.assign(static_cast<std::size_t>(rows) + 1, 1);
    bounds.last.assign(static_cast<std::size_t>(rows) + 1, static_cast<int>(columns));
  }
  Matrix& Grid(double v) {
    Matrix& m = grids.emplace_back(1, rows, columns);
    m.Fill(v);
    return m;
  }
  void AddCell(long r, long c, int number, double ground_m, double max_pond_mm) {
    codes[r][c] = number;
    dem[r][c] = ground_m;
    max_pond[r][c] = max_pond_mm;
  }
  Lake::Grids Grids(bool with_groundwater = true) {
    Lake::Grids g;
    g.lakeCodes = &codes;
    g.ponding = &pond;
    g.maxPonding = &max_pond;
    g.zoneGrid = &zone;
    g.dem = &dem;
    g.transpiration = &transpiration;
    g.qDownExt = with_groundwater ? &qdown : nullptr;
    g.baseflowGrid = with_groundwater ? &baseflow : nullptr;
    g.precOnLakes = &prec;
    g.tracerGrids = {nullptr, &tracer1};
    return g;
  }
  Lake Make(DiagnosticsLog* log, int number, int subbasin = 1, bool with_groundwater = true) {
    Lake lake;
    Lake::Place p;
    p.log = log;
    p.number = number;
    p.subbasinCode = subbasin;
    p.zoneIndex = &zone_index;
    p.rowBounds = &bounds;
    p.nCols = columns;
    p.nRows = rows;
    p.cellSize = cell;
    p.noData = N;
    lake.Setup(p, Grids(with_groundwater));
    return lake;
  }
};

// Reference tables by lake name: rows of (level, volume).
std::map<std::string, std::vector<std::pair<double, double>>> ReferenceTables() {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/lakes/lake_tables.txt");
  std::map<std::string, std::vector<std::pair<double, double>>> tables;
  std::string word, name;
  int rows = 0;
  while (in >> word >> name >> rows) {
    auto& t = tables[name];
    for (int i = 0; i < rows; ++i) {
      double l = 0, v = 0;
      in >> l >> v;
      t.emplace_back(l, v);
    }
  }
  return tables;
}

TEST(LakeTable, FlatBottomLakeIsAnExactPrism) {
  ScopedTestCwd cwd("lake_flat");
  LogCapture capture;
  // Three cells of ground z under a top 2.5 m higher: 250 rows of 0.01 m and the bottom row.
  for (const double z : {432.0, -17.25}) {
    LakeWorld w(3, 4, 20);
    for (long c = 1; c <= 3; ++c) w.AddCell(2, c, 7, z, 2500);
    Lake lake = w.Make(capture.log.get(), 7);
    lake.BuildLevelVolumeTable();
    ASSERT_EQ(lake.Rows(), 251);
    EXPECT_DOUBLE_EQ(lake.Levels().front(), z + 2.5);
    EXPECT_DOUBLE_EQ(lake.Levels().back(), z);
    EXPECT_EQ(lake.Volumes().back(), 0);
    for (int i = 0; i < lake.Rows(); ++i) {
      const double level = lake.Levels()[static_cast<std::size_t>(i)];
      EXPECT_NEAR(lake.Volumes()[static_cast<std::size_t>(i)], 3 * 20.0 * 20.0 * (level - z), 1e-9) << i;
    }
    for (const double depth : {0.0, 0.004, 0.5, 1.234567, 2.5, 3.1}) {
      const double level = z + depth;
      EXPECT_NEAR(lake.VolumeFromLevel(level), 1200 * depth, 1e-8) << depth;
      EXPECT_NEAR(lake.LevelFromVolume(lake.VolumeFromLevel(level)), level, 1e-9) << depth;
    }
    EXPECT_DOUBLE_EQ(lake.LevelFromVolume(0), z) << "a volume of 0 gives the lowest ground";
  }
}

TEST(LakeTable, SteppedLakesMatchTheIndependentTables) {
  ScopedTestCwd cwd("lake_stepped");
  LogCapture capture;
  const auto reference = ReferenceTables();
  ASSERT_EQ(reference.size(), 2u);
  struct Case {
    std::string name;
    double cell;
    std::vector<double> ground;
    double top;
  };
  for (const Case& k : {Case{"stepped", 10, {90, 95, 100, 100}, 110}, Case{"below_sea_level", 25, {-30, -28, -26.5}, -24}}) {
    LakeWorld w(2, 3, k.cell);
    for (std::size_t i = 0; i < k.ground.size(); ++i)
      w.AddCell(static_cast<long>(i / 3 + 1), static_cast<long>(i % 3 + 1), 3, k.ground[i], (k.top - k.ground[i]) * 1000);
    Lake lake = w.Make(capture.log.get(), 3);
    lake.BuildLevelVolumeTable();
    const auto& t = reference.at(k.name);
    ASSERT_EQ(lake.Rows(), static_cast<int>(t.size())) << k.name;
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_NEAR(lake.Levels()[i], t[i].first, 1e-9) << k.name << " row " << i;
      EXPECT_NEAR(lake.Volumes()[i], t[i].second, 1e-9 * std::max(1.0, t[i].second)) << k.name << " row " << i;
    }
    // Round trip through the table, also above its top (extrapolated along the two top rows).
    for (const double level : {k.top + 0.7, k.top, k.top - 0.013, k.top - 5.55, k.ground[1] + 0.001}) {
      EXPECT_NEAR(lake.LevelFromVolume(lake.VolumeFromLevel(level)), level, 1e-9) << k.name << " " << level;
    }
  }
  // The table file of the last lake: title, header and one line per row in six significant digits.
  const std::string text = ReadFile(cwd.Dir() / "W_V_Table_03.dat");
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "waterlevel-volume-table lake 3");
  std::getline(lines, line);
  EXPECT_EQ(line, "Level[m a.s.l.]\tVolume[m^3]");
  std::getline(lines, line);
  EXPECT_EQ(line, "-24\t7812.5");
  int count = 1;
  std::string last;
  while (std::getline(lines, line)) {
    ++count;
    last = line;
  }
  EXPECT_EQ(count, 501);
  EXPECT_EQ(last, "-30\t0");
}

TEST(LakeTable, RowCountsOfShallowAndDeepLakes) {
  ScopedTestCwd cwd("lake_rows");
  LogCapture capture;
  struct Case {
    double depth_mm;
    int rows;
  };
  for (const Case& k : {Case{5, 2}, Case{2500, 251}, Case{20000, 1021}, Case{3999.99, 400}}) {
    LakeWorld w(1, 2, 10);
    w.AddCell(1, 1, 12, 200, k.depth_mm);
    w.AddCell(1, 2, 12, 200, k.depth_mm);
    Lake lake = w.Make(capture.log.get(), 12);
    lake.BuildLevelVolumeTable();
    EXPECT_EQ(lake.Rows(), k.rows) << k.depth_mm;
    EXPECT_TRUE(std::filesystem::exists(cwd.Dir() / "W_V_Table_12.dat"));
  }
}

TEST(LakeTable, CellChecksStopTheSetUp) {
  ScopedTestCwd cwd("lake_checks");
  struct Case {
    const char* what;
    int code;
    const char* message;
  };
  for (const Case& k :
       {Case{"uneven top", Lake::kUnevenTop, "All Cells for a lake must have the same Altitude value for DEM + MAXPOND"},
        Case{"other subbasin", Lake::kOutsideSubbasin, " Lake 4 must be located completely within subbasin 1."},
        Case{"no cell", Lake::kOutsideSubbasin, " Lake 4 has no cell in the grid lake_codes"},
        Case{"nodata zone only", Lake::kOutsideSubbasin, " Lake 4 has no cell in the grid lake_codes"},
        Case{"top within 1 cm", 0, ""},
        Case{"table file not writable", Lake::kTableFileError,
             "error opening W_V_Table_04.dat for writing the waterlevel-volume-relation to disk: "}}) {
    LogCapture capture;
    LakeWorld w(2, 3, 10);
    const std::string what = k.what;
    if (what != "no cell") {
      w.AddCell(1, 1, 4, 100, 2000);
      w.AddCell(2, 2, 4, 101, 1000);
    }
    if (what == "uneven top") w.max_pond[2][2] = 1020;
    if (what == "top within 1 cm") w.max_pond[2][2] = 1009;
    if (what == "other subbasin") w.zone[2][2] = 2;
    if (what == "nodata zone only") w.zone[1][1] = w.zone[2][2] = N;
    std::filesystem::remove_all(cwd.Dir() / "W_V_Table_04.dat");
    if (what == "table file not writable") std::filesystem::create_directory(cwd.Dir() / "W_V_Table_04.dat");
    Lake lake = w.Make(capture.log.get(), 4);
    EXPECT_EQ(CodeOf([&] { lake.BuildLevelVolumeTable(); }), k.code) << what;
    if (k.code != 0) { EXPECT_NE(capture.Text().find(k.message), std::string::npos) << what << "\n" << capture.Text(); }
  }
}

TEST(LakeCells, NodataZoneCellsDoNotWidenTheBoundingBox) {
  ScopedTestCwd cwd("lake_box");
  LogCapture capture;
  LakeWorld w(4, 5, 10);
  w.AddCell(2, 2, 1, 10, 1000);
  w.AddCell(3, 4, 1, 10, 1000);
  w.AddCell(4, 5, 1, 10, 1000);
  w.zone[4][5] = N;
  Lake lake = w.Make(capture.log.get(), 1);
  lake.BuildLevelVolumeTable();
  EXPECT_EQ(lake.FirstRow(), 2);
  EXPECT_EQ(lake.LastRow(), 3);
  EXPECT_EQ(lake.FirstCol(), 2);
  EXPECT_EQ(lake.LastCol(), 4);
  EXPECT_NEAR(lake.VolumeFromLevel(11), 2 * 100.0, 1e-9) << "two cells inside the domain";
}

// A lake of three cells of 10 m at ground 100, 100.4 and 100.9 m, top 101 m.
struct ThreeCellLake : ::testing::Test {
  ScopedTestCwd cwd{"lake_cells"};
  LogCapture capture;
  LakeWorld w{2, 3, 10};
  Lake lake;
  void SetUp() override {
    w.AddCell(1, 1, 2, 100.0, 1000);
    w.AddCell(1, 2, 2, 100.4, 600);
    w.AddCell(2, 3, 2, 100.9, 100);
    lake = w.Make(capture.log.get(), 2);
    lake.BuildLevelVolumeTable();
  }
};

TEST_F(ThreeCellLake, LevelWrittenIntoTheCells) {
  std::vector<double> state{0, 5.5};
  w.tracer1[1][1] = w.tracer1[2][3] = 9;  // the dry cell's tracer value is cleared
  const double volume = lake.VolumeFromLevel(100.6);
  EXPECT_NEAR(volume, 100 * (0.6 + 0.2), 1e-9);
  EXPECT_NEAR(lake.WriteLakeLevel(volume, state), 100.6, 1e-12);
  EXPECT_NEAR(w.pond[1][1], 600, 1e-9);
  EXPECT_NEAR(w.pond[1][2], 200, 1e-9);
  EXPECT_EQ(w.pond[2][3], 0);
  EXPECT_EQ(w.tracer1[1][1], 5.5);
  EXPECT_EQ(w.tracer1[1][2], 5.5);
  EXPECT_EQ(w.tracer1[2][3], 0);
  EXPECT_EQ(w.pond[1][3], 0) << "no lake cell";

  // The water summed from the cells is the volume written; back from the grids as well.
  std::vector<double> sum(2, -1);
  lake.SumLakeTracers(sum);
  EXPECT_NEAR(sum[0], volume, 1e-9);
  EXPECT_NEAR(sum[1], 5.5, 1e-12);
  std::vector<double> from_grids(2, -1);
  lake.VolumeFromGrids(from_grids);
  EXPECT_NEAR(from_grids[0], volume, 1e-9);
  EXPECT_EQ(from_grids[1], 5.5);

  lake.WriteLakeLevel(0, state);
  lake.VolumeFromGrids(from_grids);
  EXPECT_EQ(from_grids[0], 0);
  EXPECT_EQ(from_grids[1], 0);
  EXPECT_EQ(w.pond[1][1], 0);
}

TEST_F(ThreeCellLake, StepTermsLevelTheWaterOfTheCells) {
  // Uneven water after the soil step: 300 mm, 50 mm and 20 mm; tracer values 2, 4, 8.
  w.pond[1][1] = 300;
  w.pond[1][2] = 50;
  w.pond[2][3] = 20;
  w.tracer1[1][1] = 2;
  w.tracer1[1][2] = 4;
  w.tracer1[2][3] = 8;
  w.transpiration.Fill(1.5);
  w.prec.Fill(4);
  w.qdown[1][1] = 2e-9;  // m/s into the lake
  w.baseflow[1][2] = 0.3;  // mm of the step given away below (no exchange rate in that cell)
  std::vector<double> state{123, 7}, prev(2, 0), grid(2, 0);
  const Lake::StepTerms t = lake.TakeWaterFromCells(60, state, prev, grid);
  const double a = 100;
  EXPECT_NEAR(t.etrM3, 3 * 1.5 * a / 1000, 1e-12);
  EXPECT_NEAR(t.precM3, 3 * 4 * a / 1000, 1e-12);
  EXPECT_NEAR(t.qgwM3, 2e-9 * a * 3600 - 0.3 / 1000 * a, 1e-15);
  const double water = (0.3 + 0.05 + 0.02) * a;
  EXPECT_NEAR(grid[0], water, 1e-12);
  EXPECT_NEAR(grid[1], (2 * 0.3 + 4 * 0.05 + 8 * 0.02) / 0.37, 1e-12);
  EXPECT_EQ(prev[0], 123);
  EXPECT_EQ(prev[1], 7);
  EXPECT_EQ(state[0], grid[0]);
  // Levelled: 37 m3 over the lowest cell alone gives L = 100.37, below the ground of the others.
  EXPECT_NEAR(w.pond[1][1], 370, 1e-9);
  EXPECT_EQ(w.pond[1][2], 0);
  EXPECT_EQ(w.pond[2][3], 0);
  EXPECT_EQ(w.tracer1[1][1], 7) << "the cells take the tracer values the lake held before the step";
  EXPECT_DOUBLE_EQ(t.lakeArea, a);

  // Without the groundwater grids the exchange term is 0.
  Lake dry = w.Make(capture.log.get(), 2, 1, false);
  dry.BuildLevelVolumeTable();
  w.qdown[1][1] = 1e-6;
  EXPECT_EQ(dry.TakeWaterFromCells(60, state, prev, grid).qgwM3, 0);
}


// A reservoir that is a lake: four cells of 20 m with flat ground at 100 m and a top at 103 m
// (1600 m2, 4800 m3 full), operated by a linear rule from 0 m3 (0 m3/s) to 4800 m3 (0.01 m3/s).
struct LakeReservoir {
  LogCapture capture;
  LakeWorld w{3, 4, 20};
  SP_class sp;
  std::vector<AL_class> members = std::vector<AL_class>(1);
  PerTracerArray routed{std::vector<double>(3, 0.0)};
  std::vector<std::vector<std::vector<double>>> aux;

  void Build(const std::filesystem::path& dir, double v0, const std::string& rule) {
    for (long c = 1; c <= 4; ++c) w.AddCell(2, c, 3, 100, 3000);
    sp.Setup(capture.log.get(), nullptr, 0, 1, 1, 1, dir.string() + "/");
    DescriptionStream d("TG 1 (AE = 1, f = 1) SP 3 file = lake3.txt V0 = " + std::to_string(v0) +
                        " C0 = 0 0 0 0 0 0 0 0 0");
    int number = 0;
    d.Skip("SP");
    d.ReadInt(number);
    sp.ReadParams(number, d);
    Lake::Place p;
    p.zoneIndex = &w.zone_index;
    p.rowBounds = &w.bounds;
    p.nCols = w.columns;
    p.nRows = w.rows;
    p.cellSize = w.cell;
    p.noData = N;
    sp.SetupLake(p, w.Grids());
    sp.CreateOutputFile();
    sp.InitLakeVolume(0);
    WriteFile(dir / "control.ini", "[abstraction_rule_reservoir_3]\n" + rule);
    std::FILE* f = std::fopen((dir / "control.ini").string().c_str(), "r");
    sp.ReadRules(f);
    std::fclose(f);
  }
  void Step(double q_in, int h) {
    sp.StepBalance(60, 0, 0, {q_in}, members, 0, routed, aux, 2021, 1, 4, h);
  }
};

// Over five hourly steps the cells gain precipitation, lose evaporation and take groundwater as
// the soil step would; the lake's volume change closes with inflow, PREC, ETR, QGW and outflow,
// and the reservoir file carries the level of the volume.
TEST(LakeReservoir, WaterBalanceClosesAndTheFileShowsTheLevel) {
  ScopedTestCwd cwd("lake_reservoir");
  LakeReservoir r;
  r.Build(cwd.Dir(), 1600, "2\n0 0\n4800 0.01\n");
  EXPECT_TRUE(std::filesystem::exists(cwd.Dir() / Lake::TableFileName(3)));
  for (long c = 1; c <= 4; ++c) EXPECT_NEAR(r.w.pond[2][c], 1000, 1e-6) << "V0 written as 1 m of water";

  const double q_in = 0.002;  // m3/s
  double in_sum = 0, out_sum = 0, prec_sum = 0, etr_sum = 0, gw_sum = 0;
  const double v_start = r.sp.state[0];
  for (int h = 1; h <= 5; ++h) {
    // The soil step on the wet lake cells: 5 mm rain, 1 mm evaporation, 1e-7 m/s up into one cell.
    r.w.prec.Fill(5);
    r.w.transpiration.Fill(1);
    r.w.qdown.Fill(0);
    r.w.qdown[2][2] = 1e-7;
    for (long c = 1; c <= 4; ++c) r.w.pond[2][c] += 5 - 1 + r.w.qdown[2][c] * 3600 * 1000;
    const double v_before = r.sp.state[0];
    r.Step(q_in, h);
    EXPECT_NEAR(r.sp.precM3, 4 * 400 * 0.005, 1e-9);
    EXPECT_NEAR(r.sp.etrM3, 4 * 400 * 0.001, 1e-9);
    EXPECT_NEAR(r.sp.qgwM3, 1e-7 * 400 * 3600, 1e-9);
    EXPECT_EQ(r.sp.lakeArea, 1600);
    EXPECT_NEAR(r.sp.state[0] - v_before, r.sp.dvM3, 1e-6) << h;
    EXPECT_NEAR(r.sp.errM3, 0, 1e-6) << h;
    EXPECT_NEAR(r.sp.precMm, 5, 1e-9);
    EXPECT_GT(r.sp.lastOutflow, 0);
    for (long c = 1; c <= 4; ++c) {
      EXPECT_NEAR(r.w.pond[2][c], r.sp.state[0] / 1600 * 1000, 1e-6) << "the new level in every cell";
    }
    in_sum += r.sp.qinM3;
    out_sum += r.sp.qoutM3;
    prec_sum += r.sp.precM3;
    etr_sum += r.sp.etrM3;
    gw_sum += r.sp.qgwM3;
    r.sp.BufferRow(2021, 1, 4, h);
  }
  EXPECT_NEAR(r.sp.state[0] - v_start, in_sum + prec_sum - etr_sum + gw_sum - out_sum, 1e-6);
  r.sp.FlushBuffer(1);

  std::ifstream in(cwd.Dir() / "lake3.txt");
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  int rows = 0;
  double yy = 0, mm = 0, dd = 0, hh = 0, level = 0, area = 0, volume = 0;
  while (in >> yy >> mm >> dd >> hh >> level >> area >> volume) {
    std::getline(in, line);
    ++rows;
    EXPECT_NEAR(level, 100 + volume / 1600, 1e-3) << rows;
    EXPECT_GT(level, 100.9);
    EXPECT_EQ(area, 1600);
  }
  EXPECT_EQ(rows, 5);
}

// Above the top of its table a lake keeps the table's outflow (here 0) until it stands more than
// 0.5 m above the level of the table's top volume (103 m); then it passes its inflow through.
TEST(LakeReservoir, SpillsItsInflowHalfAMetreAboveTheRegulatedRange) {
  struct Case {
    double depth_above_top_m;
    double expected_m3s;
  };
  for (const Case k : {Case{0.4, 0.0}, Case{0.6, 0.005}}) {
    ScopedTestCwd cwd("lake_spill");
    LakeReservoir r;
    r.Build(cwd.Dir(), 1600 * (3 + k.depth_above_top_m), "2\n0 0\n4800 0\n");
    r.Step(0.005, 12);
    EXPECT_NEAR(r.sp.lastOutflow, k.expected_m3s, 1e-12) << k.depth_above_top_m;
  }
}

}  // namespace

}  // namespace lake_test
