#include "framework/zonal_statistic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "statistics_test_support.h"

namespace zonal_statistic_test {

using namespace stats_test;

namespace {

struct Cell {
  int zone;  // zone index
  double value;
};

// Four steps, 15 January 2002, hours 12 to 15, without weight grid. Zone index 1 (code 3) has
// one cell, 2 (code 5) two, 3 (code 7) one that is missing in the second step; a cell of zone
// index 0 never reaches the table. Step means: zones 1, 3, 6 / 3, 5, 0 / 5, 1, 2 / 7, 3, 4;
// domain 13/4, 13/3, 9/4, 17/4.
const std::vector<std::vector<Cell>> kSteps = {
    {{1, 1}, {2, 2}, {2, 4}, {3, 6}, {0, 100}},
    {{1, 3}, {2, 4}, {2, 6}, {0, 100}},
    {{1, 5}, {2, 1}, {2, 1}, {3, 2}},
    {{1, 7}, {2, 3}, {2, 3}, {3, 4}},
};

void RunSteps(zonalstatistic& w) {
  long hour = 12;
  for (const auto& step : kSteps) {
    w.BeginStep();
    for (const Cell& c : step) w.AddValue(1, 1, c.zone, c.value, 1.0);
    w.EndStep(2002, 1, 15, hour++);
  }
}

struct TableCase {
  int statcode;
  std::vector<int> list;
  const char* expected;
};

}  // namespace

// Every statcode form against hand-computed tables: header lines, zone order, row format and values.
TEST(ZonalStatistic, TablesOfEveryStatcodeForm) {
  const std::vector<TableCase> cases = {
      {1001, {}, "table_1001.txt"},      // domain column only, a row per step
      {1004, {}, "table_1004.txt"},      // one row over four steps, mean over all cells and steps
      {2001, {}, "table_2001.txt"},      // every zone; a zone without cells gives 0
      {2002, {}, "table_2002.txt"},      // means over two steps
      {4002, {}, "table_4002.txt"},      // sums of step means, weights of the last step
      {5002, {3, 7}, "table_5002.txt"},  // listed zones; domain column over all zones
      {6001, {5}, "table_6001.txt"},     // listed zone, sums
      {3002, {}, "table_3002.txt"},      // domain only, sums
      {7002, {3, 7}, "table_7002.txt"},  // mode 7: domain only, sums; the list adds no column
  };
  LogDir t("zonal_tables");
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.statcode);
    auto zones = ThreeZones();
    int code = -1;
    zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, 3, c.statcode, 5, c.expected, t.dir.string() + "/",
                     c.list);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(w.TablePath(), t.Path(c.expected));
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(zones[i].area_sum + zones[i].cell_count + zones[i].weight_sum, 0.0);
    OutputRegistry registry;
    w.WriteHeader("grid", "(default)", &registry, OutputRegistry::kCapacity);
    RunSteps(w);
    w.Release();
    EXPECT_EQ(ReadFile(t.Path(c.expected)), ReadFile(Fixture(c.expected)));
  }
}

// A day of hourly steps per row: 2024 averages, 4024 sums.
TEST(ZonalStatistic, DailyRowsOfMeansAndSums) {
  LogDir t("zonal_daily");
  for (int statcode : {2024, 4024}) {
    auto zones = ThreeZones();
    int code = -1;
    zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, 3, statcode, 5, t.Path("day.txt"), "", {});
    ASSERT_EQ(code, 0);
    w.WriteHeader("grid", "(default)", nullptr, 0);
    for (int day = 1; day <= 2; ++day) {
      for (int hour = 1; hour <= 24; ++hour) {
        w.BeginStep();
        w.AddValue(1, 1, 1, hour, 1.0);       // 1..24
        w.AddValue(1, 1, 2, 2.0 * day, 1.0);  // constant over the day
        w.AddValue(1, 1, 3, hour <= 12 ? 1 : 3, 1.0);
        w.EndStep(2002, 1, day, hour);
      }
    }
    w.Release();
    const std::string table = ReadFile(t.Path("day.txt"));
    if (statcode == 2024) {
      EXPECT_NE(table.find("\n2002\t 1\t 1\t24\t12.50000\t2.00000\t2.00000\t5.50000\n"
                           "2002\t 1\t 2\t24\t12.50000\t4.00000\t2.00000\t6.16667\n"),
                std::string::npos)
          << table;
    } else {
      EXPECT_NE(table.find("\n2002\t 1\t 1\t24\t300.00000\t48.00000\t48.00000\t132.00000\n"
                           "2002\t 1\t 2\t24\t300.00000\t96.00000\t48.00000\t148.00000\n"),
                std::string::npos)
          << table;
    }
    EXPECT_EQ(LineCount(table), 5);
  }
}

