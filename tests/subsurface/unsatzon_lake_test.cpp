// Lake cells of the unsaturated zone: "[lake_model]" with its switch, pond check and method, and
// the saturated columns of the lake cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace unsatzon_lake_test {

namespace {

namespace fs = std::filesystem;

std::string LakeSection(int lake_switch, int method) {
  return "\n[lake_model]\n" + std::to_string(lake_switch) + "   lake switch\n" + std::to_string(method) +
         "   initialization method\n0\n0\n0   readgrids\n";
}

// The fixture with the pond switch set to pond (and "max_ponding_storage" of 20 mm given) and the
// lake section appended.
std::string Control(int pond, int lake_switch, int method) {
  return SectionWithLine(SectionLineOf("ponding"), std::to_string(pond).c_str()) + LakeSection(lake_switch, method);
}

class UnsatzonLakes : public ::testing::Test {
 protected:
  UnsatzonLakes() : cwd_(std::string("unsatzon_lakes_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    world_.Add("max_ponding_storage", 0.02);
  }
  std::unique_ptr<unsatzonmodellklasse> Build(const std::string& control) {
    std::ofstream(cwd_.Dir() / "control.ini") << control;
    code_ = -1;
    return std::make_unique<unsatzonmodellklasse>(code_, capture_.log.get(), &world_.registry, 200, "unsatzon_model",
                                                  (cwd_.Dir() / "control.ini").string(), &world_.store,
                                                  world_.settings, 0, nullptr, 1);
  }
  // Lake codes: 0 at (1,1), 5 at (1,2), -1 at (2,1), nodata elsewhere.
  void AddLakeCodes() {
    Matrix& codes = world_.Add("lake_codes", UnsatzonWorld::N);
    codes[1][1] = 0;
    codes[1][2] = 5;
    codes[2][1] = -1;
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }
  double Grid(const char* name, long r, long c) const { return (*world_.Entry(name)->Data)[r][c]; }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  UnsatzonWorld world_{capture_.log.get()};
  int code_ = -1;
};

TEST_F(UnsatzonLakes, WithoutLakeGridTheSectionIsNotRead) {
  auto m = Build(Control(0, 1, 7));  // neither the pond switch nor the method would pass
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(m->LakeSwitch, 0);
  EXPECT_TRUE(Logged("no LAKE-grid was found in unsatzon_model\nLake modelling is switched off for unsatzon_model."));
}

TEST_F(UnsatzonLakes, SwitchPondAndMethodChecks) {
  AddLakeCodes();
  struct Case {
    int pond, lake_switch, method, code;
    const char* message;
  };
  for (const Case& k : {Case{0, 0, 9, 0, ""},  // lakes off: nothing further is read or checked
                        Case{0, 1, 1, 215, "pond_use must be set in unsatzon_model\nfor using the [lake_model]"},
                        Case{2, 1, 1, 215, "pond_use is 2, but only 1 switches ponding on."},
                        Case{1, 1, 3, 215, "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN)."},
                        Case{1, 1, 0, 215, "Error in initialization method for [lake_model]."},
                        Case{1, 1, 1, 0, ""}}) {
    auto m = Build(Control(k.pond, k.lake_switch, k.method));
    EXPECT_EQ(code_, k.code) << k.pond << " " << k.lake_switch << " " << k.method << "\n" << capture_.Text();
    if (k.code) { EXPECT_TRUE(Logged(k.message)) << k.message; }
    if (k.code == 0) { EXPECT_EQ(m->LakeSwitch, k.lake_switch); }
  }
  auto m = Build(SectionWithLine(SectionLineOf("ponding"), "1"));
  EXPECT_EQ(code_, 17) << "lake grid without the section";
}

TEST_F(UnsatzonLakes, MethodOneSaturatesEveryLakeCellOfAColdStart) {
  AddLakeCodes();
  // The same cold start without lakes, remembered before the lake run is built on the same grids.
  std::vector<std::vector<double>> theta_before(5);
  std::vector<double> distance_before(5), level_before(5);
  {
    auto before = Build(Control(1, 0, 1));
    ASSERT_EQ(code_, 0) << capture_.Text();
    for (long c = 1; c <= 4; ++c) {
      theta_before[c].assign(before->Theta[1][c], before->Theta[1][c] + before->LayerCount + 1);
      distance_before[c] = before->GroundwaterDistance[1][c];
      level_before[c] = before->GroundwaterLevel[1][c];
    }
    distance_before[0] = before->GroundwaterDistance[2][1];
  }
  auto m = Build(Control(1, 1, 1));
  ASSERT_EQ(code_, 0) << capture_.Text();
  const int L = m->LayerCount;
  ASSERT_GE(L, 2);
  for (long c = 1; c <= 4; ++c) {
    const bool lake = c <= 2;  // codes 0 and 5; -1 and nodata are no lake cells
    const double* theta = m->Theta[1][c];
    const SoilTypeRecord* soil = m->SoilOf(1, c);
    for (int k = 1; k < L; ++k) {
      EXPECT_DOUBLE_EQ(theta[k], lake ? soil->theta_sat[k] : theta_before[c][k]) << c << " layer " << k;
    }
    EXPECT_DOUBLE_EQ(theta[L], theta_before[c][L]) << "the lowest layer keeps its water";
    EXPECT_EQ(m->GroundwaterDistance[1][c], lake ? 0 : distance_before[c]);
    EXPECT_EQ(m->GroundwaterLevel[1][c], lake ? 1 : level_before[c]);
    EXPECT_EQ(Grid("[elevation_model]", 1, c), 500) << "method 1 keeps the elevation";
    EXPECT_EQ(Grid("slope_angle", 1, c), 45);
  }
  EXPECT_EQ(m->GroundwaterDistance[2][1], distance_before[0]) << "code -1";
  EXPECT_TRUE(m->IsLakeCell(1, 1));
  EXPECT_FALSE(m->IsLakeCell(2, 1));
}

// On a warm start the columns and the groundwater table of the lake cells continue from the state
// (saturating them again would part a continued run from the long run); method 2 still flattens
// the ponded cells and lowers every lake cell, as the grids it changes are made anew at every start.
TEST_F(UnsatzonLakes, MethodTwoOnAWarmStartKeepsTheColumnsAndAdjustsOnlyPondedCells) {
  AddLakeCodes();
  auto m = Build(Control(1, 0, 2));
  ASSERT_EQ(code_, 0) << capture_.Text();
  // As after a warm start: ponding above 0.3 mm only in the first lake cell.
  m->ReadMode = 1;
  m->PondingStorage[1][1] = 0.5;
  m->PondingStorage[1][2] = 0.3;
  const double distance = m->GroundwaterDistance[1][2];
  m->GroundwaterDistance[1][1] = -0.7;
  m->Theta[1][1][1] = 0.2;
  std::ofstream(cwd_.Dir() / "control.ini") << Control(1, 1, 2);
  m->InitLakeModel("[lake_model]");
  EXPECT_EQ(m->LakeInitMethod, 2);
  EXPECT_EQ(m->GroundwaterDistance[1][1], -0.7) << "the groundwater table continues";
  EXPECT_EQ(m->Theta[1][1][1], 0.2) << "the column continues";
  EXPECT_EQ(Grid("slope_angle", 1, 1), 0);
  EXPECT_EQ(m->GroundwaterDistance[1][2], distance) << "0.3 mm is not above the threshold";
  EXPECT_EQ(Grid("slope_angle", 1, 2), 45);
  EXPECT_DOUBLE_EQ(Grid("[elevation_model]", 1, 1), 500 - 0.02);
  EXPECT_DOUBLE_EQ(Grid("[elevation_model]", 1, 2), 500 - 0.02);
  EXPECT_EQ(Grid("[elevation_model]", 1, 3), 500);
  EXPECT_EQ(Grid("[elevation_model]", 2, 1), 500);

  // A negative readgrid parameter saturates nothing (the elevation is still lowered with method 2).
  m->ReadMode = -1;
  m->GroundwaterDistance[1][1] = -2;
  m->InitLakeModel("[lake_model]");
  EXPECT_EQ(m->GroundwaterDistance[1][1], -2);
}

}  // namespace

}  // namespace unsatzon_lake_test
