#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "setup/defaultini.h"
#include "temp_dir.h"
#include "code_of.h"

#include <omp.h>

namespace vegetation_grids_test {

namespace {

constexpr double N = -9999;
using Rows = std::vector<std::vector<double>>;

// The general sections of a run from start day/month 2001 with min_to_int_end minutes, and a
// land-use table.
std::string ControlText(const std::string& landuse_table, int start_day, int start_month, int min_to_int_end) {
  std::ostringstream text;
  text << "[output_interval]\n24\n0\n0\n"
       << min_to_int_end << "\n\n"
       << "[output_list]\n0\n\n"
       << "[coordinates]\n47.5\n8.5\n15\n0\n\n"
       << "[meteo_data_count]\n0\n\n[meteo_names]\n\n"
       << "[model_time]\n1\n"
       << start_day << "\n"
       << start_month << "\n2001\n24\n31\n12\n2001\n\n"
       << "[zone_grid]\nzones.asc\n\n[elevation_model]\ndem.asc\n\n[standard_grids]\n0\n\n"
       << "[landuse_table]\n"
       << landuse_table << "\n\n"
       << "[soil_table]\n0\n\n[irrigation]\n0\n\n[radiation_correction]\n0\n\n"
       << "[region_transition_distance]\n500\n";
  return text.str();
}

// A set-up object that has read its control file (start-up steps 0 to 5), over a model grid of 3
// columns and 2 rows with its zone grid (entry 1) and elevation model (entry 2) at 400 m:
//
//   zone   1 1 N      active columns of the rows: 1..2 and 1..3
//          1 N 1
class VegetationBench {
 public:
  VegetationBench(const std::string& name, const std::string& landuse_table, int start_day = 1, int start_month = 1,
                  int min_to_int_end = 0)
      : cwd_(name) {
    std::ofstream("control.ini") << ControlText(landuse_table, start_day, start_month, min_to_int_end);
    log_ = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console_);
    int code = -1;
    setup_ =
        std::make_unique<defaultini>(code, log_.get(), "control.ini", nullptr, 0, defaultini::kModelVariant, &store_);
    bool done = false;
    for (int step = 0; step <= 5; ++step) setup_->InitStep(done);
    defaultini& s = *setup_;
    s.ncols = 3;
    s.nrows = 2;
    s.cellsize = 100;
    s.nodata = N;
    s.WriteAsciiGrids = true;
    s.ReportInterval = 1;
    bounds_.first = {0, 1, 1};
    bounds_.last = {-1, 2, 3};
    s.Bounds = &bounds_;
    s.RegisterGrid(1, "zones.asc", &Keep(Grid({{1, 1, N}, {1, N, 1}})), nullptr, 1, "[zone_grid]", 0, 1, 2);
    s.RegisterGrid(2, "dem.asc", &Keep(Grid({{400, 400, 400}, {400, 400, 400}})), nullptr, 1, "[elevation_model]", 0, 1,
                   2);
  }
  ~VegetationBench() { setup_.reset(); }

  static Matrix Grid(const Rows& rows) {
    Matrix m(1, 2, 3);
    for (long i = 1; i <= 2; ++i)
      for (long j = 1; j <= 3; ++j) m[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return m;
  }
  Matrix& Keep(Matrix m) { return grids_.emplace_back(std::move(m)); }

  // Registers a grid at the first free entry under name with write_code.
  Matrix& Add(const std::string& name, const Rows& rows, int write_code = 0) {
    Matrix& grid = Keep(Grid(rows));
    setup_->RegisterGrid(store_.FirstFreeIndex(), name + ".asc", &grid, nullptr, 1, name, write_code, 1, 2);
    return grid;
  }
  // The data of the grid name; fails the test when it is missing.
  const Matrix& Data(const std::string& name) {
    const int index = store_.IndexOf(name);
    EXPECT_GT(index, 0) << name;
    static const Matrix kEmpty(1, 2, 3);
    return index > 0 && store_[index].Data ? *store_[index].Data : kEmpty;
  }
  double At(const std::string& name, long i, long j) { return Data(name)[i][j]; }

  // Steps hour first..last of a day through the update.
  void Hours(int first, int last, int day, int month, int step_minutes = 1440) {
    for (int h = first; h <= last; ++h) setup_->UpdateParameters(h, day, month, 2001, step_minutes);
  }
  // Daily steps (hour 24) for the days from day/month on.
  void Days(int count, int day, int month, const std::function<void(int, int)>& before = nullptr) {
    for (int k = 0; k < count; ++k) {
      if (before) before(day, month);
      setup_->UpdateParameters(24, day, month, 2001, 1440);
      if (++day > DaysInMonthOf(month)) {
        day = 1;
        ++month;
      }
    }
  }
  static int DaysInMonthOf(int month) {
    constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month];
  }