// The weight grid multiplies the weight where it holds a value above -9999 inside its bounds.
TEST(ZonalStatistic, WeightGridCells) {
  LogDir t("zonal_weights");
  std::vector<ZoneRecord> zones(2);
  zones[1].zone_code = 1;
  zones[1].area_fraction = 1;
  Matrix weights(0, 2, 2);
  weights[1][1] = 2.0;
  weights[1][2] = -9999.0;
  weights[2][1] = 0.5;
  int code = -1;
  zonalstatistic w(code, t.log.get(), &weights, 2, 2, zones, 1, 2001, 5, t.Path("w.txt"), "", {});
  w.BeginStep();
  w.AddValue(1, 1, 1, 1.0, 1.0);   // weight 2
  w.AddValue(1, 2, 1, 4.0, 1.0);   // nodata weight: 1
  w.AddValue(2, 1, 1, 6.0, 2.0);   // weight 0.5 * 2
  w.AddValue(0, 1, 1, 10.0, 1.0);  // outside the grid: 1
  w.AddValue(3, 1, 1, 10.0, 1.0);  // outside the grid: 1
  w.AddValue(1, 1, 7, 50.0, 1.0);  // no such zone: ignored
  // (2 + 4 + 6 + 10 + 10) / (2 + 1 + 1 + 1 + 1)
  EXPECT_DOUBLE_EQ(zones[1].cell_count, 32.0);
  EXPECT_DOUBLE_EQ(zones[1].weight_sum, 6.0);
  EXPECT_DOUBLE_EQ(zones[1].area_sum, 6.0);
  w.EndStep(2002, 1, 15, 12);
  w.FlushBuffer();
  EXPECT_EQ(ReadFile(t.Path("w.txt")), "2002\t 1\t15\t12\t5.33333\t5.33333\n");
}

// Precision 99 prints six significant digits; relative paths get the output directory in front.
TEST(ZonalStatistic, PrecisionAndPaths) {
  LogDir t("zonal_paths");
  auto zones = ThreeZones();
  int code = -1;
  zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, 3, 1001, 99, "p.txt", t.dir.string() + "/", {});
  w.BeginStep();
  w.AddValue(1, 1, 1, 1.0 / 3.0, 1.0);
  w.EndStep(1999, 12, 31, 24);
  w.Release();
  EXPECT_EQ(ReadFile(t.Path("p.txt")), "1999\t12\t31\t24\t0.333333\n");

  for (const std::string path : {"/abs/table.txt", "~/table.txt"}) {
    zonalstatistic a(code, t.log.get(), nullptr, 0, 0, zones, 3, 1001, 5, path, "/out/", {});
    EXPECT_EQ(a.TablePath(), path);
  }
}

// Statcode 1000 or less switches the writer off: no file, no registry entry, no effect.
TEST(ZonalStatistic, OffWritesNothing) {
  LogDir t("zonal_off");
  auto zones = ThreeZones();
  int code = -1;
  zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, 3, 1000, 5, t.Path("off.txt"), "", {});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(w.Ready(), 1);
  OutputRegistry registry;
  EXPECT_EQ(w.WriteHeader("grid", "(default)", &registry, OutputRegistry::kCapacity), -1);
  RunSteps(w);
  w.FlushBuffer();
  w.Release();
  EXPECT_FALSE(std::filesystem::exists(t.Path("off.txt")));
  EXPECT_TRUE(registry[0].IsFree());
  EXPECT_EQ(zones[1].area_sum, 99);  // the owner's records are not touched
}

