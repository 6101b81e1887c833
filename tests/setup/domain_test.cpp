#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "setup/defaultini.h"
#include "setup_test_support.h"
#include "temp_dir.h"

namespace domain_test {

// The fixture domain (tests/fixtures/domain/grids/zones.asc), 5 x 5 cells of 1000 m:
//   -     7  7  -  -
//   7     7  3  3  -
//   -     3  3  3  5
//   -     -  -  5  -
//   -     -  -  -  -
namespace {

const std::filesystem::path kDomain = std::filesystem::path(FLUMO_FIXTURES) / "domain";

// A set-up object that records which entries it hands to the output aggregation.
class RecordingSetup : public defaultini {
 public:
  using defaultini::defaultini;
  void UpdateOutputGrids(int index, int region_check, int aggregate_only) override {
    calls.push_back({index, region_check * 10 + aggregate_only});
  }
  void UpdateOutputGridList(std::span<const int> indices) override {
    for (const int index : indices) calls.push_back({index, 10});
  }
  std::vector<std::pair<int, int>> calls;
};

// The start-up sequence of the set-up object over the domain fixture, in a fresh working
// directory holding the fixture's files.
struct DomainRun {
  // extra_files: (name, content) pairs written over the fixture's files before the start-up.
  explicit DomainRun(const std::string& name, const std::vector<std::pair<std::string, std::string>>& extra_files = {})
      : cwd(name) {
    std::filesystem::copy(kDomain, cwd.Dir(), std::filesystem::copy_options::recursive);
    for (const auto& [file, content] : extra_files) WriteFile(cwd.Dir() / file, content);
    log = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console);
    int out = -1;
    setup = std::make_unique<RecordingSetup>(out, log.get(), "domain.ini", &registry, OutputRegistry::kCapacity,
                                             defaultini::kModelVariant, &store);
    EXPECT_EQ(out, 0);
    for (bool done = false; !done;) setup->InitStep(done);
  }
  ~DomainRun() {
    if (setup) setup->Release();
  }
  const Matrix& Grid(const std::string& name) { return *store[store.IndexOf(name)].Data; }

  ScopedTestCwd cwd;
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry;
  std::unique_ptr<RecordingSetup> setup;
};

}  // namespace

TEST(ModelDomain, ZoneTableCodeMapRowBoundsAndHandOver) {
  DomainRun run("domain_zones");
  const defaultini& s = *run.setup;

  // Zones in ascending code order whatever order the grid meets them in.
  ASSERT_EQ(s.ZoneCount(), 3);
  EXPECT_EQ(s.HighestZoneCode(), 7);
  const std::vector<ZoneRecord>& zones = s.Zones();
  ASSERT_EQ(zones.size(), 4u);
  const double expected[4][3] = {{0, 0, 0}, {3, 5, 5.0 / 11}, {5, 2, 2.0 / 11}, {7, 4, 4.0 / 11}};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(zones[k].zone_code, expected[k][0]) << k;
    EXPECT_EQ(zones[k].cell_count, expected[k][1]) << k;
    EXPECT_EQ(zones[k].area_sum, expected[k][1]) << k;
    EXPECT_EQ(zones[k].weight_sum, expected[k][1]) << k;
    EXPECT_DOUBLE_EQ(zones[k].area_fraction, expected[k][2]) << k;
  }
  EXPECT_DOUBLE_EQ(zones[0].area_fraction, 11.0);  // km2: 11 cells of 1000 m
  EXPECT_EQ(zones[0].area_sum, 0);
  EXPECT_EQ(s.ZoneCodeMap(), (std::vector<int>{0, 0, 0, 1, 0, 2, 0, 3}));

  const RowBounds& bounds = s.ZoneRowBounds();
  const int first[] = {2, 1, 2, 4, 0};
  const int last[] = {3, 4, 5, 4, -1};  // a row without domain cells: 0 and -1
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(bounds.First(row), first[row - 1]) << row;
    EXPECT_EQ(bounds.Last(row), last[row - 1]) << row;
  }

  GeneralSettings handed;
  run.setup->HandOverSettings(handed);
  // Three standard grids, three partition grids, and the derived grids: cell sizes (3),
  // coordinates (2), slope and aspect (2), the default region grid and its weights (2).
  EXPECT_EQ(handed.GridCount, 15);
  EXPECT_EQ(handed.Zones, &zones);
  EXPECT_EQ(handed.ZoneCount, 3);
  EXPECT_EQ(handed.HighestZoneCode, 7);
  EXPECT_EQ(handed.Bounds, &bounds);
  EXPECT_EQ(handed.Columns, 5);
  EXPECT_EQ(handed.Rows, 5);
  EXPECT_EQ(handed.FirstRow, 1);
  EXPECT_EQ(handed.LastRow, 5);
  EXPECT_EQ(handed.XllCorner, 1000);
  EXPECT_EQ(handed.YllCorner, 2000);
  EXPECT_EQ(handed.CellSize, 1000);
  EXPECT_EQ(handed.NodataValue, -9999);
  ASSERT_NE(handed.CellsPerInstance, nullptr);
  EXPECT_EQ(*handed.CellsPerInstance, (std::vector<std::int64_t>{11}));
  EXPECT_TRUE(handed.PartitionList1->empty());
  EXPECT_TRUE(handed.PartitionList2->empty());
  ASSERT_NE(handed.LanduseTable, nullptr);
  EXPECT_EQ(handed.LanduseTable->size(), 1u);  // header only
  EXPECT_EQ(handed.IrrigationRules, nullptr);  // irrigation off
  EXPECT_EQ(handed.MultilayerLanduseTable, nullptr);
}

