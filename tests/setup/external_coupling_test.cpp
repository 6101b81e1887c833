#include "setup/external_coupling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "domain_bench.h"
#include "code_of.h"

namespace external_coupling_test {

namespace {

constexpr double N = DomainBench::N;
using Rows = std::vector<std::vector<double>>;

// One statistics table as its writer shows it in the output registry: two zone columns with the
// codes 11 and 12.
struct FakeStatistic {
  explicit FakeStatistic(std::string text) : name(std::move(text)) {}
  void Register(OutputRegistry& registry, int index) {
    RegistryEntry& e = registry[index];
    e.width = 3;
    e.last_values = last.data();
    e.accumulation = accumulation.data();
    e.area_fractions = area.data();
    e.name = &name;
    e.zone_codes = codes.data();
  }
  void Set(double zone11, double zone12) {
    last[1] = zone11;
    last[2] = zone12;
  }
  std::string name;
  std::vector<double> last = std::vector<double>(4, 0.0);
  std::vector<double> accumulation = std::vector<double>(4, 0.0);
  std::vector<double> area = {0, 0.5, 0.5, 1};
  std::vector<std::int64_t> codes = {0, 11, 12, 0};
};

// Reads [ExternalCoupling] of the bench's control file into coupling.
int ReadSection(DomainBench& bench, ExternalCoupling& coupling) {
  return CodeOf([&] { coupling.ReadSettings(bench.Setup(), bench.Setup().OpenControlFile()); });
}

Rows Uniform(double value) { return Rows(3, std::vector<double>(4, value)); }
// value in every cell of the zones, nodata elsewhere.
Rows InZones(double value) { return {{value, value, value, value}, {N, value, value, N}, {value, N, value, value}}; }

}  // namespace

TEST(CouplingSettings, ReadsTheSection) {
  DomainBench bench("coupling_full", "coupling/full.ini");
  bench.Setup().GetCouplingParameters();
  const defaultini& s = bench.Setup();
  ASSERT_TRUE(s.IsCouplingActive());
  EXPECT_EQ(s.GetSemaphoreFile(), "sync.flag");
  EXPECT_EQ(s.GetScanInterval(), 250);
  EXPECT_EQ(s.GetCouplingInterval(), 'D');
  EXPECT_EQ(s.GetExternalTimeStep(), 60);
  EXPECT_EQ(s.GetInformFile(), "inform.flag");
  EXPECT_EQ(s.GetInformContent(), "ready");
  EXPECT_TRUE(s.ReadsExternalGWTable());

  const ExternalCoupling& c = s.Coupling();
  ASSERT_EQ(c.read_list.size(), 2u);
  EXPECT_EQ(c.read_list[1].file_name, "rain.asc");
  EXPECT_EQ(c.read_list[1].entity, "ExtRain");
  EXPECT_EQ(c.read_list[1].fill_code, 2);
  EXPECT_EQ(c.read_list[1].rename_code, 0);
  ASSERT_EQ(c.write_list.size(), 4u);
  const std::vector<std::string> files = {"sum.asc", "out/mean.asc", "inst.asc", "total.asc"};
  const std::vector<std::string> codes = {"Sum", "Mean", "Instant", "SumTotal_DM"};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(c.write_list[k].file_name, files[k]);
    EXPECT_EQ(c.write_list[k].write_code, codes[k]);
    // Only sums and means have an accumulation grid.
    EXPECT_EQ(c.write_list[k].accumulation.Empty(), k == 2) << codes[k];
  }
  ASSERT_EQ(c.statistics_list.size(), 1u);
  EXPECT_EQ(c.statistics_list[0].entity, "evapo_ration");
  EXPECT_EQ(c.statistics_list[0].write_code, "Mean");
}

TEST(CouplingSettings, OffOrInactiveModes) {
  {
    DomainBench bench("coupling_no_section", "spinup/no_section.ini");
    bench.Setup().GetCouplingParameters();
    EXPECT_FALSE(bench.Setup().IsCouplingActive());
    EXPECT_EQ(bench.Setup().GetCouplingInterval(), 'I');
    EXPECT_EQ(bench.Setup().GetScanInterval(), 100);
  }
  {
    DomainBench bench("coupling_off", "coupling/off.ini");
    bench.Setup().GetCouplingParameters();
    EXPECT_FALSE(bench.Setup().IsCouplingActive());
    EXPECT_EQ(bench.Setup().GetSemaphoreFile(), "");
  }
  {
    // Mode 2: everything is read, nothing exchanged.
    DomainBench bench("coupling_mode2", "coupling/mode2.ini");
    bench.Setup().GetCouplingParameters();
    EXPECT_FALSE(bench.Setup().IsCouplingActive());
    EXPECT_EQ(bench.Setup().GetCouplingInterval(), 'H');
    EXPECT_EQ(bench.Setup().GetExternalTimeStep(), 15);
    EXPECT_EQ(bench.Setup().GetInformContent(), "done");
    EXPECT_FALSE(bench.Setup().ReadsExternalGWTable());
  }
}

