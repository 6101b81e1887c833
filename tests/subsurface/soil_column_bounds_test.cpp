#include <gtest/gtest.h>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"

namespace soil_column_bounds_test {

namespace {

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
    soil_test::FillClosedColumn(
        k.soil, n, k.layer_m, k.step_h, k.rain_share,
        [&](const SoilColumn& c, int step, double rain_mm, double before_mm) {
          EXPECT_FALSE(c.restored) << k.name << ", step " << step;
          bool inside = !c.restored;
          for (int j = 1; j <= n; ++j) {
            const bool ok = c.theta[j] >= c.soil->theta_res[j] - 1e-12 && c.theta[j] <= c.soil->theta_sat[j] + 1e-12;
            EXPECT_TRUE(ok) << k.name << ", step " << step << ", layer " << j << ": " << c.theta[j];
            inside = inside && ok;
          }
          EXPECT_NEAR(soil_test::StoredWithPond(c) - before_mm, rain_mm - soil_test::Outflows(c), 1e-9 * rain_mm)
              << k.name << ", step " << step;
          return inside;
        });
  }
}

}  // namespace

}  // namespace soil_column_bounds_test
