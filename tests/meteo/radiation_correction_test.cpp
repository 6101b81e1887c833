// The radiation correction as a component: its section, its grids, the factors of a day and a
// night, the steps between computations, flow control 2 and the night temperature of long steps.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/log_capture.h"
#include "meteo/radiation_correction.h"
#include "temp_dir.h"

namespace radiation_correction_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

// The 3 x 4 test world with flat terrain at 47.5 N, 8.5 E and 10 degC everywhere, except a
// 30 degree south slope in cell (1, 1) and a 30 degree north slope in cell (1, 2).
class RadiationCorrection : public ::testing::Test {
 protected:
  RadiationCorrection() {
    for (Matrix* m : {&elevation_, &slope_, &aspect_, &temperature_}) m->Fill(0);
    temperature_.Fill(10);
    slope_[1][1] = slope_[1][2] = 30;
    aspect_[1][1] = 180;
    aspect_[1][2] = 0;
    world_.Publish(3, "[elevation_model]", "dem.asc", &elevation_);
    world_.Publish(4, "slope_angle", "dem.$sl", &slope_);
    world_.Publish(5, "slope_aspect", "dem.$ex", &aspect_);
    world_.settings.Latitude = 47.5;
    world_.settings.Longitude = 8.5;
    world_.settings.ReferenceMeridian = 15;
  }

  void WithTemperature() { world_.Publish(6, "temperature", "t.asc", &temperature_); }

  // A section with flow control fc, interval minutes and the given method, steps and splittings.
  std::unique_ptr<expokorrklasse> Make(int fc, int interval, int method, int steps, int splittings, int& code) {
    const std::string path = (dir_ / "control.ini").string();
    std::ofstream(path) << "[radiation_correction]\n"
                        << fc << "\n"
                        << interval << "\n"
                        << method << "   method\ntkorr.asc\n0\n1.5  scaling\nexkorr.asc\n0\nshadow.asc\n0\n"
                        << steps << "   steps per computation\n"
                        << splittings << "   splittings\n";
    code = -1;
    return std::make_unique<expokorrklasse>(code, capture_.log.get(), &world_.registry, 200, "radiation_correction",
                                            path, &world_.store, world_.settings, 0, nullptr);
  }
  const Matrix& Grid(const std::string& name) { return *world_.store[world_.store.IndexOf(name)].Data; }