TEST(ModelDomain, StandardGridsPartitionGridsAndTheirOutput) {
  DomainRun run("domain_grids");
  GridStore& store = run.store;
  const std::vector<std::string> names = {"",
                                          "[zone_grid]",
                                          "[elevation_model]",
                                          "values",
                                          "sealing",
                                          "elevation_copy",
                                          "MPIRegions",
                                          "MPIHelper",
                                          "MPIHalo",
                                          "CellSizeX",
                                          "CellSizeY",
                                          "RelCellArea",
                                          "CoordX",
                                          "CoordY",
                                          "slope_angle",
                                          "slope_aspect",
                                          "regression_regions",
                                          "regression_weights1"};
  for (int i = 1; i < static_cast<int>(names.size()); ++i) {
    EXPECT_EQ(store[i].DataSetName.value_or("-"), names[i]) << i;
    EXPECT_NE(store[i].Data, nullptr) << i;
  }
  EXPECT_FALSE(store[18].DataSetName);

  // Options of the new and the old form.
  EXPECT_EQ(store[3].FirstFileName.value_or(""), "values_out.asc");
  EXPECT_EQ(store[3].StatFile, "values.tab");
  EXPECT_EQ(store[3].StatCode, 2001);
  EXPECT_EQ(store[3].WriteMode, 1);
  EXPECT_EQ(store[4].ReadCode, 0);
  EXPECT_EQ(store[5].FillCode, 0);
  EXPECT_EQ(store[5].FirstFileName.value_or(""), "grids/dem.asc");

  // A created grid: its default value in the domain, nodata outside; its file is never opened.
  const Matrix& zone = run.Grid("[zone_grid]");
  const Matrix& sealing = run.Grid("sealing");
  const Matrix& regions = run.Grid("MPIRegions");
  const Matrix& halo = run.Grid("MPIHalo");
  for (long i = 1; i <= 5; ++i) {
    for (long j = 1; j <= 5; ++j) {
      const bool domain = zone[i][j] != -9999;
      EXPECT_EQ(sealing[i][j], domain ? 0.2 : -9999) << i << "," << j;
      EXPECT_EQ(regions[i][j], domain ? 0 : -9999) << i << "," << j;
      EXPECT_EQ(halo[i][j], -9999) << i << "," << j;
    }
  }
  // Run lengths of a row of "MPIRegions": leading nodata cells, then (value, length) pairs.
  const Matrix& helper = run.Grid("MPIHelper");
  const std::vector<double> row1 = {1, 0, 2, -9999, 2, 0};
  const std::vector<double> row3 = {1, 0, 4, 0, 0, 0};
  EXPECT_EQ(std::vector<double>(helper[1], helper[1] + 6), row1);
  EXPECT_EQ(std::vector<double>(helper[3], helper[3] + 6), row3);
  EXPECT_NE(run.console.str().find("MPI regular cells: 11\nMPI river cells: 0\n"), std::string::npos);
  EXPECT_NE(run.console.str().find("MPI num cells: 11 for instance: 0\n"), std::string::npos);
  EXPECT_NE(run.console.str().find("before reading variable grids0\n"), std::string::npos);

  // Every grid from the elevation model to the last set-up grid goes to the output, never the
  // zone grid.
  run.setup->calls.clear();
  run.setup->WriteStandardGrids(12, 15, 1, 2002);
  std::vector<std::pair<int, int>> expected;
  for (int i = 2; i <= 17; ++i) expected.push_back({i, 10});
  EXPECT_EQ(run.setup->calls, expected);
  EXPECT_EQ(run.setup->ActDate, (ModelDate{12, 15, 1, 2002}));
}

