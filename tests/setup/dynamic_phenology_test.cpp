#include "setup/dynamic_phenology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "framework/row_bounds.h"
#include "setup/vegetation_grid_set.h"

namespace dynamic_phenology_test {

namespace {

constexpr double N = -9999;

const std::string kLists =
    "Albedo = 1 1 1 1; rsc = 1 1 1 1; LAI = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; "
    "RootDepth = 1 1 1 1; AltDep = 0 0 0 0;";

LanduseRecord Record(DiagnosticsLog& log, const std::string& method, const std::string& body) {
  LanduseRecord r;
  r.ParseBlockEntry(log, "1 test method = " + method + " { RootDist = 1; TReduWet = 1; HReduDry = 50; " + body + " }",
                    method);
  return r;
}

// One layer over a domain of one row and two cells, both of land use 1; fix-point stacks of
// levels 0..levels.
struct PhenologyBench {
  explicit PhenologyBench(const LanduseRecord& record, int levels = 4)
      : zone(1, 1, 2),
        landuse(1, 1, 2),
        sum(1, 1, 2),
        start(1, 1, 2),
        chilling(1, 1, 2),
        threshold(1, 1, 2),
        average(1, 1, 2),
        average7(1, 1, 2),
        leaf_fall(1, 1, 2),
        buffer(1, 1, 2, 7),
        stack(1, 1, 2, levels) {
    table.resize(2);
    table[0].code = 1;
    table[1] = record;
    bounds.first = {0, 1};
    bounds.last = {-1, 2};
    for (int j = 1; j <= 2; ++j) {
      zone[1][j] = 1;
      landuse[1][j] = 1;
      start[1][j] = -1;
    }
    grids.max_fix_points = levels;
    grids.layers.resize(2);
    VegetationLayerGrids& g = grids.layers[1];
    g.landuse = &landuse;
    g.forcing_sum = &sum;
    g.pheno_start = &start;
    g.chilling_sum = &chilling;
    g.forcing_threshold = &threshold;
    g.start_times = &stack;
    grids.temperature_avg = &average;
    grids.temperature_avg7 = &average7;
    grids.leaf_fall = &leaf_fall;
    grids.temperature_buffer = &buffer;
  }

  // Advances days first..last with the daily mean temperature t.
  void Days(int first, int last, double t) {
    for (int d = first; d <= last; ++d) {
      average[1][1] = t;
      average[1][2] = t;
      DynamicPhenology(table, grids, zone, bounds, 1, 1, N).AdvanceDay(d, 1);
    }
  }
  double* Levels(int j = 1) { return stack[1][j]; }
  void SetLevels(const std::vector<double>& values, int j = 1) {
    for (std::size_t l = 0; l < values.size(); ++l) Levels(j)[l] = values[l];
  }

