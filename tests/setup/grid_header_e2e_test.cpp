// The zone grid's header on a copy of the demo basin: read by the grid reader itself, so that
// every header a grid may have gives the run the demo gives, and every header no grid can have
// stops the run at set-up, naming the file and the value, in bounded memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "split_run_support.h"

namespace grid_header_e2e_test {

namespace {

namespace fs = std::filesystem;

// A run of flumo in dir with its peak resident memory (MB).
struct MeasuredRun {
  int exit_status = -1;
  std::string console;
  double peak_mb = 0;
};

MeasuredRun RunMeasured(const fs::path& dir) {
  MeasuredRun run;
  const std::string console = (dir / ".console").string();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("OMP_NUM_THREADS", "2", 1);
    execl(FLUMO_EXE, FLUMO_EXE, "control.ini", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss: kB
  run.console = ReadFile(console);
  return run;
}

// The demo's zone grid with its six header lines replaced by header.
std::string ZoneGridWithHeader(const std::string& header) {
  std::istringstream in(ReadFile(split_run::kDemo / "grids/zones.asc"));
  std::string line;
  for (int k = 0; k < 6; ++k) std::getline(in, line);
  std::stringstream rest;
  rest << in.rdbuf();
  return header + rest.str();
}

// The values of a demo grid, row by row, with its header.
std::vector<double> GridValues(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  for (int k = 0; k < 12; ++k) in >> word;
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// A binary double grid of the demo's geometry holding values.
std::string DoubleGrid(std::vector<double> values, double cellsize = 100) {
  std::vector<double> header = {60, 40, 3456000, 5432100, cellsize, -9999, 0, 0, 0, 0, 0, 0};
  header.insert(header.end(), values.begin(), values.end());
  return std::string(reinterpret_cast<const char*>(header.data()), header.size() * sizeof(double));
}

const std::string kDemoText = split_run::DemoFiveDays();

// Keys in another order and the centre keys of the lower-left cell (valid keys of the format)
// were refused with code 24 as "nrows is 40 in grids/zones.asc but 3456000 in the zone grid
// grids/zones.asc": the run now gives the demo's tables.
TEST(ZoneGridHeaderEndToEnd, KeysInAnyOrderAndCentreKeysGiveTheDemosRun) {
  const FlumoRun demo = split_run::RunIn(split_run::DemoFolder("zone_header_demo", kDemoText), "2");
  ASSERT_EQ(demo.exit_status, 0) << demo.console;
  const fs::path dir = split_run::DemoFolder("zone_header_gis", kDemoText);
  WriteFile(dir / "grids/zones.asc",
            ZoneGridWithHeader("NODATA_value -9999\nCellSize 100\nyllcenter 5432150\nXLLCENTER 3456050\n"
                               "nrows 40\nncols 60\n"));
  const FlumoRun run = split_run::RunIn(dir, "2");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  int tables = 0;
  for (const auto& entry : fs::directory_iterator(demo.dir / "output")) {
    if (entry.path().extension() != ".tab") continue;
    ++tables;
    const std::string name = "output/" + entry.path().filename().string();
    EXPECT_TRUE(run.File(name) == demo.File(name)) << name;
  }
  EXPECT_GT(tables, 5);
}

// Headers no grid can have: each run ended with exit 0 and nan or inf in its tables, or took
// 500 MB (8000 x 8000 announced in 100 bytes), or ended in "memory allocation error 2 in
// matrix()" naming no file (9999999 x 9999999). Each now stops at set-up with code 22, naming the
// file and the value, in less than 300 MB.
TEST(ZoneGridHeaderEndToEnd, HeadersNoGridCanHaveStopAtSetUpInBoundedMemory) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> zones = GridValues(ReadFile(split_run::kDemo / "grids/zones.asc"));
  std::vector<double> dem = GridValues(ReadFile(split_run::kDemo / "grids/dem.asc"));
  dem[20 * 60 + 30] = nan;  // row 21, column 31: inside the basin
  const std::string small_header = "ncols 8000\nnrows 8000\nxllcorner 3456000\nyllcorner 5432100\ncellsize 100\n"
                                   "nodata_value -9999\n1 2 3\n";
  const struct {
    const char* name;
    const char* file;  // replaced in grids/, and named by the control file
    std::string bytes;
    const char* section;  // whose file name becomes file ("" when it stays)
    std::string message;
  } cases[] = {
      {"cellsize_1e-300", "zones.asc",
       ZoneGridWithHeader("ncols 60\nnrows 40\nxllcorner 3456000\nyllcorner 5432100\ncellsize 1e-300\n"
                          "nodata_value -9999\n"),
       "", "FATAL: the header of the grid grids/zones.asc holds cellsize 1e-300: the cell size of a grid lies within "
           "0.001 and 100000 m"},
      {"cellsize_1e300", "zones.asc",
       ZoneGridWithHeader("ncols 60\nnrows 40\nxllcorner 3456000\nyllcorner 5432100\ncellsize 1e300\n"
                          "nodata_value -9999\n"),
       "", "FATAL: the header of the grid grids/zones.asc holds cellsize 1e+300"},
      {"binary_cellsize_inf", "zones.dbl", DoubleGrid(zones, inf), "[zone_grid]",
       "FATAL: the header of the grid grids/zones.dbl holds cellsize inf, which is no finite number"},
      {"8000_in_100_bytes", "zones.asc", small_header, "",
       "FATAL: error reading ascii grid grids/zones.asc in ASCII-Format in row 1, col 4: the file ends there, after "
       "3 values, while its header announces 8000 columns x 8000 rows (ncols 8000, nrows 8000), 64000000 values"},
      {"9999999_in_100_bytes", "zones.asc",
       "ncols 9999999\nnrows 9999999\nxllcorner 3456000\nyllcorner 5432100\ncellsize 100\nnodata_value -9999\n1\n",
       "", "FATAL: the header of the grid grids/zones.asc announces 9999999 columns x 9999999 rows (ncols 9999999, "
           "nrows 9999999), 99999980000001 cells: a grid of a run holds at most 268435456 cells"},
      {"nan_in_binary_dem", "dem.dbl", DoubleGrid(dem), "[elevation_model]",
       "FATAL: error reading double grid grids/dem.dbl in row 21, col 31: the value nan is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(std::string(c.name).find("bytes") == std::string::npos || c.bytes.size() <= 100);
    std::string control = kDemoText;
    if (*c.section) {
      const std::string old_name = std::string(c.section) == "[zone_grid]" ? "grids/zones.asc" : "grids/dem.asc";
      control = Replaced(control, std::string(c.section) + "\n" + old_name,
                         std::string(c.section) + "\ngrids/" + c.file);
    }
    const fs::path dir = split_run::DemoFolder(std::string("zone_header_") + c.name, control);
    WriteFile(dir / "grids" / c.file, c.bytes);
    const MeasuredRun run = RunMeasured(dir);
    EXPECT_EQ(run.exit_status, 22) << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    EXPECT_LT(run.peak_mb, 300);
    std::printf("%s: exit %d, peak %.1f MB\n", c.name, run.exit_status, run.peak_mb);
  }
}

}  // namespace

}  // namespace grid_header_e2e_test
