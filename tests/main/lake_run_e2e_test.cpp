// Lake 1 of the demo basin as an SP element of subbasin 3 with the lake model on, over the first ten
// days of May 2000: twelve cells on the river (tests/fixtures/lake_run, grids and reference numbers
// from make_reference.py), 72400 m3 at the start, a linear volume-outflow rule, hourly sub-steps.
// The lake's file against the independent level-volume table and a step-by-step recomputation of
// its operation, the balance of every step, the level in the ponding storage, a run split in two
// through the state, and the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace lake_run_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";
const fs::path kLake = fs::path(FLUMO_FIXTURES) / "lake_run";

constexpr double kCellArea = 1e4;        // m2
constexpr double kTopVolume = 326200;    // m3 under the common top (1383 m), from the reference table
constexpr double kTopOutflow = 0.377546; // m3/s: Q = V / k with k = 10 days (to six digits)
constexpr double kSubStep = 3600;        // s
constexpr double kStep = 86400;          // s

struct Reference {
  double top = 0, start_level = 0, start_volume = 0;
  struct Cell {
    int row = 0, col = 0;
    double ground = 0, pond_mm = 0;
  };
  std::vector<Cell> cells;
  std::vector<double> levels, volumes;  // decreasing

  // Linear between the rows of the table, continued above the top along the two top rows.
  double Level(double v) const {
    std::size_t i = 1;
    while (i + 1 < volumes.size() && v < volumes[i]) ++i;
    return ((volumes[i - 1] - v) * levels[i] + (v - volumes[i]) * levels[i - 1]) / (volumes[i - 1] - volumes[i]);
  }
  int WetCells(double level) const {
    return static_cast<int>(std::count_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.ground < level; }));
  }
};

Reference ReadReference() {
  Reference r;
  std::istringstream in(ReadFile(kLake / "reference.txt"));
  std::string key;
  int count = 0;
  while (in >> key) {
    if (key == "top") in >> r.top;
    if (key == "start_level") in >> r.start_level;
    if (key == "start_volume") in >> r.start_volume;
    if (key == "cells") in >> count;
    if (key == "cell") {
      Reference::Cell c;
      in >> c.row >> c.col >> c.ground >> c.pond_mm;
      r.cells.push_back(c);
    }
    if (key == "table") {
      in >> count;
      r.levels.resize(static_cast<std::size_t>(count));
      r.volumes.resize(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) in >> r.levels[static_cast<std::size_t>(i)] >> r.volumes[static_cast<std::size_t>(i)];
    }
  }
  return r;
}

struct Period {
  int first_day = 1;  // May
  int last_day = 10;
  bool warm = false;  // continue from the state files in the working directory
};

// The demo with ponding on, the lake grids and section, the SP element and its rule; grids in binary
// doubles and the state grids of the unsaturated zone written at the end, so that a second part can
// start from them.
std::string Control(const Period& p, bool lean) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text, "24          # start hour\n1           # start day\n1           # start month",
                  "24\n" + std::to_string(p.first_day) + "\n5");
  text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month",
                  "24\n" + std::to_string(p.last_day) + "\n5");
  text = Replaced(text, "0                      # ponding: off", "1                      # ponding: on");
  text = Replaced(text, "WriteAsciiGrids = 1\nWriteDoubleGrids = 0", "WriteAsciiGrids = 0\nWriteDoubleGrids = 1");
  for (const char* grid : {"hgeo.stack", "gwtheta.asc", "baseflow.asc", "pond.asc"}) {
    text = Replaced(text, std::string(grid) + "\n0\n", std::string(grid) + "\n3\n");
  }
  const std::size_t at = text.find("[standard_grids]\n");
  std::istringstream count_line(text.substr(at + 17));
  int count = 0;
  count_line >> count;
  text.replace(at, text.find('\n', at + 17) + 1 - at,
               "[standard_grids]\n" + std::to_string(count + 2) +
                   "\nmax_pond.asc  max_ponding_storage  fillcode = 0  writecode = 0\n"
                   "lake.asc  lake_codes  fillcode = 0  writecode = 0\n");
  const std::string tributary = "L = 2200, AE = 5.30\n";
  text = Replaced(text, tributary,
                  tributary + "  SP 1 file = lake_1.txt V0 = 72400 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 3600\n");
  if (lean) {
    // The split run: the soil, the surface and the routing carry the lake's state; snow,
    // interception, silting-up and irrigation (with states of their own) are off.
    text = Replaced(text, "[snow_model]\n1", "[snow_model]\n0");
    text = Replaced(text, "[interception_model]\n1", "[interception_model]\n0");
    text = Replaced(text, "[SiltingUpModel]\n1", "[SiltingUpModel]\n0");
    text = Replaced(text, "[irrigation]\n1", "[irrigation]\n0");
    // No baseflow in subbasin 3: the columns under the lake stay saturated. (A warm start leaves
    // the columns of lake cells as the state has them; tests/main/split_run_dates_e2e_test.cpp
    // splits runs with baseflow under the lake.)
    text = Replaced(text, "1 1 1                  # QB-Red.Faktor, maximum baseflow",
                    "0 1 1                  # QB-Red.Faktor, maximum baseflow");
  }
  if (p.warm) {
    text = Replaced(text, "0                      # read mode: cold start", "1                      # read mode");
    text = Replaced(text, "0                             # readgrid: start dry", "1                             # readgrid");
  }
  std::ostringstream rule;
  rule.precision(17);
  rule << "\n[lake_model]\n1   lake switch\n1   initialization method\n0\n0\n" << (p.warm ? 1 : 0)
       << "   readgrids\n\n[abstraction_rule_reservoir_1]\n2\n0 0\n" << kTopVolume << " " << kTopOutflow << "\n";
  return text + rule.str();
}

