// A column at rest stays at rest: a cold start in hydrostatic equilibrium (the unsaturated zone's
// own initial state) with no water input, no evapotranspiration, no baseflow and a closed bottom
// has nothing to move its water, over soils, horizons, layerings and both soil methods. One layer
// settles once: the groundwater layer's head is the table's height, and the table comes from the
// layer's content by its own rule (linear between field capacity and saturation), which puts it a
// little off the hydrostatic table of the cold start; the layer gives or takes the water that
// brings the two together (a few 1e-4 m3/m3 in sand, less in finer soils) within the first days
// and then stays; the layers above it follow by less.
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
    double settles_by = 2e-4;  // the groundwater layer's one adjustment, m3/m3
  };
  const std::vector<double> thin = Repeat(20, 0.05, {0.25, 0.25, 0.25, 0.25, 0.02, 1.0});
  const std::vector<double> basin = Repeat(10, 0.1, {0.25, 0.25, 0.25, 0.25});
  const std::vector<double> demo = [] {
    std::vector<double> v = Repeat(10, 0.5);
    v[0] = 0.05;
    v[1] = 0.45;
    return v;
  }();
  const Case cases[] = {
      {"loam, thin layers", soil_test::kLoam, soil_test::kLoam, thin, 24, 2},
      {"loam, thin layers, method 3", soil_test::kLoam, soil_test::kLoam, thin, 24, 3},
      {"loam, 10 x 0.2 m", soil_test::kLoam, soil_test::kLoam, Repeat(10, 0.2), 5, 2},
      {"loam, basin layers", soil_test::kLoam, soil_test::kLoam, basin, 8, 3, 3e-4},
      {"loam, the demo's 10 layers of 0.5 m", soil_test::kLoam, soil_test::kLoam, demo, 5, 3},
      {"sand, basin layers", kSand, kSand, basin, 8, 3, 7e-4},
      {"silt loam, basin layers", kSiltLoam, kSiltLoam, basin, 11, 2},
      {"clay, thin layers", kClay, kClay, thin, 12, 2},
      {"sand over loamy sand", kSand, kLoamySand, basin, 8, 3, 7e-4},
      {"loam over clay loam", soil_test::kLoam, kClayLoam, basin, 8, 3},
      {"clay loam over loam", kClayLoam, soil_test::kLoam, basin, 10, 2, 3e-4},
      {"sand over loamy sand, table in layer 8", kSand, kLoamySand, basin, 7, 3, 7e-4},
      {"clay, table in layer 8", kClay, kClay, basin, 7, 3},
      {"clay loam, table in layer 8", kClayLoam, kClayLoam, basin, 7, 3},
      {"loam over clay loam, table in layer 8", soil_test::kLoam, kClayLoam, basin, 7, 3},
      {"Celia soil, 0.1 m", soil_test::kCelia, soil_test::kCelia, Repeat(12, 0.1), 6, 2, 3e-4},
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
    std::vector<double> settled;
    double largest = 0, after_settling = 0;
    int where = 0, when = 0;
    for (int day = 1; day <= 80; ++day) {
      solver.Solve(c);
      ASSERT_FALSE(c.restored) << k.name;
      if (day == 40) settled = c.theta;
      for (int j = 1; j <= soil.LayerCount; ++j) {
        const double moved = std::fabs(c.theta[j] - start[j]);
        if (day > 40) after_settling = std::max(after_settling, std::fabs(c.theta[j] - settled[j]));
        if (day > 40) continue;
        if (moved > largest) {
          largest = moved;
          where = j;
          when = day;
        }
      }
    }
    // The groundwater layer's adjustment to its table, m3/m3: sand's is the largest.
    EXPECT_LE(largest, k.settles_by) << k.name << ": layer " << where << " on day " << when;
    EXPECT_LE(after_settling, 2e-5) << k.name << ": moving on after 40 days";
  }
}

}  // namespace

}  // namespace soil_column_rest_test