TEST(CouplingSettings, MalformedSectionStopsWithItsCode) {
  const std::string reason =
      "defaults\npossible reason: parameter missing or a linefeed \nbefore the end of the "
      "parameter block";
  struct Case {
    std::string fixture;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"blank_letter.ini", 10, "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid " + reason},
      {"short_read_list.ini", 10, "error reading external (read) grid name/entity/fill code/rename code " + reason},
      {"short_write_list.ini", 10, "error reading external (write) grid name/entity/Writecode" + reason},
      {"short_statistics_list.ini", 10, "error reading external (write) Statfile name/entity/writecode" + reason},
      {"bad_scan_interval.ini", 17,
       "error in control file, wait interval for scanning for external grids ; defaultsnot found!"},
  };
  for (const Case& c : cases) {
    DomainBench bench("coupling_malformed", "coupling/" + c.fixture);
    EXPECT_EQ(CodeOf([&] { bench.Setup().GetCouplingParameters(); }), c.code) << c.fixture;
    EXPECT_TRUE(bench.Logged(c.message)) << c.fixture << "\n" << bench.Console();
  }
  DomainBench bench("coupling_missing_file", "");
  EXPECT_EQ(CodeOf([&] { bench.Setup().GetCouplingParameters(); }), 14);
  EXPECT_TRUE(bench.Logged("error opening control.ini"));
}

TEST(CouplingIntervals, BeginsAndEndsByTheFieldOfTheLetter) {
  const ModelDate last{6, 5, 1, 2000};
  struct Case {
    char letter;
    ModelDate date;
    bool differs;  // the date differs from the last coupling date in the letter's field
  };
  const Case cases[] = {
      {'I', last, true},
      {'H', {7, 5, 1, 2000}, true},
      {'H', {6, 6, 1, 2000}, false},
      {'D', {7, 5, 1, 2000}, false},
      {'D', {6, 6, 1, 2000}, true},
      {'M', {6, 6, 1, 2000}, false},
      {'M', {6, 5, 2, 2000}, true},
      {'Y', {6, 5, 2, 2000}, false},
      {'Y', {6, 5, 1, 2001}, true},
      {'X', {7, 6, 2, 2001}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExternalCoupling::IntervalBegins(c.letter, c.date, last), c.differs) << c.letter;
    EXPECT_EQ(ExternalCoupling::IntervalEnds(c.letter, false, c.date, last), c.differs) << c.letter;
    EXPECT_TRUE(ExternalCoupling::IntervalEnds(c.letter, true, c.date, last)) << "the last step ends any interval";
  }
}

TEST(CouplingIntervals, NamesOfThePeriodCopies) {
  EXPECT_EQ(ExternalCoupling::EndOfYearName("out/gw.asc", 2001), "out/SumTotal_EndOf_Year_2001_gw.asc");
  EXPECT_EQ(ExternalCoupling::EndOfMonthName("a\\b/c\\gw.asc", 2001, 2), "a\\b/c\\SumTotal_EndOf_Month_2001_02_gw.asc");
  EXPECT_EQ(ExternalCoupling::EndOfDayName("gw.asc", 987, 3, 9), "SumTotal_EndOf_Day_0987_03_09_gw.asc");
}

