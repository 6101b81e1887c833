// The demo basin with the unsaturated zone and a two-layer groundwater model (the section and the
// aquifer grids in tests/fixtures/groundwater), run by the program over its first days: the
// columns and the aquifer exchange water through the head of layer 1 and the baseflow it exports,
// every layer's balance closes, the water that left layer 1 is the water layer 2 gained, the
// files are the same at 1 and 4 threads, and a run continues from the head files of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace groundwater_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";
const fs::path kFixture = fs::path(FLUMO_FIXTURES) / "groundwater";
constexpr int kRows = 40, kColumns = 60;
constexpr double kCell_m = 100, kDt_s = 86400;  // the time interval of the section, one sub-step

// The demo's control text over days first..last of January 2000 with the groundwater fixture,
// binary double grids (exact values), the baseflow grid written at the end and the groundwater
// heads read from files when read_heads is set.
std::string Control(int first_day, int last_day, bool read_heads) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text, "24          # start hour\n1           # start day",
                  "24          # start hour\n" + std::to_string(first_day) + "           # start day");
  text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month",
                  "24          # end hour\n" + std::to_string(last_day) + "           # end day\n1           # end month");
  text = Replaced(text, "WriteAsciiGrids = 1\nWriteDoubleGrids = 0", "WriteAsciiGrids = 0\nWriteDoubleGrids = 1");
  const std::string grids = ReadFile(kFixture / "demo_aquifer_grids.txt");
  // The aquifer grids follow the demo's standard grids, whose count grows by theirs.
  const std::string head = "[standard_grids]\n";
  const std::size_t at = text.find(head);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return text;
  const std::size_t count_end = text.find('\n', at + head.size());
  const int count = std::stoi(text.substr(at + head.size(), count_end - at - head.size()));
  std::size_t after = count_end + 1;
  for (int k = 0; k < count; ++k) after = text.find('\n', after) + 1;
  const int added = static_cast<int>(std::count(grids.begin(), grids.end(), '\n'));
  text = text.substr(0, at + head.size()) + std::to_string(count + added) + text.substr(count_end, after - count_end) +
         grids + text.substr(after);
  text = Replaced(text, "baseflow.asc\n0\n", "baseflow.asc\n3\n");
  std::string section = ReadFile(kFixture / "demo_two_layers.ini");
  if (read_heads) section = Replaced(section, "0                      # grid read parameter", "1 # grid read parameter");
  return Replaced(text, "[groundwater_flow]\n0\n1440\n", section);
}

FlumoRun RunDemo(const std::string& name, const std::string& control, const char* threads,
                 const fs::path& heads_from = {}, const std::string& options = "") {
  const fs::path dir = FreshDir("groundwater_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output" / "grids");
  if (!heads_from.empty()) {
    for (const char* f : {"gw_heads_1.asc", "gw_heads_1_old.asc", "gw_heads_2.asc", "gw_heads_2_old.asc"}) {
      fs::copy_file(heads_from / "output" / f, dir / f);
    }
  }
  WriteFile(dir / "control.ini", control);
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(dir, "control.ini" + options);
}

// A binary double grid: 12 header doubles, then the rows from the top.
std::vector<double> Grid(const FlumoRun& r, const std::string& name) {
  std::ifstream in(r.dir / "output" / name, std::ios::binary);
  std::vector<double> v(12 + kRows * kColumns);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  EXPECT_TRUE(in.good()) << name;
  return std::vector<double>(v.begin() + 12, v.end());
}

