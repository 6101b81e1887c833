#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/row_bounds.h"
#include "grid_test_support.h"

namespace output_aggregation_test {

using grid_test::Fixture;

namespace {

namespace fs = std::filesystem;

constexpr double kNodata = -9999;
constexpr int kEntry = 5;

ModelDate Date(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  return ModelDate{hour, day, month, year};
}

// The 4 x 3 model grid with active columns 2..4, 1..4 and 1..3 in rows 1..3; the zone grid also
// leaves out cell (2,2), which lies inside the active columns.
//
//   row 1:  -  d  d  d
//   row 2:  d  .  d  d      d: domain cell, .: active but outside the domain, -: inactive
//   row 3:  d  d  d  -
class OutputTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    bounds_.first = {0, 2, 1, 1};
    bounds_.last = {-1, 4, 4, 3};
    obj_->Bounds = &bounds_;
    obj_->WriteDoubleGrids = true;  // binary double grids read back exactly
    obj_->SetEndDate(2100, 1, 1, 24);
    zone_ = MakeGrid([](long i, long j) { return IsActive(i, j) && !(i == 2 && j == 2) ? 1.0 : kNodata; });
    obj_->RegisterGrid(1, "zone.asc", &zone_, nullptr, 1, "zone", 0, 1, 3);
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "out.d");
  }

  static bool IsActive(long i, long j) {
    static const int first[] = {0, 2, 1, 1};
    static const int last[] = {0, 4, 4, 3};
    return j >= first[i] && j <= last[i];
  }
  static bool IsDomain(long i, long j) { return IsActive(i, j) && !(i == 2 && j == 2); }

  void At(const ModelDate& d) { obj_->ActDate = d; }

  Matrix ReadBack(const std::string& name) {
    Matrix m;
    obj_->ReadGrid(name, m, 0, true, false, 0, false, true);
    return m;
  }

  // Every file written in the test directory, relative to it.
  std::set<std::string> WrittenFiles() const {
    std::set<std::string> files;
    for (const auto& f : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(f.path(), dir_).string();
      if (f.is_regular_file() && name != "diag.xml") files.insert(name);
    }
    return files;
  }

  // Compares every cell of file with expected(i, j) in domain cells and nodata elsewhere.
  void ExpectGrid(const std::string& file, const std::function<double(long, long)>& expected) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::exists(dir_ / file));
    const Matrix m = ReadBack(file);
    for (long i = 1; i <= 3; ++i) {
      for (long j = 1; j <= 4; ++j) {
        EXPECT_EQ(m[i][j], IsDomain(i, j) ? expected(i, j) : kNodata) << "cell " << i << "," << j;
      }
    }
  }

  RowBounds bounds_;
  Matrix zone_;
};

// ---- Names ----

struct NamingCase {
  const char* label;
  const char* file_name;
  int write_code;
  ModelDate date;
  int updates = 1;  // at the same date
  bool at_end = false;
  bool stack = false;
  std::vector<std::string> files;
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.label; }

class OutputNames : public OutputTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(OutputNames, WritesTheFilesOfTheWriteCode) {
  const NamingCase& c = GetParam();
  // Vegetation grids: every cell in the period.
  Matrix start = MakeGrid([](long, long) { return 0.0; });
  Matrix duration = MakeGrid([](long, long) { return 2.0; });
  obj_->RegisterGrid(2, "vs.asc", &start, nullptr, 1, "VegetationStart1", 0, 1, 3);
  obj_->RegisterGrid(3, "ve.asc", &start, nullptr, 1, "VegetationStop1", 0, 1, 3);
  obj_->RegisterGrid(4, "vd.asc", &duration, nullptr, 1, "VegetationDuration1", 0, 1, 3);

  At(c.date);
  if (c.at_end) obj_->SetEndDate(c.date.year, c.date.month, c.date.day, c.date.hour);
  Matrix data = MakeGrid([](long i, long j) { return i + 0.5 * j; });
  Matrix3D stack = obj_->matrix_3d(1, 3, 0, 4, 2);
  if (c.stack) {
    obj_->RegisterGrid(kEntry, c.file_name, nullptr, &stack, 2, "stack", c.write_code, 1, 3);
  } else {
    obj_->RegisterGrid(kEntry, c.file_name, &data, nullptr, 1, "grid", c.write_code, 1, 3);
  }
  for (int n = 0; n < c.updates; ++n) {
    store_[kEntry].VegetationWriteMark = 1;
    if (c.stack) {
      obj_->WriteGridAtInterval(kEntry);
    } else {
      obj_->UpdateOutputGrids(kEntry, 1, 0);
    }
  }
  const std::set<std::string> expected(c.files.begin(), c.files.end());
  EXPECT_EQ(WrittenFiles(), expected);
}