TEST(ModelDomain, RiverLinksAreReadOnceBeforePartitioningWithoutFilling) {
  // Read code 0 and fill code 1 are not for the river links: they are read from their file, and
  // the hole in the domain cell of row 3, column 4 stays nodata.
  const std::string rivers =
      "ncols 5\nnrows 5\nxllcorner 1000\nyllcorner 2000\ncellsize 1000\nnodata_value -9999\n"
      "-9999 0 0 -9999 -9999\n0 0 1 0 -9999\n-9999 0 1 -9999 0\n-9999 -9999 -9999 0 -9999\n"
      "-9999 -9999 -9999 -9999 -9999\n";
  const std::string control =
      WithSection(ReadFile(kDomain / "domain.ini"), "[standard_grids]",
                  "4\ngrids/values.asc values writecode = 1 fillcode = 0 outname = values_out.asc statfile = values.tab "
                  "statcode = 2001\nsealing.asc sealing 0 readcode = 0 defaultValue = 0.2\n"
                  "grids/dem.asc elevation_copy 0\ngrids/rivers.asc river_links readcode = 0 fillcode = 1\n");
  DomainRun run("domain_rivers", {{"domain.ini", control}, {"grids/rivers.asc", rivers}});
  const Matrix& links = run.Grid("river_links");
  EXPECT_EQ(links[3][4], -9999);
  EXPECT_EQ(links[2][3], 1);
  EXPECT_EQ(links[3][3], 1);
  const std::string console = run.console.str();
  const std::string reading = "reading grids/rivers.asc for defaults...";
  const std::size_t first = console.find(reading);
  ASSERT_NE(first, std::string::npos) << console;
  EXPECT_EQ(console.find(reading, first + 1), std::string::npos) << console;
  // Read before the partition, which counts its river cells.
  EXPECT_LT(first, console.find("MPI river cells: 2\n")) << console;
}

TEST(ModelDomain, GridStatisticsLeaveNodataCellsOut) {
  DomainRun run("domain_statistics");
  run.setup->InitGridStatistics();
  ASSERT_EQ(run.registry[0].name ? *run.registry[0].name : "", "values_submodel:(default)");
  EXPECT_TRUE(run.registry[1].IsFree());
  for (const ModelDate& d : {ModelDate{12, 15, 1, 2002}, ModelDate{13, 15, 1, 2002}}) {
    run.setup->BeginGridStatistics();
    run.setup->AddGridStatistics();
    run.setup->EndGridStatistics(d.year, d.month, d.day, d.hour);
  }
  // Zone 3 has a nodata cell among its five and zone 5 one of its two: means of the others.
  EXPECT_EQ(run.registry[0].last_values[1], 25);
  EXPECT_EQ(run.registry[0].last_values[2], 100);
  EXPECT_EQ(run.registry[0].last_values[3], 2.5);
  EXPECT_DOUBLE_EQ(run.registry[0].last_values[4], 210.0 / 9);
  run.setup->FlushGridStatistics();
  EXPECT_EQ(ReadFile("values.tab"),
            "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\n"
            "values_submodel:(default)\n"
            "--\t--\t--\t--\t0.4545455\t0.1818182\t0.3636364\t1.0000\n"
            "2002\t 1\t15\t12\t25.00000\t100.00000\t2.50000\t23.33333\n"
            "2002\t 1\t15\t13\t25.00000\t100.00000\t2.50000\t23.33333\n");
}