  defaultini& Setup() { return *setup_; }
  GridStore& Store() { return store_; }
  std::string Console() const { return console_.str(); }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

 private:
  ScopedTestCwd cwd_;
  std::ostringstream console_;
  std::unique_ptr<DiagnosticsLog> log_;
  GridStore store_;
  RowBounds bounds_;
  std::deque<Matrix> grids_;
  std::unique_ptr<defaultini> setup_;
};

const std::string kLists =
    "Albedo = 0.2 0.3 0.3 0.2; rsc = 90 50 50 90; Z0 = 0.1 0.5 0.5 0.1; "
    "VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.6 0.6 0.2; AltDep = 0 0 0 0;";

// Two seasonal types: 1 without a balance period, 2 with one from fix point 2 to 3, reset on day 5
// and written on day 150.
const std::string kTwoTypes =
    "2\n"
    "1 grass method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 101 201 366; "
    "LAI = 1 2 4 1; " +
    kLists +
    " }\n"
    "2 crop method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 101 201 366; "
    "LAI = 0 3 3 0; StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3; "
    "JDVegetationResetForBalance = 5; JDVegetationWriteForBalance = 150; useInternalParameters = 11111110; " +
    kLists + " }";

// One type of DynamicPhenology_1: the season starts when 14.2 a day from day 30 pass 100.
const std::string kPhenology =
    "1\n"
    "1 beech method = DynamicPhenology_1 { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 -1 60 366; "
    "F* = 100; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; LAI = 1 1 5 1; " +
    kLists + " }";

}  // namespace

TEST(VegetationGrids, FirstValuesFollowTheTableAtTheStartDate) {
  VegetationBench b("vegetation_first_values", kTwoTypes, 11, 1);  // Julian day 11
  b.Add("albedo", {{0.7, 0.7, 0.7}, {0.7, 0.7, 0.7}});
  b.Add("landuse1", {{1, 2, 1}, {N, N, 2}});
  b.Add("root_depth1", {{0, 0, 0}, {0, 0, 0}}, 3);  // a user grid, written at the end
  const int root_depth = b.Store().IndexOf("root_depth1");
  b.Setup().generateMultiLayerParameterGrids(1);
  ASSERT_TRUE(b.Console().find("FATAL") == std::string::npos) << b.Console();

  // Every grid exists once, under its name; the user grid keeps its entry and write code.
  for (const char* name : {"SurfaceEvaporationResistance", "vegetation_coverage_degree1", "leaf_area_index1",
                           "SurfaceCanopyResistance1", "SurfaceIntercepResistance1", "RoughnessLength1",
                           "VegetationStart1", "VegetationStop1", "VegetationDuration1"}) {
    const int index = b.Store().IndexOf(name);
    ASSERT_GT(index, 0) << name;
    EXPECT_EQ(b.Store()[index].FileName, name);
    EXPECT_EQ(b.Store()[index].WriteMode, 0) << name;
  }
  EXPECT_EQ(b.Store().IndexOf("root_depth1"), root_depth);
  EXPECT_EQ(b.Store()[root_depth].WriteMode, 3);
  EXPECT_EQ(b.Store().IndexOf("TemperatureAVG"), 0);  // no dynamic phenology
  EXPECT_EQ(b.Store().IndexOf("MultipleStartTimes1"), 0);
  GeneralSettings handed;
  b.Setup().HandOverSettings(handed);
  EXPECT_EQ(handed.GridCount, 9);  // the grids made here, not the user's

  // Day 11 between fix points 1 and 101.
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 1), 1 + 1 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 2), 3 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("vegetation_coverage_degree1", 1, 1), 0.5 + 0.4 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("SurfaceCanopyResistance1", 1, 1), 90 - 40 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("RoughnessLength1", 1, 1), 0.1 + 0.4 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("root_depth1", 1, 1), 0.2 + 0.4 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("SurfaceEvaporationResistance", 1, 1), 200);  // the default course
  EXPECT_DOUBLE_EQ(b.At("albedo", 1, 1), 0.2 + 0.1 * 10.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("albedo", 1, 2), 0.7);  // type 2 keeps the albedo read from its file
  // Balance period: no period (0) for type 1, not started (-1) for type 2; stop -1, duration 0.
  EXPECT_EQ(b.At("VegetationStart1", 1, 1), 0);
  EXPECT_EQ(b.At("VegetationStart1", 1, 2), -1);
  EXPECT_EQ(b.At("VegetationStop1", 1, 1), -1);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 0);

  // No land use in an active cell: nodata, albedo too; outside the domain the albedo stays.
  EXPECT_EQ(b.At("leaf_area_index1", 2, 1), N);
  EXPECT_EQ(b.At("SurfaceEvaporationResistance", 2, 1), N);
  EXPECT_EQ(b.At("albedo", 2, 1), N);
  EXPECT_EQ(b.At("leaf_area_index1", 1, 3), N);
  EXPECT_EQ(b.At("SurfaceEvaporationResistance", 1, 3), N);
  EXPECT_DOUBLE_EQ(b.At("albedo", 1, 3), 0.7);
}

