// The demo basin's interpolators, built and stepped as the run builds and steps them, over the
// first days of its station data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/meteo_test_support.h"
#include "setup/defaultini.h"

namespace demo_interpolation_test {

namespace {

const std::filesystem::path kDemo = std::filesystem::path(FLUMO_FIXTURES) / "../../examples/demo";

TEST(DemoInterpolation, TemperatureAndPrecipitationOverTheFirstDays) {
  const ScopedTestCwd cwd("meteo_demo_interpolation");
  for (const char* folder : {"grids", "stations"}) {
    std::filesystem::copy(kDemo / folder, cwd.Dir() / folder, std::filesystem::copy_options::recursive);
  }
  std::filesystem::create_directories(cwd.Dir() / "output" / "grids");
  // The demo's control file over its first ten days.
  std::string control = ReadFile(kDemo / "control.ini");
  const std::string end = "24          # end hour\n31          # end day\n12          # end month";
  const auto at = control.find(end);
  ASSERT_NE(at, std::string::npos);
  control.replace(at, end.size(), "24\n10\n1");
  WriteFile(cwd.Dir() / "control.ini", control);

  std::ostringstream console;
  DiagnosticsLog log((cwd.Dir() / "diag.xml").string(), DIAG_WARNING, console);
  GridStore store;
  OutputRegistry registry(OutputRegistry::kEntries);
  int code = 0;
  defaultini defaults(code, &log, "control.ini", &registry, OutputRegistry::kCapacity, defaultini::kModelVariant,
                      &store);
  ASSERT_EQ(code, 0) << console.str();
  try {
    for (bool done = false; !done;) defaults.InitStep(done);
  } catch (int c) {
    FAIL() << "start-up stopped with code " << c << "\n" << console.str();
  }
  GeneralSettings settings;
  defaults.HandOverSettings(settings);
  ASSERT_EQ(settings.MeteoCount, 5) << "temperature, precipitation, air humidity, wind speed, sunshine duration";

  // The set-up object derives the coordinate and cell-weight grids the interpolators use.
  for (const char* name : {"CoordX", "CoordY", "RelCellArea"}) ASSERT_NE(store.IndexOf(name), 0) << name;

  std::vector<std::unique_ptr<meteointerpol>> interpolators;
  for (int k = 1; k <= settings.MeteoCount; ++k) {
    interpolators.push_back(std::make_unique<meteointerpol>(
        code, &log, &registry, OutputRegistry::kCapacity, settings.MeteoNames[static_cast<std::size_t>(k)],
        settings.min_to_int_end, settings, settings.ExpandedControlFile, &store, store.FirstFreeIndex(), 0, nullptr));
    ASSERT_EQ(code, 0) << console.str();
    interpolators.back()->SetWarnings(settings.WarningsSwitch);
    interpolators.back()->SetMinToIntEndHours(settings.min_to_int_end / 60);
  }
  const meteointerpol& temperature = *interpolators[0];
  const meteointerpol& precipitation = *interpolators[1];
  ASSERT_EQ(temperature.ModuleName, "temperature");
  ASSERT_EQ(precipitation.ModuleName, "precipitation");

  int steps = 0;
  double wettest = 0;
  for (bool finished = false; !finished; ++steps) {
    std::int64_t h, d, m, y;
    interpolators[0]->GetActualDate(h, d, m, y);
    for (auto& i : interpolators) i->InterpolateStep(h, d, m, y);
    for (auto& i : interpolators) i->WriteResultGrid();
    const Matrix& t = temperature.ResultGrid();
    const Matrix& p = precipitation.ResultGrid();
    const Matrix& zones = *store[1].Data;
    for (long row = 1; row <= settings.Rows; ++row) {
      for (long col = 1; col <= settings.Columns; ++col) {
        if (zones[row][col] == settings.NodataValue) continue;
        ASSERT_GT(t[row][col], -30) << row << "," << col;
        ASSERT_LT(t[row][col], 15) << row << "," << col;
        ASSERT_GE(p[row][col], 0) << row << "," << col;
        wettest = std::max(wettest, p[row][col]);
      }
    }
    finished = true;
    for (auto& i : interpolators) {
      i->ReadNextRecord();
      finished = finished && i->IsFinished();
    }
  }
  EXPECT_EQ(steps, 10);
  EXPECT_GT(wettest, 0) << "some precipitation in ten January days";
  for (auto it = interpolators.rbegin(); it != interpolators.rend(); ++it) {
    (*it)->FlushStatistics();
    (*it)->Release();
  }
  defaults.Release();

  std::ifstream table(cwd.Dir() / "output" / "precipitation.tab");
  int lines = 0;
  for (std::string line; std::getline(table, line);) ++lines;
  EXPECT_EQ(lines, 3 + 10) << "three header lines and a row per day";
  EXPECT_TRUE(std::filesystem::exists(cwd.Dir() / "output" / "temperature.asc")) << "written at the end date";
}

}  // namespace

}  // namespace demo_interpolation_test
