#include <gtest/gtest.h>

#include <algorithm>

#include "framework/soil_type_record.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_bounds_test {

namespace {

using soil_test::MakeColumn;
using soil_test::MakeSoil;
using soil_test::UniformSoil;

// Carsel and Parrish (1988) class means of the coarse soils.
constexpr UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 712.8 / 8.64e6};
constexpr UniformSoil kLoamySand{0.057, 0.41, 12.4, 2.28, 350.2 / 8.64e6};

struct CoarseCase {
  const char* name;
  UniformSoil soil;
  double layer_m;
  double depth_m;
  double step_h;
  double rain_share;  // of the saturated conductivity
};

// Rain below the saturated conductivity on a closed column of thin coarse layers (no baseflow, no
// bottom outflow), step after step until the column is full and the rest runs off. One step may
// pass many times a layer's pore space across an interface (sand at Ks moves 3.6 m in 12 h through
// layers of 0.01 m), and the balance that keeps every layer within its contents must settle
// whatever the layer count: after every step every layer lies within theta_r..theta_s and the
// column's balance closes. (With at most ten sweeps of the balance these columns ended steps with
// a layer at -0.3 to -22 m3/m3.)
TEST(SoilColumnBounds, ThinCoarseLayersStayWithinTheirContentsWhileAClosedColumnFills) {
  const CoarseCase cases[] = {
      {"sand 0.01 m, 6 h, 0.01 Ks", kSand, 0.01, 0.4, 6, 0.01},
      {"sand 0.01 m, 6 h, 0.03 Ks", kSand, 0.01, 1.0, 6, 0.03},
      {"sand 0.01 m, 12 h, 0.003 Ks", kSand, 0.01, 0.4, 12, 0.003},
      {"sand 0.01 m, 12 h, 0.01 Ks", kSand, 0.01, 1.0, 12, 0.01},
      {"sand 0.02 m, 12 h, 0.03 Ks", kSand, 0.02, 1.0, 12, 0.03},
      {"loamy sand 0.01 m, 12 h, 0.003 Ks", kLoamySand, 0.01, 0.4, 12, 0.003},
      {"loamy sand 0.01 m, 12 h, 0.03 Ks", kLoamySand, 0.01, 1.0, 12, 0.03},
      {"sand 0.01 m, 12 h, 0.03 Ks", kSand, 0.01, 1.0, 12, 0.03},
  };
  for (const CoarseCase& k : cases) {
    const int n = static_cast<int>(k.depth_m / k.layer_m + 0.5);
    const SoilTypeRecord soil = MakeSoil(k.soil, n, k.layer_m);
    SoilColumn c;
    MakeColumn(c, soil, soil.ThetaFromSuction(1, 1.0));
    SoilColumnSettings s;
    s.time_step_min = 60 * k.step_h;
    s.method = 2;
    const SoilColumnSolver solver(s);
    c.water_input_mm = k.rain_share * k.soil.ksat_m_s * 3600 * k.step_h * 1000;  // mm per step
    // Steps until the column has taken 1.3 times its pore space.
    const double pores_mm = 1000 * k.depth_m * (k.soil.theta_sat - k.soil.theta_res);
    const int steps = static_cast<int>(1.3 * pores_mm / c.water_input_mm) + 2;
    bool inside = true;
    for (int step = 1; step <= steps && inside; ++step) {
      const double before_mm = soil_test::StoredWithPond(c);
      solver.Solve(c);
      ASSERT_FALSE(c.restored) << k.name << ", step " << step;
      for (int j = 1; j <= n; ++j) {
        const bool ok = c.theta[j] >= soil.theta_res[j] - 1e-12 && c.theta[j] <= soil.theta_sat[j] + 1e-12;
        EXPECT_TRUE(ok) << k.name << ", step " << step << ", layer " << j << ": " << c.theta[j];
        inside = inside && ok;
      }
      const double after_mm = soil_test::StoredWithPond(c);
      EXPECT_NEAR(after_mm - before_mm, c.water_input_mm - soil_test::Outflows(c), 1e-9 * c.water_input_mm)
          << k.name << ", step " << step;
    }
  }
}

}  // namespace

}  // namespace soil_column_bounds_test