TEST(VegetationGrids, BoundsAtSetUpAndEveryDailyUpdate) {
  // A leaf area index below 0, a cover above 1 or a negative resistance the table reader refuses
  // (the table of units and ranges); the grids hold the bounds of what the table lets pass.
  const std::string table =
      "1\n1 bare method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 101 201 366; "
      "LAI = 0 0 0 0; Albedo = 0.2 0.2 0.2 0.2; rsc = 0 0 0 0; Z0 = 0 0 0 0; VCF = 1 1 1 1; "
      "RootDepth = 0.5 0.5 0.5 0.5; AltDep = 0 0 0 0; rs_interception = 0 0 0 0; "
      "rs_evaporation = 0 0 0 0; useInternalParameters = 10111111; }";
  VegetationBench b("vegetation_bounds", table);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 1, 1}, {1, 1, 1}});
  b.Add("root_depth1", {{0, 0, 0}, {0, 0, 0}});  // not filled by the table (second character 0)
  b.Setup().generateMultiLayerParameterGrids(1);
  const auto check = [&] {
    EXPECT_DOUBLE_EQ(b.At("root_depth1", 1, 1), 0.01);
    EXPECT_EQ(b.At("leaf_area_index1", 1, 1), 0);
    EXPECT_EQ(b.At("vegetation_coverage_degree1", 1, 1), 1);
    EXPECT_EQ(b.At("SurfaceIntercepResistance1", 1, 1), 0);
    EXPECT_DOUBLE_EQ(b.At("RoughnessLength1", 1, 1), 0.01);
    EXPECT_EQ(b.At("SurfaceCanopyResistance1", 1, 1), 0);
    EXPECT_EQ(b.At("SurfaceEvaporationResistance", 1, 1), 0);
  };
  check();
  b.Hours(24, 24, 1, 1);
  check();
}

TEST(VegetationGrids, RefreshedOncePerDayWhileTheDurationCountsSteps) {
  // Records dated 2 hours before the ends of their steps: the run hands the ends (hour + 2).
  VegetationBench b("vegetation_once_per_day", kTwoTypes, 1, 1, 120);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 2, 1}, {N, N, 2}});
  b.Setup().generateMultiLayerParameterGrids(1);
  Matrix& lai = const_cast<Matrix&>(b.Data("leaf_area_index1"));
  lai[1][1] = 99;
  b.Hours(3, 23, 2, 1, 60);
  EXPECT_EQ(lai[1][1], 99);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 21);  // type 1 has no period: every step counts
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 0);   // type 2 has not started its period
  EXPECT_FALSE(b.Logged("actual parameters"));
  b.Hours(24, 24, 2, 1, 60);  // the last step of January 2
  EXPECT_DOUBLE_EQ(lai[1][1], 1 + 1.0 / 100);
  EXPECT_TRUE(b.Logged("   actual parameters 2.1.2001 24. h\n")) << b.Console();
  b.Hours(1, 1, 3, 1, 60);
  lai[1][1] = 99;
  b.Hours(2, 22, 3, 1, 60);
  EXPECT_EQ(lai[1][1], 99);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 44);
  // Outside the domain the duration is nodata.
  EXPECT_EQ(b.At("VegetationDuration1", 2, 2), N);
}