// Whole days in one sub-step: some cells of layer 2 fall below the top of the layer within the
// five days, and their balance closes only if the sweep takes the storage coefficient that the
// balance books (the layer's own).
TEST(GroundwaterEndToEnd, TwoLayersUnderTheColumnsCloseTheirBalances) {
  const FlumoRun r = RunDemo("balance", Control(1, 5, false), "2");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  EXPECT_NE(r.console.find("GWlevel 2"), std::string::npos) << "progress lines of both layers";
  const std::vector<double> h1 = Grid(r, "gw_heads_1.asc"), h1_old = Grid(r, "gw_heads_1_old.asc");
  const std::vector<double> h2 = Grid(r, "gw_heads_2.asc"), h2_old = Grid(r, "gw_heads_2_old.asc");
  const std::vector<double> b1 = Grid(r, "gw_balance_1.asc"), b2 = Grid(r, "gw_balance_2.asc");
  const std::vector<double> baseflow = Grid(r, "baseflow.asc");
  int cells = 0, moving = 0;
  double out_of_layer_1 = 0, into_layer_2 = 0, largest_balance = 0, summed_balances_m3 = 0;
  for (std::size_t i = 0; i < h1.size(); ++i) {
    if (h1[i] == -9999) continue;
    ++cells;
    if (std::fabs(baseflow[i]) > 1e-9) ++moving;
    // The exported baseflow is the drop of the layer-1 head over the storage (m/s).
    out_of_layer_1 += baseflow[i] * kDt_s * kCell_m * kCell_m;
    into_layer_2 += (h2[i] - h2_old[i]) * 0.05 * kCell_m * kCell_m;
    largest_balance = std::max({largest_balance, std::fabs(b1[i]), std::fabs(b2[i])});
    summed_balances_m3 += (b1[i] + b2[i]) / 1000 * kCell_m * kCell_m;
    EXPECT_TRUE(std::isfinite(h1[i]) && std::isfinite(h2[i]));
  }
  EXPECT_GT(cells, 1000);
  EXPECT_GT(moving, cells / 2) << "the slope of the basin drives lateral flow";
  // Converged to 1e-7 m: a cell's balance closes to the head tolerance over the storage, mm.
  EXPECT_LT(largest_balance, 1e-7 * 0.2 * 1000 * 20);
  // No fixed heads or fluxes: the lateral flows cancel over the basin, so what layer 1 lost went
  // through the aquitard into layer 2, but for what the cell balances leave open (an identity up
  // to rounding); these are bounded by every head of layer 1 within the convergence limit.
  EXPECT_NEAR(into_layer_2 - out_of_layer_1, summed_balances_m3, 1e-9 * std::fabs(into_layer_2));
  EXPECT_LT(std::fabs(summed_balances_m3), cells * 1e-7 * 0.2 * kCell_m * kCell_m);
  EXPECT_NE(into_layer_2, 0);
  // The control-point file: header and one row per step with six values per layer.
  const std::string cp = r.File("output/gw_control.txt");
  EXPECT_TRUE(cp.starts_with("YY\tMM\tDD\tHH\tcontrol_point_fluxes[20][30]")) << cp;
  EXPECT_EQ(std::count(cp.begin(), cp.end(), '\n'), 6);
}

TEST(GroundwaterEndToEnd, SameFilesAtOneAndFourThreads) {
  const FlumoRun one = RunDemo("threads_1", Control(1, 4, false), "1");
  const FlumoRun four = RunDemo("threads_4", Control(1, 4, false), "4");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/gw_heads_1.asc", "output/gw_heads_2.asc", "output/gw_heads_2_old.asc",
                           "output/gw_balance_1.asc", "output/gw_balance_2.asc", "output/baseflow.asc",
                           "output/gw_control.txt", "output/qg.tab", "output/gwex.tab", "output/gwstand.tab",
                           "output/theta.txt", "output/state.txt_0"}) {
    EXPECT_FALSE(one.File(file).empty()) << file;
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
}

// A second run reads the heads of the first from its head files and their "_old" companions: its
// first sub-step starts layer 2 from the last heads of the first run (layer 1 follows the columns).
TEST(GroundwaterEndToEnd, ContinuesFromTheHeadFiles) {
  const FlumoRun first = RunDemo("restart_first", Control(1, 3, false), "2");
  ASSERT_EQ(first.exit_status, 0) << first.console;
  const FlumoRun second = RunDemo("restart_second", Control(4, 4, true), "2", first.dir);
  ASSERT_EQ(second.exit_status, 0) << second.console;
  const std::vector<double> last = Grid(first, "gw_heads_2.asc");
  const std::vector<double> start = Grid(second, "gw_heads_2_old.asc");
  int cells = 0;
  for (std::size_t i = 0; i < last.size(); ++i) {
    if (last[i] == -9999) continue;
    ++cells;
    EXPECT_EQ(start[i], last[i]) << i;
  }
  EXPECT_GT(cells, 1000);
}

