// A column at rest stays at rest: a cold start in hydrostatic equilibrium (the unsaturated zone's
// own initial state) with no water input, no evapotranspiration, no baseflow and a closed bottom
// has nothing to move its water, so every layer keeps its content in every step, over soils,
// horizons, layerings and both soil methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_rest_test {

namespace {

using soil_test::UniformSoil;

// Carsel and Parrish (1988) class means (theta_r, theta_s, alpha 1/m, n, Ks m/s).
constexpr UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 712.8 / 8.64e6};
constexpr UniformSoil kSiltLoam{0.067, 0.45, 2.0, 1.41, 10.8 / 8.64e6};
constexpr UniformSoil kLoamySand{0.057, 0.41, 12.4, 2.28, 350.2 / 8.64e6};
constexpr UniformSoil kClayLoam{0.095, 0.41, 1.9, 1.31, 6.24 / 8.64e6};
constexpr UniformSoil kClay{0.068, 0.38, 0.8, 1.09, 4.8 / 8.64e6};

// Two horizons: `top` in the first top_layers layers, `sub` below, as the basins' soil maps give them.
SoilTypeRecord TwoHorizonSoil(const UniformSoil& top, const UniformSoil& sub, int top_layers,
                              const std::vector<double>& thickness_m) {
  SoilTypeRecord soil = soil_test::LayeredSoil(top, thickness_m);
  for (int j = top_layers + 1; j <= soil.LayerCount; ++j) soil_test::SetLayer(soil, j, sub);
  return soil;
}

std::vector<double> Repeat(int count, double thickness_m, std::vector<double> tail = {}) {
  std::vector<double> v(static_cast<std::size_t>(count), thickness_m);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

TEST(SoilColumnAtRest, ColdStartStaysInEquilibriumOverFortyDryDays) {
  struct Case {
    const char* name;
    UniformSoil soil;
    UniformSoil sub;
    std::vector<double> layers_m;
    int g;  // the table in the middle of layer g + 1
    int method;
  };
  const std::vector<double> thin = Repeat(20, 0.05, {0.25, 0.25, 0.25, 0.25, 0.02, 1.0});
  const std::vector<double> basin = Repeat(10, 0.1, {0.25, 0.25, 0.25, 0.25});
  const Case cases[] = {
      {"loam, thin layers", soil_test::kLoam, soil_test::kLoam, thin, 24, 2},
      {"loam, thin layers, method 3", soil_test::kLoam, soil_test::kLoam, thin, 24, 3},
      {"loam, 10 x 0.2 m", soil_test::kLoam, soil_test::kLoam, Repeat(10, 0.2), 5, 2},
      {"loam, basin layers", soil_test::kLoam, soil_test::kLoam, basin, 8, 3},
      {"sand, basin layers", kSand, kSand, basin, 8, 3},
      {"silt loam, basin layers", kSiltLoam, kSiltLoam, basin, 11, 2},
      {"clay, thin layers", kClay, kClay, thin, 12, 2},
      {"sand over loamy sand", kSand, kLoamySand, basin, 8, 3},
      {"loam over clay loam", soil_test::kLoam, kClayLoam, basin, 8, 3},
      {"clay loam over loam", kClayLoam, soil_test::kLoam, basin, 10, 2},
      {"sand over loamy sand, table in layer 8", kSand, kLoamySand, basin, 7, 3},
      {"clay, table in layer 8", kClay, kClay, basin, 7, 3},
      {"clay loam, table in layer 8", kClayLoam, kClayLoam, basin, 7, 3},
      {"loam over clay loam, table in layer 8", soil_test::kLoam, kClayLoam, basin, 7, 3},
      {"Celia soil, 0.1 m", soil_test::kCelia, soil_test::kCelia, Repeat(12, 0.1), 6, 2},
  };
  for (const Case& k : cases) {
    const SoilTypeRecord soil = TwoHorizonSoil(k.soil, k.sub, 3, k.layers_m);
    SoilColumnSettings settings;
    settings.time_step_min = 1440;
    settings.method = k.method;
    settings.min_dynamic_step_s = 300;
    // The iteration's own stop test leaves up to a few 1e-5 at the default tolerance; the rules
    // themselves are held here.
    settings.max_error = 1e-8;
    const SoilColumnSolver solver(settings);
    SoilColumn c;
    soil_test::MakeColdStartColumn(c, soil, k.g);
    const std::vector<double> start = c.theta;
    double largest = 0;
    int where = 0, when = 0;
    for (int day = 1; day <= 40; ++day) {
      solver.Solve(c);
      ASSERT_FALSE(c.restored) << k.name;
      for (int j = 1; j <= soil.LayerCount; ++j) {
        const double moved = std::fabs(c.theta[j] - start[j]);
        if (moved > largest) {
          largest = moved;
          where = j;
          when = day;
        }
      }
    }
    EXPECT_LE(largest, 1e-5) << k.name << ": layer " << where << " on day " << when;
  }
}

}  // namespace

}  // namespace soil_column_rest_test
