// A freezing front in saturated sand against Neumann's solution (Carslaw and Jaeger 1959, 11.2),
// computed by tests/fixtures/soilheat/make_freezing_front.py: the soil at 2 degC, its surface held
// at -10 degC from the start. Each heat step takes the properties of the heat model from the
// current temperatures (liquid share from the freezing tables, conductivity, the latent heat of
// the pore water as an apparent heat capacity) and solves the implicit scheme, as the column
// solver does.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/soil_type_record.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_heat_transfer.h"

namespace soil_heat_freezing_front_test {

namespace {

using Heat = SoilHeatTransfer;

// make_freezing_front.py: frozen and thawed conductivity and capacity, latent heat per m3, and the
// front depth after 1, 2 and 4 days.
constexpr double kK1 = 2.1259858312080779, kK2 = 1.1986996850202087, kC1 = 2100000, kC2 = 2954800;
constexpr struct {
  int day;
  double front_m;
} kFront[] = {{1, 0.15514782892558998}, {2, 0.21941216383931014}, {4, 0.31029565785117996}};

constexpr int kLayers = 300;
constexpr double kDz = 0.01, kStep_s = 30, kTi = 2, kTs = -10;

struct FreezingColumn {
  SoilTypeRecord soil = soil_test::MakeSoil({0.0, 0.40, 14.5, 2.68, 1e-5}, kLayers, kDz);
  Heat::Parameters p;
  std::vector<double> t, theta, liquid, lambda, freezing, capacity, dz, a, b, c, r, x;
  FreezingColumn()
      : t(kLayers + 2, kTi),
        theta(kLayers + 2, 0.40),
        liquid(kLayers + 2, 1),
        lambda(kLayers + 2),
        freezing(kLayers + 2),
        capacity(kLayers + 2),
        dz(kLayers + 2, kDz),
        a(kLayers + 2),
        b(kLayers + 2),
        c(kLayers + 2),
        r(kLayers + 2),
        x(kLayers + 2) {
    soil.DryThermalConduct.assign(kLayers + 1, 2.0);
    soil.DryDensity.assign(kLayers + 1, 1600);
    soil.DryHeatCapacity.assign(kLayers + 1, 800);
    for (int k = 1; k <= kLayers; ++k) soil.MakeFreezingTables(k, 1.22);
    p.c_ice_0 = p.c_ice_20 = 2050;  // one ice capacity, as the analytic solution assumes
  }
  void Properties() {
    soil.LiquidFraction(liquid, t, theta);
    Heat::ThermalConductivity(soil, kLayers, p.lambda_water, p.lambda_ice, liquid, theta, lambda);
    soil.LiquidSaturationSlope(freezing, t, theta);
    Heat::LatentHeat(soil, kLayers, p, theta, freezing);
    soil.HeatCapacity(t, capacity, liquid, freezing, theta, p.rho_water, p.c_water, p.c_ice_0, p.c_ice_20);
  }
  void Step() {
    Properties();
    Heat::SolveImplicit(kLayers, kStep_s, 1.0, kTs, kTi, lambda, capacity, dz, t, a, b, c, r, x);
  }
  // Depth where the liquid share passes one half, between layer centres, m.
  double Front() {
    soil.LiquidFraction(liquid, t, theta);
    for (int k = 1; k < kLayers; ++k) {
      if (liquid[k] < 0.5 && liquid[k + 1] >= 0.5) {
        const double f = (0.5 - liquid[k]) / (liquid[k + 1] - liquid[k]);
        return (k - 0.5 + f) * kDz;
      }
    }
    return 0;
  }
};

// The model's frozen and thawed properties are those the reference assumes (the geometric-mean
// conductivity and the capacity of water, ice and matrix).
TEST(SoilHeatFreezingFront, PropertiesOfFrozenAndThawedSoilMatchTheReference) {
  FreezingColumn col;
  col.t.assign(kLayers + 2, kTi);
  col.Properties();
  EXPECT_NEAR(col.lambda[5], kK2, 1e-9 * kK2);
  EXPECT_NEAR(col.capacity[5], kC2, 1e-9 * kC2);
  col.t.assign(kLayers + 2, kTs);
  col.Properties();
  EXPECT_NEAR(col.lambda[5], kK1, 1e-4 * kK1) << "a trace of liquid water stays at -10 degC";
  EXPECT_NEAR(col.capacity[5], kC1, 3e-3 * kC1) << "and its latent term";
}

// The front after 1, 2 and 4 days lies within 4 % of Neumann's depth. What is left comes from the
// model itself: the pore water freezes over a range a little below 0 degC (the freezing tables),
// not at one temperature, and the latent heat enters as an apparent capacity taken at the start of
// each 30 s step on layers of 1 cm (the front crosses a layer in about an hour). Found: 1.9 %, 0.4 % and 0.0 %.
TEST(SoilHeatFreezingFront, FrontFollowsNeumannSolution) {
  FreezingColumn col;
  int step = 0;
  for (const auto& f : kFront) {
    for (; step < static_cast<int>(f.day * 86400 / kStep_s); ++step) col.Step();
    const double front = col.Front();
    std::printf("day %d: front %.4f m, Neumann %.4f m\n", f.day, front, f.front_m);
    EXPECT_NEAR(front, f.front_m, 0.04 * f.front_m) << "day " << f.day;
  }
  // Deep soil is still at its start temperature: the column acts as a half-space.
  EXPECT_NEAR(col.t[kLayers - 10], kTi, 1e-3);
}

}  // namespace

}  // namespace soil_heat_freezing_front_test
