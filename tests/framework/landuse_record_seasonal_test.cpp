#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/calendar.h"
#include "framework/landuse_record.h"
#include "framework/log_capture.h"

namespace landuse_record_seasonal_test {

namespace {

// A record of method whose lists all hold values at the fix points days.
LanduseRecord Course(DiagnosticsLog& log, const std::string& method, const std::string& days, const std::string& values,
                     const std::string& altdep, const std::string& extra = "") {
  const std::string text = "7 test method = " + method +
                           " { RootDist = 1; TReduWet = 1; HReduDry = 1; JulDays = " + days + "; Albedo = " + values +
                           "; rsc = " + values + "; LAI = " + values + "; Z0 = " + values + "; VCF = " + values +
                           "; RootDepth = " + values + "; AltDep = " + altdep + "; SR_StemDiameter = " + values +
                           "; SR_ResidCovrg = " + values + "; n-factor = " + values + "; " + extra + " }";
  LanduseRecord r;
  r.ParseBlockEntry(log, text, method);
  return r;
}

const std::string kPhenology1 =
    "F* = 300; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150;";
const std::string kPhenology4 =
    "DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; DP4_Par_a = 100; "
    "DP4_Par_b = -10; DP4_T_xylstop = 8; DP4_t_xs1 = 200; DP4_SPSLF = 3;";

}  // namespace

TEST(Calendar, GregorianLeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2001));
  EXPECT_EQ(DaysInMonth(2, 2000), 29);
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(12, 1900), 31);
  EXPECT_EQ(DaysInMonth(13, 2000), 0);
}

TEST(LanduseSeasonal, JulianDayFollowsTheGregorianCalendar) {
  const LanduseRecord r;
  struct Case {
    int day, month, year, expected;  // expected 0: throws 150
  };
  const std::vector<Case> cases = {{29, 2, 2000, 60}, {1, 3, 2000, 61},    {1, 3, 1900, 60},    {1, 3, 2100, 60},
                                   {1, 3, 2001, 60},  {31, 12, 2004, 366}, {31, 12, 2001, 365}, {1, 13, 2001, 335},
                                   {1, 0, 2001, 1},   {32, 12, 2004, -1},  {-1, 1, 2001, -1},   {40, 12, 2001, -1}};
  for (const Case& c : cases) {
    if (c.expected >= 0) {
      EXPECT_EQ(r.JulianDay(c.day, c.month, c.year), c.expected) << c.day << "." << c.month << "." << c.year;
    } else {
      EXPECT_EQ(CodeThrown([&] { (void)r.JulianDay(c.day, c.month, c.year); }), 150) << c.day << "." << c.month;
    }
  }
}