// Dump mode through the program: a layer 1 that conducts like gravel moves more than 10 mm of
// baseflow into or out of some columns in a sub-step. With "-dumpmode:2 -closeAfterDump" the run
// writes two dump files and stops with 199; with "-dumpmode:3 -repairAfterDump" it writes three,
// sets the baseflow back, says so three times (the third with the closing words) and ends
// normally.
TEST(GroundwaterEndToEnd, DumpModeWritesAtMostTheFilesAsked) {
  std::string control = Control(1, 3, false);
  for (const char* axis : {"gw_k_x_1", "gw_k_y_1"}) {
    const std::string from = std::string(axis) + " fillcode = 0 readcode = 0 defaultValue = 0.0002";
    control = Replaced(control, from, std::string(axis) + " fillcode = 0 readcode = 0 defaultValue = 0.05");
  }
  auto dumps = [](const FlumoRun& r) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(r.dir)) {
      if (e.path().extension() != ".dmp") continue;
      ++n;
      EXPECT_TRUE(e.path().filename().string().starts_with("dgw_dump_row_")) << e.path();
    }
    return n;
  };
  const FlumoRun stop = RunDemo("dump_close", control, "4", {}, " -dumpmode:2 -closeAfterDump");
  EXPECT_EQ(stop.exit_status, 199) << stop.console;
  EXPECT_EQ(dumps(stop), 2);
  EXPECT_NE(stop.File("Flumo_Diag.xml").find(" a dumpfile has been written and Flumo aborts now."), std::string::npos);

  const FlumoRun repair = RunDemo("dump_repair", control, "4", {}, " -dumpmode:3 -repairAfterDump");
  ASSERT_EQ(repair.exit_status, 0) << repair.console;
  EXPECT_EQ(dumps(repair), 3);
  const std::string diag = repair.File("Flumo_Diag.xml");
  int said = 0;
  for (std::size_t at = diag.find("setting the misbehaving parameter back"); at != std::string::npos;
       at = diag.find("setting the misbehaving parameter back", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 3);
  EXPECT_NE(diag.find("continuing from now on without that message..."), std::string::npos);
}

// A run that fails at set-up, late (a routing description naming a subbasin that does not exist)
// or on the control-point file itself, leaves the control-point file of the run before as it was.
TEST(GroundwaterEndToEnd, SetUpFailureLeavesTheEarlierControlPointFile) {
  const FlumoRun good = RunDemo("setup_failure", Control(1, 2, false), "2");
  ASSERT_EQ(good.exit_status, 0) << good.console;
  const std::string before = good.File("output/gw_control.txt");
  ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 3) << before;

  const struct {
    const char* name;
    const char* from;
    const char* to;
    int code;           // 0: any failure
    const char* fatal;  // on standard error
  } cases[] = {
      {"late set-up error", "  OL 3 kh = 8", "  OL 99 kh = 8", 0, "FATAL: "},
      {"control-point path", "gw_control.txt         # control-point file",
       "no_such_folder/gw_control.txt # control-point file", 62,
       "FATAL: error opening file for gw-fluxes (single point) \n-> check disk space or user rights\n"
       "output/no_such_folder/gw_control.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(good.dir / "control.ini", Replaced(Control(1, 2, false), c.from, c.to));
    const FlumoRun failed = RunFlumo(good.dir, "control.ini");
    EXPECT_NE(failed.exit_status, 0);
    if (c.code != 0) { EXPECT_EQ(failed.exit_status, c.code); }
    EXPECT_NE(failed.console.find(c.fatal), std::string::npos) << failed.console;
    EXPECT_EQ(failed.File("output/gw_control.txt"), before);
  }
  EXPECT_FALSE(fs::exists(good.dir / "output" / "no_such_folder"));
}

}  // namespace

}  // namespace groundwater_e2e_test