FlumoRun RunLake(const std::string& name, const Period& p, bool lean, const char* threads,
                 const fs::path& state_from = {}) {
  const fs::path dir = FreshDir("lake_run_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  for (const char* grid : {"lake.asc", "max_pond.asc"}) fs::copy(kLake / grid, dir / grid);
  // The state files of a first part are read from the working directory.
  if (!state_from.empty()) {
    for (const auto& entry : fs::directory_iterator(state_from)) {
      if (entry.is_regular_file()) fs::copy(entry.path(), dir / entry.path().filename());
    }
  }
  WriteFile(dir / "control.ini", Control(p, lean));
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}, {"OMP_WAIT_POLICY", "passive"}};
  return RunFlumo(dir, "control.ini");
}

// Cell values of a binary double grid written by the program, row by row from the top: its header
// begins with the column and row counts, the cells fill the end of the file.
std::vector<double> DoubleGrid(const fs::path& file, long& cols) {
  const std::string bytes = ReadFile(file);
  std::vector<double> values(bytes.size() / sizeof(double));
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(values.size() * sizeof(double)),
            reinterpret_cast<char*>(values.data()));
  if (values.size() < 2) return {};
  cols = static_cast<long>(values[0]);
  const auto cells = static_cast<std::size_t>(values[0] * values[1]);
  return cells <= values.size() ? std::vector<double>(values.end() - static_cast<long>(cells), values.end())
                                : std::vector<double>{};
}

