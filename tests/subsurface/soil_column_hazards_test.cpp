// Two soil columns that once went wrong: a cell without a valid slope (its interflow must vanish,
// never turn into a source of water), and a groundwater layer drained to the column bottom at field
// capacity (the table must be able to rise again under infiltration).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_hazards_test {

namespace {

using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeSoil;
using soil_test::SetLayer;

// Carsel and Parrish (1988) sandy loam.
constexpr soil_test::UniformSoil kSandyLoam{0.065, 0.41, 7.5, 1.89, 1.23e-5};

SoilColumnSettings Daily() {
  SoilColumnSettings s;
  s.time_step_min = 1440;
  s.method = 2;
  return s;
}

// Silt loam, 30 layers of 0.1 m whose conductivity falls with depth (interflow in every layer
// above the table), 12 mm of rain a day in 2 mm/h for 60 days, hourly steps. The same column
// with the slope of 45 degrees (slope factor 0.785) and without a valid slope: the slope factor
// 0 that a nodata slope now gets, and -174.5 that it used to get (the nodata value in radians;
// a slope grid with negative values gives the same). Without a slope the column has no interflow
// and takes the rain the sloped one takes, less at most what the sloped one's interflow made room
// for: it fills up and turns rain away only once it is full. No interflow is ever negative, and
// every balance closes.
TEST(SoilColumnHazards, ColumnWithoutValidSlopeTakesTheRainWithoutInterflow) {
  constexpr soil_test::UniformSoil kSiltLoam{0.067, 0.45, 2.0, 1.41, 1.25e-6};
  SoilTypeRecord soil = MakeSoil(kSiltLoam, 30, 0.1);
  for (int j = 1; j <= 30; ++j) soil.ksat[j] = 4 * kSiltLoam.ksat_m_s * std::pow(0.9, j - 1);
  struct Result {
    double infiltrated = 0, interflow = 0, direct = 0, baseflow = 0, deficit = 0, end_deficit = 0, early_direct = 0;
    double least_interflow = 0;  // of any layer in any step, m/s
  };
  auto run = [&](double slope_factor) {
    SoilColumn c;
    soil_test::MakeEquilibriumColumn(c, soil, 25);
    c.drainage_density = 1.5;
    c.tan_beta = slope_factor;
    c.q0_mm = 0.05;
    c.kelsqlat = 0.4;
    SoilColumnSettings s;
    s.time_step_min = 60;
    s.method = 2;
    const SoilColumnSolver solver(s);
    const double stored = c.StoredWater_mm();
    Result r;
    // Room in the pores at the start, mm.
    for (int j = 1; j <= 30; ++j) r.deficit += (soil.theta_sat[j] - c.theta[j]) * c.d[j] * 1000;
    double in = 0, out = 0;
    double room = r.deficit;
    for (int hour = 0; hour < 60 * 24; ++hour) {
      c.water_input_mm = hour % 24 < 6 ? 2.0 : 0.0;
      solver.Solve(c);
      if (room > 5) r.early_direct += c.directflow;
      room = 0;
      for (int j = 1; j <= 30; ++j) room += (soil.theta_sat[j] - c.theta[j]) * c.d[j] * 1000;
      EXPECT_FALSE(c.restored);
      for (int j = 1; j <= 30; ++j) r.least_interflow = std::min(r.least_interflow, c.interflow[j]);
      in += c.water_input_mm;
      out += soil_test::Outflows(c);
      r.infiltrated += c.water_input_mm - c.directflow;
      r.interflow += c.interflow_total;
      r.direct += c.directflow;
      r.baseflow += c.baseflow_mm;
    }
    for (int j = 1; j <= 30; ++j) r.end_deficit += (soil.theta_sat[j] - c.theta[j]) * c.d[j] * 1000;
    EXPECT_NEAR(c.StoredWater_mm() - stored, in - out, 1e-6 * in) << "slope factor " << slope_factor;
    EXPECT_GE(r.least_interflow, 0) << "slope factor " << slope_factor;
    return r;
  };
  const Result sloped = run(45 * 3.141592653 / 180);
  ASSERT_GT(sloped.interflow, 50) << "the sloped column drains sideways";
  const Result none = run(0.0);
  EXPECT_EQ(none.interflow, 0);
  // The column fills up and turns rain away only once it is full (the rain rate is far below the
  // conductivity of the top layer): every mm it did not take came then.
  EXPECT_LT(none.early_direct, 0.01);
  EXPECT_LT(none.end_deficit, 5);
  EXPECT_LE(none.infiltrated, sloped.infiltrated + 1e-6);
  EXPECT_GE(none.infiltrated, sloped.infiltrated - sloped.interflow);
  const Result negative = run(-174.5);
  EXPECT_EQ(negative.interflow, 0);
  EXPECT_EQ(negative.infiltrated, none.infiltrated) << "a negative slope factor is no slope";
  EXPECT_EQ(negative.direct, none.direct);
}

// A column drained by baseflow down to its bottom layer, every layer at field capacity and the
// table at the column bottom (2 m), then 5 mm of infiltration a day and nothing else. The
// recession baseflow of the column, Q0 exp(k d) with Q0 = 20 mm/d and k = 1/m, drains 2.7 mm/d
// at that depth, so the table must rise until the baseflow takes the 5 mm/d: at
// d = ln(5/20) / 1 = -1.386 m, with no direct runoff. Sand (1 m) over loam (1 m), and loam alone.
struct DrainedColumnCase {
  const char* name;
  bool sand_on_top;
};

class DrainedColumn : public ::testing::TestWithParam<DrainedColumnCase> {};

TEST_P(DrainedColumn, RecoversItsTableUnderSteadyInfiltration) {
  SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  if (GetParam().sand_on_top) {
    for (int j = 1; j <= 5; ++j) soil_test::SetLayer(soil, j, kSandyLoam);
  }
  SoilColumn c;
  MakeColumn(c, soil, 0.2);
  for (int j = 1; j <= 10; ++j) c.theta[j] = soil.ThetaFromSuction(j, 3.45);
  c.q0_mm = 20;
  c.kelsqlat = 1;
  c.tan_beta = 0;  // no interflow: the baseflow alone must take the input
  const SoilColumnSolver solver(Daily());
  const double stored = c.StoredWater_mm();
  double in = 0, out = 0;
  double second_year_direct = 0, second_year_baseflow = 0, second_year_table = 0;
  for (int day = 1; day <= 730; ++day) {
    c.water_input_mm = 5;
    solver.Solve(c);
    ASSERT_FALSE(c.restored) << "day " << day;
    in += 5;
    out += soil_test::Outflows(c);
    if (day <= 365) continue;
    second_year_direct += c.directflow;
    second_year_baseflow += c.baseflow_mm;
    second_year_table += c.gw_distance_m;
  }
  // The table moves layer by layer (0.2 m): the baseflow follows it in small pulses around the
  // input, which it takes on the mean of the year; the mean table lies within half a layer.
  EXPECT_NEAR(second_year_baseflow / 365, 5, 0.1) << "the baseflow takes the input";
  EXPECT_NEAR(second_year_table / 365, std::log(5.0 / 20.0), 0.1);
  EXPECT_LT(second_year_direct, 1) << "nothing runs off in the second year";
  EXPECT_LT(c.gw_distance_m, -1) << "the soil above the table keeps its pores open";
  EXPECT_NEAR(c.StoredWater_mm() - stored, in - out, 1e-6 * in);
}

INSTANTIATE_TEST_SUITE_P(SoilColumnHazards, DrainedColumn,
                         ::testing::Values(DrainedColumnCase{"sandy_loam_over_loam", true},
                                           DrainedColumnCase{"loam", false}),
                         [](const ::testing::TestParamInfo<DrainedColumnCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

}  // namespace soil_column_hazards_test