TEST(VegetationGrids, BalancePeriodAndTheMarksOfTheOutput) {
  VegetationBench b("vegetation_balance_period", kTwoTypes);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 2, 1}, {N, N, 2}});
  b.Setup().generateMultiLayerParameterGrids(1);
  const int lai = b.Store().IndexOf("leaf_area_index1");
  const int albedo = b.Store().IndexOf("albedo");

  b.Days(4, 1, 1);
  EXPECT_EQ(b.Store()[lai].VegetationResetMark, 0);
  b.Hours(1, 23, 5, 1);  // not the last step of the reset day
  EXPECT_EQ(b.Store()[albedo].VegetationResetMark, 0);
  b.Hours(24, 24, 5, 1);
  EXPECT_EQ(b.Store()[lai].VegetationResetMark, 1);
  EXPECT_EQ(b.Store()[albedo].VegetationResetMark, 1);
  EXPECT_EQ(b.Store()[albedo].VegetationWriteMark, 0);

  // Type 2: the period runs from fix point 2 (day 101) to fix point 3 (day 201).
  b.Days(95, 6, 1);  // up to day 100
  EXPECT_EQ(b.At("VegetationStart1", 1, 2), -1);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 0);
  b.Days(1, 11, 4);  // day 101
  EXPECT_EQ(b.At("VegetationStart1", 1, 2), 101);
  EXPECT_EQ(b.At("VegetationStop1", 1, 2), -1);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 1);
  b.Days(49, 12, 4);  // day 150: the write day
  EXPECT_EQ(b.Store()[lai].VegetationWriteMark, 1);
  b.Days(51, 31, 5);  // up to day 201, when it stops
  EXPECT_EQ(b.At("VegetationStop1", 1, 2), 201);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 100);
  b.Days(10, 21, 7);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 100);
  // Type 1 has no period: start and stop stay 0 and every step counts.
  EXPECT_EQ(b.At("VegetationStart1", 1, 1), 0);
  EXPECT_EQ(b.At("VegetationStop1", 1, 1), 0);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 4 + 24 + 95 + 1 + 49 + 51 + 10);
}

TEST(VegetationGrids, SecondLayerWithoutVegetationHoldsNodata) {
  VegetationBench b("vegetation_two_layers", kTwoTypes);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 2, 1}, {2, 1, 2}});
  b.Add("landuse2", {{2, N, N}, {N, N, 1}});
  b.Setup().generateMultiLayerParameterGrids(2);
  b.Days(10, 1, 1);
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index2", 1, 1), 3 * 9.0 / 100);  // day 10, type 2
  EXPECT_EQ(b.At("leaf_area_index2", 1, 2), N);
  EXPECT_EQ(b.At("RoughnessLength2", 1, 2), N);
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index2", 2, 3), 1 + 9.0 / 100);
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 2), 3 * 9.0 / 100);
  // The albedo follows layer 1.
  EXPECT_DOUBLE_EQ(b.At("albedo", 1, 1), 0.2 + 0.1 * 9.0 / 100);
}

TEST(VegetationGrids, MissingAlbedoOrTemperatureStopsTheRun) {
  {
    VegetationBench b("vegetation_no_albedo", kTwoTypes);
    b.Add("landuse1", {{1, 1, 1}, {1, 1, 1}});
    EXPECT_EQ(CodeOf([&] { b.Setup().generateMultiLayerParameterGrids(1); }), 12);
    EXPECT_TRUE(
        b.Logged("Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as "
                 "standard or variable grid (there, it can be created automatically)"));
  }
  {
    VegetationBench b("vegetation_no_temperature", kPhenology);
    b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
    b.Add("landuse1", {{1, 1, 1}, {1, 1, 1}});
    b.Setup().generateMultiLayerParameterGrids(1);
    EXPECT_EQ(CodeOf([&] { b.Hours(1, 1, 1, 1); }), 33);
    EXPECT_TRUE(
        b.Logged("could not find grid with label \"temperature\". \nThis grid must be present (either by "
                 "interpolating or by reading or as standard grid) for using dynamic phenology"));
  }
  {
    // Without dynamic phenology no temperature is needed.
    VegetationBench b("vegetation_no_phenology", kTwoTypes);
    b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
    b.Add("landuse1", {{1, 1, 1}, {1, 1, 1}});
    b.Setup().generateMultiLayerParameterGrids(1);
    EXPECT_EQ(CodeOf([&] { b.Days(3, 1, 1); }), 0);
  }
}

