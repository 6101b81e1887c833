// Melt of the ice and firn of one glacier cell: each method's formula against numbers computed by
// hand, and the firn layers a firn melt empties.
#include <gtest/gtest.h>

#include "snow/glacier_melt.h"

namespace glacier_melt_test {

namespace {

constexpr double N = -9999;

snow::GlacierMeltParameters Parameters(int method) {
  snow::GlacierMeltParameters p;
  p.method = method;
  p.T0 = 0;
  p.DDFice = 6;
  p.DDFfirn = 4;
  p.DDFsnow = 3;
  p.MF = 2;
  p.debris_scaling = 1.5;
  p.steps_per_day = 24;
  p.aice = 0.01;
  p.asnow = 0.005;
  return p;
}

TEST(GlacierMelt, IceAndFirnMeltByMethod) {
  // T = 4.8 degC, n = 24: degree days 0.2 per step. Radiation 100.
  //   ice by degree days: B * 1.5 * 6 * 0.2 = 1.8 B; firn: 4 * 0.2 = 0.8
  //   ice with radiation: B * 1.5 * (2/24 + 0.01 * 100) * 4.8 = 7.8 B; firn: (2/24 + 0.5) * 4.8 = 2.8
  const struct {
    int method;
    double t, debris, value, firn, pack_melt;
    double ice_mm, firn_mm;
  } cases[] = {
      {1, 4.8, 1, 1, 0, 0, 1.8, 0},      // static, "ice_firn" 1: ice
      {1, 4.8, 1, 2, 0, 0, 0, 0.8},      // static, "ice_firn" 2: firn
      {1, 4.8, 1, 1, 0, 0.5, 1.3, 0},    // minus the snow melt of the step
      {1, 4.8, 1, 1, 0, 2, 0, 0},        // never below 0
      {1, 4.8, 1, 0.5, 0, 0, 0, 0},      // a static value other than 1 or 2 melts nothing
      {2, 4.8, 1, 1, 0, 0, 7.8, 0},
      {2, 4.8, 1, 2, 0, 0, 0, 2.8},
      {11, 4.8, 1, 1, 3, 0, 0, 0.8},     // dynamic: firn on the cell
      {11, 4.8, 2, 1, 0, 0, 3.6, 0},     // bare ice under debris factor 2
      {12, 4.8, 1, 0.3, 0, 0, 7.8, 0},
      {13, 4.8, 1, 0.3, 5, 0.4, 0, 2.4},
      {11, 0, 1, 1, 0, 0, 0, 0},         // at T0 nothing melts
      {12, -3, 1, 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const snow::IceFirnMelt m =
        snow::IceAndFirnMelt(Parameters(c.method), c.t, 100, c.debris, c.value, c.firn, c.pack_melt);
    EXPECT_NEAR(m.ice, c.ice_mm, 1e-12) << c.method << " " << c.value << " " << c.firn;
    EXPECT_NEAR(m.firn, c.firn_mm, 1e-12) << c.method << " " << c.value << " " << c.firn;
  }
}

TEST(GlacierMelt, SnowMeltRateOnGlaciers) {
  EXPECT_NEAR(snow::GlacierSnowMeltRate(Parameters(1), 4.8, 100), 0.6, 1e-12);   // 3 * 0.2
  EXPECT_NEAR(snow::GlacierSnowMeltRate(Parameters(11), 4.8, 100), 0.6, 1e-12);
  EXPECT_NEAR(snow::GlacierSnowMeltRate(Parameters(2), 4.8, 100), 2.8, 1e-12);   // (2/24 + 0.5) * 4.8
  EXPECT_NEAR(snow::GlacierSnowMeltRate(Parameters(12), 4.8, 100), 2.8, 1e-12);
  EXPECT_EQ(snow::GlacierSnowMeltRate(Parameters(1), 0, 100), 0);
}

TEST(GlacierMelt, FirnMeltEmptiesTheLayersFromTheTop) {
  const struct {
    double melt;
    std::vector<double> layers;  // index 0 the total
    double uncovered;
    std::vector<double> after;
  } cases[] = {
      {5, {3, 2, 1}, 2, {0, 0, 0}},            // 3 mm of firn and 5 mm melt: 2 mm left for the ice
      {1.5, {3, 2, 1}, 0, {1.5, 0.5, 1}},
      {2, {3, 2, 1}, 0, {1, 0, 1}},
      {1, {N, N, 4}, 0, {3, 0, 3}},            // a layer of nodata counts as 0
      {0, {N, N, 4}, 0, {4, N, 4}},
      {2, {7}, 2, {0}},                         // no layers: only the total, 0
  };
  for (const auto& c : cases) {
    std::vector<double> layers = c.layers;
    const int levels = static_cast<int>(layers.size()) - 1;
    EXPECT_NEAR(snow::TakeFirnMelt(c.melt, layers.data(), levels, N), c.uncovered, 1e-12) << c.melt;
    for (std::size_t l = 0; l < layers.size(); ++l) EXPECT_NEAR(layers[l], c.after[l], 1e-12) << c.melt << " " << l;
  }
}

}  // namespace

}  // namespace glacier_melt_test