// Construction failures: a list code without a zone at or after its position (also one beyond the
// zone count, which a list longer than the zones always holds), and no steps per row. Each is a
// FATAL entry: the caller stops the set-up with the code.
TEST(ZonalStatistic, ConstructionErrors) {
  LogDir t("zonal_errors");
  struct ErrorCase {
    int statcode;
    std::vector<int> list;
    int code;
    const char* message;
  };
  const std::vector<ErrorCase> cases = {
      {5001,
       {3, 4},
       1,
       "\n\n ------ error ------\n\n there is a code in the output list which no zone exists for (4): [output_list] "
       "names the subbasin 4, but the zone grid of the statistics table "},
      {5001, {7, 3}, 1, "there is a code in the output list which no zone exists for (3): "},
      {2001, {3, 5, 7, 9}, 1, "no zone exists for (9): [output_list] names the subbasin 9, but the zone grid"},
      {2000, {}, 113, "statcode 2000 gives 0 steps per row"},
      {6000, {3}, 113, "statcode 6000 gives 0 steps per row"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.statcode);
    auto zones = ThreeZones();
    int code = -1;
    zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, 3, c.statcode, 5, t.Path("e.txt"), "", c.list);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(w.Ready(), 0);
    EXPECT_NE(t.Console().find(c.message), std::string::npos) << t.Console();
    OutputRegistry registry;
    EXPECT_EQ(w.WriteHeader("grid", "(default)", &registry, OutputRegistry::kCapacity), -1);
    w.Release();
    EXPECT_FALSE(std::filesystem::exists(t.Path("e.txt")));
  }
  EXPECT_NE(t.Console().find("e.txt holds only the codes 3, 5, 7 (codes of the list in ascending order"),
            std::string::npos)
      << t.Console();
  // The failures are FATAL entries in the diagnostics file.
  t.log->Close();
  const std::string diag = ReadFile(t.Path("diag.xml"));
  EXPECT_NE(diag.find("<line level=\"0\" description= \"statistics table "), std::string::npos);
  const std::size_t list_error = diag.find("there is a code in the output list which no zone exists for (4)");
  ASSERT_NE(list_error, std::string::npos) << diag;
  const std::size_t line = diag.rfind("<line level=\"", list_error);
  ASSERT_NE(line, std::string::npos) << diag;
  EXPECT_EQ(diag.substr(line, 15), "<line level=\"0\"") << diag;
}

// Row capacities: a fixed number with the domain column only, else the byte budget.
TEST(ZonalStatistic, RowCapacity) {
  LogDir t("zonal_capacity");
  struct CapacityCase {
    int statcode;
    std::vector<int> list;
    long capacity;
  };
  const std::vector<CapacityCase> cases = {
      {1001, {}, 43690},     {3001, {}, 43690}, {2001, {}, 32768},  // 2097152 / (8 * 4 + 32)
      {5001, {3, 7}, 37449},                                        // 2097152 / (8 * 3 + 32)
      {7001, {}, 52428},                                            // 2097152 / (8 * 1 + 32)
  };
  for (const CapacityCase& c : cases) {
    auto zones = ThreeZones();
    int code = -1;
    zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, 3, c.statcode, 5, t.Path("c.txt"), "", c.list);
    EXPECT_EQ(w.RowCapacity(), c.capacity) << c.statcode;
  }
}

