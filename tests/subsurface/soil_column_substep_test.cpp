#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_substep_test {

// A column of real soils whose table stands within the top half metre drains laterally and runs
// recharges about alike at one sub-step a day and at 24: the groundwater layer's head is the table's
// height, whatever share of the layer lies above the table, so the flux onto the table and the
// interflow above it do not follow the step's length. Loam over clay loam (Carsel and Parrish
// 1988) in a basin's layering (three layers of 0.1 m over seven of 0.1 m and four of 0.25 m), a
// cold start with the table in the middle of layer 5, soil method 3 with a shortest internal step
// of 300 s, 30 days of 10 mm of rain on three days of five (none runs off), evaporation and
// transpiration on every day. With the groundwater layer's head taken from the suction of its
// content the daily interflow was 70 % below the hourly one (2.7 against 9.1 mm).

namespace {

using soil_test::UniformSoil;

constexpr UniformSoil kClayLoam{0.095, 0.41, 1.9, 1.31, 6.24 / 8.64e6};

struct Totals {
  double interflow_mm = 0, recharge_mm = 0, stored_mm = 0;
};

Totals RunSeason(const SoilTypeRecord& soil, int substeps) {
  SoilColumnSettings s;
  s.time_step_min = 1440;
  s.substeps = substeps;
  s.method = 3;
  s.min_dynamic_step_s = 300;
  const SoilColumnSolver solver(s);
  SoilColumn c;
  soil_test::MakeColdStartColumn(c, soil, 4);
  c.drainage_density = 1;
  c.tan_beta = 0.2;
  c.q0_mm = 8;     // baseflow with the table at the surface, mm a day
  c.kelsqlat = 2;  // 1/m
  c.landuse[0].valid = true;
  c.landuse[0].root_depth_m = 0.3;
  Totals t;
  for (int day = 0; day < 30; ++day) {
    for (int k = 0; k < substeps; ++k) {
      c.water_input_mm = day % 5 < 3 ? 10.0 : 0.0;  // mm a day: each sub-step takes its share
      c.pot_evaporation_mm = 0.5;
      c.landuse[0].pot_transpiration_mm = 1.5;
      solver.Solve(c);
      EXPECT_FALSE(c.restored);
      t.interflow_mm += c.interflow_total;
      t.recharge_mm += c.recharge;
    }
  }
  t.stored_mm = c.StoredWater_mm();
  return t;
}

}  // namespace

TEST(SoilColumnSubSteps, InterflowAndRechargeOfAShallowTableHardlyFollowTheSubStep) {
  SoilTypeRecord soil =
      soil_test::LayeredSoil(kClayLoam, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.25, 0.25, 0.25, 0.25});
  for (int j = 1; j <= 3; ++j) soil_test::SetLayer(soil, j, soil_test::kLoam);
  const Totals daily = RunSeason(soil, 1);
  const Totals hourly = RunSeason(soil, 24);
  std::printf("daily / hourly: interflow %.2f / %.2f mm, recharge %.1f / %.1f mm, stored %.1f / %.1f mm\n",
              daily.interflow_mm, hourly.interflow_mm, daily.recharge_mm, hourly.recharge_mm, daily.stored_mm,
              hourly.stored_mm);
  ASSERT_GT(hourly.interflow_mm, 5.0) << "the case does not show what it is for";
  EXPECT_NEAR(daily.interflow_mm / hourly.interflow_mm, 1.0, 0.1);
  EXPECT_NEAR(daily.recharge_mm, hourly.recharge_mm, 0.05 * hourly.recharge_mm);
  EXPECT_NEAR(daily.stored_mm, hourly.stored_mm, 2.0);
}

}  // namespace soil_column_substep_test