const ModelDate kMarch7Noon = Date(2021, 3, 7, 12);
const ModelDate kMarch7End = Date(2021, 3, 7, 24);

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputNames,
    ::testing::Values(
        NamingCase{"EveryStep", "out/tempr.grd", 1, kMarch7Noon, 2, false, false, {"out/tempr.grd"}},
        NamingCase{"Dated", "out/tempr.grd", 2, kMarch7Noon, 1, false, false, {"out/tempr_20210307.012"}},
        NamingCase{"DatedAgainAtTheSameHour",
                   "out/tempr.grd",
                   2,
                   kMarch7Noon,
                   3,
                   false,
                   false,
                   {"out/tempr_20210307.012", "out/tempr_20210307.012_001", "out/tempr_20210307.012_002"}},
        NamingCase{"DaySum",
                   "out/tempr.grd",
                   42,
                   kMarch7End,
                   1,
                   false,
                   false,
                   {"out/tempr_20210307.024", "out/tempr_2103.07s"}},
        NamingCase{"DayMean",
                   "out/tempr.grd",
                   82,
                   kMarch7End,
                   1,
                   false,
                   false,
                   {"out/tempr_20210307.024", "out/tempr_2103.07m"}},
        NamingCase{"DayNotEnded", "out/tempr.grd", 40, Date(2021, 3, 7, 23), 1, false, false, {}},
        NamingCase{"MonthSum", "out/tempr.grd", 30, Date(2021, 3, 31, 24), 1, false, false, {"out/tempr_2103.sum"}},
        NamingCase{"MonthMean", "out/tempr.grd", 70, Date(2021, 3, 31, 24), 1, false, false, {"out/tempr_2103.mit"}},
        NamingCase{"MonthNotEnded", "out/tempr.grd", 30, Date(2021, 3, 30, 24), 1, false, false, {}},
        NamingCase{"YearSum", "out/tempr.grd", 20, Date(2021, 12, 31, 24), 1, false, false, {"out/tempr_2100.sum"}},
        NamingCase{"YearMean", "out/tempr.grd", 60, Date(2021, 12, 31, 24), 1, false, false, {"out/tempr_2100.mit"}},
        NamingCase{"RunSumBeforeTheEnd", "out/tempr.grd", 10, kMarch7End, 1, false, false, {}},
        NamingCase{"RunMean", "out/tempr.grd", 50, kMarch7End, 1, true, false, {"out/tempr.mit"}},
        NamingCase{
            "VegetationPeriodSum", "out/tempr.grd", 1000, kMarch7Noon, 1, false, false, {"out/tempr_0021_vegper.sum"}},
        NamingCase{
            "VegetationPeriodMean", "out/tempr.grd", 2000, kMarch7Noon, 1, false, false, {"out/tempr_0021_vegper.mit"}},
        NamingCase{"NoDotInTheName",
                   "runoff",
                   12,
                   kMarch7Noon,
                   1,
                   true,
                   false,
                   {"runoff_20210307.012", "runoff", "runoff.sum"}},
        NamingCase{"DotsInTheDirectory",
                   "./out.d/tempr.v2.grd",
                   2,
                   kMarch7Noon,
                   1,
                   false,
                   false,
                   {"out.d/tempr_20210307.012"}},
        NamingCase{"Filled", "out/tempr.grd", 8, kMarch7Noon, 1, false, false, {"out/tempr.grd.filled"}},
        NamingCase{"FilledAtTheEnd",
                   "out/tempr.grd",
                   8,
                   kMarch7Noon,
                   1,
                   true,
                   false,
                   {"out/tempr.grd.filled", "out/tempr.grd"}},
        NamingCase{"EndDateOnlyBeforeTheEnd", "out/tempr.grd", 3, kMarch7Noon, 1, false, false, {}},
        NamingCase{"EndDateOnly", "out/tempr.grd", 3, kMarch7Noon, 1, true, false, {"out/tempr.grd"}},
        NamingCase{"RunSumAndMinimum",
                   "out/tempr.grd",
                   113,
                   kMarch7Noon,
                   1,
                   true,
                   false,
                   {"out/tempr.grd", "out/tempr.sum", "out/tempr.min"}},
        NamingCase{"RunMaximum", "out/tempr.grd", 203, kMarch7Noon, 1, true, false, {"out/tempr.grd", "out/tempr.max"}},
        NamingCase{"MinimumAndMaximumOnlyAtTheEnd", "out/tempr.grd", 300, kMarch7Noon, 1, false, false, {}},
        NamingCase{"EndOfDay", "out/tempr.grd", 4, kMarch7End, 1, false, false, {"out/tempr.grd"}},
        NamingCase{"EndOfDayDated", "out/tempr.grd", 5, kMarch7End, 1, false, false, {"out/tempr_20210307.024"}},
        NamingCase{"EndOfDayDatedOnTheLastDay",
                   "out/tempr.grd",
                   5,
                   kMarch7End,
                   1,
                   true,
                   false,
                   {"out/tempr_20210307.024", "out/tempr.grd"}},
        NamingCase{
            "EndOfMonthDated", "out/tempr.grd", 6, Date(2021, 3, 31, 24), 1, false, false, {"out/tempr_20210331.024"}},
        NamingCase{
            "EndOfYearDated", "out/tempr.grd", 7, Date(2021, 12, 31, 24), 1, false, false, {"out/tempr_20211231.024"}},
        NamingCase{"EndOfYearNotYet", "out/tempr.grd", 7, Date(2021, 3, 31, 24), 1, false, false, {}},
        // Dated stack names keep the whole base name.
        NamingCase{"StackDated",
                   "soil_moisture.stk",
                   2,
                   kMarch7Noon,
                   2,
                   false,
                   true,
                   {"soil_moisture_20210307.012", "soil_moisture_20210307.012_001"}},
        NamingCase{"StackEndOfDay", "out/soilmoist.stk", 4, kMarch7End, 1, false, true, {"out/soilmoist.stk"}},
        NamingCase{"StackEndOfDayDatedOnTheLastDay",
                   "out/soilmoist.stk",
                   5,
                   kMarch7End,
                   1,
                   true,
                   true,
                   {"out/soilmoist_20210307.024", "out/soilmoist.stk"}},
        NamingCase{"StackEndDateOnly", "out/soilmoist.stk", 3, kMarch7Noon, 1, false, true, {}},
        NamingCase{"StackOnlyUnitsOneToFive", "out/soilmoist.stk", 6, Date(2021, 3, 31, 24), 1, true, true, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(OutputTest, StacksOfSimilarNamesKeepTheirOwnFiles) {
  Matrix3D moisture = obj_->matrix_3d(1, 3, 0, 4, 1);
  Matrix3D temperature = obj_->matrix_3d(1, 3, 0, 4, 1);
  moisture[2][3][1] = 0.25;
  temperature[2][3][1] = 7.5;
  obj_->RegisterGrid(kEntry, "out/soil_moisture.stk", nullptr, &moisture, 1, "moisture", 2, 1, 3);
  obj_->RegisterGrid(kEntry + 1, "out/soil_temp.stk", nullptr, &temperature, 1, "temperature", 2, 1, 3);
  At(kMarch7Noon);
  obj_->WriteGridAtInterval(kEntry);
  obj_->WriteGridAtInterval(kEntry + 1);
  Matrix3D back;
  EXPECT_EQ(obj_->ReadStack("out/soil_moisture_20210307.012", back, true), 1);
  EXPECT_EQ(back[2][3][1], 0.25);
  obj_->ReadStack("out/soil_temp_20210307.012", back, true);
  EXPECT_EQ(back[2][3][1], 7.5);
}

// A grid kept as a stack is aggregated from level 1 of its cells, unless its owner fills it.
TEST_F(OutputTest, StackLevelOneFeedsTheAggregation) {
  for (int owner : {0, 1}) {
    SCOPED_TRACE(owner);
    Matrix plane = MakeGrid([](long, long) { return -1.0; });
    Matrix3D stack = obj_->matrix_3d(1, 3, 0, 4, 2);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) stack[i][j][1] = i * 10 + j;
    obj_->RegisterGrid(kEntry, "out/theta.stk", &plane, &stack, 2, "theta", 10, 1, 3);
    store_[kEntry].OwnerAggregates = owner;
    obj_->SetEndDate(2021, 3, 7, 12);
    At(kMarch7Noon);
    obj_->UpdateOutputGrids(kEntry, 1, 0);
    ExpectGrid("out/theta.sum", [&](long i, long j) { return owner ? -1.0 : i * 10.0 + j; });
    EXPECT_EQ(plane[2][2], -1.0);  // outside the domain the plane keeps its value
  }
}

// ---- Values over periods ----

// Value of cell (i, j) at step k (from 1): rises and falls from step to step.
double StepValue(int k, long i, long j) { return ((k * 7) % 5 - 2) * 1.5 + i * 0.25 + j; }

void SetStep(Matrix& data, int k) {
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j) data[i][j] = StepValue(k, i, j);
}

