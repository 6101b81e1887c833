// End-to-end runs of the station regression fit (methods 10 and 11), the precipitation correction
// and the regional superposition on the basin of tests/fixtures/e2e_meteo. The expected cells of
// the first record were computed independently by
// tests/fixtures/e2e_station_methods/make_reference.py; the results must not depend on the
// number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace station_methods_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBasin = fs::path(FLUMO_FIXTURES) / "e2e_meteo";
const fs::path kExpected = fs::path(FLUMO_FIXTURES) / "e2e_station_methods" / "expected_cells.txt";
const char* const kFirstTemperature = "temperature_19990628.001";
const char* const kFirstPrecipitation = "precipitation_19990628.001";

// The basin's control file with temperature by method 10 and, for the fit run, precipitation by
// method 11 (half regression, half inverse distance weighting).
std::string FitControl(bool precipitation_by_fit) {
  std::string text = ReadFile(kBasin / "control.ini");
  text = Replaced(text, "12                            # nearest station with elevation gradient\n"
                        "stations/temperature.txt\n-0.0065 1000 0.002\n",
                  "10\nstations/temperature.txt\n1000 1200 100 1 50\n");
  if (precipitation_by_fit) {
    text = Replaced(text,
                    "1                             # inverse distance weighting\nstations/precipitation.txt\n"
                    "none                          # no regression file\n",
                    "11\nstations/precipitation.txt\n1000 1200 100 1 50\n");
    const std::size_t section = text.find("[precipitation]");
    const std::string share = "0                             # share of idw";
    text.replace(text.find(share, section), share.size(), "0.5");
  }
  return text;
}

// Undercatch correction: rain above 5 degC by 1.05, snow by 1.2 (no wind speed).
std::string WithCorrection(std::string text) {
  return Replaced(text, "[precipitation_correction]\n0\n0\n1\n0\n1\n0\n",
                  "[precipitation_correction]\n1\n5\n1.05\n0\n1.2\n0\n");
}

fs::path Basin(const std::string& name, const std::string& control) {
  const fs::path dir = FreshDir("e2e_station_methods_" + name);
  CopyFixture("e2e_meteo/grids", dir);
  CopyFixture("e2e_meteo/stations", dir);
  WriteFile(dir / "control.ini", control);
  return dir;
}

FlumoRun RunWithThreads(const std::string& name, const std::string& control, const char* threads) {
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(Basin(name, control), "control.ini");
}

// Cells of an ASCII grid of the basin (6 x 5), row 1 on top.
std::vector<double> GridCells(const FlumoRun& run, const std::string& file) {
  std::istringstream in(run.File(file));
  std::string word;
  for (int k = 0; k < 12; ++k) in >> word;
  std::vector<double> cells;
  for (double v; in >> v;) cells.push_back(v);
  EXPECT_EQ(cells.size(), 30u) << file;
  cells.resize(30, NAN);
  return cells;
}
double Cell(const std::vector<double>& cells, int row, int column) {
  return cells[static_cast<std::size_t>((row - 1) * 6 + column - 1)];
}

// Checks the expected cells of one run ("fit" or "correction").
void ExpectCells(const FlumoRun& run, const std::string& which) {
  const std::vector<double> temperature = GridCells(run, kFirstTemperature);
  const std::vector<double> precipitation = GridCells(run, kFirstPrecipitation);
  int checked = 0;
  std::istringstream lines(ReadFile(kExpected));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, variable;
    int row = 0, column = 0;
    double value = 0;
    in >> name >> variable >> row >> column >> value;
    if (name != which) continue;
    const double written = Cell(variable == "temperature" ? temperature : precipitation, row, column);
    EXPECT_NEAR(written, value, 1e-5 * std::max(1.0, std::fabs(value))) << line;
    ++checked;
  }
  EXPECT_GE(checked, 8) << which;
}

// The grids and tables a run wrote.
std::set<std::string> Outputs(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("temperature") || name.starts_with("precipitation") || name.starts_with("blend"))
      names.insert(name);
  }
  return names;
}

void ExpectSameOutputs(const FlumoRun& one, const FlumoRun& four) {
  const std::set<std::string> files = Outputs(one.dir);
  EXPECT_EQ(Outputs(four.dir), files);
  EXPECT_GT(files.size(), 100u) << "a grid per step and variable, and the tables";
  for (const std::string& name : files) EXPECT_TRUE(one.File(name) == four.File(name)) << name;
}

TEST(StationMethodsEndToEnd, RegressionFitOfEveryStepAtOneAndFourThreads) {
  const std::string control = FitControl(true);
  const FlumoRun one = RunWithThreads("fit_1", control, "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  const FlumoRun four = RunWithThreads("fit_4", control, "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  ExpectCells(one, "fit");
  ExpectSameOutputs(one, four);
  EXPECT_EQ(one.console.find("not available"), std::string::npos);
}

TEST(StationMethodsEndToEnd, PrecipitationCorrectedAtTheStationsAtOneAndFourThreads) {
  const std::string control = WithCorrection(FitControl(false));
  const FlumoRun one = RunWithThreads("correction_1", control, "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  const FlumoRun four = RunWithThreads("correction_4", control, "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  ExpectCells(one, "correction");
  ExpectSameOutputs(one, four);
}

// With the superposition on, the entity is computed from the interpolated grids and the
// precipitation grid is corrected afterwards, cell by cell with the temperature grid.
TEST(StationMethodsEndToEnd, SuperposedEntityAndGridCorrection) {
  const std::string control =
      Replaced(WithCorrection(FitControl(false)), "[RegionalSuperposition]\n0\n60\n",
               "[RegionalSuperposition]\n1\n60\nNumberOfEntities = 1;\nblend {\n"
               "  entityinputgrid = temperature; regions = 1; weights = 0.5;\n"
               "  entityinputgrid = precipitation; regions = 1; weights = 0.5;\n"
               "  outputgrid = blend.asc; writecode = 2; outputtable = blend.tab; statcode = 2001;\n}\n");
  const FlumoRun one = RunWithThreads("superposition_1", control, "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  const std::vector<double> t = GridCells(one, kFirstTemperature);
  const std::vector<double> p = GridCells(one, kFirstPrecipitation);
  const std::vector<double> blend = GridCells(one, "blend_19990628.001");
  int cells = 0;
  for (std::size_t k = 0; k < 30; ++k) {
    if (t[k] == -9999) {
      EXPECT_EQ(blend[k], -9999) << k;
      continue;
    }
    // One region with weight 1 everywhere: blend = 0.5 T + 0.5 P before the correction; the
    // missing marker of a cell without a station in reach is taken as it stands and not corrected.
    const double uncorrected = 2 * blend[k] - t[k];
    if (p[k] == -1000) {
      EXPECT_NEAR(uncorrected, -1000, 1e-4) << k;
      ++cells;
      continue;
    }
    const double factor = t[k] > 5 ? 1.05 : 1.2;
    EXPECT_NEAR(p[k], factor * uncorrected, 1e-4) << k;
    ++cells;
  }
  EXPECT_EQ(cells, 22);
  EXPECT_TRUE(one.Has("blend.tab"));
  const FlumoRun four = RunWithThreads("superposition_4", control, "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  ExpectSameOutputs(one, four);
}

}  // namespace

}  // namespace station_methods_e2e_test
