// The demo basin from its station records to the routed discharge at the outlet: the routed-discharge
// table in m3/s with its efficiency block against the demo's observed discharge, the storage content
// file opened by the routing's section, and the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace routing_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo's control text over its first two months.
std::string DemoControl() {
  std::string text = ReadFile(kDemo / "control.ini");
  const std::string end = "24          # end hour\n31          # end day\n12          # end month";
  const std::size_t at = text.find(end);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) {
    text.replace(at, end.size(), "24          # end hour\n29          # end day\n2           # end month");
  }
  return text;
}

FlumoRun RunDemo(const std::string& name, const char* threads) {
  const fs::path dir = FreshDir("routing_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", DemoControl());
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  FlumoRun run = RunFlumo(dir, "control.ini");
  return run;
}

// Data rows (date and values) of a table, skipping its three header lines and any later block.
std::vector<std::vector<double>> DataRows(const std::string& table) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(table);
  std::string line;
  for (int i = 0; i < 3 && std::getline(in, line); ++i) {
  }
  while (std::getline(in, line)) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) break;
    std::istringstream fields(line);
    std::vector<double> row;
    double v = 0;
    while (fields >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

TEST(RoutingEndToEnd, DemoRoutesItsRunoffToTheOutletAtAnyThreadCount) {
  const FlumoRun one = RunDemo("one", "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  EXPECT_NE(one.console.find("routing the initialization discharges (1 times)."), std::string::npos) << one.console;

  const std::string table = one.File("output/routed_discharge.tab");
  EXPECT_TRUE(table.starts_with("YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\nrouting_model_submodel:routed discharge [ m3 per "
                                "sec ] \n--\t--\t--\t--\t0.7487500\t1.0000000\t0.3312500\n2000\t 1\t 1\t24\t"))
      << table.substr(0, 300);
  const std::vector<std::vector<double>> routed = DataRows(table);
  ASSERT_EQ(routed.size(), 60u);

  // Subbasin 7 is a tributary without a stretch of its own: its value is its total runoff (mm per
  // day; with surface routing on in the demo, surface routing's table) over its share of the 16 km2
  // basin, in m3/s (the table keeps five decimals).
  const std::vector<std::vector<double>> qg = DataRows(one.File("output/qgsr.tab"));
  ASSERT_EQ(qg.size(), routed.size());
  for (std::size_t n = 0; n < routed.size(); n += 7) {
    const double expected = 16.0 * 0.33125 * 16.6666667 / 1440 * qg[n][6];
    EXPECT_NEAR(routed[n][6], expected, 1e-5 + 1e-4 * expected) << "day " << n + 1;
    EXPECT_GT(routed[n][4], 0.0);
    EXPECT_GT(routed[n][5], 0.0);
    // Surface routing's runoff is still empty when the initial routings run, so the channel from 3
    // to the outlet fills over the first weeks; from then on the outlet carries more than 3.
    if (n >= 21) { EXPECT_GT(routed[n][5], routed[n][4]) << "day " << n + 1; }
  }
  EXPECT_LT(routed[0][5], routed[0][4]) << "the outlet starts from empty channels";

  // The efficiency block: 21 shifts of four criteria, the gauge of subbasin 5 only.
  for (const char* row : {"LIN. R-SQUARE\t0\t-9999.0000\t", "LOG. R-SQUARE\t0\t-9999.0000\t",
                          "COEFF.VAR.LIN\t0\t-9999.0000\t", "COEFF.VAR.LOG\t0\t-9999.0000\t", "lin. R-square\t-10\t",
                          "coeff.var.log\t10\t"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row;
  }

  // The routing's section opens the storage content file; the unsaturated zone appends to it.
  const std::string state = one.File("output/state.txt_0");
  EXPECT_TRUE(state.starts_with("[routing_model]\n3 (routing subbasin with tributaries 7\n0 3 (tracer/flow index"))
      << state.substr(0, 200);
  EXPECT_NE(state.find("\n[unsatzon_model]"), std::string::npos);

  const FlumoRun four = RunDemo("four", "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/routed_discharge.tab", "output/state.txt_0", "wq_table.001", "wq_table.003"}) {
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
}

// Copies of the demo that drain dry: rain from 10 August 2000 to the end of the month, none after;
// no baseflow and no interflow, so the runoff handed to the routing ends with the rain's direct
// runoff; channels that leave their bed (bankfull depth 1 cm), so the flood plains carry a share
// that rises and falls with every flood. Whatever the storage constants of main channel and flood
// plains, by the end of October the outlet has delivered the runoff handed to the routing (the
// routed-discharge table in mm over the basin against surface routing's basin mean), within 0.1 %.
TEST(RoutingEndToEnd, DrainedDemoCopiesDeliverTheirRunoffAtTheOutlet) {
  struct Case {
    const char* kh;  // h
    const char* kv;
  };
  for (const Case c : {Case{"1", "5"}, Case{"1", "1"}, Case{"5", "5"}}) {
    const std::string name = std::string("drained_") + c.kh + "_" + c.kv;
    const fs::path dir = FreshDir("routing_e2e_" + name);
    for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
    fs::create_directories(dir / "output" / "grids");
    std::string text = ReadFile(kDemo / "control.ini");
    text = Replaced(text, "24          # start hour\n1           # start day\n1           # start month", "24\n10\n8");
    text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month", "24\n31\n10");
    text = Replaced(text, "1           # routed discharge in m3/s (0: mm)", "0");
    text = Replaced(text, "[irrigation]\n1 ", "[irrigation]\n0 ");
    text = Replaced(text, "1 1 1                  # channel network density", "0 0 0");
    text = Replaced(text, "1 1 1                  # QB-Red.Faktor, maximum baseflow", "0 0 0");
    // Soils that conduct 9 mm a day: the August rain runs off at the surface, which gives routing
    // the water to deliver (the demo's soils take every day's rain in).
    text = Replaced(text, "1  loam  25 35 0.00001 300", "1  loam  25 35 0.0000001 300");
    text = Replaced(text, "2  sand  20 30 0.0001  200", "2  sand  20 30 0.0000001  200");
    const std::string constants = std::string("kh = ") + c.kh + ", kv = " + c.kv;
    text = Replaced(text, "OL 7 kh = 6, kv = 24, Bh = 4, Bv = 40, Th = 0.6,",
                    "OL 7 " + constants + ", Bh = 4, Bv = 40, Th = 0.01,");
    text = Replaced(text, "OL 3 kh = 8, kv = 30, Bh = 6, Bv = 60, Th = 0.8,",
                    "OL 3 " + constants + ", Bh = 6, Bv = 60, Th = 0.01,");
    WriteFile(dir / "control.ini", text);
    // No rain from September on.
    std::istringstream in(ReadFile(kDemo / "stations" / "precipitation.txt"));
    std::string rain, line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      int year = 0, month = 0;
      if (fields >> year >> month && year == 2000 && month >= 9) {
        int day = 0, hour = 0;
        fields >> day >> hour;
        line = "2000 " + std::to_string(month) + " " + std::to_string(day) + " " + std::to_string(hour);
        for (double v; fields >> v;) line += " 0.0";
      }
      rain += line + "\n";
    }
    WriteFile(dir / "stations" / "precipitation.txt", rain);

    const ScopedEnv env{{"OMP_NUM_THREADS", "2"}, {"OMP_WAIT_POLICY", "passive"}};
    const FlumoRun run = RunFlumo(dir, "control.ini");
    ASSERT_EQ(run.exit_status, 0) << name << run.console;
    const std::vector<std::vector<double>> runoff = DataRows(run.File("output/qgsr.tab"));
    const std::vector<std::vector<double>> routed = DataRows(run.File("output/routed_discharge.tab"));
    ASSERT_EQ(runoff.size(), 83u) << name;
    ASSERT_EQ(routed.size(), runoff.size()) << name;
    double handed = 0, delivered = 0;  // mm over the basin
    for (std::size_t n = 0; n < runoff.size(); ++n) {
      handed += runoff[n][7];     // the basin mean
      delivered += routed[n][5];  // the outlet, subbasin 5
    }
    EXPECT_GT(handed, 1.0) << name;
    EXPECT_EQ(runoff.back()[7], 0.0) << name << ": the runoff has ended";
    EXPECT_NEAR(delivered / handed, 1.0, 1e-3) << name << ": " << delivered << " of " << handed << " mm";
  }
}

}  // namespace

}  // namespace routing_e2e_test