TEST(VegetationGrids, DailyMeanTemperatureOfHourlyStepsWithoutEvapotranspiration) {
  VegetationBench b("vegetation_temperature", kPhenology);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 1, 1}, {1, 1, 1}});
  Matrix& temperature = b.Add("temperature", {{0, 0, 0}, {0, 0, 0}});
  b.Setup().generateMultiLayerParameterGrids(1);
  const auto day = [&](int d, const std::function<double(int)>& t, int step_minutes) {
    for (int h = 1; h <= 24; ++h) {
      temperature[1][1] = t(h);
      b.Hours(h, h, d, 1, step_minutes);
      if (h == 2 && d == 1) {
        EXPECT_DOUBLE_EQ(b.At("TemperatureAVG", 1, 1), 1.5);  // the mean so far
      }
    }
  };
  // Evapotranspiration off: every hourly step comes with 1440 minutes.
  day(
      1, [](int h) { return h; }, 1440);
  EXPECT_DOUBLE_EQ(b.At("TemperatureMOVAVG7", 1, 1), 12.5);
  EXPECT_EQ(b.At("TemperatureAVG", 1, 1), 0);  // a new day begins
  day(
      2, [](int) { return 20; }, 60);
  EXPECT_DOUBLE_EQ(b.At("TemperatureMOVAVG7", 1, 1), (12.5 + 20) / 2);
  day(
      3, [](int) { return 5; }, 1440);  // the third day: the mean of three days
  EXPECT_DOUBLE_EQ(b.At("TemperatureMOVAVG7", 1, 1), 12.5);
  for (int d = 4; d <= 10; ++d)
    day(
        d, [](int) { return 1; }, 1440);
  EXPECT_DOUBLE_EQ(b.At("TemperatureMOVAVG7", 1, 1), 1);  // seven days at most
  // Outside the domain the 7-day mean is nodata.
  EXPECT_EQ(b.At("TemperatureMOVAVG7", 1, 3), N);
}

TEST(VegetationGrids, DynamicPhenologyMovesTheSeasonOfOneCell) {
  VegetationBench b("vegetation_phenology", kPhenology);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 1, N}, {1, N, 1}});
  Matrix& temperature = b.Add("temperature", {{23.4, 23.4, 23.4}, {23.4, 23.4, 23.4}});
  // A cold start: the season has not begun and no chilling is known.
  b.Add("Pheno_start1", {{-1, -1, -1}, {-1, -1, -1}});
  b.Add("SumOfChillingUnits1", {{-1, -1, -1}, {-1, -1, -1}});
  b.Setup().generateMultiLayerParameterGrids(1);
  EXPECT_EQ(b.At("Pheno_start1", 1, 1), -1);  // PhenologyStartDay of a start before maxStartJDforDP1
  EXPECT_EQ(b.At("FStar_ForcingThreshold1", 1, 1), 0);
  GeneralSettings handed;
  b.Setup().HandOverSettings(handed);
  EXPECT_TRUE((*handed.LanduseTable)[1].ChillingUnknown);
  EXPECT_EQ(b.Store().IndexOf("MultipleStartTimes1"), 0);  // no method with per-cell fix points

  b.Days(36, 1, 1);  // 14.2 a day from day 30: 99.4
  EXPECT_NEAR(b.At("SumOfForcingUnits1", 1, 1), 7 * 14.2, 1e-9);
  EXPECT_EQ(b.At("Pheno_start1", 1, 1), -1);
  EXPECT_EQ(b.At("leaf_area_index1", 1, 1), 1);  // held before the dynamic fix point
  b.Days(1, 6, 2);                               // day 37
  EXPECT_EQ(b.At("Pheno_start1", 1, 1), 37);
  EXPECT_EQ(b.At("leaf_area_index1", 1, 1), 1);
  b.Days(1, 7, 2);  // day 38: one day into the 60 days to the next fix point
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 1), 1 + 4.0 / 60);
  EXPECT_NEAR(b.At("SumOfForcingUnits1", 1, 1), 8 * 14.2, 1e-9);
  temperature[1][1] = -50;  // no effect once the season runs
  b.Days(2, 8, 2);
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 1), 1 + 3 * 4.0 / 60);
}

