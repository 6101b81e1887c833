#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "domain_bench.h"
#include "setup/hru_classification.h"
#include "code_of.h"

namespace spin_up_test {

namespace {

constexpr double N = DomainBench::N;
using Rows = std::vector<std::vector<double>>;

struct SpinUpResult {
  int spin_up = -1;
  int pre_spin_up = -1;
  int repeat = -1;
  HruList units;
  int code = 0;
};

SpinUpResult ReadSpinUp(DomainBench& bench) {
  SpinUpResult r;
  r.code = CodeOf([&] { bench.Setup().ReadSpinUpAndCreateHRUs(r.spin_up, r.pre_spin_up, r.repeat, r.units); });
  return r;
}

}  // namespace

TEST(HruKeys, ClassOfAValueAndItsKeyPart) {
  struct Case {
    double value;
    double width;
    bool square_root;
    std::string key;
  };
  const Case cases[] = {
      {37, 10, false, "0003'"},  {2.2, 0.5, false, "0004'"}, {16, 1, true, "0004'"},
      {-16, 1, true, "0004'"},   {-2, 1, false, "-002'"},    {-0.5, 1, false, "-001'"},
      {9999, 1, false, "9999'"}, {0, 10, false, "0000'"},    {123456, 10, false, "12345'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HruKeyPart(HruClass(c.value, c.width, c.square_root)), c.key) << c.value << " / " << c.width;
  }
  EXPECT_EQ(HruGridKey(7), "7");
  EXPECT_EQ(HruGridKey(7.4), "7");
  EXPECT_EQ(HruGridKey(-3), "-3");
}

TEST(SpinUp, UnitsByClassificationAreNumberedInRowOrder) {
  DomainBench bench("spinup_classified", "spinup/classified.ini");
  Matrix g1 = DomainBench::Grid({{37, 5, 37, 120}, {0, 37, 37, 0}, {16, 0, N, 37}});
  Matrix g2 = DomainBench::Grid({{2.2, 2.2, N, 0.1}, {0, 2.2, N, 0}, {2.2, 2.2, 2.2, 2.4}});
  bench.Add("g1", g1);
  bench.Add("[g2]", g2);  // found under its name in brackets
  const int grid_count = bench.Setup().Settings().GridCount;

  SpinUpResult r = ReadSpinUp(bench);
  ASSERT_EQ(r.code, 0) << bench.Console();
  EXPECT_EQ(r.spin_up, 1);
  EXPECT_EQ(r.pre_spin_up, 1);
  EXPECT_EQ(r.repeat, 3);

  struct Unit {
    std::string key;
    int row;
    int column;
  };
  const std::vector<Unit> expected = {
      {"0003'0004'", 1, 1}, {"0000'0004'", 1, 2}, {"0003'", 1, 3}, {"0012'0000'", 1, 4}, {"0001'0004'", 3, 1}};
  ASSERT_EQ(r.units.Count(), 5);
  EXPECT_EQ(r.units[0].number, 0);
  EXPECT_EQ(r.units[0].key, "");
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const HruRecord& u = r.units[static_cast<std::int64_t>(k + 1)];
    EXPECT_EQ(u.number, static_cast<std::int64_t>(k + 1));
    EXPECT_EQ(u.key, expected[k].key);
    EXPECT_EQ(u.row, expected[k].row);
    EXPECT_EQ(u.column, expected[k].column);
    EXPECT_EQ(u.flag, 0);
  }

  // Cells outside the active columns are not visited and stay 0; a domain cell with nodata in the
  // first grid, and a cell outside the zones, belong to no unit.
  const Rows units = {{1, 2, 3, 4}, {0, 1, 3, 0}, {5, N, N, 1}};
  const Rows masters = {{1, 2, 3, 4}, {0, N, N, 0}, {5, N, N, N}};
  GridStore& store = bench.Store();
  const int unit_index = store.Find("HydrologicResponseUnits", false);
  const int master_index = store.Find("MasterHydrologicResponseUnits", false);
  ASSERT_GT(unit_index, 0);
  ASSERT_EQ(master_index, unit_index + 1);
  EXPECT_EQ(DomainBench::Rows(*store[unit_index].Data), units);
  EXPECT_EQ(DomainBench::Rows(*store[master_index].Data), masters);
  EXPECT_EQ(store[unit_index].WriteMode, 0);
  EXPECT_EQ(bench.Setup().Settings().GridCount, grid_count + 2);
  EXPECT_EQ(DomainBench::Rows(bench.Read("All_HydrologicResponseUnits")), units);
  EXPECT_EQ(DomainBench::Rows(bench.Read("Master_HydrologicResponseUnits")), masters);

  bench.Setup().Release();
  EXPECT_EQ(store.IndexOf("HydrologicResponseUnits"), 0);
}

TEST(SpinUp, SuppliedUnitGridIsRenumberedAndItsInputFileKept) {
  DomainBench bench("spinup_supplied", "spinup/supplied.ini");
  const Rows supplied_rows = {{7, 7, 3, 7}, {N, N, 9.4, N}, {3, 3, 9, 8}};
  Matrix supplied = DomainBench::Grid(supplied_rows);
  bench.Setup().WriteGrid("units_in.asc", supplied, true, false);
  const std::string input_text = ReadFile(bench.Dir() / "units_in.asc");
  bench.Setup().RegisterGrid(bench.Store().FirstFreeIndex(), "units_in.asc", &supplied, nullptr, 1,
                             "HydrologicResponseUnits", 0, 1, 3);

  SpinUpResult r = ReadSpinUp(bench);
  ASSERT_EQ(r.code, 0) << bench.Console();
  EXPECT_EQ(r.repeat, 2);
  ASSERT_EQ(r.units.Count(), 4);
  const std::vector<std::string> keys = {"", "7", "3", "9", "8"};
  for (std::int64_t k = 1; k <= 4; ++k) EXPECT_EQ(r.units[k].key, keys[static_cast<std::size_t>(k)]);
  EXPECT_EQ(r.units[3].row, 2);  // 9.4 and 9 share the key 9
  EXPECT_EQ(r.units[3].column, 3);

  // (3,2) lies outside the zones; (2,1) and (2,4) outside the active columns keep their values.
  const Rows units = {{1, 1, 2, 1}, {N, N, 3, N}, {2, N, 3, 4}};
  const Rows masters = {{1, N, 2, N}, {0, N, 3, 0}, {N, N, N, 4}};
  EXPECT_EQ(DomainBench::Rows(supplied), units);
  const int master_index = bench.Store().Find("MasterHydrologicResponseUnits", false);
  ASSERT_GT(master_index, 0);
  EXPECT_EQ(*bench.Store()[master_index].FileName, "MasterHydrologicResponseUnits");
  EXPECT_EQ(DomainBench::Rows(*bench.Store()[master_index].Data), masters);
  EXPECT_EQ(DomainBench::Rows(bench.Read("MasterHydrologicResponseUnits")), masters);
  EXPECT_EQ(DomainBench::Rows(bench.Read("All_HydrologicResponseUnits")), units);
  EXPECT_EQ(ReadFile(bench.Dir() / "units_in.asc"), input_text);
}

TEST(SpinUp, SuppliedGridUnderTheOutputNameIsNotOverwritten) {
  DomainBench bench("spinup_supplied_same_name", "spinup/supplied.ini");
  Matrix supplied = DomainBench::Grid({{7, 7, 3, 7}, {N, 5, 5, N}, {3, 3, 9, 8}});
  bench.Setup().WriteGrid("All_HydrologicResponseUnits", supplied, true, false);
  const std::string input_text = ReadFile(bench.Dir() / "All_HydrologicResponseUnits");
  bench.Setup().RegisterGrid(bench.Store().FirstFreeIndex(), "All_HydrologicResponseUnits", &supplied, nullptr, 1,
                             "HydrologicResponseUnits", 0, 1, 3);

  SpinUpResult r = ReadSpinUp(bench);
  ASSERT_EQ(r.code, 0) << bench.Console();
  EXPECT_EQ(ReadFile(bench.Dir() / "All_HydrologicResponseUnits"), input_text);
  EXPECT_EQ(DomainBench::Rows(bench.Read("All_HydrologicResponseUnits_renumbered")), DomainBench::Rows(supplied));
}

TEST(SpinUp, WithoutSectionOrSwitchNothingIsMade) {
  {
    DomainBench bench("spinup_no_section", "spinup/no_section.ini");
    const std::size_t before = bench.Console().size();
    SpinUpResult r = ReadSpinUp(bench);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.spin_up, 0);
    EXPECT_EQ(r.pre_spin_up, 0);
    EXPECT_EQ(r.repeat, 0);
    EXPECT_EQ(r.units.Count(), 0);
    EXPECT_EQ(bench.Store().IndexOf("HydrologicResponseUnits"), 0);
    EXPECT_EQ(bench.Console().substr(before), "Creating HRUs\n");
  }
  {
    // The malformed values after a switch of 0 are not read, nor are the other switches written.
    DomainBench bench("spinup_switch_off", "spinup/switch_off.ini");
    SpinUpResult r = ReadSpinUp(bench);
    EXPECT_EQ(r.code, 0) << bench.Console();
    EXPECT_EQ(r.spin_up, 0);
    EXPECT_EQ(r.pre_spin_up, -1);
    EXPECT_EQ(r.repeat, -1);
    EXPECT_EQ(r.units.Count(), 0);
    EXPECT_EQ(bench.Store().IndexOf("MasterHydrologicResponseUnits"), 0);
  }
}