TEST(LanduseSeasonal, InterpolatesBetweenFixPointsAcrossTheTurnOfTheYear) {
  LogCapture cap;
  const LanduseRecord r = Course(*cap.log, "VariableDayCount", "100 200 300", "1 3 5", "0 0 0");
  // Day before the first fix point and after the last: the segment from day 300 - 366 = -66 to day 100.
  const std::vector<std::pair<int, double>> cases = {
      {100, 1},          {150, 2},           {200, 3},           {250, 4},           {300, 5},
      {50, 366.0 / 166}, {350, 630.0 / 166}, {366, 566.0 / 166}, {301, 826.0 / 166}, {0, 5 * 100.0 / 166 + 66.0 / 166}};
  for (const auto& [day, value] : cases) {
    EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, day, 1, 0, 0, 400), value) << day;
    EXPECT_DOUBLE_EQ(r.RscAtDay(*cap.log, day, 1, 0, 0, 400), value) << day;
    EXPECT_DOUBLE_EQ(r.StemDiameterAtDay(*cap.log, day, 1, 0, 0, 400), value) << day;
  }
  // Date forms go through the Julian day of the date: 9 April 2001 is day 99, 2004 day 100.
  EXPECT_DOUBLE_EQ(r.AlbedoAt(*cap.log, 9, 4, 2004, 1, 400, 0, 0), 1);
  EXPECT_DOUBLE_EQ(r.VegetationCoverAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 2);
  EXPECT_DOUBLE_EQ(r.RoughnessLengthAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 2);
  EXPECT_DOUBLE_EQ(r.ResidueCoverageAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 2);
  EXPECT_DOUBLE_EQ(r.RootDepthAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 2);
  EXPECT_DOUBLE_EQ(r.RsEvaporationAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 200);
  EXPECT_DOUBLE_EQ(r.RsInterceptionAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 20);
  EXPECT_EQ(CodeThrown([&] { (void)r.LAIAt(*cap.log, 40, 12, 2001, 1, 400, 0, 0); }), 150);

  // Equal corrected days of the segment give its lower value.
  const LanduseRecord same = Course(*cap.log, "VariableDayCount", "0 200 366", "1 2 3", "0 0 0");
  EXPECT_DOUBLE_EQ(same.LAIAtDay(*cap.log, 0, 1, 0, 0, 400), 3);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseSeasonal, FindsTheFixPointThatEndsTheDaysSegment) {
  LogCapture cap;
  const LanduseRecord r = Course(*cap.log, "VariableDayCount", "10 100 200 350", "1 3 5 7", "0 0 0 0");
  // Fix point 0 is day 350 - 366 = -16: the segment 0..1 runs from -16 to 10.
  const struct {
    int day, fix_point;
    double value;
  } cases[] = {
      {1, 1, (7 * 9 + 1 * 17) / 26.0},    // the first day of the year, before the first fix point
      {10, 1, 1},                         // on the first fix point
      {11, 2, 1 + 2 / 90.0},              // the day after it
      {100, 2, 3},                        // on a fix point: it ends the segment
      {101, 3, 3 + 2 / 100.0},            //
      {350, 4, 7},                        // on the last fix point
      {351, 5, (7 * 25 + 1 * 1) / 26.0},  // after it: toward the first fix point of the year after
      {365, 5, (7 * 11 + 1 * 15) / 26.0},
      {366, 5, (7 * 10 + 1 * 16) / 26.0},  // the last day of a leap year
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.FindFixPoint(*cap.log, c.day, -1, 400), c.fix_point) << c.day;
    EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, c.day, 1, 0, 0, 400), c.value) << c.day;
  }
  // Dates of a leap year and of a common year.
  EXPECT_DOUBLE_EQ(r.AlbedoAt(*cap.log, 31, 12, 2004, 1, 400, 0, 0), (7 * 10 + 1 * 16) / 26.0);
  EXPECT_DOUBLE_EQ(r.AlbedoAt(*cap.log, 31, 12, 2001, 1, 400, 0, 0), (7 * 11 + 1 * 15) / 26.0);
  EXPECT_DOUBLE_EQ(r.AlbedoAt(*cap.log, 1, 3, 2004, 1, 400, 0, 0), 1 + 2 * 51 / 90.0);  // day 61
  EXPECT_DOUBLE_EQ(r.AlbedoAt(*cap.log, 1, 3, 2001, 1, 400, 0, 0), 1 + 2 * 50 / 90.0);  // day 60

  // A fix point the cell has not reached (the dynamic one without a start day: day -1) ends the
  // segment too.
  const LanduseRecord dynamic = Course(*cap.log, "DynamicPhenology_1", "1 -1 60 366", "1 1 5 1", "0 0 0 0", kPhenology1);
  EXPECT_EQ(dynamic.FindFixPoint(*cap.log, 50, -1, 400), 2);
  EXPECT_EQ(dynamic.FindFixPoint(*cap.log, 50, 30, 400), 3);  // started on day 30: fix point 3 on day 90
  EXPECT_TRUE(cap.Text().empty());

  // Every fix point is checked, also one after the segment: at -2000 m the third lies on day 420.
  const LanduseRecord shifted = Course(*cap.log, "VariableDayCount", "100 200 300", "1 3 5", "0 0 -0.05");
  EXPECT_EQ(CodeThrown([&] { (void)shifted.FindFixPoint(*cap.log, 150, -1, -2000); }), 152);
  EXPECT_EQ(CodeThrown([&] { (void)shifted.LAIAtDay(*cap.log, 150, 1, 0, 0, -2000); }), 152);
  EXPECT_NE(cap.Text().find("Julian day of 420 for fix point 3"), std::string::npos);
}

