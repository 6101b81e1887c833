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
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "split_run_support.h"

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

TEST(DemoWaterBalanceEndToEnd, TheBalanceOfThePeriodClosesFromTheDemosOwnTables) {
  // The year; a sanitizer build runs many times slower and checks the first quarter (snow
  // accumulates and melts, the soil drains from its cold start).
  const split_run::Day end = kSanitized ? split_run::Day{31, 3, 2000} : split_run::Day{31, 12, 2000};
  const std::size_t days = kSanitized ? 91 : 366;
  const fs::path dir = split_run::DemoFolder("water_balance", split_run::DemoOver({1, 1, 2000}, end));
  const FlumoRun run = split_run::RunIn(dir, "2");
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const fs::path out = dir / "output";
  auto sum = [&](const char* table) {
    const std::vector<double> v = BasinColumn(out / table);
    EXPECT_EQ(v.size(), days) << table;
    return Sum(v);
  };
  auto last = [&](const char* table) {
    const std::vector<double> v = BasinColumn(out / table);
    EXPECT_EQ(v.size(), days) << table;
    return v.empty() ? 0.0 : v.back();
  };
  std::smatch m;
  const std::string log = ReadFile(dir / "modell_0.log");
  ASSERT_TRUE(std::regex_search(log, m, std::regex("mean soil water content for all cells at model-start: ([0-9.]+)")))
      << log;
  const double soil_start_mm = std::stod(m[1]) * 1000;

  const double precipitation = sum("precipitation.tab");
  const double irrigation = sum("irrigation_sw.tab") + sum("irrigation_gw.tab");
  const double evapotranspiration = sum("etr.tab");
  const double runoff = sum("qgsr.tab");
  const double storage_change = last("sb2.tab") - soil_start_mm + last("snow_storage.tab") +
                                last("interception_storage.tab") + last("surface_storage.tab");
  const double residual = precipitation + irrigation - evapotranspiration - runoff - storage_change;
  // The terms are large: the year brings some 860 mm of rain and snow, and the soil loses some
  // 250 mm from its cold start.
  EXPECT_GT(precipitation, days == 366 ? 800 : 100);
  EXPECT_GT(evapotranspiration, days == 366 ? 300 : 20);
  EXPECT_GT(runoff, days == 366 ? 400 : 50);
  // What the tables cannot show: their rounding (precipitation to 0.001 mm a day) and the water
  // that the flow-time zones and the linear storages of surface routing hold at the end: the year
  // leaves 0.02 mm, the end of March (high interflow) 0.21 mm. The demo as it was, with the soil
  // and surface routing computing one hour of every day, left 2.8 mm over the year and 5.8 mm
  // over the quarter.
  EXPECT_LT(std::fabs(residual), kSanitized ? 0.3 : 0.1) << "P " << precipitation << " + I " << irrigation << " - ETa "
                                      << evapotranspiration << " - Q " << runoff << " - dS " << storage_change;
}

}  // namespace