TEST(CouplingBinding, UnknownEntitiesStopTheBuild) {
  struct Case {
    std::string read_entity;   // registered in place of "GWTableExtern"
    std::string write_entity;  // registered in place of "Runoff"
    std::string statistic;     // name of registry entry 0
    int matching_entry;        // index of a second entry whose name contains the statistic entity
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"Nothing", "Runoff", "evapo ration_submodel:x", 1, 1003,
       "error looking for internal grid to read from gw.asc, with internal name \"GWTableExtern\"\npossible reason: "
       "internal name of the grid is wrong (case sensitive!)"},
      {"GWTableExtern", "Nothing", "evapo ration_submodel:x", 1, 1004,
       "error looking for internal grid to write to sum.asc with internal name \"Runoff\""},
      // The search stops at the first free registry entry.
      {"GWTableExtern", "Runoff", "evaporation_submodel:x", 2, 1005,
       "error looking for zonal statistic with internal name \"evapo_ration\"\npossible reason: name of the "
       "statistic entity is wrong (case sensitive!)"},
      {"GWTableExtern", "Runoff", "evapo ration_submodel:x", 1, 0, ""},
  };
  for (const Case& c : cases) {
    DomainBench bench("coupling_binding", "coupling/full.ini");
    Matrix gw = DomainBench::Grid(Uniform(0));
    Matrix rain = DomainBench::Grid(Uniform(0));
    Matrix runoff = DomainBench::Grid(Uniform(0));
    bench.Add(c.read_entity, gw);
    bench.Add("ExtRain", rain);
    bench.Add(c.write_entity, runoff);
    OutputRegistry registry;
    FakeStatistic statistic(c.statistic);
    FakeStatistic other("snow_submodel:evapo ration");
    statistic.Register(registry, 0);
    other.Register(registry, c.matching_entry);
    bench.Setup().GetCouplingParameters();
    EXPECT_EQ(CodeOf([&] { bench.Setup().ResolveExchangeEntities(&registry, OutputRegistry::kCapacity); }), c.code);
    EXPECT_TRUE(bench.Logged(c.message)) << bench.Console();
    if (c.code == 0) {
      EXPECT_EQ(bench.Setup().Coupling().statistics_list[0].statistic.name, &statistic.name);
    }
  }
}

TEST(CouplingExchange, SumsMeansAndRunningTotalsOverTwoIntervals) {
  DomainBench bench("coupling_exchange", "coupling/exchange.ini");
  std::filesystem::create_directories("out");
  Matrix runoff = DomainBench::Grid(Uniform(0));
  bench.Add("Runoff", runoff);
  OutputRegistry registry;
  FakeStatistic evaporation("evapo ration_submodel:actual");
  FakeStatistic long_name("very long_submodel:" + std::string(100, 'x'));
  evaporation.Register(registry, 0);
  long_name.Register(registry, 1);

  ExternalCoupling c;
  ASSERT_EQ(ReadSection(bench, c), 0) << bench.Console();
  c.ResolveEntities(bench.Setup(), &registry, OutputRegistry::kCapacity);
  defaultini& owner = bench.Setup();
  const auto step = [&](double value) {
    runoff = DomainBench::Grid(Uniform(value));
    evaporation.Set(value, 10 * value);
    long_name.Set(value, 0.5);
  };

  // Interval 1: three steps of 1, 2 and 3, ending a day and a month (31 January 2001).
  for (double v : {1.0, 2.0}) {
    step(v);
    c.Accumulate(owner);
  }
  step(3);
  c.Write(owner, 2, 31, 1, 2001, true, true, false);
  EXPECT_EQ(c.step_count, 0);
  EXPECT_EQ(DomainBench::Rows(bench.Read("sum.asc")), InZones(6));
  EXPECT_EQ(DomainBench::Rows(bench.Read("mean.asc")), InZones(2));
  EXPECT_EQ(DomainBench::Rows(bench.Read("inst.asc")), Uniform(3));
  // A running total adds every step, like the statistics of the same code.
  EXPECT_EQ(DomainBench::Rows(bench.Read("out/total.asc")), InZones(6));
  EXPECT_EQ(DomainBench::Rows(bench.Read("out/SumTotal_EndOf_Day_2001_01_31_total.asc")), InZones(6));
  EXPECT_EQ(DomainBench::Rows(bench.Read("out/SumTotal_EndOf_Month_2001_01_total.asc")), InZones(6));
  EXPECT_FALSE(std::filesystem::exists("out/SumTotal_EndOf_Year_2001_total.asc"));
  EXPECT_EQ(ReadFile("evap_sum.txt"), "evapo ration_submodel:actual; 2 zones\n11\t6\n12\t60\n");
  EXPECT_EQ(ReadFile("long_total.txt"),
            "very long_submodel:" + std::string(81, 'x') + "...; 2 Gebiete\n11\t6\n12\t1.5\n");

  // Interval 2: two steps of 10 ending a day only. Sums and means start again; totals go on.
  step(10);
  c.Accumulate(owner);
  c.Write(owner, 2, 1, 2, 2001, true, false, false);
  EXPECT_EQ(DomainBench::Rows(bench.Read("sum.asc")), InZones(20));
  EXPECT_EQ(DomainBench::Rows(bench.Read("mean.asc")), InZones(10));
  EXPECT_EQ(DomainBench::Rows(bench.Read("out/total.asc")), InZones(26));
  EXPECT_EQ(DomainBench::Rows(bench.Read("out/SumTotal_EndOf_Day_2001_02_01_total.asc")), InZones(26));
  EXPECT_FALSE(std::filesystem::exists("out/SumTotal_EndOf_Month_2001_02_total.asc"));
  EXPECT_EQ(ReadFile("evap_sum.txt"), "evapo ration_submodel:actual; 2 zones\n11\t20\n12\t200\n");
  EXPECT_EQ(ReadFile("long_total.txt"),
            "very long_submodel:" + std::string(81, 'x') + "...; 2 Gebiete\n11\t26\n12\t2.5\n");
}