  std::vector<LanduseRecord> table;
  VegetationGridSet grids;
  RowBounds bounds;
  Matrix zone, landuse, sum, start, chilling, threshold, average, average7, leaf_fall;
  Matrix3D buffer, stack;
};

}  // namespace

TEST(DynamicPhenology, ForcingChillingAndDroughtUnits) {
  LogCapture cap;
  EXPECT_DOUBLE_EQ(DynamicPhenology::SigmoidForcingUnit(5 + 18.4, 5), 14.2);
  EXPECT_EQ(DynamicPhenology::SigmoidForcingUnit(5, 5), 0);
  EXPECT_EQ(DynamicPhenology::SigmoidForcingUnit(-3, 5), 0);
  EXPECT_DOUBLE_EQ(DynamicPhenology::LinearForcingUnit(7.5, 5), 2.5);
  EXPECT_EQ(DynamicPhenology::LinearForcingUnit(4, 5), 0);

  const LanduseRecord r = Record(*cap.log, "DynamicPhenology_2",
                                 "JulDays = 1 -1 60 366; F* = 300; DP1_t1_dorm = 30; DP1_T_Bf = 5; "
                                 "JDReset_TStart = 300; maxStartJDforDP1 = 150; DP2_t0_dorm = 280; DP2_t1_dorm = 20; "
                                 "DP2_T_Bf = 5; DP2_T_Bc = 4; DP2_Par_a = 500; DP2_Par_b = -0.01; " +
                                     kLists);
  // A triangle over -3.4 .. 4 .. 12 (the default offsets).
  const std::vector<std::pair<double, double>> chilling = {{-5, 0},  {-3.4, 0}, {0.3, 0.5}, {4, 1},
                                                           {8, 0.5}, {12, 0},   {20, 0}};
  for (const auto& [t, c] : chilling) EXPECT_DOUBLE_EQ(DynamicPhenology::ChillingUnit(t, r), c) << t;

  // HReduDry 50: the factor runs from 0 at 50 to 1 at 150.
  const double half = 100, below = 40;
  EXPECT_DOUBLE_EQ(DynamicPhenology::DroughtFactor(&half, r), 0.5);
  EXPECT_EQ(DynamicPhenology::DroughtFactor(&below, r), 0);
  EXPECT_EQ(DynamicPhenology::DroughtFactor(nullptr, r), 0);
}

TEST(DynamicPhenology, DroughtStressSpeedsUpForcing) {
  LogCapture cap;
  PhenologyBench b(Record(*cap.log, "DynamicPhenology_1",
                          "JulDays = 1 -1 60 366; F* = 1000; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                          "maxStartJDforDP1 = 150; StressFactorDynPhen = 2; " +
                              kLists));
  b.Days(30, 30, 23.4);
  EXPECT_DOUBLE_EQ(b.sum[1][1], 14.2);  // without the suction grid nothing changes
  Matrix theta(1, 1, 2);
  theta[1][1] = 100;  // (150 + HReduDry) / 2
  theta[1][2] = 20;   // wet: no stress
  b.grids.mean_theta = &theta;
  b.Days(31, 31, 23.4);
  EXPECT_DOUBLE_EQ(b.sum[1][1], 14.2 + 2 * 14.2);
  EXPECT_DOUBLE_EQ(b.sum[1][2], 2 * 14.2);
}

TEST(DynamicPhenology, Phenology1SeasonStartsWhenTheForcingSumPassesFStar) {
  LogCapture cap;
  PhenologyBench b(Record(*cap.log, "DynamicPhenology_1",
                          "JulDays = 1 -1 60 366; F* = 100; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                          "maxStartJDforDP1 = 150; " +
                              kLists));
  b.landuse[1][2] = N;  // no vegetation in this layer: left alone
  b.sum[1][2] = 7;
  b.Days(1, 29, 30);
  EXPECT_EQ(b.sum[1][1], 0);  // dormant until day 30
  b.Days(30, 36, 23.4);       // 14.2 a day
  EXPECT_NEAR(b.sum[1][1], 7 * 14.2, 1e-9);
  EXPECT_EQ(b.start[1][1], -1);
  b.Days(37, 37, 23.4);
  EXPECT_EQ(b.start[1][1], 37);
  b.Days(38, 299, 23.4);  // no more forcing once started
  EXPECT_NEAR(b.sum[1][1], 8 * 14.2, 1e-9);
  b.leaf_fall[1][1] = 250;
  b.Days(300, 300, 23.4);
  EXPECT_EQ(b.sum[1][1], 0);
  EXPECT_EQ(b.start[1][1], -1);
  EXPECT_EQ(b.leaf_fall[1][1], 0);
  EXPECT_EQ(b.sum[1][2], 7);
  EXPECT_EQ(b.start[1][2], -1);
}

TEST(DynamicPhenology, Phenology2FollowsMethod1UntilItsDormancyStarts) {
  LogCapture cap;
  LanduseRecord r = Record(*cap.log, "DynamicPhenology_2",
                           "JulDays = 1 -1 60 366; F* = 10000; DP1_t1_dorm = 30; DP1_T_Bf = 0; "
                           "JDReset_TStart = 300; maxStartJDforDP1 = 150; DP2_t0_dorm = 280; DP2_t1_dorm = 20; "
                           "DP2_T_Bf = 5; DP2_T_Bc = 4; DP2_Par_a = 500; DP2_Par_b = -0.01; " +
                               kLists);
  r.ChillingUnknown = true;
  PhenologyBench b(r);
  const double unit = DynamicPhenology::SigmoidForcingUnit(4, 0);
  b.Days(279, 279, 4);  // the model of method 1: forcing over base 0, no chilling
  EXPECT_DOUBLE_EQ(b.sum[1][1], unit);
  EXPECT_EQ(b.chilling[1][1], 0);
  EXPECT_TRUE(b.table[1].ChillingUnknown);
  b.Days(280, 280, 4);  // its own model from the dormancy start on: no forcing below 5, one chilling unit
  EXPECT_FALSE(b.table[1].ChillingUnknown);
  EXPECT_DOUBLE_EQ(b.sum[1][1], unit);
  EXPECT_EQ(b.chilling[1][1], 1);
  b.Days(281, 299, 4);
  b.Days(300, 300, 4);  // reset day
  EXPECT_EQ(b.sum[1][1], 0);
  EXPECT_EQ(b.start[1][1], -1);
  // Chilling runs over the turn of the year to day 19, when it sets the threshold.
  b.Days(301, 365, 4);
  b.Days(1, 19, 4);
  EXPECT_EQ(b.chilling[1][1], 105);
  const double threshold = 500 * std::exp(-0.01 * 105);
  EXPECT_DOUBLE_EQ(b.threshold[1][1], threshold);
  // 14.2 a day from day 20: 13 days pass the threshold of about 175.
  b.Days(20, 31, 23.4);
  EXPECT_EQ(b.start[1][1], -1);
  b.Days(32, 32, 23.4);
  EXPECT_EQ(b.start[1][1], 32);
  EXPECT_GT(b.sum[1][1], threshold);
  b.Days(279, 279, 30);  // the day before dormancy clears the chilling sum
  EXPECT_EQ(b.chilling[1][1], 0);
}

TEST(DynamicPhenology, Phenology3TakesForcingFixPointsAndRestartsOnJanuaryFirst) {
  LogCapture cap;
  PhenologyBench b(Record(*cap.log, "DynamicPhenology_3",
                          "JulDays = 1 100 200 366; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                          "maxStartJDforDP1 = 150; ForcingThreshold = -1 200 -1 -1; " +
                              kLists));
  b.SetLevels({0, 1, -1, 200, 366});
  b.SetLevels({0, 1, -1, 200, 366}, 2);
  b.Days(1, 1, 15);  // January 1: the sum restarts after the day's unit
  EXPECT_EQ(b.sum[1][1], 0);
  b.Days(2, 20, 15);  // 10 a day
  EXPECT_EQ(b.sum[1][1], 190);
  EXPECT_EQ(b.Levels()[2], -1);
  b.Days(21, 21, 15);
  EXPECT_EQ(b.Levels()[2], 21);
  EXPECT_EQ(b.Levels()[0], 200);

  // A cold year reaches the forcing fix point on its table day at the latest.
  b.Days(22, 365, 5);
  b.Days(1, 1, 5.5);
  EXPECT_EQ(b.Levels()[2], -1);  // forcing fix points after January 1 start anew
  EXPECT_EQ(b.Levels()[0], 0);
  EXPECT_EQ(b.sum[1][1], 0);
  b.Days(2, 99, 5.5);
  EXPECT_EQ(b.Levels()[2], -1);
  b.Days(100, 100, 5.5);
  EXPECT_EQ(b.Levels()[2], 100);
  EXPECT_EQ(b.Levels()[0], 200);
}

TEST(DynamicPhenology, Phenology4LeafFallAfterFiveColdDays) {
  LogCapture cap;
  const std::string body =
      "JulDays = 1 -1 30 330 366; F* = 300; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 360; "
      "maxStartJDforDP1 = 150; DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; DP4_Par_a = 100; "
      "DP4_Par_b = -10; DP4_T_xylstop = 8; DP4_t_xs1 = 200; DP4_SPSLF = 4; "
      "Albedo = 1 1 1 1 1; rsc = 1 1 1 1 1; LAI = 1 1 1 1 1; Z0 = 1 1 1 1 1; VCF = 1 1 1 1 1; "
      "RootDepth = 1 1 1 1 1; AltDep = 0 0 0 0 0;";
  PhenologyBench b(Record(*cap.log, "DynamicPhenology_4", body), 5);
  b.start[1][1] = 120;
  b.SetLevels({0, 1, 120, 150, 330, 366});
  const auto day = [&](int d, double t7) {
    b.average7[1][1] = t7;
    b.Days(d, d, 10);
  };
  day(199, 5);  // before DP4_t_xs1 nothing counts
  EXPECT_EQ(b.buffer[1][1][0], 0);
  day(200, 5);
  day(201, 5);
  day(202, 9);  // a warmer day starts the count again
  EXPECT_EQ(b.buffer[1][1][0], 0);
  for (int d = 203; d <= 206; ++d) day(d, 5);
  EXPECT_EQ(b.buffer[1][1][0], 4);
  EXPECT_EQ(b.leaf_fall[1][1], 0);
  day(207, 5);
  EXPECT_EQ(b.leaf_fall[1][1], 207);
  const double* s = b.Levels();
  EXPECT_EQ(s[4], 207);
  EXPECT_EQ(s[5], 366 + 207 - 330);  // the next fix point keeps its distance
  EXPECT_EQ(s[3], 150);
  EXPECT_EQ(s[2], 120);
}

TEST(DynamicPhenology, Phenology4SeasonStartWithEveryLevelInUseStaysInsideTheCell) {
  LogCapture cap;
  PhenologyBench b(Record(*cap.log, "DynamicPhenology_4",
                          "JulDays = 1 -1 30 366; F* = 300; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 360; "
                          "maxStartJDforDP1 = 150; DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; "
                          "DP4_Par_a = 100; DP4_Par_b = -10; DP4_T_xylstop = 8; DP4_t_xs1 = 300; DP4_SPSLF = 3; " +
                              kLists));
  // All four levels in use and before the day: the scan ends at the last fix point.
  b.SetLevels({0, 1, 20, 50, 100});
  b.SetLevels({-5, 1, 20, 50, 100}, 2);
  b.threshold[1][1] = 5;
  b.start[1][2] = 60;  // started: the second cell keeps its levels
  b.Days(150, 150, 10);
  EXPECT_EQ(b.start[1][1], 150);
  EXPECT_EQ(b.Levels()[4], 150);
  EXPECT_EQ(b.Levels(2)[0], -5);  // the level after the last one is the next cell's

  // A season start in the middle moves the fix point after it along.
  b.SetLevels({0, 1, 200, 230, 366});
  b.start[1][1] = -1;
  b.sum[1][1] = 0;
  b.Days(160, 160, 10);
  EXPECT_EQ(b.start[1][1], 160);
  EXPECT_EQ(b.Levels()[2], 160);
  EXPECT_EQ(b.Levels()[3], 160 + 30);
}

// Method 6 collects chilling days from DP4_t0_dorm on, starts again on JDReset_TStart and sets its
// forcing threshold FS = DP4_Par_a + DP4_Par_b ln(SCU) every day from DP4_t1_dorm - 1 until the
// season starts. The expected numbers come from tests/fixtures/phenology/phenology4_threshold.py,
// which works the same days through independently.
TEST(DynamicPhenology, Phenology4ThresholdFromChillingDaysAndResetOnItsDay) {
  LogCapture cap;
  PhenologyBench b(Record(*cap.log, "DynamicPhenology_4",
                          "JulDays = 1 -1 30 366; F* = 300; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 360; "
                          "maxStartJDforDP1 = 150; DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; "
                          "DP4_Par_a = 100; DP4_Par_b = -10; DP4_T_xylstop = 8; DP4_t_xs1 = 366; DP4_SPSLF = 3; " +
                              kLists));
  // Both cells started their season on day 120; a warm 7-day mean keeps leaf fall away.
  for (int j = 1; j <= 2; ++j) {
    b.start[1][j] = 120;
    b.sum[1][j] = 500;
    b.threshold[1][j] = 1e9;
    b.average7[1][j] = 20;
    b.leaf_fall[1][j] = 0;
    b.SetLevels({0, 1, 120, 150, 366}, j);
  }
  b.Days(249, 359, 3);  // day 249 clears the chilling sum; one chilling day each from day 250
  EXPECT_EQ(b.chilling[1][1], 110);
  EXPECT_EQ(b.threshold[1][1], 1e9);  // the season runs: no threshold yet
  EXPECT_EQ(b.start[1][1], 120);

  b.Days(360, 360, 3);  // JDReset_TStart
  EXPECT_EQ(b.sum[1][1], 0);
  EXPECT_EQ(b.start[1][1], -1);
  EXPECT_EQ(b.leaf_fall[1][1], 0);
  const double* s = b.Levels();
  EXPECT_EQ(std::vector<double>(s + 1, s + 5), (std::vector<double>{1, -1, 30, 366}));
  EXPECT_EQ(b.chilling[1][1], 111);
  EXPECT_NEAR(b.threshold[1][1], 52.904697986876663, 1e-12);

  b.Days(361, 365, 3);
  b.Days(1, 8, 3);  // before DP4_t1_dorm - 1 the threshold of day 365 stays
  EXPECT_EQ(b.chilling[1][1], 124);
  EXPECT_NEAR(b.threshold[1][1], 52.464098088936353, 1e-12);
  EXPECT_EQ(b.sum[1][1], 15);  // 3 units a day from day 361 to 365, none before DP4_t1_dorm
  b.Days(9, 20, 3);
  EXPECT_EQ(b.start[1][1], -1);

  b.Days(21, 21, 3);  // 51 forcing units pass the threshold of day 20
  EXPECT_EQ(b.start[1][1], 21);
  EXPECT_EQ(b.sum[1][1], 51);
  EXPECT_EQ(b.chilling[1][1], 136);
  EXPECT_NEAR(b.threshold[1][1], 50.873451142639475, 1e-12);
  EXPECT_EQ(s[2], 21);
  EXPECT_EQ(s[3], 21 + 30);
  EXPECT_EQ(b.start[1][2], 21);
  EXPECT_TRUE(cap.Text().empty());
}

}  // namespace dynamic_phenology_test