TEST(VegetationGrids, PerCellFixPointsAreWrittenAtRelease) {
  const std::string table =
      "1\n1 crop method = DynamicPhenology_3 { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 100 200 366; "
      "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; "
      "ForcingThreshold = -1 200 -1 -1; LAI = 1 3 5 1; Albedo = 1 1 1 1; rsc = 1 1 1 1; Z0 = 1 1 1 1; "
      "VCF = 1 1 1 1; RootDepth = 1 1 1 1; AltDep = 0 0 0.1 0; }";
  VegetationBench b("vegetation_start_times", table, 1, 5);  // May 1: after the forcing fix point's day 100
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 1, N}, {N, N, 1}});
  b.Add("temperature", {{10, 10, 10}, {10, 10, 10}});
  Matrix& dem = *b.Store()[2].Data;
  dem[1][2] = 500;  // fix point 3 is 10 days later up here
  b.Setup().generateMultiLayerParameterGrids(1);
  const int index = b.Store().IndexOf("MultipleStartTimes1");
  ASSERT_GT(index, 0);
  EXPECT_EQ(b.Store()[index].WriteMode, 3);
  Matrix3D& stack = *b.Store()[index].StackData;
  EXPECT_EQ((std::vector<double>(stack[1][1], stack[1][1] + 5)), (std::vector<double>{200, 1, 100, 200, 366}));
  EXPECT_EQ((std::vector<double>(stack[1][2], stack[1][2] + 5)), (std::vector<double>{200, 1, 100, 210, 366}));
  EXPECT_EQ((std::vector<double>(stack[2][1], stack[2][1] + 5)), (std::vector<double>{0, N, N, N, N}));
  // Between the cell's own fix points 100 and 210 on May 1 (day 121).
  EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 2), 3 + 2 * 21.0 / 110);

  b.Setup().Release();
  std::ifstream in("MultipleStartTimes1_End");
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str().starts_with("stack_ncols\t3\n")) << text.str();
  EXPECT_NE(text.str().find("numlevels\t4\n200\n1\n100\n200\n366\n200\n1\n100\n210\n366\n"), std::string::npos)
      << text.str();
}

TEST(VegetationGrids, StartUpStepMakesThemForTheLayerGrid) {
  for (const bool multilayer : {false, true}) {
    ScopedTestCwd cwd(multilayer ? "vegetation_start_up_multilayer" : "vegetation_start_up");
    const std::string fixtures = FLUMO_FIXTURES;
    std::string text = ControlText(kTwoTypes, 1, 1, 0);
    const std::string grids = "[zone_grid]\n" + fixtures + "/domain/grids/zones.asc\n\n[elevation_model]\n" + fixtures +
                              "/domain/grids/dem.asc\n\n[standard_grids]\n2\n"
                              "albedo.asc   albedo    fillcode = 0  readcode = 0  defaultValue = 0.5\n"
                              "landuse.asc  landuse1  fillcode = 0  readcode = 0  defaultValue = 2  writecode = 0\n"
                              "\n[variable_grids]\n0\n";
    text.replace(text.find("[zone_grid]"), text.find("[landuse_table]") - text.find("[zone_grid]"), grids + "\n");
    // With a multilayer table the layer grids come from "landuse" alone: a "landuse1" declared
    // without it makes no vegetation grids.
    if (multilayer) {
      text.replace(text.find("[landuse_table]"), 0, "[multilayer_landuse]\n1\n1 a { Landuse_Layers = 2; }\n\n");
    }
    std::ofstream("control.ini") << text;
    std::ostringstream console;
    DiagnosticsLog log("diag.xml", DIAG_DEBUG, console);
    GridStore store;
    int code = -1;
    defaultini setup(code, &log, "control.ini", nullptr, 0, defaultini::kModelVariant, &store);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(CodeOf([&] {
                for (bool done = false; !done;) setup.InitStep(done);
              }),
              0)
        << console.str();
    if (multilayer) {
      EXPECT_EQ(console.str().find("generateMultiLayerParameterGrids..."), std::string::npos) << console.str();
      EXPECT_EQ(store.IndexOf("leaf_area_index1"), 0);
      setup.Release();
      continue;
    }
    EXPECT_NE(console.str().find("generateMultiLayerParameterGrids...\n...ok\n"), std::string::npos) << console.str();
    const int lai = store.IndexOf("leaf_area_index1");
    ASSERT_GT(lai, 0);
    // A domain cell of type 2 on January 1, and the albedo of the table.
    EXPECT_EQ((*store[lai].Data)[1][2], 0);
    EXPECT_DOUBLE_EQ((*store[store.IndexOf("albedo")].Data)[1][2], 0.5);  // type 2 keeps its albedo
    EXPECT_EQ((*store[lai].Data)[1][1], -9999);
    setup.Release();
  }
}