TEST(LanduseSeasonal, AltitudeShiftsTheFixPointDaysTowardZero) {
  LogCapture cap;
  const LanduseRecord r = Course(*cap.log, "VariableDayCount", "100 200 300", "1 3 5", "0.003 0.003 -0.05");
  struct Case {
    double altitude;
    int day1, day2, day3;
  };
  // 0.003 * (100 - 400) = -0.9 shifts by 0 days, 0.003 * (0 - 400) = -1.2 by -1 day.
  const std::vector<Case> cases = {
      {400, 100, 200, 300}, {100, 100, 200, 315}, {0, 99, 199, 320}, {600, 100, 200, 290}, {-2000, 93, 193, 420}};
  for (const Case& c : cases) {
    if (c.day3 > 366) {
      EXPECT_EQ(CodeThrown([&] { r.CorrectFixPoints(*cap.log, -1, c.altitude); }), 152) << c.altitude;
      continue;
    }
    r.CorrectFixPoints(*cap.log, -1, c.altitude);
    EXPECT_EQ(r.CorrectedJulDay(1, -1, c.altitude), c.day1) << c.altitude;
    EXPECT_EQ(r.CorrectedJulDay(2, -1, c.altitude), c.day2) << c.altitude;
    EXPECT_EQ(r.CorrectedJulDay(3, -1, c.altitude), c.day3) << c.altitude;
    // Index 0 keeps the uncorrected last day of the year before.
    EXPECT_EQ(r.CorrectedJulDay(0, -1, c.altitude), -66) << c.altitude;
  }
  // At 600 m the third fix point lies on day 290: the value 5 is reached 10 days earlier.
  EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, 290, 1, 0, 0, 600), 5);
  EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, 245, 1, 0, 0, 600), 4);
  EXPECT_EQ(cap.Text(),
            "\n---ERROR--\naltitude correction resulted in a Julian day of 420 for fix point 3 (JD should "
            "be between 1 and 366)\n");
  LogCapture root;
  EXPECT_EQ(CodeThrown([&] { (void)r.RootDepthAtDay(*root.log, 120, 2, 5, 6, 1e12); }), 152);
  EXPECT_NE(root.Text().find("Coordinates: i=5, j=6\nLayer=2\nAltitude=1e+12m\nJulday=120\nLanduse Code=7\nTStart=-1"),
            std::string::npos);
}

