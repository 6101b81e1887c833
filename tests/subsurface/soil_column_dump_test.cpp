// Dump mode of the soil columns: the flags of a misbehaving step, the file names, the byte layout
// with and without the heat model, the limit of the shared counter under many threads, the repair
// and the stop after a dump.
#include "subsurface/soil_column_dump.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"
#include "temp_dir.h"

namespace soil_column_dump_test {

namespace {

namespace fs = std::filesystem;
using soil_test::kLoam;
using soil_test::MakeEquilibriumColumn;
using soil_test::MakeSoil;

std::vector<char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

template <typename T>
T At(const std::vector<char>& b, std::size_t offset) {
  T v{};
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

TEST(SoilColumnDump, FlagsOfAStep) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.25);
  SoilColumn c;
  MakeEquilibriumColumn(c, soil, 2);
  SoilColumnDump::Snapshot s;
  const struct {
    const char* name;
    double baseflow_mm;
    int bad_layer;
    double theta;
    bool baseflow_flag;
    int theta_flag;
  } cases[] = {
      {"baseflow exactly 10", 10.0, 0, 0, false, 0},
      {"baseflow exactly -10", -10.0, 0, 0, false, 0},
      {"baseflow above 10", 10.000001, 0, 0, true, 0},
      {"baseflow below -10", -10.5, 0, 0, true, 0},
      {"theta below 0", 0, 3, -1e-6, false, 3},
      {"theta 0.001 above saturation", 0, 2, 0.43 + 0.001, false, 0},
      {"theta more than 0.001 above saturation", 0, 2, 0.43 + 0.0011, false, 2},
  };
  for (const auto& t : cases) {
    SoilColumn column = c;
    if (t.bad_layer > 0) column.theta[t.bad_layer] = t.theta;
    const SoilColumnDump::Flags f = SoilColumnDump::Check(column, s, t.baseflow_mm, false);
    EXPECT_EQ(f.baseflow, t.baseflow_flag) << t.name;
    EXPECT_EQ(f.theta_layer, t.theta_flag) << t.name;
  }
}

TEST(SoilColumnDump, FileNameSaysWhatWhereAndWhen) {
  SoilColumnDump::Place p;
  p.row = 12;
  p.column = 7;
  p.hour = 6;
  p.day = 3;
  p.month = 2;
  p.year = 2001;
  SoilColumnDump::Flags f;
  f.baseflow = true;
  EXPECT_EQ(SoilColumnDump::FileName(f, p, 2), "dgw_dump_row_12_col_7_substep_2_2001020306.dmp");
  f.theta_layer = 3;
  f.heat_layer = 1;
  EXPECT_EQ(SoilColumnDump::FileName(f, p, 1), "heat(1)_theta(3)_dgw_dump_row_12_col_7_substep_1_2001020306.dmp");
}

// The layout: int, 3 doubles, L+1 doubles, 14 vectors of n+1 doubles, (heat: 7 vectors and one
// double), int, L doubles, 4 ints, 2 doubles, (heat: double, int, double).
TEST(SoilColumnDump, ByteLayoutWithAndWithoutHeat) {
  const ScopedTestCwd cwd("soil_column_dump_layout");
  const int n = 4, L = 2;
  const SoilTypeRecord soil = MakeSoil(kLoam, n, 0.25);
  for (const bool heat : {false, true}) {
    SoilColumn c;
    soil_test::MakeColumn(c, soil, 0.3, L);
    c.heat.Resize(n);
    for (int j = 0; j <= n; ++j) c.heat.t[j] = 1.5 * j;
    c.heat.t_air = -4;
    c.heat.step_s = 900;
    c.heat.steps = 4;
    c.heat.per_water_step = 2;
    c.rooted_layers = 3;
    c.real_tr_mm = {0.25, 0.5};
    SoilColumnDump::Snapshot s;
    SoilColumnDump::Take(c, 2e-6, 11.5, s);
    SoilColumnDump::Place p;
    p.soil_index = 5;
    p.landuse_codes = {7, 9};
    p.hour = 24;
    p.day = 31;
    p.month = 12;
    p.year = 2000;
    SoilColumnDump::Write("layout.dmp", s, p, heat, 3, 1200);
    const std::vector<char> b = Bytes("layout.dmp");
    const std::size_t v = 8 * (n + 1);
    const std::size_t expected = 4 + 24 + 8 * (L + 1) + 14 * v + (heat ? 7 * v + 8 : 0) + 4 + 8 * L + 16 + 16 +
                                 (heat ? 20 : 0);
    ASSERT_EQ(b.size(), expected) << heat;
    EXPECT_EQ(At<std::int32_t>(b, 0), 3);
    EXPECT_EQ(At<double>(b, 4 + 8), 2e-6);
    EXPECT_EQ(At<double>(b, 4 + 16), 11.5);
    EXPECT_EQ(At<double>(b, 28 + 8), 0.25);  // real transpiration of land-use layer 1
    const std::size_t vectors = 28 + 8 * (L + 1);
    EXPECT_EQ(At<double>(b, vectors + 6 * v + 8 * 1), c.z[1]);          // geodetic height
    EXPECT_EQ(At<double>(b, vectors + 13 * v + 8 * 2), c.theta[2]);     // theta
    std::size_t tail = vectors + 14 * v;
    if (heat) {
      EXPECT_EQ(At<double>(b, tail + v + 8 * 3), 4.5);  // temperature at the start
      EXPECT_EQ(At<double>(b, tail + 7 * v), 900);
      tail += 7 * v + 8;
    }
    EXPECT_EQ(At<std::int32_t>(b, tail), 5);
    EXPECT_EQ(At<double>(b, tail + 4 + 8), 9);
    tail += 4 + 8 * L;
    EXPECT_EQ(At<std::int32_t>(b, tail), 24);
    EXPECT_EQ(At<std::int32_t>(b, tail + 12), 2000);
    EXPECT_EQ(At<double>(b, tail + 16), 3);
    EXPECT_EQ(At<double>(b, tail + 24), 1200);
    if (heat) {
      EXPECT_EQ(At<double>(b, tail + 32), 4);
      EXPECT_EQ(At<std::int32_t>(b, tail + 40), 2);
      EXPECT_EQ(At<double>(b, tail + 44), -4);
    }
  }
}

// A column whose groundwater model asks for 18 mm of baseflow in one step: every solve flags it.
SoilColumnSettings DumpSettings(long long most) {
  SoilColumnSettings s;
  s.time_step_min = 60;
  s.groundwater_model = true;
  s.dump = true;
  s.max_dump_files = most;
  return s;
}

void MisbehavingColumn(const SoilTypeRecord& soil, SoilColumn& c) {
  MakeEquilibriumColumn(c, soil, 5);
  c.gw_baseflow_m_s = -18.0 / 3.6e6;  // 18 mm rising in the hour
}

// Many threads dump at once: the counter counts every flagged step, the files stop at the limit.
TEST(SoilColumnDump, AtMostTheLimitOfFilesFromManyThreads) {
  const ScopedTestCwd cwd("soil_column_dump_limit");
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.5);
  const SoilColumnSolver solver(DumpSettings(3));
  std::atomic<std::int64_t> counter{0};
  constexpr int kCells = 64;
#pragma omp parallel num_threads(8)
  {
    SoilColumn c;
    SoilColumnDump::Place p;
    p.counter = &counter;
#pragma omp for schedule(dynamic, 1)
    for (int cell = 1; cell <= kCells; ++cell) {
      MisbehavingColumn(soil, c);
      p.row = cell;
      p.column = 1;
      c.dump_place = &p;
      solver.Solve(c);
    }
  }
  EXPECT_EQ(counter.load(), kCells);
  int files = 0;
  for (const auto& e : fs::directory_iterator(".")) {
    if (e.path().extension() == ".dmp") {
      ++files;
      EXPECT_TRUE(e.path().filename().string().starts_with("dgw_dump_row_")) << e.path();
    }
  }
  EXPECT_EQ(files, 3);
}