// The first values at the start date and the daily refresh run over rows in parallel; a table
// that fails for some cells stops with the entry and code of the first failing cell in row order,
// logged once, whatever the threads met first.
TEST(VegetationGrids, FailingTableReportsTheFirstCellInRowOrderOnce) {
  const std::string table =
      "1\n1 meadow method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 101 201 366; "
      "LAI = 1 2 4 1; Albedo = 0.2 0.3 0.3 0.2; rsc = 90 50 50 90; Z0 = 0.1 0.5 0.5 0.1; "
      "VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.6 0.6 0.2; AltDep = 0 1 0 0; }";
  const struct {
    const char* name;
    bool at_start;       // the first values fail, not the refresh of January 2
    double lai_before;   // of the cell before the failing one: its value of the day
  } cases[] = {{"first_values", true, 1}, {"refresh", false, 1 + 1.0 / 100}};
  for (const auto& c : cases) {
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      VegetationBench b(std::string("vegetation_fails_") + c.name + "_" + std::to_string(threads), table);
      b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
      b.Add("landuse1", {{1, 1, 1}, {1, 1, 1}});
      if (!c.at_start) b.Setup().generateMultiLayerParameterGrids(1);
      // Fix point 2 moves by one day per metre above 400 m: beyond day 366 in two cells.
      Matrix& dem = *b.Store()[2].Data;
      dem[1][2] = 700;  // day 401
      dem[2][3] = 650;  // day 351: still valid
      dem[2][1] = 800;  // day 501
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      omp_set_schedule(omp_sched_dynamic, 1);
      EXPECT_EQ(CodeOf([&] {
                  if (c.at_start) {
                    b.Setup().generateMultiLayerParameterGrids(1);
                  } else {
                    b.Hours(24, 24, 2, 1);
                  }
                }),
                152);
      omp_set_num_threads(saved);
      const std::string console = b.Console();
      const std::string entry = "altitude correction resulted in a Julian day of 401 for fix point 2";
      EXPECT_NE(console.find(entry), std::string::npos) << console;
      EXPECT_EQ(console.find(entry), console.rfind(entry)) << console;
      EXPECT_EQ(console.find("Julian day of 501"), std::string::npos) << console;
      EXPECT_DOUBLE_EQ(b.At("leaf_area_index1", 1, 1), c.lai_before);
    }
  }
}

// A chilling state read for one cell makes the state of the cell's record known, whichever thread
// made that cell's first values; the cells without one start from 0.
TEST(VegetationGrids, AChillingStateOfOneCellIsKnownToItsRecord) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    VegetationBench b("vegetation_chilling_at_hand_" + std::to_string(threads), kPhenology);
    b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
    b.Add("landuse1", {{1, 1, N}, {1, N, 1}});
    b.Add("temperature", {{5, 5, 5}, {5, 5, 5}});
    b.Add("SumOfChillingUnits1", {{-1, -1, -1}, {-1, -1, 12}});
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    omp_set_schedule(omp_sched_dynamic, 1);
    b.Setup().generateMultiLayerParameterGrids(1);
    omp_set_num_threads(saved);
    EXPECT_EQ(b.At("SumOfChillingUnits1", 1, 1), 0);
    EXPECT_EQ(b.At("SumOfChillingUnits1", 2, 3), 12);
    GeneralSettings handed;
    b.Setup().HandOverSettings(handed);
    EXPECT_FALSE((*handed.LanduseTable)[1].ChillingUnknown);
  }
}