TEST(CouplingExchange, StatisticsFileThatCannotBeOpenedIsFatal) {
  DomainBench bench("coupling_statistics_unwritable", "coupling/exchange.ini");
  std::filesystem::create_directories("out");
  Matrix runoff = DomainBench::Grid(Uniform(1));
  bench.Add("Runoff", runoff);
  OutputRegistry registry;
  FakeStatistic evaporation("evapo ration_submodel:actual");
  FakeStatistic long_name("very long_submodel:x");
  evaporation.Register(registry, 0);
  long_name.Register(registry, 1);
  ExternalCoupling c;
  ASSERT_EQ(ReadSection(bench, c), 0);
  c.ResolveEntities(bench.Setup(), &registry, OutputRegistry::kCapacity);
  c.statistics_list[1].file_name = "missing_directory/long_total.txt";
  EXPECT_EQ(CodeOf([&] { c.Write(bench.Setup(), 2, 1, 1, 2001, false, false, false); }), 1010);
  EXPECT_TRUE(bench.Logged("error opening exchange statistics file missing_directory/long_total.txt"))
      << bench.Console();
}

TEST(CouplingExchange, ReadsExternalGridsAndRenamesDeletesOrKeepsTheirFiles) {
  DomainBench bench("coupling_read", "coupling/read_grids.ini");
  defaultini& owner = bench.Setup();
  // The grid files lie in the initial-state directory; renaming and deleting must find them there.
  owner.InitialStateDirectory = "in/";
  std::filesystem::create_directories("in");
  Matrix gw = DomainBench::Grid(Uniform(0));
  Matrix rain = DomainBench::Grid(Uniform(0));
  Matrix keep = DomainBench::Grid(Uniform(0));
  bench.Add("GWTableExtern", gw);
  bench.Add("ExtRain", rain);
  bench.Add("ExtKeep", keep);
  const Rows gw_rows = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  Matrix file_grid = DomainBench::Grid(gw_rows);
  owner.WriteGrid("in/gw.asc", file_grid, true, false);
  owner.WriteGrid("in/rain.asc", file_grid, true, false);
  owner.WriteGrid("in/keep.asc", file_grid, true, false);
  WriteFile("sync.flag", "go");

  owner.GetCouplingParameters();
  OutputRegistry registry;
  owner.ResolveExchangeEntities(&registry, OutputRegistry::kCapacity);
  EXPECT_TRUE(owner.ReadsExternalGWTable());
  ASSERT_EQ(CodeOf([&] { owner.ReadExternalGrids(2000, 1, 5, 6); }), 0) << bench.Console();

  EXPECT_EQ(DomainBench::Rows(gw), gw_rows);
  EXPECT_EQ(DomainBench::Rows(rain), gw_rows);
  EXPECT_EQ(DomainBench::Rows(keep), gw_rows);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("in")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(gw\.asc_2000_01_05_06_[0-9]+)"))) << left[0];
  EXPECT_EQ(left[1], "keep.asc");
  EXPECT_FALSE(std::filesystem::exists("sync.flag"));

  // The next interval without a synchronisation file to delete.
  owner.WriteGrid("in/gw.asc", file_grid, true, false);
  owner.WriteGrid("in/rain.asc", file_grid, true, false);
  EXPECT_EQ(CodeOf([&] { owner.ReadExternalGrids(2000, 1, 5, 7); }), 1001);
  EXPECT_TRUE(bench.Logged("error deleting semaphore file sync.flag"));
}

}  // namespace external_coupling_test
