#include "framework/rout_statistic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/output_registry.h"
#include "statistics_test_support.h"

namespace rout_statistic_test {

using namespace stats_test;

namespace {

const std::vector<double> kAreaLine = {12.5, 0.25, 0.35, 0.4};

// The goodness-of-fit sums of the fixture, computed by an independent script from small series.
void ReadFitSums(FitSumTable& linear, FitSumTable& logarithmic) {
  linear.assign(21, std::vector<FitSums>(4));
  logarithmic.assign(21, std::vector<FitSums>(4));
  std::ifstream in(Fixture("efficiency_sums.txt"));
  std::string kind;
  int shift = 0;
  int gauge = 0;
  FitSums s;
  while (in >> kind >> shift >> gauge >> s.pair_count >> s.deviation_sum >> s.squared_deviation_sum >>
         s.observed_count >> s.observed_sum >> s.observed_square_sum) {
    (kind == "lin" ? linear : logarithmic)[static_cast<std::size_t>(shift + 10)][static_cast<std::size_t>(gauge)] = s;
  }
  ASSERT_EQ(linear[20][3].pair_count, 0);
  ASSERT_EQ(linear[10][1].pair_count, 7);
}

// The routing fills the accumulators itself: count 1, value, weight 1.
void RoutedStep(routstatistic& w, std::vector<ZoneRecord>& zones, const std::vector<double>& q, long hour) {
  w.BeginStep();
  for (std::size_t i = 1; i < zones.size(); ++i) {
    zones[i].area_sum = 1;
    zones[i].cell_count = q[i - 1];
    zones[i].weight_sum = 1;
  }
  w.EndRoutedStep(2002, 1, 15, hour);
}

// Drops the tab-separated column number k (from 0) of every line.
std::string WithoutColumn(const std::string& text, int k) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream ls(line);
    for (std::string cell; std::getline(ls, cell, '\t');) cells.push_back(cell);
    if (static_cast<int>(cells.size()) > k) cells.erase(cells.begin() + k);
    for (std::size_t j = 0; j < cells.size(); ++j) out += (j ? "\t" : "") + cells[j];
    out += "\n";
  }
  return out;
}

}  // namespace

// Header, rows without domain value, the observed registry entry and the efficiency block.
TEST(RoutStatistic, TableWithEfficiencyBlock) {
  LogDir t("rout_table");
  auto zones = ThreeZones();
  int code = -1;
  routstatistic w(code, t.log.get(), nullptr, 0, 0, zones, kAreaLine, 3, 2002, 5, "q.txt", t.dir.string() + "/", {});
  ASSERT_EQ(code, 0);
  OutputRegistry registry;
  double in_use = 0;
  registry[0].last_values = &in_use;  // taken by another table
  EXPECT_EQ(w.WriteHeader("Q", "routing_model", &registry, OutputRegistry::kCapacity), 2);

  const RegistryEntry& sim = registry[1];
  const RegistryEntry& obs = registry[2];
  EXPECT_EQ(sim.width, 3);
  EXPECT_EQ(*sim.name, "Q_submodel:routing_model");
  EXPECT_EQ(obs.width, 3);
  EXPECT_EQ(*obs.name, "observed Runoff");
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(sim.zone_codes[j], 2 * j + 1);
    EXPECT_EQ(obs.zone_codes[j], 2 * j + 1);
    EXPECT_EQ(sim.area_fractions[j], kAreaLine[j]);
    EXPECT_EQ(obs.area_fractions[j], kAreaLine[j]);
  }

  RoutedStep(w, zones, {1.0, 10.0, 0.5}, 12);
  RoutedStep(w, zones, {3.0, 20.0, 0.25}, 13);
  EXPECT_EQ(std::vector<double>(sim.last_values + 1, sim.last_values + 4), (std::vector<double>{2.0, 15.0, 0.375}));

  FitSumTable linear, logarithmic;
  ReadFitSums(linear, logarithmic);
  w.WriteEfficiency(linear, logarithmic);
  w.Release();
  EXPECT_EQ(ReadFile(t.Path("q.txt")),
            "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\n"
            "Q_submodel:routing_model\n"
            "--\t--\t--\t--\t0.2500000\t0.3500000\t0.4000000\n"
            "2002\t 1\t15\t13\t2.00000\t15.00000\t0.37500\n" +
                ReadFile(Fixture("efficiency_expected.txt")));
}

// Listed gauges only, sums over the steps of a row; no observed entry when the next entry is taken.
TEST(RoutStatistic, ListedGaugesAndSums) {
  LogDir t("rout_listed");
  auto zones = ThreeZones();
  int code = -1;
  routstatistic w(code, t.log.get(), nullptr, 0, 0, zones, kAreaLine, 3, 6002, 5, t.Path("q.txt"), "", {3, 7});
  ASSERT_EQ(code, 0);
  EXPECT_EQ(w.RegistryWidth(), 2);
  EXPECT_EQ(w.ObservedWidth(), 2);
  EXPECT_EQ(w.WriteHeader("Q", "routing_model", nullptr, 0), -1);  // nothing registered
  RoutedStep(w, zones, {1.0, 10.0, 0.5}, 12);
  RoutedStep(w, zones, {3.0, 20.0, 0.25}, 13);
  RoutedStep(w, zones, {1.0, 1.0, 1.0}, 14);  // an unfinished row stays out of the table
  FitSumTable linear, logarithmic;
  ReadFitSums(linear, logarithmic);
  w.WriteEfficiency(linear, logarithmic);
  w.Release();
  EXPECT_EQ(ReadFile(t.Path("q.txt")),
            "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\n"
            "Q_submodel:routing_model\n"
            "--\t--\t--\t--\t0.2500000\t0.4000000\n"
            "2002\t 1\t15\t13\t4.00000\t0.75000\n" +
                WithoutColumn(ReadFile(Fixture("efficiency_expected.txt")), 3));
}