// A thread computes one cell after another in the same column: each cell's snapshot holds the
// suctions of its own contents at the start of the step, not those of the cell before it.
TEST(SoilColumnDump, TheSnapshotHoldsTheSuctionsOfItsOwnCell) {
  const ScopedTestCwd cwd("soil_column_dump_suctions");
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.5);
  const SoilColumnSolver solver(DumpSettings(0));
  std::atomic<std::int64_t> counter{0};
  SoilColumnDump::Place p;
  p.counter = &counter;
  SoilColumn next;
  MakeEquilibriumColumn(next, soil, 9);  // a deep table: drier layers above it
  SoilColumn c;
  MakeEquilibriumColumn(c, soil, 2);  // a shallow table: wet
  c.dump_place = &p;
  solver.Solve(c);
  // The next cell: the model loads its state into the thread's column.
  c.theta = next.theta;
  c.heads = next.heads;
  c.gw_level = next.gw_level;
  c.gw_distance_m = next.gw_distance_m;
  solver.Solve(c);
  const SoilColumnDump::Snapshot& s = c.dump_snapshot;
  ASSERT_EQ(s.psi_start.size(), static_cast<std::size_t>(c.Layers()) + 1);
  for (int j = 1; j <= c.Layers(); ++j) {
    const auto at = static_cast<std::size_t>(j);
    EXPECT_DOUBLE_EQ(s.psi_start[at], soil.SuctionFromTheta(j, s.theta_start[at])) << "layer " << j;
  }
}

TEST(SoilColumnDump, RepairSetsTheBaseflowBackAndCloseAfterDumpStops) {
  const ScopedTestCwd cwd("soil_column_dump_repair");
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.5);
  SoilColumnSettings s = DumpSettings(3);
  s.repair_after_dump = true;
  std::atomic<std::int64_t> counter{0};
  SoilColumnDump::Place p;
  p.counter = &counter;
  SoilColumn c;
  for (int i = 0; i < 4; ++i) {
    MisbehavingColumn(soil, c);
    c.dump_place = &p;
    SoilColumnSolver(s).Solve(c);
    EXPECT_EQ(c.baseflow_mm, -10);
  }
  EXPECT_EQ(p.repairs, (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(p.stop_code, 0);

  s.repair_after_dump = false;
  s.close_after_dump = true;
  MisbehavingColumn(soil, c);
  c.dump_place = &p;
  SoilColumnSolver(s).Solve(c);
  EXPECT_EQ(p.stop_code, 199);
}

}  // namespace

}  // namespace soil_column_dump_test
