// The demo basin's water balance over its year, from its own statistics tables (basin column):
// precipitation + irrigation = real evapotranspiration + runoff + change of storage.
//
// The control volume is the land surface down to the bottom of the soil columns, which hold the
// groundwater (the demo has no groundwater model). The runoff is what surface routing hands to
// the channel network ("qgsr.tab"): the direct runoff of the soil ("qd.tab") first flows over
// the surface, and a part of it infiltrates again on its way, so the soil's own runoff is no
// outflow of this volume. Storages: soil water of the whole profile ("sb2.tab"), snow
// ("snow_storage.tab", solid and liquid), the interception buckets ("interception_storage.tab")
// and the water on the surface ("surface_storage.tab"); the run starts cold with empty buckets,
// no snow and a dry surface, and the soil water at the start stands in the run log. Irrigation
// is taken from the rivers ("irrigation_sw.tab") and from groundwater ("irrigation_gw.tab"); the
// real evapotranspiration ("etr.tab") sums transpiration, interception, soil and snow
// evaporation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "split_run_support.h"

namespace demo_water_balance_e2e_test {

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The basin column ("tot_average") of a statistics table of zone means of every step, one value
// per step; the rows end at the first line that is no date row.
std::vector<double> BasinColumn(const fs::path& table) {
  std::istringstream in(ReadFile(table));
  std::string line;
  std::getline(in, line);
  std::istringstream head(line);
  std::vector<std::string> names;
  for (std::string name; std::getline(head, name, '\t');) names.push_back(name);
  const auto at = std::find(names.begin(), names.end(), "tot_average");
  EXPECT_NE(at, names.end()) << table;
  const std::size_t column = static_cast<std::size_t>(at - names.begin());
  std::getline(in, line);
  std::getline(in, line);
  std::vector<double> values;
  while (std::getline(in, line) && !line.empty() && line[0] != '-' && line[0] != 'l') {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    EXPECT_EQ(row.size(), names.size()) << table << ": " << line;
    if (row.size() == names.size()) values.push_back(row[column]);
  }
  return values;
}

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// The terms of the balance of a finished run in dir over its days, mm.
struct Balance {
  double precipitation = 0, irrigation = 0, evapotranspiration = 0, runoff = 0, storage_change = 0;
  double Residual() const { return precipitation + irrigation - evapotranspiration - runoff - storage_change; }
};

std::ostream& operator<<(std::ostream& out, const Balance& b) {
  return out << "P " << b.precipitation << " + I " << b.irrigation << " - ETa " << b.evapotranspiration << " - Q "
             << b.runoff << " - dS " << b.storage_change;
}

// The storage tables show the mean of a step's sub-steps (substeps of them): with more than one,
// the last row lies (n - 1) / 2n of the last step's change behind the storage at the end, taken
// here as changing evenly over the step (the periods end after dry days).
Balance BalanceOf(const fs::path& dir, std::size_t days, int substeps = 1) {
  const fs::path out = dir / "output";
  auto sum = [&](const char* table) {
    const std::vector<double> v = BasinColumn(out / table);
    EXPECT_EQ(v.size(), days) << table;
    return Sum(v);
  };
  const double behind = (substeps - 1) / (2.0 * substeps);
  auto last = [&](const char* table) {
    const std::vector<double> v = BasinColumn(out / table);
    EXPECT_EQ(v.size(), days) << table;
    if (v.size() < 2) return v.empty() ? 0.0 : v.back();
    return v.back() + behind * (v.back() - v[v.size() - 2]);
  };
  std::smatch m;
  const std::string log = ReadFile(dir / "modell_0.log");
  const bool found =
      std::regex_search(log, m, std::regex("mean soil water content for all cells at model-start: ([0-9.]+)"));
  EXPECT_TRUE(found) << log;
  const double soil_start_mm = found ? std::stod(m[1]) * 1000 : 0.0;

  Balance b;
  b.precipitation = sum("precipitation.tab");
  b.irrigation = sum("irrigation_sw.tab") + sum("irrigation_gw.tab");
  b.evapotranspiration = sum("etr.tab");
  b.runoff = sum("qgsr.tab");
  b.storage_change = last("sb2.tab") - soil_start_mm + last("snow_storage.tab") + last("interception_storage.tab") +
                     last("surface_storage.tab");
  return b;
}

TEST(DemoWaterBalanceEndToEnd, TheBalanceOfThePeriodClosesFromTheDemosOwnTables) {
  // The year; a sanitizer build runs many times slower and checks the first quarter (snow
  // accumulates and melts, the soil drains from its cold start).
  const split_run::Day end = kSanitized ? split_run::Day{31, 3, 2000} : split_run::Day{31, 12, 2000};
  const std::size_t days = kSanitized ? 91 : 366;
  const fs::path dir = split_run::DemoFolder("water_balance", split_run::DemoOver({1, 1, 2000}, end));
  const FlumoRun run = split_run::RunIn(dir, "2");
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const Balance b = BalanceOf(dir, days);
  // The terms are large: the year brings some 860 mm of rain and snow, and the soil loses some
  // 250 mm from its cold start.
  EXPECT_GT(b.precipitation, days == 366 ? 800 : 100);
  EXPECT_GT(b.evapotranspiration, days == 366 ? 300 : 20);
  EXPECT_GT(b.runoff, days == 366 ? 400 : 50);
  // What the tables cannot show: their rounding (precipitation to 0.001 mm a day) and the water
  // that the flow-time zones and the linear storages of surface routing hold at the end: the year
  // leaves 0.02 mm, the end of March (high interflow) 0.21 mm. The demo as it was, with the soil
  // and surface routing computing one hour of every day, left 2.8 mm over the year and 5.8 mm
  // over the quarter.
  EXPECT_LT(std::fabs(b.Residual()), kSanitized ? 0.3 : 0.1) << b;
}

// With the day split into sub-steps the soil computes each sub-step's transpiration and soil
// evaporation anew; the step's real evapotranspiration is the sum over its sub-steps, not the last
// sub-step's share. 25 days of June, when evapotranspiration is large, with one and with four
// sub-steps.
TEST(DemoWaterBalanceEndToEnd, SubStepsOfTheDayAllCountInTheRealEvapotranspiration) {
  const split_run::Day start{1, 6, 2000};
  const split_run::Day end{25, 6, 2000};
  const std::size_t days = 25;
  std::vector<Balance> balances;
  for (const int substeps : {1, 4}) {
    const std::string control =
        Replaced(split_run::DemoOver(start, end), "[soil_surface_groundwater_substeps]\n1\n",
                 "[soil_surface_groundwater_substeps]\n" + std::to_string(substeps) + "\n");
    const fs::path dir = split_run::DemoFolder("substeps_" + std::to_string(substeps), control);
    const FlumoRun run = split_run::RunIn(dir, "2");
    ASSERT_EQ(run.exit_status, 0) << run.console;
    balances.push_back(BalanceOf(dir, days, substeps));
  }
  const Balance& one = balances[0];
  const Balance& four = balances[1];
  // The 25 days take some 62 mm from the demo basin; with only the last sub-step counted, four
  // sub-steps showed less than half of it.
  EXPECT_GT(one.evapotranspiration, 50) << one;
  // The soil computes slightly differently with shorter sub-steps (measured: 3.3 % less).
  EXPECT_NEAR(four.evapotranspiration, one.evapotranspiration, 0.04 * one.evapotranspiration)
      << "1 sub-step: " << one << "\n4 sub-steps: " << four;
  // The water of the four sub-steps is all accounted for. Measured: 0.08 mm in 86 mm of input
  // (0.94 mm without the storage tables' lag behind the end of the last day); with only the last
  // sub-step's evapotranspiration counted, 40 mm.
  EXPECT_LT(std::fabs(four.Residual()), 0.2) << four;
  EXPECT_LT(std::fabs(one.Residual()), 0.1) << one;
}

}  // namespace

}  // namespace demo_water_balance_e2e_test
