// A warm start of the demo from state grids and stacks that hold a value no run can leave there:
// nan, or a water content of 5 or -5 (the demo's soils hold 0.05 to 0.43), a negative storage
// (beyond a round-off below 0, which continues). The continued run stops before its first step with code 71 and a FATAL entry naming the file, the
// cell and the layer; the untouched state continues with 0.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "split_run_support.h"

namespace warm_start_state_e2e_test {

namespace {

namespace fs = std::filesystem;

// The first part (1 to 3 January) writes every state grid and stack; the second continues from them.
std::string Control(bool continuing) {
  if (!continuing) return split_run::WithStateWritten(split_run::DemoOver({1, 1, 2000}, {3, 1, 2000}));
  return split_run::ContinuingFromState(split_run::WithStateWritten(split_run::DemoOver({4, 1, 2000}, {5, 1, 2000})));
}

// The first part, run once for every case.
const fs::path& FirstPartOutput() {
  static const fs::path output = [] {
    const FlumoRun first = split_run::RunIn(split_run::DemoFolder("warm_state_first", Control(false)), "2");
    EXPECT_EQ(first.exit_status, 0) << first.console;
    return first.dir / "output";
  }();
  return output;
}

// One value of a grid or stack file replaced: the first cell in row order whose value at level
// (0 for a grid) is not the nodata value. Returns the cell's row and column (from 1).
struct Cell {
  long row = 0, column = 0;
};
Cell ReplaceFirstValue(const fs::path& file, int level, const std::string& value) {
  const std::string text = ReadFile(file);
  // Token boundaries of the whole file.
  std::vector<std::pair<std::size_t, std::size_t>> tokens;
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    if (at > start) tokens.emplace_back(start, at - start);
  }
  const auto token = [&](std::size_t n) { return text.substr(tokens[n].first, tokens[n].second); };
  // A grid has six header pairs; a stack begins with "stack_ncols" and has twelve, the last the
  // number of levels.
  const bool stack = token(0).rfind("stack", 0) == 0;
  const std::size_t header = stack ? 24 : 12;
  long ncols = 0, levels = 0;
  double nodata = 0;
  for (std::size_t n = 0; n + 1 < header; n += 2) {
    std::string key = token(n);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == "ncols" || key == "stack_ncols") ncols = std::atol(token(n + 1).c_str());
    if (key.rfind("nodata", 0) == 0) nodata = std::atof(token(n + 1).c_str());
  }
  if (stack) levels = std::atol(token(header - 1).c_str());
  const std::size_t per_cell = static_cast<std::size_t>(levels) + 1;
  EXPECT_GT(ncols, 0) << file;
  for (std::size_t cell = 0; header + cell * per_cell + per_cell <= tokens.size(); ++cell) {
    const std::size_t n = header + cell * per_cell + static_cast<std::size_t>(level);
    if (std::atof(token(n).c_str()) == nodata) continue;
    WriteFile(file, text.substr(0, tokens[n].first) + value + text.substr(tokens[n].first + tokens[n].second));
    return {static_cast<long>(cell) / ncols + 1, static_cast<long>(cell) % ncols + 1};
  }
  ADD_FAILURE() << "no value in " << file;
  return {};
}

struct StateCase {
  const char* name;
  const char* file;  // "" for the untouched state
  int level;
  const char* value;
  const char* quantity;  // "<file> (<quantity>) read by <module>"
  const char* fault;     // after "holds <value>, "
};

constexpr const char* kThetaRange = "outside the residual and saturated water contents of its soil and layer [";
constexpr const char* kNotFinite = "which is no finite number";
constexpr const char* kNegative = "which is negative: no storage can hold it";

class WarmStartState : public testing::TestWithParam<StateCase> {};

TEST_P(WarmStartState, AValueNoRunLeavesStopsTheRunNamingFileCellAndLayer) {
  const StateCase& c = GetParam();
  const fs::path dir = split_run::DemoFolder(std::string("warm_state_") + c.name, Control(true), FirstPartOutput());
  Cell cell;
  if (*c.file) cell = ReplaceFirstValue(dir / c.file, c.level, c.value);
  const FlumoRun r = split_run::RunIn(dir, "4");
  // No fault: the state continues (a round-off below 0 is no negative storage).
  if (!*c.file || !*c.fault) {
    EXPECT_EQ(r.exit_status, 0) << r.console;
    return;
  }
  // A value that is no number may already be refused by the grid and stack readers (code 22, naming
  // the file and the cell); the state check refuses it otherwise, and every value out of range.
  const bool not_a_number = std::string(c.fault) == kNotFinite;
  if (not_a_number && r.exit_status == 22) {
    EXPECT_NE(r.console.find(c.file), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("row " + std::to_string(cell.row)), std::string::npos) << r.console;
    return;
  }
  EXPECT_EQ(r.exit_status, 71) << r.console;
  std::ostringstream expected;
  expected << "FATAL: error in the state file " << c.file << " (" << c.quantity << " for a continued run: row "
           << cell.row << ", column " << cell.column;
  if (c.level > 0 || std::string(c.file).find(".stack") != std::string::npos) expected << ", layer " << c.level;
  expected << " holds " << c.value << ", " << c.fault;
  EXPECT_NE(r.console.find(expected.str()), std::string::npos) << expected.str() << "\n" << r.console;
  EXPECT_FALSE(r.Has("output/qg.tab") && !r.File("output/qg.tab").empty()) << "no step was run";
}


INSTANTIATE_TEST_SUITE_P(
    Cases, WarmStartState,
    testing::Values(StateCase{"untouched", "", 0, "", "", ""},
                    StateCase{"theta_nan", "theta.stack", 1, "nan", "water contents in m3/m3) read by unsatzon_model",
                              kNotFinite},
                    StateCase{"theta_5", "theta.stack", 1, "5", "water contents in m3/m3) read by unsatzon_model",
                              kThetaRange},
                    StateCase{"theta_minus_5", "theta.stack", 3, "-5",
                              "water contents in m3/m3) read by unsatzon_model", kThetaRange},
                    StateCase{"heads_inf", "hh.stack", 2, "inf", "hydraulic heads in m) read by unsatzon_model",
                              kNotFinite},
                    StateCase{"gwlevel_minus_5", "gwlevel.asc", 0, "-5",
                              "layer of the groundwater table) read by unsatzon_model", kNegative},
                    StateCase{"snow_minus_5", "snowstorage_solid.asc", 0, "-5",
                              "snowstorage_solid) read by snow_model", kNegative},
                    // The round-off a store left below 0 when it gave up its whole content (an
                    // ulp of 64) continues; a billionth of a mm below 0 is no round-off.
                    StateCase{"snow_round_off", "snowstorage_solid.asc", 0, "-7.105427357601002e-15", "", ""},
                    StateCase{"snow_minus_1e_minus_9", "snowstorage_solid.asc", 0, "-1e-09",
                              "snowstorage_solid) read by snow_model", kNegative},
                    StateCase{"interception_minus_5", "interception_storage.asc", 0, "-5",
                              "interception storage in mm of layer 0) read by interception_model", kNegative},
                    StateCase{"gwstand_nan", "gwstand.asc", 0, "nan",
                              "distance of the groundwater table in m) read by unsatzon_model", kNotFinite},
                    StateCase{"kinetic_energy_minus_5", "kinetic_energy.asc", 0, "-5",
                              "KineticEnergy) read by SiltingUpModel", kNegative},
                    StateCase{"surface_storage_minus_5", "surface_storage.asc", 0, "-5",
                              "surface storage in mm) read by SiltingUpModel", kNegative}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace warm_start_state_e2e_test