TEST(LakeRun, LakeFileFollowsItsTableOperationAndBalance) {
  const Reference ref = ReadReference();
  ASSERT_EQ(ref.cells.size(), 12u);
  ASSERT_EQ(ref.levels.size(), 458u);
  ASSERT_NEAR(ref.volumes[0], kTopVolume, 1e-6);

  const FlumoRun run = RunLake("one", Period{}, false, "1");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::string diag = run.File("Flumo_Diag.xml");
  EXPECT_NE(diag.find("lakeCellsPerMPIRank[0] 12"), std::string::npos);
  EXPECT_EQ(diag.find("FATAL"), std::string::npos);
  EXPECT_EQ(diag.find("no LAKE-grid was found"), std::string::npos);

  // The level-volume table in the working directory, to six digits.
  {
    std::istringstream table(run.File("W_V_Table_01.dat"));
    std::string line;
    std::getline(table, line);
    EXPECT_EQ(line, "waterlevel-volume-table lake 1");
    std::getline(table, line);
    EXPECT_EQ(line, "Level[m a.s.l.]\tVolume[m^3]");
    std::size_t i = 0;
    for (double level = 0, volume = 0; table >> level >> volume; ++i) {
      ASSERT_LT(i, ref.levels.size());
      EXPECT_NEAR(level, ref.levels[i], 5e-7 * std::fabs(ref.levels[i])) << "row " << i;
      EXPECT_NEAR(volume, ref.volumes[i], 5e-6 * ref.volumes[i] + 1e-9) << "row " << i;
    }
    EXPECT_EQ(i, ref.levels.size());
  }

  const std::string text = run.File("output/lake_1.txt");
  const std::string head = text.substr(0, text.find('\n'));
  EXPECT_EQ(std::count(head.begin(), head.end(), '\t'), 33) << "34 columns, no tracers in the demo";
  EXPECT_NE(text.find("\nreservoir_1\n" + head + "\n"), std::string::npos);
  const auto rows = TableValues(text);
  ASSERT_EQ(rows.size(), 10u);

  // Columns after the date: 0 W, 1 A, 2 V, 3..5 Qin m3 mm m3s, 6..8 Qout, 9..11 Irrig, 12..14 QGW,
  // 15..17 ETR, 18..20 PREC, 21..23 dV, 24..26 Abstr, 27..29 Err.
  double v_prev = ref.start_volume;
  double prec_sum = 0, err_sum = 0, in_sum = 0;
  int dry_days = 0;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::vector<double>& r = rows[n];
    ASSERT_EQ(r.size(), 30u) << "day " << n + 1;
    const double v = r[2], q_in = r[5], q_out = r[8], gw = r[12], etr = r[15], prec = r[18], dv = r[21];
    const double err = r[27];
    EXPECT_NEAR(r[0], ref.Level(v), 0.006) << "W is the level of V (six digits), day " << n + 1;
    // The water the cells held at the start of the step, before the inflow and the release.
    const double v_cells = v - r[3] + r[6];
    EXPECT_NEAR(r[1], kCellArea * ref.WetCells(ref.Level(v_cells)), 1e-6) << "A: wet cells, day " << n + 1;
    // The operation: 24 hourly Euler sub-steps of Q = V / k from the cells' water and the inflow.
    double w = v_cells, q_sum = 0;
    for (int i = 0; i < 24; ++i) {
      const double v1 = w + q_in * kSubStep;
      const double q = v1 * kTopOutflow / kTopVolume;
      w = v1 - q * kSubStep;
      q_sum += q;
    }
    EXPECT_NEAR(q_out, q_sum / 24, 2e-5 * q_out) << "day " << n + 1;
    EXPECT_NEAR(v, w, 2e-5 * v) << "day " << n + 1;
    // The step's balance: dV the sum of the terms, and the volume's change dV plus Err.
    EXPECT_NEAR(dv, r[3] + gw + prec - etr - r[9] - r[24] - r[6], 1e-5 * (std::fabs(dv) + r[3])) << "day " << n + 1;
    EXPECT_NEAR(v - v_prev, dv + err, 2e-5 * v) << "day " << n + 1;
    // mm over the lake area and m3/s over the day.
    EXPECT_NEAR(r[19], prec / r[1] * 1000, 1e-5 * (1 + r[19])) << "day " << n + 1;
    EXPECT_NEAR(r[20], prec / kStep, 1e-5 * (1e-9 + r[20])) << "day " << n + 1;
    EXPECT_EQ(r[9], 0);
    EXPECT_EQ(r[24], 0);
    // On a dry day while the lake keeps the six cells it started on, the cells changed by
    // evaporation and the groundwater term alone: nothing is left for Err.
    const bool dry = prec == 0 && n > 0 && r[1] == 6 * kCellArea;
    if (dry) { EXPECT_NEAR(err, 0, 1e-3) << "day " << n + 1; }
    dry_days += dry ? 1 : 0;
    prec_sum += prec;
    err_sum += err;
    in_sum += r[3];
    v_prev = v;
  }
  EXPECT_GT(prec_sum, 0) << "rain falls on the lake";
  EXPECT_GE(dry_days, 1);
  // On rainy days and when the lake spreads, Err books what the columns under the lake cells did
  // beyond rain, evaporation and the groundwater term: a small share of the lake's water.
  EXPECT_LT(std::fabs(err_sum), 5e-3 * (in_sum + prec_sum)) << err_sum;

  // The ponding storage written at the end holds the lake cells' water after the last soil step,
  // before the routing levelled it: the volume the lake took in on the last day, nearly flat.
  long cols = 0;
  const std::vector<double> pond = DoubleGrid(run.dir / "output" / "pond.asc", cols);
  ASSERT_EQ(pond.size(), 2400u);
  const std::vector<double>& last = rows.back();
  const double v_cells = last[2] - last[3] + last[6];
  const double level = ref.Level(v_cells);
  double water = 0;
  for (const Reference::Cell& c : ref.cells) {
    const double cell = pond[static_cast<std::size_t>((c.row - 1) * cols + c.col - 1)];
    water += cell / 1000 * kCellArea;
    EXPECT_NEAR(cell, std::max(0.0, (level - c.ground) * 1000), 1.0) << c.row << " " << c.col;
  }
  EXPECT_NEAR(water, v_cells, 1.0);

  const FlumoRun four = RunLake("four", Period{}, false, "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/lake_1.txt", "output/routed_discharge.tab", "output/pond.asc", "output/state.txt_0",
                           "W_V_Table_01.dat"}) {
    EXPECT_TRUE(run.File(file) == four.File(file)) << file;
  }
}

