// Heat conduction through a soil column against analytic solutions of Carslaw and Jaeger, and the
// frozen-soil properties and limiter of the explicit scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_heat_transfer.h"

namespace soil_heat_transfer_test {

namespace {

using Heat = SoilHeatTransfer;

// A uniform column of n layers of 0.01 m, lambda 1 W/(m K), C 2e6 J/(m3 K), with its work arrays.
struct HeatColumn {
  int n;
  std::vector<double> t, lambda, capacity, dz, flux, change, t_new, a, b, c, r, x;
  explicit HeatColumn(int layers, double t0 = 0)
      : n(layers),
        t(n + 2, t0),
        lambda(n + 2, 1.0),
        capacity(n + 2, 2e6),
        dz(n + 2, 0.01),
        flux(n + 2, 0),
        change(n + 2, 0),
        t_new(n + 2, 0),
        a(n + 2),
        b(n + 2),
        c(n + 2),
        r(n + 2),
        x(n + 2) {}
  void Implicit(double dt_s, double t_air, double t_bottom) {
    Heat::SolveImplicit(n, dt_s, 1.0, t_air, t_bottom, lambda, capacity, dz, t, a, b, c, r, x);
  }
  void Explicit(double dt_s, double t_air, double t_bottom, bool limit = true) {
    Heat::HeatFluxes(n, t_bottom, t_air, 1.0, flux, lambda, dz, t);
    Heat::TemperatureChange(n, change, flux, dz, capacity, dt_s);
    Heat::UpdateTemperatures(n, t_bottom, t_air, t_new, t, change, flux, limit);
    std::copy(t_new.begin() + 1, t_new.begin() + n + 1, t.begin() + 1);
  }
};

struct DepthValue {
  int layer;
  double value;
};

// Carslaw and Jaeger (1959) 2.4: surface of a half-space at 0 degC raised to 10 degC; after two
// days T = 10 erfc(z / (2 sqrt(kappa t))) at the layer centres. Numbers from
// tests/fixtures/soilheat/make_reference.py.
constexpr DepthValue kStepChange[] = {{5, 9.1379486482055956},
                                      {10, 8.1923075287260723},
                                      {20, 6.3900023635370582},
                                      {40, 3.4199930072255813},
                                      {80, 0.55815582428976507}};

TEST(SoilHeatAnalytic, StepChangeOfSurfaceTemperatureFollowsErfc) {
  for (const bool implicit : {true, false}) {
    HeatColumn col(300);
    const double dt = implicit ? 60 : 20;  // explicit: within its stability limit of 100 s
    for (int s = 0; s < static_cast<int>(2 * 86400 / dt); ++s) {
      if (implicit) {
        col.Implicit(dt, 10, 0);
      } else {
        col.Explicit(dt, 10, 0, false);
      }
    }
    for (const DepthValue& e : kStepChange) {
      EXPECT_NEAR(col.t[e.layer], e.value, 0.02) << (implicit ? "implicit" : "explicit") << " layer " << e.layer;
    }
  }
}

// Carslaw and Jaeger (1959) 2.6: surface temperature 10 sin(omega t), period one day; the steady
// oscillation at depth z has amplitude 10 exp(-z/D) and lags z/(D omega) seconds, D the damping
// depth (0.1173 m here). Numbers from tests/fixtures/soilheat/make_reference.py.
struct Oscillation {
  int layer;
  double amplitude;  // K
  double lag_s;
};
constexpr Oscillation kPeriodic[] = {{5, 6.8130342403339883, 5276.9071285515356},
                                     {10, 4.4479861767708044, 11140.137271386575},
                                     {20, 1.8958725717488876, 22866.597557056655}};

TEST(SoilHeatAnalytic, PeriodicSurfaceTemperatureIsDampedAndDelayed) {
  HeatColumn col(300);
  const double dt = 60, period = 86400;
  const int per_day = static_cast<int>(period / dt);
  std::vector<double> high(std::size(kPeriodic), -1e9), low(std::size(kPeriodic), 1e9), at(std::size(kPeriodic), 0);
  for (int s = 1; s <= 8 * per_day; ++s) {
    const double time = s * dt;
    col.Implicit(dt, 10 * std::sin(2 * std::numbers::pi * time / period), 0);
    if (s <= 7 * per_day) continue;  // the last day: the oscillation has settled
    for (std::size_t i = 0; i < std::size(kPeriodic); ++i) {
      const double v = col.t[kPeriodic[i].layer];
      low[i] = std::min(low[i], v);
      if (v > high[i]) {
        high[i] = v;
        at[i] = std::fmod(time, period);
      }
    }
  }
  for (std::size_t i = 0; i < std::size(kPeriodic); ++i) {
    const Oscillation& e = kPeriodic[i];
    EXPECT_NEAR((high[i] - low[i]) / 2, e.amplitude, 0.02 * e.amplitude) << "layer " << e.layer;
    // The surface peaks at a quarter period.
    EXPECT_NEAR(at[i] - period / 4, e.lag_s, 600) << "layer " << e.layer;
  }
}

// Uniform conductivity: the linear profile between the surface and the lower boundary is the
// steady state of both schemes.
TEST(SoilHeatAnalytic, SteadyLinearProfileStays) {
  for (const bool implicit : {true, false}) {
    HeatColumn col(20);
    const double depth = 0.2;
    for (int i = 1; i <= col.n; ++i) col.t[i] = -5 + 15 * (i - 0.5) * 0.01 / depth;
    const std::vector<double> before = col.t;
    for (int s = 0; s < 50; ++s) {
      if (implicit) {
        col.Implicit(3600, -5, 10);
      } else {
        col.Explicit(20, -5, 10);
      }
    }
    for (int i = 1; i <= col.n; ++i) EXPECT_NEAR(col.t[i], before[i], 1e-9) << i;
  }
}

TEST(SoilHeatExplicit, LimiterKeepsALayerBelowTheWarmerNeighbour) {
  // Layer 2 at 3 degC between 2 degC above and 5 degC below takes heat from below; a step far too
  // long for the explicit scheme would overshoot past 5 degC.
  HeatColumn col(3);
  col.t = {0, 2, 3, 5, 0};
  col.dz = {0, 0.01, 0.01, 0.01, 0};
  Heat::HeatFluxes(3, 5, 2, 1.0, col.flux, col.lambda, col.dz, col.t);
  col.flux[1] = 1;  // heat leaves layer 2 at its top face
  col.flux[2] = 50;  // and enters strongly from below
  Heat::TemperatureChange(3, col.change, col.flux, col.dz, col.capacity, 3600);
  ASSERT_GT(col.t[2] + col.change[2], 5);
  Heat::UpdateTemperatures(3, 5, 2, col.t_new, col.t, col.change, col.flux, true);
  EXPECT_LE(col.t_new[2], 5);
  Heat::UpdateTemperatures(3, 5, 2, col.t_new, col.t, col.change, col.flux, false);
  EXPECT_GT(col.t_new[2], 5);
}

TEST(SoilHeatExplicit, TimeStepIsTruncatedToWholeSeconds) {
  HeatColumn col(2);
  col.flux = {0, 1, 0, 0};
  Heat::TemperatureChange(2, col.change, col.flux, col.dz, col.capacity, 10.9);
  EXPECT_DOUBLE_EQ(col.change[1], 10.0 / (0.01 * 2e6));
}

struct StepsCase {
  double change_top, t_air, t_top, dt_s;
  int steps;
};

TEST(SoilHeatSteps, GrowUntilTheTopChangeIsSmallOrTheStepShortEnough) {
  const StepsCase cases[] = {
      {0.1, 1, 0, 600, 1},    // small change, short step
      {0.6, 1, 0, 600, 3},    // 0.6 > 0.25 and 0.5, not above 0.75
      {100, 1, 0, 600, 10},   // stopped by the shortest step of 60 s
      {0, 1, 0, 86400, 48},   // no change: only the longest step of 1800 s counts
      {100, 0, 0, 86400, 1440}  // equal surface and top temperatures: down to the shortest step
  };
  for (const StepsCase& c : cases) {
    EXPECT_EQ(Heat::HeatSteps(c.change_top, c.t_air, c.t_top, c.dt_s, 60, 1800), c.steps) << c.change_top;
  }
}

// Soil with 0.43 pore space, matrix conductivity 2 W/(m K).
SoilTypeRecord HeatSoil() {
  SoilTypeRecord s = soil_test::MakeSoil(soil_test::kLoam, 3, 0.1);
  s.DryThermalConduct.assign(4, 2.0);
  return s;
}

TEST(SoilHeatProperties, ThawedColumnHasNoIceFactor) {
  const SoilTypeRecord s = HeatSoil();
  const std::vector<double> liquid{1, 1, 1, 1}, theta{0, 0.2, 0.43, 0.425};
  std::vector<double> lambda(4);
  Heat::ThermalConductivity(s, 3, 0.5562, 2.33, liquid, theta, lambda);
  const double e = 0.2 + 0.57;
  EXPECT_NEAR(lambda[1], 0.0262 * 0.23 + e * std::pow(2.0, 0.57 / e) * std::pow(0.5562, 0.2 / e), 1e-12);
  const double saturated = std::pow(2.0, 0.57) * std::pow(0.5562, 0.43);
  EXPECT_NEAR(lambda[2], saturated, 1e-12);
  EXPECT_NEAR(lambda[3], saturated, 1e-12);  // within 0.01 of saturation
  // Frozen saturated layer: ice conducts better than water.
  const std::vector<double> frozen{0, 0, 0.2, 0};
  Heat::ThermalConductivity(s, 3, 0.5562, 2.33, frozen, theta, lambda);
  EXPECT_NEAR(lambda[2], std::pow(2.0, 0.57) * std::pow(0.5562, 0.2 * 0.43) * std::pow(2.33, 0.8 * 0.43), 1e-12);
  EXPECT_GT(lambda[2], saturated);
}

TEST(SoilHeatProperties, LatentTermVanishesAtResidualWater) {
  const SoilTypeRecord s = HeatSoil();
  const std::vector<double> theta{0, s.theta_res[1], 0.3, 0.01};
  std::vector<double> f{0, 0.5, 0.5, 0.5};
  Heat::LatentHeat(s, 3, Heat::Parameters{}, theta, f);
  EXPECT_EQ(f[1], 0.0);
  EXPECT_NEAR(f[2], 334000.0 * 1000 * (0.3 - s.theta_res[2]) * 0.5, 1e-6);
  EXPECT_EQ(f[3], 0.0);  // below residual water
}

TEST(SoilHeatThawDepth, CrossingOfTheFreezingTemperature) {
  const std::vector<double> dz{0, 0.1, 0.1, 0.1, 0.1}, freeze{0, -0.5, -0.5, -0.5, -0.5};
  // Between layer 2 (0.15 m, 2 degC) and layer 3 (0.25 m, -3 degC): -0.5 is reached at half way.
  EXPECT_NEAR(Heat::ThawDepth(4, std::vector<double>{0, 5, 2, -3, -4}, freeze, dz, -5), 0.2, 1e-12);
  // Thawed throughout, the lower boundary colder than the freezing temperature: the whole column.
  EXPECT_NEAR(Heat::ThawDepth(4, std::vector<double>{0, 5, 4, 3, 2}, freeze, dz, -1), 0.4, 1e-12);
  EXPECT_EQ(Heat::ThawDepth(4, std::vector<double>{0, 5, 4, 3, 2}, freeze, dz, 1), 0.0);
  // Frozen throughout.
  EXPECT_EQ(Heat::ThawDepth(4, std::vector<double>{0, -1, -2, -3, -4}, freeze, dz, -5), 0.0);
}

TEST(SoilHeatBlowUp, TemperaturesOutsideThePossibleRangeAreFlagged) {
  EXPECT_TRUE(Heat::Plausible(2, std::vector<double>{0, -40, 35}));
  EXPECT_FALSE(Heat::Plausible(2, std::vector<double>{0, -40, 1e6}));
  EXPECT_FALSE(Heat::Plausible(2, std::vector<double>{0, NAN, 3}));
  // The explicit scheme far beyond its stability limit blows up and is caught.
  HeatColumn col(10, 0);
  for (int s = 0; s < 40; ++s) col.Explicit(3600, 10, 0, false);
  EXPECT_FALSE(Heat::Plausible(col.n, col.t));
}

}  // namespace

}  // namespace soil_heat_transfer_test