TEST(LanduseSeasonal, DynamicFixPointOfTheCell) {
  LogCapture cap;
  LanduseRecord r = Course(*cap.log, "DynamicPhenology_1", "1 -1 60 366", "1 1 5 1", "0 0 0 0", kPhenology1);
  ASSERT_EQ(r.DynamicFixPoint, 2);
  // Without a Pheno_start grid the cell has not reached the dynamic fix point: the value holds all year.
  for (int day : {1, 50, 100, 200, 366}) EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, day, 1, 1, 2, 1500), 1) << day;

  Matrix pheno_start(1, 2, 3);
  pheno_start[1][2] = 100.7;  // cut to day 100; fix point 3 follows 60 days later
  pheno_start[2][3] = -1;
  const LayerGridLinks links = {nullptr, &pheno_start};
  r.PhenoStartGrids = &links;
  const std::vector<std::pair<int, double>> cases = {
      {50, 1}, {100, 1}, {130, 3}, {160, 5}, {200, 5 * 166.0 / 206 + 40.0 / 206}};
  for (const auto& [day, value] : cases) EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, day, 1, 1, 2, 400), value) << day;
  EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, 200, 1, 2, 3, 400), 1);  // a cell that has not started yet
  EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, 200, 3, 1, 2, 400), 1);  // a layer without grid

  // Start of the run after maxStartJDforDP1: the start day counts back from it.
  r.InitDynamicStart(1, 6, 2001);
  EXPECT_TRUE(r.ChillingUnknown);
  EXPECT_EQ(r.PhenologyStartDay, 150 - 60);

  // A phenology record without a negative day has no dynamic fix point and follows its table days.
  LanduseRecord plain = Course(*cap.log, "DynamicPhenology_1", "1 100 200 366", "1 3 5 1", "0 0 0 0", kPhenology1);
  ASSERT_EQ(plain.DynamicFixPoint, -1);
  plain.PhenoStartGrids = &links;
  EXPECT_DOUBLE_EQ(plain.LAIAtDay(*cap.log, 150, 1, 1, 2, 400), 4);
  plain.InitDynamicStart(1, 6, 2001);
  EXPECT_EQ(plain.PhenologyStartDay, -1);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseSeasonal, CellStartTimesOfMethods5And6) {
  LogCapture cap;
  LanduseRecord r6 =
      Course(*cap.log, "DynamicPhenology_4", "1 -1 30 366", "1 2 3 4", "0 0 0 0", kPhenology1 + kPhenology4);
  // Grid rows 0..2 of one column, each cell with levels 0..4.
  Matrix3D stack(0, 2, 0, 4);
  const double levels[3][5] = {{0, 1, 100, 130, 366}, {0, 1, 100, 130, 300}, {0, 1, 100, -1, 300}};
  for (int cell = 0; cell < 3; ++cell)
    for (int level = 0; level <= 4; ++level) stack[cell][0][level] = levels[cell][level];
  const LayerStackLinks stacks = {nullptr, &stack};
  r6.StartTimeStacks = &stacks;
  struct Case {
    int row, day;
    double value;
  };
  const std::vector<Case> cases = {
      {0, 115, 2.5},
      {0, 130, 3},
      {1, 350, 3 * -50.0 / 170 + 4 * 220.0 / 170},  // after the last day: the last segment goes on
      {2, 200, 2 * 201.0 / 101 - 3 * 100.0 / 101},  // level 3 not reached: the scan ends there
      {0, 0, 4},                                    // before the first day: from level 0 to level 1
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(r6.LAIAtDay(*cap.log, c.day, 1, c.row, 0, 2000), c.value) << c.day;

  LanduseRecord r5 = Course(*cap.log, "DynamicPhenology_3", "1 100 200 366", "1 2 3 4", "0 0 0 0",
                            "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; "
                            "ForcingThreshold = -1 200 -1 -1;");
  Matrix3D stack5(0, 0, 0, 4);
  const double levels5[5] = {0, 1, -1, 200, 366};
  for (int level = 0; level <= 4; ++level) stack5[0][0][level] = levels5[level];
  const LayerStackLinks stacks5 = {nullptr, &stack5};
  // Without links method 5 follows its table days.
  EXPECT_DOUBLE_EQ(r5.LAIAtDay(*cap.log, 150, 1, 0, 0, 400), 2.5);
  r5.StartTimeStacks = &stacks5;
  // Segment 1..2 ends at a forcing fix point: without the forcing sum it runs on the days 1 and -1.
  EXPECT_DOUBLE_EQ(r5.LAIAtDay(*cap.log, 50, 1, 0, 0, 400), 1 * (-51.0) / -2 + 2 * 49.0 / -2);
  Matrix forcing_sum(0, 0, 0);
  forcing_sum[0][0] = 50;
  const LayerGridLinks sums = {nullptr, &forcing_sum};
  r5.ForcingSumGrids = &sums;
  EXPECT_DOUBLE_EQ(r5.LAIAtDay(*cap.log, 50, 1, 0, 0, 400), 1 * 150.0 / 200 + 2 * 50.0 / 200);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseSeasonal, MonthlyValuesOfOneLineEntries) {
  LogCapture cap;
  LanduseRecord r;
  r.ParseLegacyEntry(*cap.log,
                     "10 meadow 0.2  10 20 30 40 50 60 70 80 90 100 110 120  110 170 250 280  1 2 3 2  "
                     "0.02 0.03 0.05 0.02  0.5 0.6 0.9 0.7  0.2 0.3 0.4 0.3  1.5 -3.0",
                     2);
  struct Case {
    int day, month, year;
    double value;
  };
  const std::vector<Case> cases = {
      {15, 1, 2001, 10},
      {15, 7, 2001, 70},
      {1, 1, 2001, 120 * 15.0 / 31 + 10 * 16.0 / 31},  // from December of the year before
      {31, 12, 2001, 120 * 15.0 / 31 + 10 * 16.0 / 31},
      {20, 2, 2004, 20 * 24.0 / 29 + 30 * 5.0 / 29},  // leap February
      {20, 2, 2001, 20 * 23.0 / 28 + 30 * 5.0 / 28},
      {20, 2, 2100, 20 * 23.0 / 28 + 30 * 5.0 / 28},
      {1, 3, 2001, 20 * 18.0 / 31 + 30 * 13.0 / 31},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(r.RscAt(*cap.log, c.day, c.month, c.year, 1, 400, 0, 0), c.value) << c.day << "." << c.month;
    EXPECT_DOUBLE_EQ(r.RsEvaporationAt(*cap.log, c.day, c.month, c.year, 1, 2000, 0, 0), c.value);
  }
  EXPECT_DOUBLE_EQ(r.RsInterceptionAt(*cap.log, 3, 3, 2001, 1, 400, 0, 0), 20);
  // A Julian day is read in a common year; day 366 is January 1, day 60 March 1.
  EXPECT_DOUBLE_EQ(r.RscAtDay(*cap.log, 366, 1, 0, 0, 400), r.RscAt(*cap.log, 1, 1, 2001, 1, 400, 0, 0));
  EXPECT_DOUBLE_EQ(r.RscAtDay(*cap.log, 60, 1, 0, 0, 400), 20 * 18.0 / 31 + 30 * 13.0 / 31);
  EXPECT_DOUBLE_EQ(r.RscAtDay(*cap.log, 0, 1, 0, 0, 400), r.RscAt(*cap.log, 1, 1, 2001, 1, 400, 0, 0));
  EXPECT_EQ(CodeThrown([&] { (void)r.RscAtDay(*cap.log, -1, 1, 0, 0, 400); }), 153);
  EXPECT_EQ(CodeThrown([&] { (void)r.RscAt(*cap.log, 1, 13, 2001, 1, 400, 0, 0); }), 154);
  // The other parameters use the four fix points, with the one-line altitude shifts.
  EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, 170, 1, 0, 0, 400), 2);
  EXPECT_DOUBLE_EQ(r.LAIAtDay(*cap.log, 175, 1, 0, 0, 600), 2);  // fix point 2 moved by +5 days
  EXPECT_DOUBLE_EQ(r.AlbedoAt(*cap.log, 1, 7, 2001, 1, 400, 0, 0), 0.2);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseSeasonal, BalanceVegetationPeriodTests) {
  LogCapture cap;
  const auto record = [&](int start, int stop) {
    return Course(*cap.log, "VariableDayCount", "100 200 300", "1 3 5", "0 0 0",
                  "StartVegetationPeriodForBalance = " + std::to_string(start) +
                      "; StopVegetationPeriodForBalance = " + std::to_string(stop) + ";");
  };
  struct Case {
    int start, stop, day;
    double start_test, stop_test;
  };
  const std::vector<Case> cases = {
      {2, 3, 200, 200, -1}, {2, 3, 201, -1, -1}, {2, 3, 150, -1, -1},  {2, 3, 300, -1, 300}, {2, 3, 299, -1, -1},
      {0, 3, 200, 0, -1},   {2, 0, 300, 300, 0}, {3, 1, 300, 300, -1}, {3, 1, 100, -1, 100}, {3, 1, 350, -1, -1},
  };
  for (const Case& c : cases) {
    const LanduseRecord r = record(c.start, c.stop);
    EXPECT_EQ(r.VegetationStartTestAtDay(*cap.log, c.day, 1, 0, 0, 400), c.start_test) << c.start << c.stop << c.day;
    EXPECT_EQ(r.VegetationStopTestAtDay(*cap.log, c.day, 1, 0, 0, 400), c.stop_test) << c.start << c.stop << c.day;
  }
  EXPECT_EQ(record(2, 3).VegetationStartTest(*cap.log, 19, 7, 2001, 1, 400, 0, 0), 200);
  EXPECT_TRUE(cap.Text().empty());
}