TEST(SpinUp, FailuresStopWithTheirCode) {
  struct Case {
    std::string fixture;
    double big_value;  // value of the grid "big" in every cell
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"bad_repeat.ini", 0, 17, "error in control file, repeatCnt of [SpinUp]; defaultsnot found!"},
      {"bad_definition.ini", 0, 17, "error in control file,  error reading HRU defintions ; defaultsnot found!"},
      {"class_width_zero.ini", 0, 1031, "re-classify result of inf for grid g1 at row=1 and col=1."},
      {"class_limit.ini", 10000, 1031,
       "Creating HRUs resulted in a re-classify result of 10000 for grid big at row=1 and col=1. Only 10'000 "
       "Classes are allowed for each grid."},
      {"class_limit.ini", 9999, 0, ""},
      {"unknown_grid.ini", 0, 33, "Wether root_depth, [root_depth] or [root_depth] \nwhere found in memory"},
      {"supplied.ini", 0, 1030,
       "standard grid with identifier HydrologicResponseUnits not found (Hydrologic Respond Units, HRU; used for "
       "SpinUp mode)"},
  };
  for (const Case& c : cases) {
    DomainBench bench("spinup_failure", "spinup/" + c.fixture);
    Matrix g1 = DomainBench::Grid({{37, 5, 37, 120}, {0, 37, 37, 0}, {16, 0, N, 37}});
    Matrix big = DomainBench::Grid({{c.big_value, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    bench.Add("g1", g1);
    bench.Add("big", big);
    SpinUpResult r = ReadSpinUp(bench);
    EXPECT_EQ(r.code, c.code) << c.fixture << "\n" << bench.Console();
    EXPECT_TRUE(bench.Logged(c.message)) << c.fixture << "\n" << bench.Console();
  }
}

}  // namespace spin_up_test
