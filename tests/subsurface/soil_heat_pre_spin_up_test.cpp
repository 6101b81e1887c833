// The temperature pre-spin-up: degree days and mean air temperature per cell, and the initial soil
// temperature profile from them (TTOP with the geothermal gradient below).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "soil_column_test_support.h"
#include "subsurface/permafrost_profile.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace soil_heat_pre_spin_up_test {

namespace {

namespace fs = std::filesystem;

// Five loam layers of the given thickness, matrix conductivity 2 W/(m K), 0.3 m3/m3 water.
struct Soil {
  SoilTypeRecord soil;
  std::vector<double> theta;
  explicit Soil(double thickness_m) : soil(soil_test::MakeSoil(soil_test::kLoam, 5, thickness_m)), theta(6, 0.3) {
    soil.DryThermalConduct.assign(6, 2.0);
  }
};

TEST(PermafrostProfile, AllYearFrostGivesPermafrostFromTheReferenceLayer) {
  Soil s(0.4);  // layers reach 1 m in layer 3; properties of layer max(1, 3 / 3) = 1
  ASSERT_EQ(PermafrostProfile::ReferenceLayer(s.soil), 3);
  PermafrostProfile::Climate c;
  c.mean_air_degC = -5;
  c.freezing_degree_days = 5 * 365;
  c.thawing_degree_days = 0;
  std::vector<double> t(6, 0);
  const double ttop = PermafrostProfile::Profile(s.soil, s.theta, c, t);
  // TTOP = -lambda_f nf_f FDD / (lambda_f Y 365) = -5 with n-factors 1.
  EXPECT_NEAR(ttop, -5, 1e-12);
  EXPECT_NEAR(t[3], -5, 1e-12);
  const double ice = PermafrostProfile::Conductivity(s.soil, 4, 0.3, c.lambda_ice);
  EXPECT_NEAR(t[4], -5 + 0.4 * 0.06 / ice, 1e-12);
  EXPECT_NEAR(t[5], t[4] + 0.4 * 0.06 / ice, 1e-12);
  // Above: from the mean air temperature at the top to TTOP at the middle of layer 3 (1.0 m).
  EXPECT_NEAR(t[1], -5, 1e-12);
  EXPECT_NEAR(t[2], -5, 1e-12);
}

TEST(PermafrostProfile, WithoutPermafrostTheGradientRisesFromTheMeanAirTemperature) {
  Soil s(0.1);  // 0.5 m: all layers form the reference depth
  EXPECT_EQ(PermafrostProfile::ReferenceLayer(s.soil), 5);
  PermafrostProfile::Climate c;
  c.mean_air_degC = 4;
  c.freezing_degree_days = 100;
  c.thawing_degree_days = 1600;
  std::vector<double> t(6, 0);
  EXPECT_GT(PermafrostProfile::Profile(s.soil, s.theta, c, t), 0);
  EXPECT_EQ(t[1], 4);
  const double water = PermafrostProfile::Conductivity(s.soil, 2, 0.3, c.lambda_water);
  for (int k = 2; k <= 5; ++k) EXPECT_NEAR(t[k] - t[k - 1], 0.1 * 0.06 / water, 1e-12) << k;
}

TEST(PermafrostProfile, ThawingSeasonAndNFactorsEnterTtop) {
  Soil s(0.4);
  PermafrostProfile::Climate c;
  c.freezing_degree_days = 2000;
  c.thawing_degree_days = 500;
  c.nf_freezing = 0.5;
  c.nf_thawing = 1.2;
  c.years = 2;
  const double lu = PermafrostProfile::Conductivity(s.soil, 1, 0.3, c.lambda_water);
  const double lf = PermafrostProfile::Conductivity(s.soil, 1, 0.3, c.lambda_ice);
  EXPECT_NEAR(PermafrostProfile::TopOfPermafrost(s.soil, s.theta, c),
              (lu * 1.2 * 500 - lf * 0.5 * 2000) / (lf * 2 * 365), 1e-12);
}

class PreSpinUp : public ::testing::Test {
 protected:
  PreSpinUp() : cwd_("pre_spin_up_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
  std::unique_ptr<unsatzonmodellklasse> Build(bool heat) {
    world_ = std::make_unique<UnsatzonWorld>(capture_.log.get());
    air_ = &world_->Add("temperature", -5);
    std::ifstream in(kUnsatzonFixture);
    std::stringstream text;
    text << in.rdbuf();
    if (heat) {
      text << "\n[heat_transfer]\n1\n11\n0\n0\n2\n0\n800\n1500\n2.0\n1e-10\n0.5562\n2.33\n4187\n1940\n2090\n334000\n"
              "1000\n1.22\n0.5\n60\n1800\n1\n1\ntemper.txt\nthaw.tab 2001\ntemper.stk\n0\nthaw.grd\n0\n";
    }
    const fs::path path = cwd_.Dir() / "control.ini";
    std::ofstream(path) << text.str();
    int code = -1;
    auto m = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &world_->registry, 200,
                                                    "unsatzon_model", path.string(), &world_->store,
                                                    world_->settings, 0, nullptr, 1);
    EXPECT_EQ(code, 0) << capture_.Text();
    return m;
  }
  ScopedTestCwd cwd_;
  LogCapture capture_;
  std::unique_ptr<UnsatzonWorld> world_;
  Matrix* air_ = nullptr;
};

// A year of hourly steps at -5 degC: 1825 freezing degree days, no thawing, mean -5 degC; the
// columns get permafrost; the accumulation grids are written and their store entries released.
TEST_F(PreSpinUp, FrostAllYearGivesPermafrost) {
  auto m = Build(true);
  for (int day = 0; day < 365; ++day) {
    for (int hour = 1; hour <= 24; ++hour) m->PreSpinUpStep(hour, 1, 1, 2021);
  }
  EXPECT_GT(world_->store.IndexOf("FreezingDegreeDays"), 0);
  EXPECT_NEAR(m->FreezingDegreeDays[1][1], 1825, 1e-9);
  EXPECT_EQ(m->ThawingDegreeDays[1][1], 0);
  m->FinishPreSpinUp();
  EXPECT_LE(world_->store.IndexOf("FreezingDegreeDays"), 0);
  EXPECT_LE(world_->store.IndexOf("AnnualTemperature"), 0);
  EXPECT_FALSE(m->SoilTemperaturesPending);
  const SoilTypeRecord& soil = (*world_->settings.SoilTypes)[1];
  const int n = PermafrostProfile::ReferenceLayer(soil);
  EXPECT_LT(m->SoilTemperature[1][1][n], 0);
  for (const char* name : {"FreezingDegreeDays", "thawingDegreeDays", "AnnualTemperature"}) {
    bool found = false;
    for (const auto& e : fs::directory_iterator(cwd_.Dir())) {
      found = found || e.path().filename().string().find(name) != std::string::npos;
    }
    EXPECT_TRUE(found) << name;
  }
  // The first step keeps the profile.
  const double before = m->SoilTemperature[1][1][1];
  m->PrepareStep(1, 1, 1, 2022);
  EXPECT_EQ(m->SoilTemperature[1][1][1], before);
}

TEST_F(PreSpinUp, NeedsTheHeatModel) {
  auto m = Build(false);
  try {
    m->PreSpinUpStep(1, 1, 1, 2021);
    FAIL() << "no stop";
  } catch (int code) {
    EXPECT_EQ(code, 1040);
  }
  // The console copy shows the entry without its level prefix.
  EXPECT_NE(capture_.Text().find("heat transfer model not active in unsatzon_model. This is required for "
                                 "pre-SpinUp!"),
            std::string::npos);
}

}  // namespace

}  // namespace soil_heat_pre_spin_up_test