// Each record starts its own balance period again on its own JDVegetationResetForBalance, in the
// daily refresh of its cells; the marks of the output go by the table's day (the first record's).
TEST(VegetationGrids, EachRecordResetsItsBalancePeriodOnItsOwnDay) {
  const std::string table =
      "2\n"
      "1 grass method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 101 201 366; "
      "LAI = 1 2 4 1; JDVegetationResetForBalance = 250; " +
      kLists +
      " }\n"
      "2 crop method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 101 201 366; "
      "LAI = 0 3 3 0; StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3; "
      "JDVegetationResetForBalance = 260; " +
      kLists + " }";
  VegetationBench b("vegetation_reset_per_record", table);
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 2, 1}, {N, N, 2}});
  b.Setup().generateMultiLayerParameterGrids(1);
  const int lai = b.Store().IndexOf("leaf_area_index1");

  b.Days(249, 1, 1);  // up to day 249, 6 September
  // grass: no period, every step counts; crop: from its fix point 2 (day 101) to 3 (day 201).
  const std::vector<double> before = {b.At("VegetationStart1", 1, 1), b.At("VegetationStop1", 1, 1),
                                      b.At("VegetationDuration1", 1, 1), b.At("VegetationStart1", 1, 2),
                                      b.At("VegetationStop1", 1, 2), b.At("VegetationDuration1", 1, 2)};
  EXPECT_EQ(before, (std::vector<double>{0, 0, 249, 101, 201, 100}));
  EXPECT_EQ(b.Store()[lai].VegetationResetMark, 0);

  b.Days(1, 7, 9);  // day 250: the grass cells begin again, the crop cells keep their period
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 1);
  EXPECT_EQ(b.At("VegetationStart1", 1, 1), 0);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 100);
  EXPECT_EQ(b.At("VegetationDuration1", 2, 3), 100);
  EXPECT_EQ(b.Store()[lai].VegetationResetMark, 1);
  b.Store()[lai].VegetationResetMark = 0;  // as the output aggregation of a vegetation period does

  b.Days(10, 8, 9);  // up to day 260: now the crop cells, outside their period until day 101
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 11);
  for (const auto& [i, j] : {std::pair<long, long>{1, 2}, {2, 3}}) {
    EXPECT_EQ(b.At("VegetationStart1", i, j), -1);
    EXPECT_EQ(b.At("VegetationStop1", i, j), -1);
    EXPECT_EQ(b.At("VegetationDuration1", i, j), 0);
  }
  EXPECT_EQ(b.Store()[lai].VegetationResetMark, 0);
  b.Days(5, 18, 9);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 2), 0);
  EXPECT_EQ(b.At("VegetationDuration1", 1, 1), 16);
}

// The per-cell fix points at set-up, before the day of a method 5 record's forcing fix point: that
// level is -1 (not reached), and the levels above the record's own fix points, which the table's
// longest record asks for, hold nodata. A cell of another method holds its table days; a cell
// without land use nodata.
TEST(VegetationGrids, StartTimesBeforeAForcingFixPointAndAboveTheRecordsOwn) {
  const std::string table =
      "2\n"
      "1 crop method = DynamicPhenology_3 { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 100 200 366; "
      "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; "
      "ForcingThreshold = -1 200 -1 -1; LAI = 1 3 5 1; Albedo = 1 1 1 1; rsc = 1 1 1 1; Z0 = 1 1 1 1; "
      "VCF = 1 1 1 1; RootDepth = 1 1 1 1; AltDep = 0 0 0 0; }\n"
      "2 grass method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 3; JulDays = 1 50 150 250 366; "
      "LAI = 1 2 4 2 1; Albedo = 1 1 1 1 1; rsc = 1 1 1 1 1; Z0 = 1 1 1 1 1; VCF = 1 1 1 1 1; "
      "RootDepth = 1 1 1 1 1; AltDep = 0 0 0 0 0; }";
  VegetationBench b("vegetation_start_times_levels", table, 10, 3);  // 10 March: day 69
  b.Add("albedo", {{0, 0, 0}, {0, 0, 0}});
  b.Add("landuse1", {{1, 2, N}, {N, N, 1}});
  b.Add("temperature", {{10, 10, 10}, {10, 10, 10}});
  b.Setup().generateMultiLayerParameterGrids(1);
  const int index = b.Store().IndexOf("MultipleStartTimes1");
  ASSERT_GT(index, 0);
  const Matrix3D& stack = *b.Store()[index].StackData;
  const auto levels = [&](long i, long j) { return std::vector<double>(stack[i][j], stack[i][j] + 6); };
  EXPECT_EQ(levels(1, 1), (std::vector<double>{0, 1, -1, 200, 366, N}));
  EXPECT_EQ(levels(2, 3), (std::vector<double>{0, 1, -1, 200, 366, N}));
  EXPECT_EQ(levels(1, 2), (std::vector<double>{0, 1, 50, 150, 250, 366}));
  EXPECT_EQ(levels(2, 1), (std::vector<double>{0, N, N, N, N, N}));
}

}  // namespace vegetation_grids_test
