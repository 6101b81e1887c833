// The demo basin with a reservoir and an abstraction at its outlet (subbasin 5): the reservoir's and
// the abstraction's files, the reservoir recomputed step by step from its own inflow column, its
// water balance, and the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace reservoir_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// Reservoir: Q = V / k with k = 2 days (a two-row table), sub-steps of one hour, 150000 m3 at
// the start. Abstraction: 20 % of what the stored water as a flow exceeds 0.05 m3/s, at most 0.5 m3/s.
constexpr double kStartVolume = 150000;  // m3
constexpr double kTop = 1e8;             // m3
constexpr double kTopOutflow = kTop / 172800;
constexpr double kSubStep = 3600;  // s

std::string DemoControl() {
  std::string text = Replaced(ReadFile(kDemo / "control.ini"),
                              "24          # end hour\n31          # end day\n12          # end month",
                              "24          # end hour\n29          # end day\n2           # end month");
  const std::string outlet = "  OL 3 kh = 8";
  const std::size_t at = text.find(outlet);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) {
    text.insert(text.find('\n', at) + 1,
                "  AL 1 = extern abstraction_1.txt 0.05 0.2 0.5 m3/s\n  SP 1 file = reservoir_1.txt V0 = 150000 "
                "C0 = 0 0 0 0 0 0 0 0 0 dTmin = 3600\n");
  }
  std::ostringstream rule;
  rule.precision(17);
  rule << "\n[abstraction_rule_reservoir_1]\n2\n0 0\n" << kTop << " " << kTopOutflow << "\n";
  return text + rule.str();
}