TEST(ModelDomain, RegionRanking) {
  DomainRun run("domain_regions");
  const Matrix& zone = run.Grid("[zone_grid]");
  // Region 9 east of column 4, region 2 west of it; a second grid with nodata in a domain cell.
  Matrix regions(1, 5, 5);
  Matrix holes(1, 5, 5);
  for (long i = 1; i <= 5; ++i) {
    for (long j = 1; j <= 5; ++j) {
      regions[i][j] = zone[i][j] == -9999 ? -9999 : (j >= 4 ? 9 : 2);
      holes[i][j] = i == 3 && j == 3 ? -9999 : 2;
    }
  }
  // In place of the single region of the default region grid.
  const int index = run.store.IndexOf("regression_regions");
  GridEntry& entry = run.store[index];
  entry.FileName = "regions.asc";
  entry.Data = &regions;

  run.setup->RankRegions(index);
  EXPECT_EQ(run.setup->RegionCount(), 2);
  EXPECT_EQ(run.setup->HighestRegionCode(), 9);
  EXPECT_EQ(run.setup->RegionLimit(), 30);
  EXPECT_EQ(run.setup->RegionCodeMap(), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 2}));
  const std::vector<RegionRecord>& table = run.setup->Regions();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].cell_count, 0);
  // Region 2: rows 1,1,2,2,2,3,3 and columns 2,3,1,2,3,2,3; region 9: rows 2,3,3,4, columns 4,4,5,4.
  EXPECT_EQ(table[1].row, 2);
  EXPECT_EQ(table[1].column, 2);
  EXPECT_DOUBLE_EQ(table[1].row_mean, 2.0);
  EXPECT_DOUBLE_EQ(table[1].column_mean, 16.0 / 7);
  EXPECT_EQ(table[1].cell_count, 7);
  EXPECT_EQ(table[2].row, 3);
  EXPECT_EQ(table[2].column, 4);
  EXPECT_DOUBLE_EQ(table[2].column_mean, 4.25);
  EXPECT_EQ(table[2].cell_count, 4);

  entry.Data = &holes;
  try {
    run.setup->RankRegions(index);
    ADD_FAILURE() << "a domain cell without a region was accepted";
  } catch (int code) {
    EXPECT_EQ(code, 3);
  }
  EXPECT_NE(run.console.str().find("invalid region code in regions.asc!\n (codes has to be between 1 and 32767)!\n"),
            std::string::npos);
}

TEST(ModelDomainEndToEnd, RunWritesTheStatisticsTableOfAStandardGrid) {
  const auto dir = FreshDir("domain_e2e");
  std::filesystem::copy(kDomain, dir, std::filesystem::copy_options::recursive);
  const FlumoRun r = RunFlumo(dir, "domain.ini");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  // Without meteorological input the run makes one step, whose date is undefined.
  EXPECT_EQ(r.File("values.tab"),
            "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\n"
            "values_submodel:(default)\n"
            "--\t--\t--\t--\t0.4545455\t0.1818182\t0.3636364\t1.0000\n"
            "-9999\t-9999\t-9999\t-9999\t25.00000\t100.00000\t2.50000\t23.33333\n");
  EXPECT_FALSE(r.Has("sealing.asc"));  // created, never read
}

