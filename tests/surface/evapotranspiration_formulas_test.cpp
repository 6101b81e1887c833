// Formulas of one cell of evapotranspiration against published forms. The reference numbers come
// from tests/fixtures/evapotranspiration/make_reference.py (FAO-56 Eq. 7, 8, 11 and 13; Hamon after
// Lu et al. 2005; Haude; Wendling; the equivalent-evaporation form of Penman-Monteith).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "surface/evapotranspiration_model.h"

namespace evapotranspiration_formulas_test {

namespace {

TEST(EvapotranspirationFormulas, SaturationVapourPressureAndSlopeFollowFao56) {
  // FAO-56 Eq. 11 and 13 use 6.108 and 17.27; the model's Magnus constants differ by little.
  const struct {
    double t, es, slope;
  } cases[] = {{-5, 4.211765, 0.319844},
               {0, 6.108000, 0.444504},
               {10, 12.279626, 0.822828},
               {20, 23.382813, 1.447402},
               {35, 56.226812, 3.107564}};
  for (const auto& c : cases) {
    EXPECT_NEAR(MagnusSaturationVapourPressure(c.t), c.es, 0.001 * c.es) << c.t;
    EXPECT_NEAR(SaturationSlope(c.t), c.slope, 0.003 * c.slope) << c.t;
  }
}

TEST(EvapotranspirationFormulas, PsychrometricConstantFollowsFao56) {
  // FAO-56 Eq. 8 with its latent heat of 2.45 MJ/kg; the model's latent heat follows the
  // temperature, 1 % apart at 20 degC.
  const struct {
    double p, gamma;
  } cases[] = {{1013.0, 0.673645}, {817.5580, 0.543676}};
  for (const auto& c : cases) EXPECT_NEAR(PsychrometricConstant(c.p, 20), c.gamma, 0.015 * c.gamma) << c.p;
  EXPECT_NEAR(AirPressureAt(0, 10), 1013, 1e-9);
  EXPECT_NEAR(AirPressureAt(1800, 10), 1013 * std::exp(-1800 / (29.33 * 10 + 7991.0)), 1e-9);
}

TEST(EvapotranspirationFormulas, HamonFollowsLuEtAl2005) {
  // Daily steps: the daylight fraction times 2 is the daytime length in units of 12 h.
  const struct {
    double t, hours, kpec, rate;
  } cases[] = {{20, 14, 1.2, 3.992989}, {5, 9, 1.0, 0.841046}, {-3, 8.5, 0.8, 0.367245}};
  for (const auto& c : cases) EXPECT_NEAR(HamonRate(c.t, c.kpec, c.hours / 24), c.rate, 0.001 * c.rate) << c.t;
}

TEST(EvapotranspirationFormulas, HaudeWithMonthlyFactorAndCap) {
  const struct {
    double t, fh, rh, rate;
  } cases[] = {{14, 0.29, 0.6, 1.849949}, {-4, 0.22, 0.8, 0.192379}, {30, 0.45, 0.05, 7.0}};
  for (const auto& c : cases) EXPECT_NEAR(HaudeRate(c.t, c.fh, 1 - c.rh), c.rate, 1e-6) << c.t;
  EXPECT_NEAR(HaudeSaturationVapourPressure(0), 6.11, 1e-12) << "water and ice meet at 0 degC";
}

TEST(EvapotranspirationFormulas, Wendling) {
  EXPECT_NEAR(WendlingRate(5000, 0.2, 18, 1.0), 3.239716, 1e-6);
  EXPECT_NEAR(WendlingRate(800, 0.6, -2, 0.6), 0.220165, 1e-6);
}

TEST(EvapotranspirationFormulas, CloudinessFromRelativeRadiation) {
  const struct {
    double b, cloudiness;
  } cases[] = {{0.5, 0.869175}, {0, 0.997}, {1.0001, 0}, {0.1, 1.0}, {1.0, 0.997 + 0.4473 - 1.4059}};
  for (const auto& c : cases) EXPECT_NEAR(CloudinessOf(c.b), c.cloudiness, 1e-12) << c.b;
}

TEST(EvapotranspirationFormulas, QuadraticRoots) {
  const struct {
    double p, q;
    int n;
    double x1, x2;
  } cases[] = {{-3, 2, 2, 1, 2}, {2, 1, 1, -1, -1}, {0, 1, 0, 0, 0}, {NAN, 1, 0, 0, 0}};
  for (const auto& c : cases) {
    double x1 = -7, x2 = -7;
    EXPECT_EQ(QuadraticRoots(x1, x2, c.p, c.q), c.n) << c.p << " " << c.q;
    EXPECT_DOUBLE_EQ(x1, c.x1);
    EXPECT_DOUBLE_EQ(x2, c.x2);
  }
}

TEST(EvapotranspirationFormulas, SunshineThresholdOfTheCubic) {
  const struct {
    std::array<double, 4> cs;
    int result;
    double threshold;
  } cases[] = {
      {{0.072, -0.808, 1.749, -0.239}, 0, 0.2431},  // the smaller root; the larger (4.636) lies outside
      {{-0.2, 1, 0, 0}, 0, 0.2},
      {{0.3, 1, 0, 0}, 1, -1},
      {{0, 0, 0, 0}, 2, -1},
      {{-0.24, -0.2, 1, 0}, 0, 0.6},  // x^2 - 0.2 x - 0.24: roots 0.6 and -0.4
  };
  for (const auto& c : cases) {
    double threshold = -1;
    EXPECT_EQ(SunshineThresholdOf(c.cs, threshold), c.result) << c.cs[0];
    EXPECT_NEAR(threshold, c.threshold, 1e-4) << c.cs[0];
  }
}

TEST(EvapotranspirationFormulas, AerodynamicResistanceOfShortAndTallVegetation) {
  EXPECT_NEAR(AerodynamicResistance(2.0, 1), 4.72 * std::pow(std::log(10.0), 2) / 1.54, 1e-12);
  EXPECT_NEAR(AerodynamicResistance(2.01, 1), 25 / 1.54, 1e-12);
}

// The day part of a daily step in a cell of 400 m at 18 degC (make_reference.py).
PenmanMonteithInput DayPart() {
  PenmanMonteithInput in;
  in.layer = 1;
  in.lowest = true;
  in.day = true;
  in.temperature = 18;
  in.fraction = 0.6;
  in.wind = 2;
  in.roughness = 0.05;
  in.pressure = AirPressureAt(400, 18);
  in.vapour_pressure = 0.6 * MagnusSaturationVapourPressure(18);
  in.soil_resistance = 100;
  in.canopy_resistance = 80;
  in.intercep_resistance = 0;
  in.net_shortwave = 4000;
  in.sunshine = 0.5;
  in.diffuse_fraction = 0.23;
  in.interval_min = 1440;
  in.step_radiation_factor = 1440 / 60.0 * 5.67e-8;
  return in;
}

TEST(PenmanMonteithLayer, BareCellGivesAllEnergyToTheSoil) {
  PenmanMonteithInput in = DayPart();
  PenmanMonteithState state;
  const PenmanMonteithRates r = PenmanMonteithRatesOf(in, state);
  EXPECT_NEAR(r.transpiration, 0.11601390, 1e-7) << "K / (D + 1 + 2500 / ra)";
  EXPECT_NEAR(r.soil, 2.86628927, 1e-7);
  EXPECT_NEAR(state.day_energy, 4.07731570, 1e-7);
  EXPECT_NEAR(state.top_resistance, 81.46004607, 1e-7);
  EXPECT_EQ(state.night_energy, 0) << "the night part keeps its own energy";
}

TEST(PenmanMonteithLayer, OpenWaterTakesAllEnergy) {
  PenmanMonteithInput in = DayPart();
  in.open_water = true;
  in.lai = 3;
  in.coverage = 0.9;
  PenmanMonteithState state;
  const PenmanMonteithRates r = PenmanMonteithRatesOf(in, state);
  EXPECT_NEAR(r.transpiration, 4.02336421, 1e-7) << "(E D + K) / (D + 1)";
  EXPECT_EQ(r.soil, 0);
  EXPECT_EQ(r.interception, 0);
}

TEST(PenmanMonteithLayer, EnergyPassesDownTheLayers) {
  PenmanMonteithInput top = DayPart();
  top.lowest = false;
  top.lai = 4;
  top.coverage = 0.8;
  PenmanMonteithState state;
  const PenmanMonteithRates r1 = PenmanMonteithRatesOf(top, state);
  const double e = 4.07731570;
  const double absorbed = 0.8 * e * (1 - std::exp(-0.3 * 4));
  EXPECT_NEAR(state.day_energy, e - absorbed, 1e-7);
  EXPECT_EQ(r1.soil, 0) << "only the lowest layer evaporates from the soil";
  EXPECT_GT(r1.interception, r1.transpiration) << "interception has no canopy resistance";

  PenmanMonteithInput lower = DayPart();
  lower.layer = 2;
  lower.lai = 2;
  lower.coverage = 0.5;
  lower.lai_above = 4;
  lower.lai_scale = 10;
  const double left = state.day_energy;
  const PenmanMonteithRates r2 = PenmanMonteithRatesOf(lower, state);
  EXPECT_NEAR(state.day_energy, left - 0.5 * left * (1 - std::exp(-0.3 * 2)), 1e-9);
  EXPECT_GT(r2.soil, 0);
  // The aerodynamic resistance of a lower layer grows with the leaf area above it.
  PenmanMonteithState same = state;
  PenmanMonteithInput no_cover = lower;
  no_cover.lai_above = 0;
  same.day_energy = left;
  EXPECT_GT(PenmanMonteithRatesOf(no_cover, same).transpiration, r2.transpiration);
}

TEST(PenmanMonteithLayer, NightWithGlobalRadiationLosesEnergy) {
  PenmanMonteithInput in = DayPart();
  in.day = false;
  in.fraction = 0.4;
  in.lai = 3;
  in.coverage = 0.9;
  PenmanMonteithState state;
  PenmanMonteithRatesOf(in, state);
  EXPECT_EQ(state.night_energy, 0) << "the long-wave loss leaves nothing below";
  // Stomata closed at night: 1 / (LAI c 0.0004) s/m.
  PenmanMonteithInput dry = in;
  dry.vapour_pressure = MagnusSaturationVapourPressure(18);  // no deficit: only the (negative) energy term
  PenmanMonteithState s2;
  EXPECT_LT(PenmanMonteithRatesOf(dry, s2).transpiration, 0) << "the caller limits the layer's sum to 0";
}

}  // namespace

}  // namespace evapotranspiration_formulas_test