FlumoRun RunDemo(const std::string& name, const char* threads, const std::string& control = DemoControl(),
                 const fs::path& state_from = {}) {
  const fs::path dir = FreshDir("reservoir_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  // The state files of a first part are read from the working directory.
  if (!state_from.empty()) {
    for (const auto& entry : fs::directory_iterator(state_from)) {
      if (entry.is_regular_file()) fs::copy(entry.path(), dir / entry.path().filename());
    }
  }
  WriteFile(dir / "control.ini", control);
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(dir, "control.ini");
}

TEST(ReservoirEndToEnd, DemoOutletReservoirAndAbstraction) {
  const FlumoRun one = RunDemo("one", "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  const std::string reservoir_text = one.File("output/reservoir_1.txt");
  ASSERT_TRUE(reservoir_text.starts_with("YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\t"))
      << reservoir_text.substr(0, 100);
  EXPECT_NE(reservoir_text.find("\nreservoir_1\nYY\tMM"), std::string::npos);
  const std::string head = reservoir_text.substr(0, reservoir_text.find('\n'));
  EXPECT_EQ(std::count(head.begin(), head.end(), '\t'), 33) << "34 columns";
  EXPECT_TRUE(head.ends_with("\tErr[m3]\tErr[mm]\tErr[m3s]")) << head;
  const std::string abstraction_text = one.File("output/abstraction_1.txt");
  EXPECT_TRUE(abstraction_text.starts_with("YY\tMM\tDD\tHH\tm^3/s\nabstraction_1\nYY\tMM\tDD\tHH\tm^3/s\n"))
      << abstraction_text.substr(0, 100);

  const auto res = TableValues(reservoir_text);
  const auto abs = TableValues(abstraction_text);
  ASSERT_EQ(res.size(), 60u);
  ASSERT_EQ(abs.size(), 60u);
  // Columns after the date: 0 W, 1 A, 2 V, 3..5 Qin m3 mm m3s, 6..8 Qout, 9..11 Irrig, ..., 24..26 Abstr.
  const double dt = 86400;
  double v_prev = kStartVolume;
  for (std::size_t n = 0; n < res.size(); ++n) {
    const std::vector<double>& r = res[n];
    ASSERT_EQ(r.size(), 30u) << "day " << n + 1;
    const double v = r[2], qin = r[5], qout = r[8], abstr_m3 = r[24];
    // The abstraction of the step: its file in m3/s, the reservoir's column in m3.
    EXPECT_NEAR(abstr_m3, abs[n][0] * dt, 1e-5 * (1 + abstr_m3)) << "day " << n + 1;
    // Independent recomputation from the previous volume, the abstraction and the inflow: the
    // abstraction leaves first, then 24 hourly Euler sub-steps of the linear table.
    const double available = v_prev / dt;  // m3/s
    const double take = available >= 0.05 ? std::min(0.5, 0.2 * (available - 0.05)) : 0.0;
    EXPECT_NEAR(abs[n][0], take, 1e-5 * (1 + take)) << "day " << n + 1;
    double w = std::max(0.0, v_prev - take * dt);
    double q_sum = 0;
    const int steps = static_cast<int>(dt / kSubStep);
    for (int i = 0; i < steps; ++i) {
      const double v1 = w + qin * kSubStep;
      const double q = v1 / 172800;
      w = v1 - q * kSubStep;
      q_sum += q;
    }
    const double q_mean = q_sum / steps;
    EXPECT_NEAR(qout, q_mean, 2e-5 * q_mean) << "day " << n + 1;
    EXPECT_NEAR(v, w, 2e-5 * w) << "day " << n + 1;
    // Balance of the step: dV = Qin - Qout - Abstr (m3), within the file's six digits.
    EXPECT_NEAR(v - v_prev, r[3] - r[6] - abstr_m3, 2e-5 * (v + r[3])) << "day " << n + 1;
    EXPECT_EQ(r[0], 0) << "no level";
    EXPECT_EQ(r[4], 0) << "no mm without a lake area";
    v_prev = v;
  }

  // The outlet's routed discharge is the reservoir's release.
  const std::string routed = one.File("output/routed_discharge.tab");
  std::istringstream lines(routed);
  std::string line;
  for (int i = 0; i < 4; ++i) std::getline(lines, line);
  std::istringstream first(line);
  std::vector<double> row;
  for (double x = 0; first >> x;) row.push_back(x);
  ASSERT_GE(row.size(), 6u) << line;
  EXPECT_NEAR(row[5], res[0][8], 1e-3 * res[0][8]) << line;

  const FlumoRun four = RunDemo("four", "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/reservoir_1.txt", "output/abstraction_1.txt", "output/routed_discharge.tab"}) {
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
}

// With two tracers (as in the tracer chain: 1 in the rain, the soil and the groundwater, so every
// inflow carries 1) the reservoir starts with none: its columns for "cl_" and "rn_" follow the mixing
// of the stored water with the inflow, the conservative tracer's mass closes every day and reaches
// the inflow's 1, and the routed value at the outlet is the reservoir's. Both leave with the
// evaporating water, so that decay alone sets them apart (a tracer left behind by evaporation is
// concentrated in the soil, over a day's evapotranspiration more than its decay takes).
TEST(ReservoirEndToEnd, TracerColumnsMixWithTheInflow) {
  std::string text = Replaced(DemoControl(), "  AL 1 = extern abstraction_1.txt 0.05 0.2 0.5 m3/s\n", "");
  text = Replaced(text, "[substance_transport]\n0           # number of tracers\n",
                  "[substance_transport]\n2           # number of tracers\n"
                  "Cl  non_radioactive evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 gwini = 1 "
                  "statcode = 2001 gridcode = 0 path = ./ statext = tab gridext = asc\n"
                  "Rn  radioactive half_time = 30 d evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 "
                  "gwini = 1 statcode = 2001 gridcode = 0 path = ./ statext = tab gridext = asc\n");
  // Surface routing's tracer path is checked on its own; here the chain runs without it.
  text = Replaced(text, "[SurfaceRoutingModel]\n1 ", "[SurfaceRoutingModel]\n0 ");
  text = WithStandardGrids(text,
                           "cl_in.asc  concflux_tracer_1_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n"
                           "rn_in.asc  concflux_tracer_2_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n");
  const FlumoRun run = RunDemo("tracers", "2", text);
  ASSERT_EQ(run.exit_status, 0) << run.console;

  const std::string file = run.File("output/reservoir_1.txt");
  const std::string head = file.substr(0, file.find('\n'));
  EXPECT_TRUE(head.ends_with("\tErr[m3]\tErr[mm]\tErr[m3s]\tcl_\trn_")) << head;
  EXPECT_NE(file.find("\nreservoir_1\n" + head + "\n"), std::string::npos);
  const auto rows = TableValues(file);
  const auto routed = TableValues(run.File("output/cl_routi.tab"));
  ASSERT_EQ(rows.size(), 60u);
  ASSERT_EQ(routed.size(), 60u);
  double v_prev = kStartVolume, c_prev = 0;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::vector<double>& r = rows[n];
    ASSERT_EQ(r.size(), 32u) << "day " << n + 1;
    const double v = r[2], in = r[3], out = r[6], cl = r[30], rn = r[31];
    // Mass of the stored water and the inflow = mass of the new store and the outflow.
    EXPECT_NEAR(cl * (v + out), c_prev * v_prev + 1.0 * in, 2e-5 * (v + out)) << "day " << n + 1;
    EXPECT_NEAR(routed[n][1], cl, 1e-5) << "the outlet (subbasin 5) carries the reservoir's water, day " << n + 1;
    EXPECT_GE(rn, 0.0);
    EXPECT_LT(rn, cl + 1e-12) << "the radioactive tracer decays on its way, day " << n + 1;
    v_prev = v;
    c_prev = cl;
  }
  EXPECT_LT(rows[0][30], 0.9) << "the reservoir starts without tracer";
  EXPECT_NEAR(rows.back()[30], 1.0, 1e-5) << "and reaches the inflow's concentration";
}

// The reservoir and the abstraction of the first test, days 11 to 20 continued from the state of
// days 1 to 10 (the soil's grids in binary doubles, the storage content file with its six digits,
// in which the reservoir keeps its volume) against one run of 20 days. Snow, interception,
// silting-up and irrigation, with states of their own, are off.
TEST(ReservoirEndToEnd, RunSplitThroughTheStateEqualsOneLongRun) {
  auto control = [](int first_day, int last_day, bool warm) {
    std::string text = Replaced(DemoControl(), "24          # end hour\n29          # end day\n2           # end month",
                                "24\n" + std::to_string(last_day) + "\n1");
    text = Replaced(text, "24          # start hour\n1           # start day\n1           # start month",
                    "24\n" + std::to_string(first_day) + "\n1");
    text = Replaced(text, "WriteAsciiGrids = 1\nWriteDoubleGrids = 0", "WriteAsciiGrids = 0\nWriteDoubleGrids = 1");
    for (const char* grid : {"hgeo.stack", "gwtheta.asc", "baseflow.asc"}) {
      text = Replaced(text, std::string(grid) + "\n0\n", std::string(grid) + "\n3\n");
    }
    for (const char* section : {"[snow_model]\n", "[interception_model]\n", "[SiltingUpModel]\n", "[irrigation]\n"}) {
      text = Replaced(text, std::string(section) + "1", std::string(section) + "0");
    }
    if (warm) {
      text = Replaced(text, "0                      # read mode: cold start", "1                      # read mode");
      text = Replaced(text, "0                             # readgrid: start dry", "1                             # readgrid");
    }
    return text;
  };
  const FlumoRun whole = RunDemo("whole", "2", control(1, 20, false));
  ASSERT_EQ(whole.exit_status, 0) << whole.console;
  const FlumoRun first = RunDemo("first", "2", control(1, 10, false));
  ASSERT_EQ(first.exit_status, 0) << first.console;
  const FlumoRun second = RunDemo("second", "2", control(11, 20, true), first.dir / "output");
  ASSERT_EQ(second.exit_status, 0) << second.console;

  // The dated rows of a table (not the goodness-of-fit block at the end of the routed discharge).
  auto dated = [](const std::string& text) {
    std::vector<std::vector<double>> rows;
    for (const std::vector<double>& row : TableValues(text)) {
      if (!row.empty()) rows.push_back(row);
    }
    return rows;
  };
  for (const char* name : {"output/reservoir_1.txt", "output/abstraction_1.txt", "output/routed_discharge.tab"}) {
    std::string long_text = whole.File(name), part_text = second.File(name);
    if (const std::size_t fit = long_text.find("\n------"); fit != std::string::npos) long_text.resize(fit);
    if (const std::size_t fit = part_text.find("\n------"); fit != std::string::npos) part_text.resize(fit);
    const auto long_rows = dated(long_text);
    const auto part_rows = dated(part_text);
    ASSERT_EQ(long_rows.size(), 20u) << name;
    ASSERT_EQ(part_rows.size(), 10u) << name;
    for (std::size_t n = 0; n < part_rows.size(); ++n) {
      const std::vector<double>& a = long_rows[n + 10];
      const std::vector<double>& b = part_rows[n];
      ASSERT_EQ(a.size(), b.size()) << name;
      for (std::size_t c = 0; c < a.size(); ++c) {
        EXPECT_NEAR(a[c], b[c], 2e-5 * std::max(std::fabs(a[c]), std::fabs(b[c])) + 1e-9)
            << name << " day " << n + 11 << " column " << c;
      }
    }
  }
}

// A run that fails at set-up after the routing made its members (the reservoir's rule section is
// missing), or on a member's own file, leaves the reservoir's and the abstraction's files of the
// run before as they were; a file that cannot be made still stops the set-up, naming it.
TEST(ReservoirEndToEnd, SetUpFailureLeavesTheEarlierMemberFiles) {
  const std::string control =
      Replaced(DemoControl(), "24          # end hour\n29          # end day\n2           # end month",
               "24          # end hour\n2           # end day\n1           # end month");
  const FlumoRun good = RunDemo("setup_failure", "2", control);
  ASSERT_EQ(good.exit_status, 0) << good.console;
  const std::string reservoir = good.File("output/reservoir_1.txt");
  const std::string abstraction = good.File("output/abstraction_1.txt");
  ASSERT_EQ(TableValues(reservoir).size(), 2u);
  ASSERT_EQ(TableValues(abstraction).size(), 2u);

  const struct {
    const char* name;
    const char* from;
    const char* to;
    int code;
    const char* fatal;  // on standard error
  } cases[] = {
      {"rule missing", "[abstraction_rule_reservoir_1]", "[no_rule]", 0, "FATAL: "},
      {"reservoir path", "file = reservoir_1.txt", "file = no_such_folder/reservoir_1.txt", 37,
       "FATAL: error opening output/no_such_folder/reservoir_1.txt for reservoir 1"},
      {"abstraction path", "extern abstraction_1.txt", "extern no_such_folder/abstraction_1.txt", 37,
       "FATAL: error opening output/no_such_folder/abstraction_1.txt for abstraction 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(good.dir / "control.ini", Replaced(control, c.from, c.to));
    const FlumoRun failed = RunFlumo(good.dir, "control.ini");
    EXPECT_NE(failed.exit_status, 0);
    if (c.code != 0) { EXPECT_EQ(failed.exit_status, c.code); }
    EXPECT_NE(failed.console.find(c.fatal), std::string::npos) << failed.console;
    EXPECT_EQ(failed.File("output/reservoir_1.txt"), reservoir);
    EXPECT_EQ(failed.File("output/abstraction_1.txt"), abstraction);
  }
}

}  // namespace

}  // namespace reservoir_e2e_test