TEST(ModelDomainEndToEnd, DomainErrorsGiveTheirEntryAndCode) {
  const std::string base = ReadFile(kDomain / "domain.ini");
  struct Case {
    std::string name;
    std::string control;
    int code;
    std::string xml;
  };
  const std::vector<Case> cases = {
      {"mismatch", ReadFile(kDomain / "mismatch.ini"), 24,
       "grids/dem_shifted.asc has not the specified grid measures (in defaults)!;grids/zones.asc "
       "grids/dem_shifted.asc;5 5;5 5;1000 1500;"},
      {"bad_zone_code", ReadFile(kDomain / "bad_zone_code.ini"), 3,
       "invalid zone code in grids/zones_bad_code.asc!; (codes has to be between 0 and 32767)!\"/>"},
      {"no_zone_grid", WithoutSection(base, "[zone_grid]"), 17,
       "error in control file, [zone_grid]; (EOF)not found!\"/>"},
      {"no_standard_grids", WithoutSection(base, "[standard_grids]"), 17,
       "error in control file, [standard_grids]; (EOF)not found!\"/>"},
      {"no_fillcode", WithSection(base, "[standard_grids]", "1\ngrids/values.asc values writecode = 13\n"), 17,
       "error in control file, ;error reading the fillcode for standard grid 1 (found neither in old nor in new "
       "style standard grid definition) in;; defaultsnot found!\"/>"},
      {"one_word", WithSection(base, "[standard_grids]", "2\ngrids/values.asc values 0\ngrids/values.asc\n"), 17,
       "error in control file, ;error reading a grid name or identifier 2 in;; defaultsnot found!\"/>"},
      {"no_zone_file", WithSection(base, "[zone_grid]", "grids/none.asc\n"), 21,
       "error opening grids/none.asc (No such file or directory); relative names are taken from the working folder "},
  };
  for (const Case& c : cases) {
    const auto dir = FreshDir("domain_error");
    std::filesystem::copy(kDomain / "grids", dir / "grids");
    WriteFile(dir / "control.ini", c.control);
    const FlumoRun r = RunFlumo(dir, "control.ini");
    EXPECT_EQ(r.exit_status, c.code) << c.name << "\n" << r.console;
    const std::string xml = r.File("Flumo_Diag.xml");
    EXPECT_NE(xml.find("<line level=\"0\" description= \"" + c.xml), std::string::npos) << c.name << "\n" << xml;
  }
}

TEST(ModelDomainEndToEnd, ZoneCodesAtTheirLimits) {
  const std::string header = "ncols 5\nnrows 5\nxllcorner 1000\nyllcorner 2000\ncellsize 1000\nnodata_value -9999\n";
  const std::string nodata_row = "-9999 -9999 -9999 -9999 -9999\n";
  struct Case {
    std::string first_row;  // the other rows hold nodata only
    int code;
    std::string expected;  // in the statistics table, or in the diagnostics file
  };
  const std::vector<Case> cases = {
      {"32767 0 0 -9999 -9999\n", 0, "YY\tMM\tDD\tHH\t\"0\"\t\"32767\"\ttot_average\n"},
      {"32768 0 0 -9999 -9999\n", 3, "invalid zone code in grids/zones.asc!; (codes has to be between 0 and 32767)!"},
      {"-1 0 0 -9999 -9999\n", 3, "invalid zone code in grids/zones.asc!; (codes has to be between 0 and 32767)!"},
      {nodata_row, 7, "all cells in the zone grid grids/zones.asc are NODATA!"},
  };
  for (const Case& c : cases) {
    const auto dir = FreshDir("domain_codes");
    std::filesystem::copy(kDomain, dir, std::filesystem::copy_options::recursive);
    WriteFile(dir / "grids/zones.asc", header + c.first_row + nodata_row + nodata_row + nodata_row + nodata_row);
    // Every cell of the first row is active in some case: the elevation model needs a value there.
    WriteFile(dir / "grids/dem.asc", header + "515 510 505 500 495\n" + nodata_row + nodata_row + nodata_row + nodata_row);
    const FlumoRun r = RunFlumo(dir, "domain.ini");
    EXPECT_EQ(r.exit_status, c.code) << c.first_row << r.console;
    const std::string text = c.code == 0 ? r.File("values.tab") : r.File("Flumo_Diag.xml");
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.first_row << text;
  }
}

}  // namespace domain_test