// 507 zones give exactly 2097152 / (8 * 508 + 32) = 512 rows: the 512th row flushes the full buffer
// once, and the release adds only rows completed after it.
TEST(ZonalStatistic, FullBufferFlushesOnceAndReleaseAppendsTheRest) {
  LogDir t("zonal_buffer");
  const int n = 507;
  std::vector<ZoneRecord> zones(n + 1);
  for (int i = 1; i <= n; ++i) zones[i].zone_code = i;
  int code = -1;
  zonalstatistic w(code, t.log.get(), nullptr, 0, 0, zones, n, 2001, 0, "big.txt", t.dir.string() + "/", {});
  ASSERT_EQ(w.RowCapacity(), 512);
  w.WriteHeader("grid", "(default)", nullptr, 0);
  auto step = [&](int k) {
    w.BeginStep();
    w.AddValue(1, 1, 1, k, 1.0);
    w.EndStep(2002, 1, 1, k);
  };
  for (int k = 1; k <= 511; ++k) step(k);
  EXPECT_EQ(LineCount(ReadFile(t.Path("big.txt"))), 3);
  step(512);
  EXPECT_EQ(LineCount(ReadFile(t.Path("big.txt"))), 3 + 512);
  EXPECT_EQ(w.BufferedRows(), 0);
  EXPECT_NE(t.Console().find("write " + t.Path("big.txt") + "(2097152 of 2097152 buffer-bytes)\n"), std::string::npos);
  w.Release();
  EXPECT_EQ(LineCount(ReadFile(t.Path("big.txt"))), 3 + 512);

  // Rows after a flush request are appended at release, after the flushed ones.
  LogDir u("zonal_flush");
  auto three = ThreeZones();
  zonalstatistic v(code, u.log.get(), nullptr, 0, 0, three, 3, 1001, 1, u.Path("f.txt"), "", {});
  v.WriteHeader("grid", "(default)", nullptr, 0);
  for (int k = 1; k <= 2; ++k) {
    v.BeginStep();
    v.AddValue(1, 1, 1, k, 1.0);
    v.EndStep(2002, 1, 1, k);
  }
  v.FlushBuffer();
  v.FlushBuffer();  // nothing buffered: no second write
  v.BeginStep();
  v.AddValue(1, 1, 1, 3, 1.0);
  v.EndStep(2002, 1, 1, 3);
  v.Release();
  EXPECT_EQ(ReadFile(u.Path("f.txt")),
            "YY\tMM\tDD\tHH\ttot_average\ngrid_submodel:(default)\n--\t--\t--\t--\t1.0000\n"
            "2002\t 1\t 1\t 1\t1.0\n2002\t 1\t 1\t 2\t2.0\n2002\t 1\t 1\t 3\t3.0\n");
  EXPECT_NE(u.Console().find("write " + u.Path("f.txt") + "(80 of 2097152 buffer-bytes)\n"), std::string::npos);
}

// Writers take the first free registry entries and publish their arrays there.
TEST(OutputRegistry, WritersTakeFirstFreeEntries) {
  LogDir t("registry");
  OutputRegistry registry;
  EXPECT_EQ(registry.Entries(), 201);
  EXPECT_EQ(registry.FirstFree(OutputRegistry::kCapacity), 0);

  auto zones_a = ThreeZones();
  auto zones_b = ThreeZones();
  int code = -1;
  zonalstatistic a(code, t.log.get(), nullptr, 0, 0, zones_a, 3, 5001, 5, t.Path("a.txt"), "", {3, 7});
  zonalstatistic b(code, t.log.get(), nullptr, 0, 0, zones_b, 3, 1001, 5, t.Path("b.txt"), "", {});
  EXPECT_EQ(a.WriteHeader("temperature", "(default)", &registry, OutputRegistry::kCapacity), 0);
  EXPECT_EQ(b.WriteHeader("precipitation", "(default)", &registry, OutputRegistry::kCapacity), 1);

  const RegistryEntry& e = registry[0];
  EXPECT_EQ(e.width, 3);
  EXPECT_EQ(*e.name, "temperature_submodel:(default)");
  EXPECT_EQ(std::vector<long>(e.zone_codes + 1, e.zone_codes + 4), (std::vector<long>{3, 7, 0}));
  EXPECT_EQ(std::vector<double>(e.area_fractions + 1, e.area_fractions + 4), (std::vector<double>{0.2, 0.5, 1.0}));
  EXPECT_EQ(e.year + e.month + e.day + e.hour, 0);
  EXPECT_EQ(registry[1].width, 2);  // domain column only
  EXPECT_EQ(registry[1].area_fractions[1], 1.0);

  a.BeginStep();
  a.AddValue(1, 1, 1, 4.0, 1.0);
  a.AddValue(1, 1, 2, 8.0, 1.0);
  a.AddValue(1, 1, 3, 6.0, 1.0);
  a.EndStep(2002, 1, 15, 12);
  EXPECT_EQ(std::vector<double>(e.last_values + 1, e.last_values + 4), (std::vector<double>{4.0, 6.0, 6.0}));
  EXPECT_EQ(e.accumulation[1], 0.0);

  // No free entry below the size given.
  auto zones_c = ThreeZones();
  zonalstatistic c(code, t.log.get(), nullptr, 0, 0, zones_c, 3, 1001, 5, t.Path("c.txt"), "", {});
  EXPECT_EQ(c.WriteHeader("x", "y", &registry, 2), -1);
  EXPECT_TRUE(registry[2].IsFree());
  EXPECT_TRUE(std::filesystem::exists(t.Path("c.txt")));
}

