#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "routing_test_bench.h"

namespace observed_discharge_test {

// The observed discharge as users keep it: the rows are placed by their dates, so a file that
// begins after the run's start, begins with a byte-order mark or is dated a step late still
// compares the dates both series hold, and the table says how many ("dates compared").

namespace {

// Observed discharge of 30 hourly steps from 1.1.2021 1 h (one value missing, one 0), and a
// simulation equal to it wherever it is above 0: every comparison at the right shift fits
// exactly (R-square 1) on whichever dates it is made.
const std::vector<double> kObserved = {1,   1.5, 3,   6,   4,   2.5, -9999, 1.2,  1,   0,   0.9, 2,    5,   3.5, 2.2,
                                       1.6, 1.3, 1.1, 1,   0.95, 2.4, 4.1,  3,   2,   1.5, 1.2, 1.05, 1,   0.9, 0.85};

double Simulated(std::size_t n) { return kObserved[n] > 0 ? kObserved[n] : 0.5; }

// The date of step n (0-based) as a row of the observed file: year, month, day, hour.
std::string RowDate(std::size_t n) { return "2021 1 " + std::to_string(1 + n / 24) + " " + std::to_string(1 + n % 24); }

struct Efficiency {
  std::map<int, double> lin_r2;  // shift -> lin. R-square of subbasin 7
  double dates_compared = -1;    // of subbasin 7
};

// Rows "<label>\t<shift>\t<3>\t<5>\t<7>" of the routed-discharge table.
Efficiency ReadEfficiency(const std::string& table) {
  Efficiency e;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string label;
    std::getline(fields, label, '\t');
    int shift = 0;
    double v3 = 0, v5 = 0, v7 = 0;
    if (!(fields >> shift >> v3 >> v5 >> v7)) continue;
    if (label == "lin. R-square" || label == "LIN. R-SQUARE") e.lin_r2[shift] = v7;
    if (label == "dates compared") e.dates_compared = v7;
  }
  return e;
}

}  // namespace

TEST(ObservedDischarge, ComparesTheDatesBothSeriesHold) {
  struct Case {
    const char* name;
    std::string file;
    double dates_compared;  // observed values above 0 on the run's dates at shift 0
    int best_shift;
    bool warned;            // a WARNING that no date was compared
    std::string told = "";  // what that WARNING must say
  };
  auto rows = [](std::size_t first, int date_offset) {
    std::string text;
    for (std::size_t n = first; n < kObserved.size(); ++n) {
      std::ostringstream value;
      value << kObserved[n];
      text += RowDate(n + static_cast<std::size_t>(date_offset)) + " " + value.str() + "\n";
    }
    return text;
  };
  const std::string header = "observed discharge\nYYYY MM DD HH gauge_7\n";
  const std::vector<Case> cases = {
      {"whole", header + rows(0, 0), 28, 0, false},
      // A gauge installed ten steps after the run's start: rows 10..29, all above 0.
      {"late_gauge", header + rows(10, 0), 20, 0, false},
      // An editor's byte-order mark before a file without header lines: its first row counts.
      {"byte_order_mark", "\xEF\xBB\xBF" + rows(0, 0), 28, 0, false},
      // Every row dated a step late: shift 0 compares each step with the step before, shift +1 fits.
      {"one_step_late", header + rows(0, 1), 27, 1, false},
      // Dated a year off: no date in common, said in a WARNING.
      {"other_year", header + "2020 1 1 1 2\n2020 1 1 2 3\n", 0, 0, true, "The file's dates must be those"},
      // A river dry all along: its dates match, its zeros count as days without a measurement.
      {"dry_river", header + [] {
         std::string text;
         for (std::size_t n = 0; n < kObserved.size(); ++n) text += RowDate(n) + " 0\n";
         return text;
       }(),
       0, 0, true, "The file holds the run's dates, but every value of subbasin 7 (30 dates) on them is 0 or below"},
  };
  for (const Case& c : cases) {
    RoutingBench bench(std::string("observed_") + c.name);
    {
      std::ofstream obs("observed.txt", std::ios::binary);
      obs << c.file;
    }
    RoutingSection s;
    s.descriptions = "TG 5 (AE = 0.07, f = 1)\n  OL 3: kh = 2, kv = 2, Bh = 3, Bv = 20, Th = 10, Mh = 25, Mv = 15, "
                     "I = 0.002, L = 1, AE = 20\n";
    s.line3 = "1 1000 30 4";
    s.observed = "observed.txt";
    s.gauges = "1\n7 1";
    s.stat = "routed.tab 2001";
    ASSERT_EQ(bench.Build(s), 0) << c.name << bench.capture.Text();
    PerTracerArray runoff(1, std::vector<double>(4, 0.0));
    abflussmodellklasse& r = *bench.routing;
    r.SetRunoffInput(&runoff);
    r.InitLakeModel(false);
    r.InitRouting();
    r.SetReady(1);
    const auto index7 = static_cast<std::size_t>(r.Subbasins.code_map[7]);
    for (std::size_t n = 0; n < kObserved.size(); ++n) {
      runoff[0][index7] = Simulated(n);
      r.RunStep(static_cast<int>(1 + n % 24), static_cast<int>(1 + n / 24), 1, 2021);
    }
    r.Release();
    const Efficiency e = ReadEfficiency(ReadFile(bench.Dir() / "routed.tab"));
    EXPECT_EQ(e.dates_compared, c.dates_compared) << c.name;
    EXPECT_EQ(bench.Logged("no date of the run"), c.warned) << c.name << bench.capture.Text();
    if (!c.told.empty()) {
      EXPECT_TRUE(bench.Logged(c.told)) << c.name << bench.capture.Text();
    }
    if (c.name == std::string("dry_river")) {
      EXPECT_FALSE(bench.Logged("dates must be those")) << bench.capture.Text();
    }
    EXPECT_TRUE(bench.Logged("goodness of fit against observed.txt over the dates both")) << c.name;
    if (c.dates_compared > 2) {
      EXPECT_NEAR(e.lin_r2.at(c.best_shift), 1.0, 1e-9) << c.name;
      if (c.best_shift != 0) {
        EXPECT_LT(e.lin_r2.at(0), 0.9) << c.name;
      }
    }
  }
}

// A gauge that reads a column the file does not hold stops the set-up naming the subbasin, the
// column and the file.
TEST(ObservedDischarge, GaugeColumnBeyondTheFileStops) {
  RoutingBench bench("observed_column");
  {
    std::ofstream obs("observed.txt");
    obs << "observed discharge\nYYYY MM DD HH gauge_7\n2021 1 1 1 2.5\n2021 1 1 2 3\n";
  }
  RoutingSection s;
  s.descriptions = "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kValues;
  s.observed = "observed.txt";
  s.gauges = "2\n7 1\n3 2";
  s.stat = "routed.tab 2001";
  EXPECT_EQ(bench.Build(s), abflussmodellklasse::kObservedUnreadable);
  EXPECT_TRUE(bench.Logged("the gauge of subbasin 3 reads column 2 of observed.txt, which holds 1 value column"))
      << bench.capture.Text();
}

}  // namespace observed_discharge_test