// Methods 5 and 6 test the balance period on the cell's own fix-point days (the start-time stack):
// the start test holds on every day of a segment that begins at a fix point of the period (not
// only on the fix-point day), the stop test on the very day of the stop fix point.
TEST(LanduseSeasonal, BalanceTestsOnTheCellStartTimesOfMethods5And6) {
  LogCapture cap;
  const std::string period = "StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3;";
  LanduseRecord r6 = Course(*cap.log, "DynamicPhenology_4", "1 -1 30 366", "1 2 3 4", "0 0 0 0",
                            kPhenology1 + kPhenology4 + period);
  Matrix3D stack(0, 1, 0, 4);
  const double levels[2][5] = {{0, 1, 100, 130, 366}, {0, 1, 100, -1, 300}};
  for (int cell = 0; cell < 2; ++cell)
    for (int level = 0; level <= 4; ++level) stack[cell][0][level] = levels[cell][level];
  const LayerStackLinks stacks = {nullptr, &stack};
  r6.StartTimeStacks = &stacks;
  struct Case {
    int row, day;
    double start_test, stop_test;
  };
  const std::vector<Case> cases = {
      {0, 0, -1, -1},      // before the first fix point
      {0, 50, -1, -1},     // segment 1..2: before the period
      {0, 100, 100, -1},   // segment 2..3 begins: in the period
      {0, 115, 115, -1},   // and stays so on every day of it
      {0, 130, -1, 130},   // fix point 3 reached: the stop day
      {0, 131, -1, -1},    // after it
      {1, 200, 200, -1},   // level 3 not reached yet (-1): the cell stays in segment 2..3
      {1, 300, 300, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r6.VegetationStartTestAtDay(*cap.log, c.day, 1, c.row, 0, 2000), c.start_test) << c.row << " " << c.day;
    EXPECT_EQ(r6.VegetationStopTestAtDay(*cap.log, c.day, 1, c.row, 0, 2000), c.stop_test) << c.row << " " << c.day;
  }
  // The date form of the stop test: 10 May 2001 is day 130.
  EXPECT_EQ(r6.VegetationStopTest(*cap.log, 10, 5, 2001, 1, 2000, 0, 0), 130);
  EXPECT_EQ(r6.VegetationStopTest(*cap.log, 10, 5, 2004, 1, 2000, 0, 0), -1);  // day 131 in a leap year

  // Method 5: a fix point not reached (-1) ends the scan, so the cell stays before the period.
  LanduseRecord r5 = Course(*cap.log, "DynamicPhenology_3", "1 100 200 366", "1 2 3 4", "0 0 0 0",
                            "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; "
                            "ForcingThreshold = -1 200 -1 -1; " +
                                period);
  Matrix3D stack5(0, 0, 0, 4);
  const double levels5[5] = {0, 1, -1, 200, 366};
  for (int level = 0; level <= 4; ++level) stack5[0][0][level] = levels5[level];
  const LayerStackLinks stacks5 = {nullptr, &stack5};
  r5.StartTimeStacks = &stacks5;
  for (const int day : {50, 200, 250}) {
    EXPECT_EQ(r5.VegetationStartTestAtDay(*cap.log, day, 1, 0, 0, 400), -1) << day;
    EXPECT_EQ(r5.VegetationStopTestAtDay(*cap.log, day, 1, 0, 0, 400), -1) << day;
  }
  EXPECT_TRUE(cap.Text().empty());
}