// While the registry defers, writing a header creates no file: the table of an earlier run stays as
// it was until the run's set-up has succeeded and the registry creates every file (in header order),
// and a writer that goes before that (a failed set-up) never touches its file. A full buffer or a
// flush before that creates the file first.
TEST(OutputRegistry, DeferredTablesAreCreatedOnlyWhenTheRegistrySaysSo) {
  LogDir t("registry_deferred");
  WriteFile(t.Path("a.txt"), "earlier run\n");
  WriteFile(t.Path("gone.txt"), "earlier run\n");
  OutputRegistry registry;
  registry.DeferTableFiles();
  auto zones_a = ThreeZones();
  auto zones_b = ThreeZones();
  auto zones_gone = ThreeZones();
  int code = -1;
  zonalstatistic a(code, t.log.get(), nullptr, 0, 0, zones_a, 3, 2001, 5, t.Path("a.txt"), "", {});
  zonalstatistic b(code, t.log.get(), nullptr, 0, 0, zones_b, 3, 1001, 5, t.Path("b.txt"), "", {});
  EXPECT_EQ(a.WriteHeader("temperature", "(default)", &registry, OutputRegistry::kCapacity), 0);
  EXPECT_EQ(b.WriteHeader("precipitation", "(default)", &registry, OutputRegistry::kCapacity), 1);
  {
    zonalstatistic gone(code, t.log.get(), nullptr, 0, 0, zones_gone, 3, 2001, 5, t.Path("gone.txt"), "", {});
    gone.WriteHeader("x", "y", &registry, OutputRegistry::kCapacity);
    EXPECT_TRUE(gone.TableFilePending());
  }
  EXPECT_EQ(ReadFile(t.Path("a.txt")), "earlier run\n");
  EXPECT_FALSE(std::filesystem::exists(t.Path("b.txt")));
  EXPECT_EQ(*registry[0].name, "temperature_submodel:(default)");  // registered at once

  // A flush before the registry creates the files writes the header first.
  b.BeginStep();
  b.AddValue(1, 1, 1, 2.0, 1.0);
  b.EndStep(2002, 1, 15, 12);
  b.FlushBuffer();
  EXPECT_EQ(ReadFile(t.Path("b.txt")), "YY\tMM\tDD\tHH\ttot_average\nprecipitation_submodel:(default)\n--\t--\t--\t--\t1."
                                       "0000\n2002\t 1\t15\t12\t2.00000\n");

  registry.CreateTableFiles();
  EXPECT_FALSE(registry.DefersTableFiles());
  EXPECT_EQ(ReadFile(t.Path("a.txt")),
            "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\ntemperature_submodel:(default)\n"
            "--\t--\t--\t--\t0.2000000\t0.3000000\t0.5000000\t1.0000\n");
  EXPECT_NE(ReadFile(t.Path("b.txt")).find("2002\t 1\t15\t12"), std::string::npos);  // not emptied again
  EXPECT_EQ(ReadFile(t.Path("gone.txt")), "earlier run\n");
  EXPECT_FALSE(a.TableFilePending());
}

