#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/log_capture.h"
#include "snow/snow_model.h"
#include "temp_dir.h"

// Lines of a section [snow_model], numbered as the lines of the section: lines[0] is the header,
// lines[1] the flow control parameter, lines[3] the method, ..., lines[65] EnBalScaling. Methods up
// to 4 end after line 43.
inline std::vector<std::string> SnowLines(int method, int time_interval = 60) {
  std::vector<std::string> lines = {
      "[snow_model]", "1 flow control parameter", std::to_string(time_interval) + " time interval",
      std::to_string(method) + " method", "1 transzone", "0.5 T0R", "0 T0", "0.1 CWH", "0.5 CRFR", "2.5 C0",
      "1.5 C1", "0.3 C2", "0.01 z0", "1 RMFMIN", "3 RMFMAX", "0.45 ALBsnow_min", "0.9 ALBsnow_max",
      "rain.asc", "0", "rain.tab 0", "snow.asc", "0", "snow.tab 0", "snowdays.asc", "0", "snowdays.tab 0",
      "snowage.asc", "0", "snowage.tab 0", "albedo.tab 0", "outflow.asc", "0", "outflow.tab 0", "melt.asc", "0",
      "melt.tab 0", "solid.asc", "0", "liquid.asc", "0", "storage.tab 0", "total.asc", "0", "0 readgrid"};
  if (method > 4) {
    for (const char* line :
         {"snowtemp.asc", "0", "snowtemp.tab 0", "surftemp.asc", "0", "surftemp.tab 0", "inmass.asc", "0",
          "inmass.tab 0", "mobile.asc", "0", "mobile.tab 0", "deposition.asc", "0", "deposition.tab 0",
          "30 maxDepositionSlope", "2 maxDepositionFactor", "30 minSlideSlope", "0.5 slideMassFrac", "1 LWINcorr",
          "1 LWOUTcorr", "1 EnBalScaling"}) {
      lines.push_back(line);
    }
  }
  return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The three-zone world with the grids a snow model reads: "albedo", "landuse1", "temperature",
// "precipitation" and "wind_speed" (entries 3 to 7), and more on request.
struct SnowWorld : ComponentWorld {
  std::deque<Matrix> grids;

  SnowWorld() {
    for (const char* name : {"albedo", "landuse1", "temperature", "precipitation", "wind_speed"}) Add(name, 0);
  }
  // A grid of value in the domain (nodata elsewhere) in the next free entry.
  Matrix& Add(const std::string& name, double value) {
    Matrix& m = grids.emplace_back(1, 3, 4);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) m[i][j] = zone_grid[i][j] == N ? N : value;
    Publish(store.FirstFreeIndex(), name, name + ".asc", &m);
    return m;
  }
  Matrix& Data(const std::string& name) { return *store[store.IndexOf(name)].Data; }
};

// The three-zone world (zones 7, 3, 5; subbasins ranked 3, 5, 7) with an elevation grid of its own
// and "zonegrid_soilmodel".
struct GlacierWorld : SnowWorld {
  Matrix elevation{1, 3, 4};
  GlacierWorld() {
    const double e[3][4] = {{2000, 2100, 2050, N}, {N, 2200, 2300, 2400}, {2500, N, N, N}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) elevation[r + 1][c + 1] = e[r][c];
    Publish(2, "[elevation_model]", "dem.asc", &elevation);
    Publish(store.FirstFreeIndex(), "zonegrid_soilmodel", "soilzones.asc", &zone_grid);
  }
  // Dynamic glaciers: glacier 1 in zone 7 ((1,1) full, (1,2) half), glacier 2 in zone 3 ((2,2)).
  void DynamicGlaciers() {
    Matrix& f = Add("GlacierizedCells", 0);
    Matrix& k = Add("GlacierCodes", N);
    f[1][1] = 1, k[1][1] = 1;
    f[1][2] = 0.5, k[1][2] = 1;
    f[2][2] = 0.3, k[2][2] = 2;
  }
};

// A control file written into the test's own directory.
class SnowTest : public ::testing::Test {
 protected:
  SnowTest() : cwd_("snow_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  std::string Control(const std::string& text) {
    const std::string path = (cwd_.Dir() / ("control" + std::to_string(++files_) + ".ini")).string();
    WriteFile(path, text);
    return path;
  }
  // Builds a snow model from control text; the code of its own set-up goes to code.
  std::unique_ptr<schneemodellklasse> Make(const std::string& text, int& code) {
    code = -1;
    return std::make_unique<schneemodellklasse>(code, capture_.log.get(), &world_.registry, 200, "snow_model",
                                                Control(text), &world_.store, world_.settings, 0, nullptr);
  }
  std::unique_ptr<schneemodellklasse> Make(const std::vector<std::string>& lines) {
    int code = 0;
    auto snow = Make(Joined(lines), code);
    EXPECT_EQ(code, 0) << capture_.Text();
    return snow;
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  ScopedTestCwd cwd_;
  int files_ = 0;
  LogCapture capture_;
  SnowWorld world_;
};