// The Julian-day forms of the two surface resistances follow the fix points like every course
// (method 2), and the date form of the stem diameter, which surface routing reads for a
// non-conserving cultivation, goes through the record's Julian day.
TEST(LanduseSeasonal, SurfaceResistancesAndStemDiameterFollowTheFixPoints) {
  LogCapture cap;
  const LanduseRecord r = Course(*cap.log, "VariableDayCount", "100 200 300", "1 3 5", "0 0 0",
                                 "rs_interception = 10 30 50; rs_evaporation = 100 300 500; "
                                 "SR_cultivation = nonconserving;");
  EXPECT_EQ(r.GetSRCultivation(), 2);
  // Day 350 lies after the last fix point: from day 300 - 366 = -66 (value of fix point 3) to day 100.
  const std::vector<std::pair<int, double>> cases = {{150, 20}, {300, 50}, {350, (50 * 116.0 + 10 * 50.0) / 166}};
  for (const auto& [day, value] : cases) {
    EXPECT_DOUBLE_EQ(r.RsInterceptionAtDay(*cap.log, day, 1, 0, 0, 400), value) << day;
    EXPECT_DOUBLE_EQ(r.RsEvaporationAtDay(*cap.log, day, 1, 0, 0, 400), 10 * value) << day;
  }
  // 30 May 2001 and 29 May 2004 are day 150, 19 July 2001 day 200 (list 1 3 5).
  EXPECT_DOUBLE_EQ(r.StemDiameterAt(*cap.log, 30, 5, 2001, 1, 400, 0, 0), 2);
  EXPECT_DOUBLE_EQ(r.StemDiameterAt(*cap.log, 29, 5, 2004, 1, 400, 0, 0), 2);
  EXPECT_DOUBLE_EQ(r.StemDiameterAt(*cap.log, 19, 7, 2001, 1, 400, 0, 0), 3);

  // A one-line entry: the Julian-day form of the monthly values; day 60 is 1 March.
  LanduseRecord legacy;
  legacy.ParseLegacyEntry(*cap.log,
                          "10 meadow 0.2  10 20 30 40 50 60 70 80 90 100 110 120  110 170 250 280  1 2 3 2  "
                          "0.02 0.03 0.05 0.02  0.5 0.6 0.9 0.7  0.2 0.3 0.4 0.3  1.5 -3.0",
                          2);
  EXPECT_DOUBLE_EQ(legacy.RsEvaporationAtDay(*cap.log, 60, 1, 0, 0, 400), 20 * 18.0 / 31 + 30 * 13.0 / 31);
  EXPECT_DOUBLE_EQ(legacy.RsInterceptionAtDay(*cap.log, 60, 1, 0, 0, 400),
                   legacy.RsInterceptionAt(*cap.log, 1, 3, 2001, 1, 400, 0, 0));
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseSeasonal, NFactorUsesTheTableDays) {
  LogCapture cap;
  const LanduseRecord r = Course(*cap.log, "VariableDayCount", "100 200 300", "0.5 1 0.8", "0.25 0.25 0.25");
  EXPECT_DOUBLE_EQ(r.NFactorAtDay(*cap.log, 150), 0.75);
  EXPECT_DOUBLE_EQ(r.NFactorAtDay(*cap.log, 350), 0.8 * 116.0 / 166 + 0.5 * 50.0 / 166);
  EXPECT_DOUBLE_EQ(r.NFactorAtDay(*cap.log, 100), 0.5);
  EXPECT_DOUBLE_EQ(r.NFactorAt(*cap.log, 30, 5, 2001, 0, 0), 0.75);
  // A record without a course reports it instead of reading outside its lists.
  const LanduseRecord empty;
  EXPECT_EQ(CodeThrown([&] { (void)empty.NFactorAtDay(*cap.log, 10); }), 151);
  EXPECT_EQ(CodeThrown([&] { (void)empty.LAIAtDay(*cap.log, 10, 1, 0, 0, 400); }), 151);
}