// Row sums: rows added in any order (as threads finish them) give the table of AddValue in row
// order; a row left uncleared keeps its sums into the next step; a writer that is off ignores them.
TEST(ZonalStatistic, RowSumsGiveTheTableOfCellsAddedInRowOrder) {
  LogDir t("zonal_row_sums");
  // Cells per grid row 1..3 of each step (whole numbers: every order of adding gives the same sums).
  const std::vector<std::vector<std::vector<Cell>>> steps = {
      {{{1, 1}, {2, 2}}, {{2, 4}, {3, 6}}, {{0, 100}}},
      {{{1, 3}}, {{2, 4}, {2, 6}}, {{0, 100}, {3, 5}}},
  };
  auto zones_a = ThreeZones();
  auto zones_b = ThreeZones();
  int code = -1;
  zonalstatistic cells(code, t.log.get(), nullptr, 0, 0, zones_a, 3, 2001, 5, t.Path("cells.txt"), "", {});
  zonalstatistic rows(code, t.log.get(), nullptr, 0, 0, zones_b, 3, 2001, 5, t.Path("rows.txt"), "", {});
  rows.PrepareRowSums(1, 3);
  long hour = 12;
  for (const auto& step : steps) {
    cells.BeginStep();
    rows.BeginStep();
    for (long row = 1; row <= 3; ++row) {
      for (const Cell& c : step[static_cast<std::size_t>(row - 1)]) cells.AddValue(1, 1, c.zone, c.value, 1.0);
    }
    for (long row = 3; row >= 1; --row) {
      rows.ClearRowSums(row);
      for (const Cell& c : step[static_cast<std::size_t>(row - 1)]) rows.AddRowValue(row, 1, c.zone, c.value, 1.0);
    }
    rows.CombineRowSums();
    cells.EndStep(2002, 1, 15, hour);
    rows.EndStep(2002, 1, 15, hour++);
  }
  // A third step where row 2 is left as it was and row 3 changes.
  cells.BeginStep();
  rows.BeginStep();
  for (const Cell& c : {Cell{1, 3}, Cell{2, 4}, Cell{2, 6}, Cell{1, 9}}) cells.AddValue(1, 1, c.zone, c.value, 1.0);
  rows.ClearRowSums(1);
  rows.AddRowValue(1, 1, 1, 3, 1.0);
  rows.ClearRowSums(3);
  rows.AddRowValue(3, 1, 1, 9, 1.0);
  rows.CombineRowSums();
  cells.EndStep(2002, 1, 15, hour);
  rows.EndStep(2002, 1, 15, hour);
  cells.FlushBuffer();
  rows.FlushBuffer();
  const std::string table = ReadFile(t.Path("rows.txt"));
  EXPECT_EQ(table, ReadFile(t.Path("cells.txt")));
  EXPECT_EQ(table,
            "2002\t 1\t15\t12\t1.00000\t3.00000\t6.00000\t3.25000\n"
            "2002\t 1\t15\t13\t3.00000\t5.00000\t5.00000\t4.50000\n"
            "2002\t 1\t15\t14\t6.00000\t5.00000\t0.00000\t5.50000\n");

  // Off: nothing is kept and nothing is added.
  auto zones_off = ThreeZones();
  zonalstatistic off(code, t.log.get(), nullptr, 0, 0, zones_off, 3, 1000, 5, t.Path("off.txt"), "", {});
  const double before = zones_off[1].cell_count;
  off.PrepareRowSums(1, 3);
  off.BeginStep();
  off.ClearRowSums(1);
  off.AddRowValue(1, 1, 1, 5.0, 1.0);
  off.CombineRowSums();
  EXPECT_EQ(zones_off[1].cell_count, before);
  EXPECT_FALSE(std::filesystem::exists(t.Path("off.txt")));
}

}  // namespace zonal_statistic_test