enum class Kind { kSum, kMean, kMin, kMax };

struct ExpectedFile {
  std::string name;
  Kind kind;
  int first_step;  // steps first..last (from 1) make up the file
  int last_step;
};

struct PeriodCase {
  const char* label;
  int write_code;
  double min_to_int_end_h;
  std::vector<ModelDate> steps;
  ModelDate end;
  std::vector<ExpectedFile> files;
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.label; }

std::vector<ModelDate> Hours(std::int64_t year, std::int64_t month, std::int64_t day, int first, int last) {
  std::vector<ModelDate> dates;
  for (int h = first; h <= last; ++h) dates.push_back(Date(year, month, day, h));
  return dates;
}

std::vector<ModelDate> Join(std::vector<ModelDate> a, const std::vector<ModelDate>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class OutputPeriods : public OutputTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(OutputPeriods, FilesHoldTheirPeriodsValues) {
  const PeriodCase& c = GetParam();
  obj_->min_to_int_end_hours = c.min_to_int_end_h;
  obj_->min_to_int_end = c.min_to_int_end_h * 60;
  obj_->SetEndDate(c.end.year, c.end.month, c.end.day, c.end.hour);
  Matrix data(1, 3, 4);
  obj_->RegisterGrid(kEntry, "out/tempr.grd", &data, nullptr, 1, "tempr", c.write_code, 1, 3);
  const int steps = static_cast<int>(c.steps.size());
  for (int k = 1; k <= steps; ++k) {
    At(c.steps[k - 1]);
    SetStep(data, k);
    obj_->UpdateOutputGrids(kEntry, 1, 0);
  }
  for (const ExpectedFile& f : c.files) {
    ExpectGrid(f.name, [&](long i, long j) {
      double result = f.kind == Kind::kSum || f.kind == Kind::kMean ? 0.0 : StepValue(f.first_step, i, j);
      for (int k = f.first_step; k <= f.last_step; ++k) {
        const double v = StepValue(k, i, j);
        if (f.kind == Kind::kMin) result = std::min(result, v);
        if (f.kind == Kind::kMax) result = std::max(result, v);
        if (f.kind == Kind::kSum || f.kind == Kind::kMean) result += v;
      }
      return f.kind == Kind::kMean ? result / (f.last_step - f.first_step + 1) : result;
    });
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPeriods,
    ::testing::Values(
        // Hourly steps whose hour marks the step end: the day ends with hour 24.
        PeriodCase{"HourlyDaySums",
                   40,
                   0,
                   Join(Hours(2021, 3, 7, 22, 24), Hours(2021, 3, 8, 1, 24)),
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_2103.07s", Kind::kSum, 1, 3}, {"out/tempr_2103.08s", Kind::kSum, 4, 27}}},
        // Hours marking the step start (min_to_int_end 60 minutes): the day ends with hour 23.
        PeriodCase{"HourlyDayMeansOfStepStarts",
                   80,
                   1,
                   Join(Hours(2021, 3, 7, 21, 23), Hours(2021, 3, 8, 0, 23)),
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_2103.07m", Kind::kMean, 1, 3}, {"out/tempr_2103.08m", Kind::kMean, 4, 27}}},
        // February 2000 has 29 days (400-year rule), February 1900 has 28.
        PeriodCase{"MonthSumOverTheLeapDayOf2000",
                   30,
                   0,
                   std::vector<ModelDate>{Date(2000, 2, 27, 24), Date(2000, 2, 28, 24), Date(2000, 2, 29, 24),
                                          Date(2000, 3, 1, 24)},
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_0002.sum", Kind::kSum, 1, 3}}},
        PeriodCase{"MonthSumOfFebruary1900",
                   30,
                   0,
                   std::vector<ModelDate>{Date(1900, 2, 27, 24), Date(1900, 2, 28, 24), Date(1900, 3, 1, 24)},
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_0002.sum", Kind::kSum, 1, 2}}},
        PeriodCase{"MonthMeans",
                   70,
                   0,
                   std::vector<ModelDate>{Date(2021, 1, 30, 24), Date(2021, 1, 31, 24), Date(2021, 2, 1, 24),
                                          Date(2021, 2, 28, 24)},
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_2101.mit", Kind::kMean, 1, 2}, {"out/tempr_2102.mit", Kind::kMean, 3, 4}}},
        PeriodCase{"YearSums",
                   20,
                   0,
                   std::vector<ModelDate>{Date(2020, 12, 30, 24), Date(2020, 12, 31, 24), Date(2021, 1, 1, 24),
                                          Date(2021, 12, 31, 24)},
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_2000.sum", Kind::kSum, 1, 2}, {"out/tempr_2100.sum", Kind::kSum, 3, 4}}},
        PeriodCase{"YearMean",
                   60,
                   0,
                   std::vector<ModelDate>{Date(2020, 12, 29, 24), Date(2020, 12, 30, 24), Date(2020, 12, 31, 24)},
                   Date(2100, 1, 1, 24),
                   {{"out/tempr_2000.mit", Kind::kMean, 1, 3}}},
        PeriodCase{"RunSum",
                   10,
                   0,
                   std::vector<ModelDate>{Date(2021, 3, 5, 24), Date(2021, 3, 6, 24), Date(2021, 3, 7, 24)},
                   Date(2021, 3, 7, 24),
                   {{"out/tempr.sum", Kind::kSum, 1, 3}}},
        PeriodCase{"RunMeanMinimumAndMaximum",
                   350,
                   0,
                   Hours(2021, 3, 7, 1, 5),
                   Date(2021, 3, 7, 5),
                   {{"out/tempr.mit", Kind::kMean, 1, 5},
                    {"out/tempr.min", Kind::kMin, 1, 5},
                    {"out/tempr.max", Kind::kMax, 1, 5}}}),
    [](const auto& info) { return std::string(info.param.label); });

// The grid itself at the end date is the last step's; before the end nothing of 113 is written.
TEST_F(OutputTest, WriteCode113WritesAtTheEndDate) {
  Matrix data(1, 3, 4);
  obj_->SetEndDate(2021, 3, 7, 3);
  obj_->RegisterGrid(kEntry, "out/tempr.grd", &data, nullptr, 1, "tempr", 113, 1, 3);
  for (int k = 1; k <= 3; ++k) {
    At(Date(2021, 3, 7, k));
    SetStep(data, k);
    obj_->UpdateOutputGrids(kEntry, 1, 0);
    if (k < 3) {
      EXPECT_TRUE(WrittenFiles().empty()) << k;
    }
  }
  const Matrix grid = ReadBack("out/tempr.grd");
  EXPECT_EQ(grid[1][1], StepValue(3, 1, 1));  // the grid itself is written whole
  EXPECT_EQ(grid[2][2], StepValue(3, 2, 2));
  ExpectGrid("out/tempr.min", [](long i, long j) {
    return std::min({StepValue(1, i, j), StepValue(2, i, j), StepValue(3, i, j)});
  });
  ExpectGrid("out/tempr.sum",
             [](long i, long j) { return StepValue(1, i, j) + StepValue(2, i, j) + StepValue(3, i, j); });
}

// Cells of another process do not count with the region check; aggregate-only updates collect
// without writing the buffers.
TEST_F(OutputTest, RegionCheckAndAggregateOnly) {
  Matrix regions = MakeGrid([](long i, long j) { return i == 1 && j == 3 ? 1.0 : 0.0; });
  obj_->RegisterGrid(2, "regions.asc", &regions, nullptr, 1, "MPIRegions", 0, 1, 3);
  Matrix data = MakeGrid([](long i, long j) { return i + 0.5 * j; });
  Matrix other = data;
  obj_->RegisterGrid(kEntry, "out/checked.grd", &data, nullptr, 1, "checked", 10, 1, 3);
  obj_->RegisterGrid(kEntry + 1, "out/unchecked.grd", &other, nullptr, 1, "unchecked", 10, 1, 3);
  obj_->SetEndDate(2021, 3, 7, 12);
  At(kMarch7Noon);
  obj_->UpdateOutputGrids(kEntry, 1, 1);
  obj_->UpdateOutputGrids(kEntry + 1, 0, 1);
  EXPECT_TRUE(WrittenFiles().empty());
  obj_->UpdateOutputGrids(kEntry, 1, 0);
  obj_->UpdateOutputGrids(kEntry + 1, 0, 0);
  const Matrix checked = ReadBack("out/checked.sum");
  EXPECT_EQ(checked[1][3], kNodata);
  EXPECT_EQ(checked[1][4], 2 * (1 + 0.5 * 4));
  ExpectGrid("out/unchecked.sum", [](long i, long j) { return 2 * (i + 0.5 * j); });
}

// ---- Vegetation periods ----

class VegetationPeriodTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // (1,2) has not started, (1,3) has stopped; (2,1) had no steps in its period.
    start_ = MakeGrid([](long i, long j) { return i == 1 && j == 2 ? -1.0 : 0.0; });
    stop_ = MakeGrid([](long i, long j) { return i == 1 && j == 3 ? 5.0 : 0.0; });
    duration_ = MakeGrid([](long i, long j) { return i == 2 && j == 1 ? 0.0 : 3.0; });
    obj_->RegisterGrid(2, "vs.asc", &start_, nullptr, 1, "VegetationStart2", 0, 1, 3);
    obj_->RegisterGrid(3, "ve.asc", &stop_, nullptr, 1, "VegetationStop2", 0, 1, 3);
    obj_->RegisterGrid(4, "vd.asc", &duration_, nullptr, 1, "VegetationDuration2", 0, 1, 3);
  }

  // Steps 1..n of 2021 with the given marks; cell (3,1) holds nodata at step 3.
  void Step(int k, bool reset, bool write) {
    At(Date(2021, 6, k, 24));
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) data_[i][j] = i == 3 && j == 1 && k == 3 ? kNodata : StepValue(k, i, j);
    store_[kEntry].VegetationResetMark = reset ? 1 : 0;
    store_[kEntry].VegetationWriteMark = write ? 1 : 0;
    obj_->UpdateOutputGrids(kEntry, 1, 0);
  }

  // Sum of steps first..last of a cell within its period.
  static double PeriodSum(long i, long j, int first, int last) {
    if ((i == 1 && j == 2) || (i == 1 && j == 3)) return 0;
    double sum = 0;
    for (int k = first; k <= last; ++k) {
      if (!(i == 3 && j == 1 && k == 3)) sum += StepValue(k, i, j);
    }
    return sum;
  }

  Matrix data_{1, 3, 4};
  Matrix start_, stop_, duration_;
};

TEST_F(VegetationPeriodTest, SumFromResetDayToWriteDay) {
  obj_->RegisterGrid(kEntry, "out/etr_Layer_2.grd", &data_, nullptr, 1, "etr", 1000, 1, 3);
  Step(1, true, false);  // the reset day's own value is dropped
  Step(2, false, false);
  Step(3, false, false);
  Step(4, false, true);
  EXPECT_EQ(WrittenFiles(), std::set<std::string>{"out/etr_Layer_2_0021_vegper.sum"});
  ExpectGrid("out/etr_Layer_2_0021_vegper.sum", [](long i, long j) { return PeriodSum(i, j, 2, 4); });
  EXPECT_EQ(store_[kEntry].VegetationWriteMark, 0);
  EXPECT_EQ(store_[kEntry].VegetationResetMark, 0);
}

TEST_F(VegetationPeriodTest, MeanDividesByTheDurationAndZeroDurationIsNodata) {
  obj_->RegisterGrid(kEntry, "out/etr_Layer_2.grd", &data_, nullptr, 1, "etr", 2000, 1, 3);
  Step(1, true, false);
  Step(2, false, false);
  Step(3, false, true);
  ExpectGrid("out/etr_Layer_2_0021_vegper.mit",
             [](long i, long j) { return i == 2 && j == 1 ? kNodata : PeriodSum(i, j, 2, 3) / 3.0; });
  // The buffer keeps the sum: a second write day without a reset continues the period.
  Step(4, false, true);
  ExpectGrid("out/etr_Layer_2_0021_vegper.mit",
             [](long i, long j) { return i == 2 && j == 1 ? kNodata : PeriodSum(i, j, 2, 4) / 3.0; });
}

TEST_F(VegetationPeriodTest, MissingVegetationGridStopsTheRun) {
  obj_->RegisterGrid(kEntry, "out/etr.grd", &data_, nullptr, 1, "etr", 1000, 1, 3);
  At(kMarch7Noon);
  EXPECT_EQ(CodeOf([&] { obj_->UpdateOutputGrids(kEntry, 1, 0); }), 33);
  EXPECT_TRUE(Logged("VegetationStart1 not found in memory"));
}

// ---- Several entries in one update ----

// Bytes of every file written in dir (the diagnostics file aside), by name.
std::map<std::string, std::string> FileBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& f : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(f.path(), dir).string();
    if (!f.is_regular_file() || name == "diag.xml") continue;
    std::ifstream in(f.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A list writes and aggregates what one call per entry does: a dated grid with a run sum, a day
// mean with minimum and maximum, a stack's level 1 with a maximum, an entry that is only written,
// and a second entry on the same data (whose rows wait for the first's).
TEST_F(OutputTest, ListUpdatesAsOneCallPerEntry) {
  std::map<std::string, std::string> written[2];
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "list" : "one call per entry");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    Matrix tempr(1, 3, 4);
    Matrix rain(1, 3, 4);
    Matrix plane(1, 3, 4);
    Matrix3D theta = obj_->matrix_3d(1, 3, 0, 4, 2);
    obj_->RegisterGrid(kEntry, "out/tempr.grd", &tempr, nullptr, 1, "tempr", 12, 1, 3);
    obj_->RegisterGrid(kEntry + 1, "out/rain.grd", &rain, nullptr, 1, "rain", 340, 1, 3);
    obj_->RegisterGrid(kEntry + 2, "out/theta.stk", &plane, &theta, 2, "theta", 210, 1, 3);
    obj_->RegisterGrid(kEntry + 3, "out/tempr_copy.grd", &tempr, nullptr, 1, "tempr_copy", 1, 1, 3);
    obj_->RegisterGrid(kEntry + 4, "out/rain_again.grd", &rain, nullptr, 1, "rain_again", 50, 1, 3);
    obj_->SetEndDate(2021, 3, 2, 24);
    const std::vector<int> entries = {kEntry, kEntry + 1, kEntry + 2, kEntry + 3, kEntry + 4};
    for (int k = 1; k <= 4; ++k) {
      At(Date(2021, 3, 1 + (k - 1) / 2, k % 2 == 1 ? 12 : 24));
      SetStep(tempr, k);
      SetStep(rain, k + 1);
      for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 4; ++j) theta[i][j][1] = StepValue(k + 2, i, j);
      if (list) {
        obj_->UpdateOutputGridList(entries);
      } else {
        for (const int e : entries) obj_->UpdateOutputGrids(e, 1, 0);
      }
    }
    written[list ? 1 : 0] = FileBytes(dir_);
  }
  EXPECT_GE(written[0].size(), 8u);
  EXPECT_EQ(written[0], written[1]);
}

// An entry whose vegetation grids are missing stops the run with 33, after the entries before it
// in the list are aggregated and written; those after it are left as they were.
TEST_F(OutputTest, ListStopsAtAMissingVegetationGridAfterTheEntriesBeforeIt) {
  Matrix tempr = MakeGrid([](long i, long j) { return i + 0.5 * j; });
  Matrix etr = tempr;
  Matrix rain = tempr;
  obj_->RegisterGrid(kEntry, "out/tempr.grd", &tempr, nullptr, 1, "tempr", 11, 1, 3);
  obj_->RegisterGrid(kEntry + 1, "out/etr.grd", &etr, nullptr, 1, "etr", 1000, 1, 3);
  obj_->RegisterGrid(kEntry + 2, "out/rain.grd", &rain, nullptr, 1, "rain", 11, 1, 3);
  obj_->SetEndDate(2021, 3, 7, 12);
  At(kMarch7Noon);
  const std::vector<int> entries = {kEntry, kEntry + 1, kEntry + 2};
  EXPECT_EQ(CodeOf([&] { obj_->UpdateOutputGridList(entries); }), 33);
  EXPECT_TRUE(Logged("VegetationStart1"));
  EXPECT_EQ(WrittenFiles(), (std::set<std::string>{"out/tempr.grd", "out/tempr.sum"}));
  ExpectGrid("out/tempr.sum", [](long i, long j) { return i + 0.5 * j; });
  EXPECT_EQ(store_[kEntry + 2].AggregationCount, 0.0);
}

}  // namespace

}  // namespace output_aggregation_test