TEST(LanduseSeasonal, LookupsFromManyThreadsMatchOneThread) {
  LogCapture cap;
  LanduseRecord r =
      Course(*cap.log, "DynamicPhenology_1", "1 -1 60 366", "1 1 5 1", "0.01 0.01 0.01 -0.01", kPhenology1);
  const LanduseRecord v = Course(*cap.log, "VariableDayCount", "100 200 300", "1 3 5", "0.02 0.01 -0.02");
  constexpr int kRows = 60, kColumns = 50;
  Matrix pheno_start(0, kRows - 1, kColumns - 1);
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j) pheno_start[i][j] = (i * kColumns + j) % 3 == 0 ? -1 : 80 + (i + j) % 90;
  const LayerGridLinks links = {nullptr, &pheno_start};
  r.PhenoStartGrids = &links;
  const auto cell_value = [&](int i, int j) {
    const double altitude = 400 + 10.0 * ((i * 7 + j) % 40);
    const int day = 1 + (i * kColumns + j) % 366;
    return r.LAIAtDay(*cap.log, day, 1, i, j, altitude) + v.RootDepthAtDay(*cap.log, day, 1, i, j, altitude) +
           v.VegetationStartTestAtDay(*cap.log, day, 1, i, j, altitude);
  };
  Matrix serial(0, kRows - 1, kColumns - 1), parallel(0, kRows - 1, kColumns - 1);
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j) serial[i][j] = cell_value(i, j);
#pragma omp parallel for schedule(runtime)
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j) parallel[i][j] = cell_value(i, j);
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kColumns; ++j) ASSERT_EQ(serial[i][j], parallel[i][j]) << i << " " << j;
}

}  // namespace landuse_record_seasonal_test