// The routing writes its rows in significant digits: a plot of 400 m2 (a few 1e-6 m3/s) and a large
// river (thousands of m3/s) keep the same relative precision, and the criteria keep four decimals.
TEST(RoutStatistic, SignificantDigitsServeEveryBasinSize) {
  LogDir t("rout_digits");
  auto zones = ThreeZones();
  int code = -1;
  routstatistic w(code, t.log.get(), nullptr, 0, 0, zones, kAreaLine, 3, 2001, zonalstatistic::kSignificantDigits,
                  "q.txt", t.dir.string() + "/", {});
  ASSERT_EQ(code, 0);
  w.WriteHeader("Q", "routing_model", nullptr, 0);
  // discharges of one step per column: a 400-m2 plot at 1 mm a day, a small creek, a large river
  const std::vector<std::vector<double>> steps = {{4.62963e-6, 0.0123456, 2345.678}, {1.1e-9, 0.5, 40000.25}};
  for (std::size_t s = 0; s < steps.size(); ++s) RoutedStep(w, zones, steps[s], static_cast<long>(s + 1));
  FitSumTable linear, logarithmic;
  ReadFitSums(linear, logarithmic);
  w.WriteEfficiency(linear, logarithmic);
  w.Release();
  std::istringstream in(ReadFile(t.Path("q.txt")));
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  for (const std::vector<double>& step : steps) {
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream fields(line);
    double date[4];
    for (double& d : date) fields >> d;
    for (double q : step) {
      double written = -1;
      ASSERT_TRUE(fields >> written) << line;
      EXPECT_NEAR(written, q, 5e-6 * q) << line;
    }
  }
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, ReadFile(Fixture("efficiency_expected.txt")));
}

// The no-data cases of the criteria; sums the owner did not hand over count as no data too.
TEST(RoutStatistic, CriteriaWithoutDataAreMinus9999) {
  FitSums two_pairs{2, 0.5, 0.5, 2, 3, 5};
  FitSums equal_observations{4, 0.4, 0.1, 4, 8, 16};
  FitSums perfect{5, 0, 0, 5, 15, 55};
  FitSums none{};
  for (const FitSums& s : {two_pairs, equal_observations, none}) {
    EXPECT_EQ(routstatistic::RSquare(s), -9999.0);
    EXPECT_EQ(routstatistic::CoeffVar(s), -9999.0);
  }
  EXPECT_EQ(routstatistic::RSquare(perfect), 1.0);
  EXPECT_EQ(routstatistic::CoeffVar(perfect), 1.0);

  LogDir t("rout_missing");
  auto zones = ThreeZones();
  int code = -1;
  routstatistic w(code, t.log.get(), nullptr, 0, 0, zones, kAreaLine, 3, 2001, 2, t.Path("q.txt"), "", {});
  w.WriteEfficiency(FitSumTable(21, std::vector<FitSums>(2)), FitSumTable{});
  const std::string text = ReadFile(t.Path("q.txt"));
  EXPECT_NE(text.find("LIN. R-SQUARE\t0\t-9999.0\t-9999.0\t-9999.0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("coeff.var.log\t10\t-9999.0\t-9999.0\t-9999.0\n----------------------\n"), std::string::npos);
  EXPECT_NE(text.find("----------------------\ndates compared\t0\t0\t0\t0\n"), std::string::npos) << text;
  EXPECT_EQ(LineCount(text), 5 * 1 + 4 * 21 + 1);
}

// Switched off: no file, header result 0; a short area line is a construction error.
TEST(RoutStatistic, OffAndBadAreaLine) {
  LogDir t("rout_off");
  auto zones = ThreeZones();
  int code = -1;
  routstatistic off(code, t.log.get(), nullptr, 0, 0, zones, {}, 3, 1000, 5, t.Path("off.txt"), "", {});
  EXPECT_EQ(code, 0);
  OutputRegistry registry;
  EXPECT_EQ(off.WriteHeader("Q", "routing_model", &registry, OutputRegistry::kCapacity), 0);
  off.WriteEfficiency({}, {});
  off.Release();
  EXPECT_FALSE(std::filesystem::exists(t.Path("off.txt")));
  EXPECT_TRUE(registry[0].IsFree());

  routstatistic bad(code, t.log.get(), nullptr, 0, 0, zones, std::vector<double>{0, 1}, 3, 2001, 5, t.Path("b.txt"), "",
                    {});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(bad.Ready(), 0);
}

}  // namespace rout_statistic_test