  // One directory per test: ctest runs the tests of a fixture at the same time.
  std::filesystem::path dir_ =
      TestDir(std::string("radiation_correction_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  LogCapture capture_;
  ComponentWorld world_;
  Matrix elevation_{1, 3, 4}, slope_{1, 3, 4}, aspect_{1, 3, 4}, temperature_{1, 3, 4};
};

TEST_F(RadiationCorrection, DayStepGivesOneOnFlatCellsAndOrdersTheSlopes) {
  WithTemperature();
  int code = -1;
  auto rc = Make(1, 1440, 2, 1, 24, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  // The three grids stand at consecutive entries, then the corrected and the night temperature.
  const int first = world_.store.IndexOf("radiation_correction");
  EXPECT_EQ(world_.store.IndexOf("Shadow"), first + 1);
  EXPECT_EQ(world_.store.IndexOf("Ieff_max"), first + 2);
  EXPECT_EQ(world_.store.IndexOf("corr_temperature"), first + 3);
  EXPECT_EQ(world_.store.IndexOf("temperature_night"), first + 4);
  EXPECT_EQ(world_.store[first + 4].FileName, "$$temperature_night$$");
  EXPECT_EQ(rc->GetResultGrid(), &Grid("radiation_correction"));
  EXPECT_EQ(Grid("radiation_correction")[1][4], N) << "outside the domain from the start";

  rc->RunStep(24, 21, 3, 2021);
  const Matrix& f = Grid("radiation_correction");
  EXPECT_GT(rc->horizontalSum, 0);
  EXPECT_NEAR(f[2][3], 1.0, 1e-12) << "a flat cell";
  EXPECT_NEAR(Grid("Ieff_max")[2][3], rc->horizontalSum, 1e-9);
  EXPECT_GT(f[1][1], 1.0) << "south slope";
  EXPECT_LT(f[1][2], 1.0) << "north slope";
  EXPECT_GT(f[1][2], 0.0) << "at the equinox the noon sun (42.5 degrees) reaches a 30 degree north slope";
  EXPECT_EQ(f[1][4], N);
  const Matrix& t = Grid("corr_temperature");
  EXPECT_NEAR(t[2][3], 10, 1e-12);
  EXPECT_NEAR(t[1][1], 10 + std::log(f[1][1]) * 1.5 * 0.5, 1e-12) << "0.5 without a sunshine grid";
  EXPECT_EQ(Grid("temperature_night")[2][3], 10);
  rc->Release();
  EXPECT_EQ(world_.store.IndexOf("radiation_correction"), 0);
}

// The cells' slope terms are taken at the start of each computing step: after the slope and
// aspect grids change, the factors equal those of a correction that starts on the changed grids
// (a flat cell turned into a slope, a south slope turned north, a north slope made flat, and a
// cell left as it was).
TEST_F(RadiationCorrection, SlopeTermsFollowAChangedTerrain) {
  int code = -1;
  auto rc = Make(1, 1440, 1, 1, 24, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  rc->RunStep(24, 21, 3, 2021);
  slope_[2][3] = 20;
  aspect_[2][3] = 135;
  aspect_[1][1] = 0;
  slope_[1][2] = 0;
  rc->RunStep(24, 22, 3, 2021);
  const Matrix kept = Grid("radiation_correction");
  rc->Release();
  auto fresh = Make(1, 1440, 1, 1, 24, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  fresh->RunStep(24, 22, 3, 2021);
  const Matrix& recomputed = Grid("radiation_correction");
  const struct {
    const char* what;
    long row, column;
  } cells[] = {{"flat made a slope", 2, 3}, {"south made north", 1, 1}, {"north made flat", 1, 2}, {"flat", 3, 1}};
  for (const auto& cell : cells)
    EXPECT_EQ(kept[cell.row][cell.column], recomputed[cell.row][cell.column]) << cell.what;
  EXPECT_NE(kept[2][3], 1.0) << "the new slope counts";
  EXPECT_EQ(kept[1][2], kept[3][1]) << "a slope made flat is flat";
}

// Which cells are active is taken at the start of each computing step: a cell taken out of the
// zone grid keeps the factor it had and the others go on as in a correction that starts on the
// changed grid; put back, every cell equals that of a correction that starts afresh (a south slope
// and a flat cell taken out and put back, a north slope and a flat cell left in).
TEST_F(RadiationCorrection, ActiveCellsFollowAChangedZoneGrid) {
  const struct {
    const char* what;
    long row, column;
    bool out;  // taken out of the zone grid for the second step
  } cells[] = {{"south slope taken out", 1, 1, true},
               {"flat taken out", 2, 3, true},
               {"north slope left in", 1, 2, false},
               {"flat left in", 3, 1, false}};
  int code = -1;
  auto rc = Make(1, 1440, 1, 1, 24, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  rc->RunStep(24, 21, 3, 2021);
  const Matrix first = Grid("radiation_correction");
  const Matrix zones = world_.zone_grid;
  for (const auto& cell : cells)
    if (cell.out) world_.zone_grid[cell.row][cell.column] = N;
  rc->RunStep(24, 22, 6, 2021);
  const Matrix kept_out = Grid("radiation_correction");
  world_.zone_grid = zones;
  rc->RunStep(24, 23, 9, 2021);
  const Matrix kept_back = Grid("radiation_correction");
  rc->Release();

  for (const auto& cell : cells)
    if (cell.out) world_.zone_grid[cell.row][cell.column] = N;
  auto fresh = Make(1, 1440, 1, 1, 24, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  fresh->RunStep(24, 22, 6, 2021);
  const Matrix fresh_out = Grid("radiation_correction");
  fresh->Release();
  world_.zone_grid = zones;
  fresh = Make(1, 1440, 1, 1, 24, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  fresh->RunStep(24, 23, 9, 2021);
  const Matrix& fresh_back = Grid("radiation_correction");

  for (const auto& cell : cells) {
    const long i = cell.row;
    const long j = cell.column;
    if (cell.out) {
      EXPECT_EQ(kept_out[i][j], first[i][j]) << cell.what;
    } else {
      EXPECT_EQ(kept_out[i][j], fresh_out[i][j]) << cell.what;
    }
    EXPECT_EQ(kept_back[i][j], fresh_back[i][j]) << cell.what;
  }
  EXPECT_NE(first[1][1], kept_back[1][1]) << "the dates differ enough to move the factors";
}

TEST_F(RadiationCorrection, NightStepGivesZeroAndKeepsTheTemperature) {
  WithTemperature();
  int code = -1;
  auto rc = Make(1, 60, 4, 1, 3, code);
  ASSERT_EQ(code, 0);
  rc->RunStep(2, 21, 12, 2021);
  EXPECT_EQ(rc->horizontalSum, 0);
  for (long j = 1; j <= 3; ++j) {
    EXPECT_EQ(Grid("radiation_correction")[1][j], 0);
    EXPECT_EQ(Grid("Ieff_max")[1][j], 0);
    EXPECT_EQ(Grid("corr_temperature")[1][j], 10);
  }
  EXPECT_EQ(world_.store.IndexOf("temperature_night"), 0) << "hourly steps have no night temperature";
  rc->Release();
}

TEST_F(RadiationCorrection, FactorsChangeOnlyEveryNthStep) {
  int code = -1;
  auto rc = Make(1, 60, 1, 3, 2, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(world_.store.IndexOf("corr_temperature"), 0) << "method 1 corrects no temperature";
  const Matrix& f = Grid("radiation_correction");
  rc->RunStep(12, 21, 3, 2021);  // computes
  const double noon = f[1][1];
  EXPECT_GT(noon, 1);
  rc->RunStep(1, 22, 3, 2021);  // kept
  rc->RunStep(2, 22, 3, 2021);  // kept
  EXPECT_EQ(f[1][1], noon);
  rc->RunStep(3, 22, 3, 2021);  // computes: night
  EXPECT_EQ(f[1][1], 0);
  rc->Release();
}

TEST_F(RadiationCorrection, FlowControlTwoComputesButHandsNothingOver) {
  int code = -1;
  auto rc = Make(2, 60, 3, 1, 1, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(rc->GetResultGrid(), nullptr);
  rc->RunStep(12, 21, 6, 2021);
  EXPECT_NEAR(Grid("radiation_correction")[2][3], 1.0, 1e-12);
  EXPECT_EQ(Grid("Shadow")[2][3], 0) << "methods 3 and 4 have no shadow";
  rc->Release();
}

TEST_F(RadiationCorrection, NightTemperatureAlsoWhileOff) {
  WithTemperature();
  int code = -1;
  auto off = Make(0, 1440, 2, 1, 1, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(off->GetResultGrid(), nullptr);
  EXPECT_EQ(world_.store.IndexOf("radiation_correction"), 0);
  const Matrix& night = Grid("temperature_night");
  EXPECT_EQ(night[2][3], 0);
  off->RunStep(24, 1, 7, 2021);
  EXPECT_EQ(night[2][3], 10) << "copied in every step";
  EXPECT_EQ(night[1][4], N);
  off->Release();
}

TEST_F(RadiationCorrection, SubIntervalsPastMidnightTakeTheNextDaysSun) {
  // Data time 24 h plus a shift of 12 h to local time: the hour ends at 12 h local time of the
  // next day, in full daylight, not at "36 h" of this day, which no sun shines on.
  world_.settings.TimeShift = 12;
  int code = -1;
  auto rc = Make(1, 60, 3, 1, 2, code);
  ASSERT_EQ(code, 0);
  rc->RunStep(24, 20, 3, 2021);
  EXPECT_GT(rc->horizontalSum, 0);
  EXPECT_NEAR(Grid("radiation_correction")[2][3], 1.0, 1e-12);
  rc->Release();
}

TEST_F(RadiationCorrection, SectionErrors) {
  int code = -1;
  auto method = Make(1, 60, 7, 1, 1, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(method->method, 2) << "an unknown method becomes 2";
  method->Release();
  // No sub-intervals would divide by zero: refused at set-up.
  Make(1, 60, 1, 1, 0, code);
  EXPECT_EQ(code, 17);
  EXPECT_NE(capture_.Text().find("number of splittings for radiation_correction must be 1 or more; read 0"),
            std::string::npos);
  std::ofstream((dir_ / "short.ini").string()) << "[radiation_correction]\n1\n60\n1\ntk.asc\n0\n";
  expokorrklasse cut(code, capture_.log.get(), &world_.registry, 200, "radiation_correction",
                     (dir_ / "short.ini").string(), &world_.store, world_.settings, 0, nullptr);
  EXPECT_EQ(code, 17);
  EXPECT_NE(capture_.Text().find("error in control file, scaling factor for Tkorr for ; radiation_correctionnot found!"),
            std::string::npos);
}

// A hilly grid large enough to be shared among threads (ridges cast shadows over many rows), with
// cells outside the domain in a corner and along a ragged western edge; two daily steps of 24
// sub-intervals ending at local noon. Returns the factors, shadow, irradiation and corrected temperature of both steps.
std::vector<double> HillDaysWithThreads(int threads, const std::string& dir_name, int shadow_write_code = 0) {
  constexpr long kRows = 140;
  constexpr long kColumns = 130;
  constexpr double N = ThreeZoneWorld::N;
  omp_set_num_threads(threads);
  GridStore store;
  OutputRegistry registry;
  GeneralSettings settings;
  std::vector<ZoneRecord> zones{{0, 0, 0, 1, 0}, {1, 1, 1, 1, 1}};
  std::vector<int> code_map{0, 1};
  RowBounds bounds;
  bounds.first.assign(kRows + 1, 0);
  bounds.last.assign(kRows + 1, -1);
  Matrix zone(1, kRows, kColumns), elevation(1, kRows, kColumns), slope(1, kRows, kColumns),
      aspect(1, kRows, kColumns), temperature(1, kRows, kColumns);
  for (long i = 1; i <= kRows; ++i) {
    for (long j = 1; j <= kColumns; ++j) {
      const bool outside = (i > 120 && j > 110) || j <= i % 7;
      zone[i][j] = outside ? N : 1;
      elevation[i][j] = 500 + 300 * std::sin(i * 0.11) * std::cos(j * 0.07) + 2 * j;
      slope[i][j] = 5 + (i * 7 + j * 3) % 35;
      aspect[i][j] = (i * 13 + j * 29) % 360;
      temperature[i][j] = 5 + 0.01 * i;
      if (!outside) {
        if (bounds.first[static_cast<std::size_t>(i)] == 0) bounds.first[static_cast<std::size_t>(i)] = static_cast<int>(j);
        bounds.last[static_cast<std::size_t>(i)] = static_cast<int>(j);
      }
    }
  }
  const auto publish = [&](int index, const std::string& name, Matrix* data) {
    store[index].DataSetName = name;
    store[index].FileName = name + ".asc";
    store[index].Data = data;
  };
  publish(1, "[zone_grid]", &zone);
  publish(2, "zonegrid_soilmodel", &zone);
  publish(3, "[elevation_model]", &elevation);
  publish(4, "slope_angle", &slope);
  publish(5, "slope_aspect", &aspect);
  publish(6, "temperature", &temperature);
  SetGridSettings(settings, zones, code_map, bounds, kRows, kColumns);
  settings.ZoneCount = 1;
  settings.Latitude = 47.5;
  settings.Longitude = 8.5;
  settings.ReferenceMeridian = 15;
  settings.TimeShift = -12;  // the steps end at local noon: the last sub-interval's shadow stays in the grid

  const std::filesystem::path dir = TestDir(dir_name);
  const std::string path = (dir / "control.ini").string();
  std::ofstream(path) << "[radiation_correction]\n1\n1440\n2   method\ntkorr.asc\n0\n1.5  scaling\nexkorr.asc\n0\n"
                      << (dir / "shadow.asc").string() << "\n"
                      << shadow_write_code << "\n1   steps per computation\n24   splittings\n";
  LogCapture capture;
  int code = -1;
  expokorrklasse rc(code, capture.log.get(), &registry, 200, "radiation_correction", path, &store, settings, 0, nullptr);
  EXPECT_EQ(code, 0) << capture.Text();
  std::vector<double> out;
  for (const int day : {20, 21}) {
    rc.RunStep(24, day, 12, 2021);
    for (const char* name : {"radiation_correction", "Shadow", "Ieff_max", "corr_temperature"}) {
      const Matrix& grid = *store[store.IndexOf(name)].Data;
      for (long i = 1; i <= kRows; ++i) out.insert(out.end(), grid[i] + 1, grid[i] + kColumns + 1);
    }
  }
  rc.Release();
  omp_set_num_threads(omp_get_num_procs());
  return out;
}

// The whole step runs in one parallel region: the shadow of every sub-interval, its irradiation
// and the clearing for the next one, shared among threads, give the grids of one thread.
TEST(RadiationCorrectionThreads, OneFourAndEightThreadsGiveIdenticalGrids) {
  const std::vector<double> one = HillDaysWithThreads(1, "radiation_correction_threads_1");
  for (int threads : {4, 8}) {
    SCOPED_TRACE(threads);
    const std::vector<double> many =
        HillDaysWithThreads(threads, "radiation_correction_threads_" + std::to_string(threads));
    ASSERT_EQ(one.size(), many.size());
    EXPECT_TRUE(one == many);
  }
  // The hills shade some cells (1 in the shadow grid) in the last sub-interval.
  EXPECT_NE(std::find(one.begin(), one.end(), 1.0), one.end());
  // A shadow grid that goes to an output is handed over after every sub-interval, each in a
  // region of its own: the same grids.
  EXPECT_TRUE(HillDaysWithThreads(4, "radiation_correction_threads_output", 3) == one);
}

}  // namespace

}  // namespace radiation_correction_test
