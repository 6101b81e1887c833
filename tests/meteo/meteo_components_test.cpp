#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/log_capture.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/precipitation_correction.h"
#include "meteo/radiation_correction.h"
#include "meteo/regional_superposition.h"

namespace meteo_components_test {

namespace {

class MeteoComponents : public ::testing::Test {
 protected:
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  std::unique_ptr<precicorrclass> Correction(const std::string& path, int& code) {
    return std::make_unique<precicorrclass>(code, capture_.log.get(), interpolators_, names_, path, world_.settings, 0,
                                            &world_.store, 0, nullptr);
  }
  template <typename T>
  std::unique_ptr<T> Submodel(const std::string& module, const std::string& path, int& code) {
    return std::make_unique<T>(code, capture_.log.get(), &world_.registry, 200, module, path, &world_.store,
                               world_.settings, 0, nullptr);
  }

  LogCapture capture_;
  ComponentWorld world_;
  std::vector<meteointerpol*> interpolators_{nullptr};
  std::vector<std::string> names_{""};
};

TEST_F(MeteoComponents, PrecipitationCorrectionReadsItsSection) {
  // Switched on it needs the grid "precipitation"; without an interpolator of that name it works
  // on the grid.
  Matrix precipitation(1, 3, 4);
  world_.Publish(3, "precipitation", "precipitation.asc", &precipitation);
  int code = -1;
  auto on = Correction(kComponentsOn, code);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(on->GridMode);
  EXPECT_EQ(on->ModuleName, "precipitation_correction");
  EXPECT_FALSE(on->IsOff());
  EXPECT_DOUBLE_EQ(on->ThresholdTemperature, 0.5);
  EXPECT_DOUBLE_EQ(on->RainConstant, 1.1);
  EXPECT_DOUBLE_EQ(on->RainSlope, 0.02);
  EXPECT_DOUBLE_EQ(on->SnowConstant, 1.3);
  EXPECT_DOUBLE_EQ(on->SnowSlope, 0.05);
  EXPECT_EQ(on->ControlFile(), nullptr) << "the control file is closed after the section";

  EXPECT_TRUE(Correction(kComponentsOff, code)->IsOff());

  // Failures come back through the out-code.
  code = -1;
  Correction(kNoComponentSections, code);
  EXPECT_EQ(code, 17);
  EXPECT_TRUE(Logged("error in control file, [precipitation_correction]; (EOF)not found!"));
  code = -1;
  Correction("/nonexistent/control.ini", code);
  EXPECT_EQ(code, 28);
  EXPECT_TRUE(Logged("error opening /nonexistent/control.ini"));
}

TEST_F(MeteoComponents, RadiationCorrectionGridOnlyWhileOn) {
  int code = -1;
  EXPECT_EQ(CodeThrown([&] { Submodel<expokorrklasse>("radiation_correction", kComponentsOn, code); }), 0);
  EXPECT_EQ(code, 33) << "elevation, slope and aspect are required";
  Matrix terrain(1, 3, 4);
  world_.Publish(3, "[elevation_model]", "dem.asc", &terrain);
  world_.Publish(4, "slope_aspect", "dem.$ex", &terrain);
  world_.Publish(5, "slope_angle", "dem.$sl", &terrain);
  auto on = Submodel<expokorrklasse>("radiation_correction", kComponentsOn, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(on->GetMethod(), 1);
  EXPECT_EQ(on->GetTimeInterval(), 60);
  const Matrix* grid = on->GetResultGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->FirstRow(), 1);
  EXPECT_EQ(grid->LastRow(), 3);
  EXPECT_EQ(grid->LastColumn(), 4);
  on->Release();
  EXPECT_EQ(on->GetResultGrid(), nullptr) << "released";

  auto off = Submodel<expokorrklasse>("radiation_correction", kComponentsOff, code);
  EXPECT_EQ(off->GetResultGrid(), nullptr);
  off->RunStep(5, 1, 2, 2021);
  EXPECT_EQ(off->ActDate, ModelDate{}) << "an off submodel's step returns at once";
}

TEST_F(MeteoComponents, RegionalSuperpositionThrowsItsCodesItself) {
  int code = -1;
  auto on = Submodel<RegionalSuperposition>("RegionalSuperposition", kComponentsOn, code);
  EXPECT_EQ(code, 0);
  on->RunStep(5, 1, 2, 2021);
  EXPECT_EQ(on->ActDate, (ModelDate{5, 1, 2, 2021}));
  EXPECT_FALSE(Logged("RegionalSuperposition 1.2.2021 5. h")) << "no progress line";
  EXPECT_EQ(on->EntityCount(), 0);

  // Switched off it only stores the date.
  auto off = Submodel<RegionalSuperposition>("RegionalSuperposition", kComponentsOff, code);
  off->RunStep(5, 1, 2, 2021);
  EXPECT_EQ(off->ActDate, (ModelDate{5, 1, 2, 2021}));

  // A missing section: the frame's code 17 is thrown, as for every submodel section.
  code = -1;
  EXPECT_EQ(CodeThrown([&] { Submodel<RegionalSuperposition>("RegionalSuperposition", kNoComponentSections, code); }),
            17);
  EXPECT_EQ(CodeThrown([&] { Submodel<expokorrklasse>("radiation_correction", kNoComponentSections, code); }), 17);
}

}  // namespace

}  // namespace meteo_components_test