// Rows of a table as numbers (date and values), after its header lines.
std::vector<std::vector<double>> Numbers(const std::string& text, int header_lines) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < header_lines && std::getline(in, line); ++k) {
  }
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double x; fields >> x;) row.push_back(x);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Days 6 to 10 continued from the state of days 1 to 5 (the soil's state grids in binary doubles,
// the storage content file with its six digits: the lake's volume, the routing's buffers and the
// flow-time zones) give the rows of one long run to the state file's precision. The lake's volume
// comes from the routing state: the saved ponding was taken before the last step levelled the lake.
TEST(LakeRun, RunSplitThroughTheStateEqualsOneLongRun) {
  const FlumoRun whole = RunLake("whole", Period{1, 10, false}, true, "2");
  ASSERT_EQ(whole.exit_status, 0) << whole.console;
  const FlumoRun first = RunLake("first", Period{1, 5, false}, true, "2");
  ASSERT_EQ(first.exit_status, 0) << first.console;
  const FlumoRun second = RunLake("second", Period{6, 10, true}, true, "2", first.dir / "output");
  ASSERT_EQ(second.exit_status, 0) << second.console;
  EXPECT_EQ(second.File("Flumo_Diag.xml").find("FATAL"), std::string::npos);

  struct Table {
    const char* file;
    int header_lines;
  };
  for (const Table t : {Table{"output/lake_1.txt", 3}, Table{"output/routed_discharge.tab", 3}}) {
    const auto long_rows = Numbers(whole.File(t.file), t.header_lines);
    const auto part_rows = Numbers(second.File(t.file), t.header_lines);
    ASSERT_EQ(part_rows.size(), 5u) << t.file;
    ASSERT_EQ(long_rows.size(), 10u) << t.file;
    for (std::size_t n = 0; n < part_rows.size(); ++n) {
      const std::vector<double>& a = long_rows[n + 5];
      const std::vector<double>& b = part_rows[n];
      ASSERT_EQ(a.size(), b.size()) << t.file;
      for (std::size_t c = 0; c < a.size(); ++c) {
        EXPECT_NEAR(a[c], b[c], 2e-5 * std::max(std::fabs(a[c]), std::fabs(b[c])) + 0.05)
            << t.file << " day " << n + 6 << " column " << c;
      }
    }
  }
  long cols = 0;
  const std::vector<double> long_pond = DoubleGrid(whole.dir / "output" / "pond.asc", cols);
  const std::vector<double> part_pond = DoubleGrid(second.dir / "output" / "pond.asc", cols);
  ASSERT_EQ(long_pond.size(), part_pond.size());
  for (std::size_t i = 0; i < long_pond.size(); ++i) EXPECT_NEAR(long_pond[i], part_pond[i], 0.01) << "cell " << i;
}

// A lake must lie within the subbasin of its routing stretch, and its number must mark cells: the
// run stops during set-up with 224 and says which lake.
TEST(LakeRun, MisplacedLakesStopTheRun) {
  struct Case {
    std::string name;
    std::string element;  // replaces the lake's SP element of subbasin 3
    std::string outlet;   // SP element added to the stretch of subbasin 5
    std::string message;
  };
  const std::string element = "  SP 1 file = lake_1.txt V0 = 72400 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 3600\n";
  const std::vector<Case> cases{
      {"number_without_cells", Replaced(element, "SP 1", "SP 2"), "", "Lake 2 has no cell in the grid lake_codes"},
      {"other_subbasin", "", element, "Lake 1 must be located completely within subbasin 5."},
  };
  for (const Case& c : cases) {
    const fs::path dir = FreshDir("lake_run_error_" + c.name);
    for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
    fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
    fs::create_directories(dir / "output" / "grids");
    for (const char* grid : {"lake.asc", "max_pond.asc"}) fs::copy(kLake / grid, dir / grid);
    std::string text = Replaced(Control(Period{1, 2, false}, false), element, c.element);
    const std::string outlet_channel = "L = 2000, AE = 11.98\n";
    text = Replaced(text, outlet_channel, outlet_channel + c.outlet);
    WriteFile(dir / "control.ini", text);
    const FlumoRun run = RunFlumo(dir, "control.ini");
    EXPECT_EQ(run.exit_status, 224) << c.name << run.console;
    EXPECT_NE(run.File("Flumo_Diag.xml").find(c.message), std::string::npos) << c.name;
    EXPECT_NE(run.console.find("Program aborted with exit code 224"), std::string::npos) << c.name;
  }
}

}  // namespace

}  // namespace lake_run_e2e_test
