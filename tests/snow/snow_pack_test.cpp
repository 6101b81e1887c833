// The snow pack of one cell against hand-computed cases and elementary physics.
#include <gtest/gtest.h>

#include <cmath>

#include "snow/snow_pack.h"

namespace snow_pack_test {

namespace {

using snow::CalcSnowCell;
using snow::SnowCellInputs;
using snow::SnowPack;
using snow::SnowParameters;
using snow::SnowSplit;

constexpr double kNodata = -9999;

SnowParameters Parameters(int method, double dt_min = 60) {
  SnowParameters p;
  p.method = method;
  p.transzone = 1;
  p.T0R = 0;
  p.T0 = 0;
  p.CRFR = 0.5;
  p.C0 = 4;
  p.C1 = 2;
  p.C2 = 0.5;
  p.dt_min = dt_min;
  p.steps_per_day = 1440 / dt_min;
  p.nodata = kNodata;
  p.rmf = 1.5;
  return p;
}

TEST(SnowFraction, TransitionZoneAroundT0R) {
  const struct {
    double t, t0r, transzone;
    bool open_water;
    double expected;
  } cases[] = {
      {1.0, 0, 1, false, 0.0},    // T0R + transzone: all rain
      {-1.0, 0, 1, false, 1.0},   // T0R - transzone: all snow
      {0.5, 0, 1, false, 0.25},   // (1 - 0.5) / 2
      {0.0, 0, 1, false, 0.5},
      {-20, 0, 1, true, 0.0},     // a lake with a pond takes all as rain
      {0.0, 0, 0, false, 1.0},    // no transition zone: snow up to T0R, no division
      {1e-9, 0, 0, false, 0.0},   // and rain just above
      {2.0, 1.5, 0.25, false, 0.0},
      {1.5, 1.5, 0.25, false, 0.5},
  };
  for (const auto& c : cases) {
    const double s = snow::SnowFraction(c.t, c.t0r, c.transzone, c.open_water);
    EXPECT_DOUBLE_EQ(s, c.expected) << c.t << " " << c.t0r << " " << c.transzone;
    EXPECT_TRUE(std::isfinite(s));
  }
}

// Degree-day melt M = C0 (T - T0) / n above T0, nothing at or below.
TEST(SnowCell, TemperatureIndexMelt) {
  const struct {
    int method;
    double t, b, wind, expected;
  } cases[] = {
      {1, 3.0, 1.0, 0, 0.5},     // 4 * 3 / 24
      {1, 3.0, 0.25, 0, 0.125},  // a quarter of the step
      {1, 0.0, 1.0, 0, 0.0},     // T = T0: no melt
      {1, -4.0, 1.0, 0, 0.0},
      {8, 3.0, 1.0, 0, 0.5},     // every temperature-index number
      {10, 6.0, 1.0, 0, 1.0},
      {2, 3.0, 1.0, 4, 0.5},     // (2 + 0.5 * 4) * 3 / 24
      {13, 3.0, 0.5, 0, 0.125},  // 2 * 3 / 24 * 0.5
      {15, 3.0, 1.0, 0, 0.0},    // no melt approach
  };
  for (const auto& c : cases) {
    SnowParameters p = Parameters(c.method);
    SnowCellInputs in;
    in.wind_speed = c.wind;
    SnowSplit split{0, 0, 0};
    SnowPack pack{20, 1, 21, 0, 0, 0};
    double s = -1;
    const double melt = CalcSnowCell(p, in, c.t, c.b, false, split, pack, s);
    EXPECT_DOUBLE_EQ(melt, c.expected) << "method " << c.method << " T " << c.t;
    EXPECT_DOUBLE_EQ(pack.solid, 20) << "the cell loop moves the melt, not the pack computation";
    EXPECT_DOUBLE_EQ(pack.liquid, 1) << "no refreezing in the index methods";
    EXPECT_DOUBLE_EQ(snow::DegreeDayMelt(c.t, 0, 4, 24), c.t > 0 ? 4 * c.t / 24 : 0);
  }
}

TEST(SnowCell, SplitAndAccumulation) {
  // 10 mm at 0.5 degC: a quarter snow.
  SnowParameters p = Parameters(1);
  SnowCellInputs in;
  SnowSplit split{10, 0, 0};
  SnowPack pack{5, 0, 5, 0, 0, 0};
  double s = 0;
  EXPECT_EQ(CalcSnowCell(p, in, 0.5, 1, false, split, pack, s), 0.5 * 4 / 24);
  EXPECT_DOUBLE_EQ(s, 0.25);
  EXPECT_DOUBLE_EQ(split.snow, 2.5);
  EXPECT_DOUBLE_EQ(split.rain, 7.5);
  EXPECT_DOUBLE_EQ(pack.solid, 7.5);
  EXPECT_DOUBLE_EQ(pack.liquid, 7.5);
  EXPECT_DOUBLE_EQ(pack.total, 15);

  // Deposition (method 10): index 0.5 raises input and snow by half the snow.
  p = Parameters(10);
  in.deposition_index = 0.5;
  split = {10, 0, 0};
  pack = {0, 0, 0, 0, 0, 0};
  CalcSnowCell(p, in, -5, 1, false, split, pack, s);
  EXPECT_DOUBLE_EQ(split.snow, 15);
  EXPECT_DOUBLE_EQ(split.water_input, 15);
  EXPECT_DOUBLE_EQ(pack.solid, 15);

  // The glacier part takes the split as it stands, without deposition or the lake rule.
  in.open_water = true;
  SnowPack second{1, 0, 1, 0, 0, 0};
  CalcSnowCell(p, in, -5, 0.5, true, split, second, s);
  EXPECT_DOUBLE_EQ(second.solid, 1 + 7.5);
  EXPECT_DOUBLE_EQ(split.water_input, 15);
}

// Rain on snow in the combination methods: heat of the rain, sensible and latent heat. Above 2.4
// mm per day (per step: 2.4 / n) of input; at exactly that the radiation formula holds.
TEST(SnowCell, CombinationMelt) {
  SnowParameters p = Parameters(3);
  const double n = 24;
  SnowCellInputs in;
  in.wind_speed = 2;
  const double c = 2 + 0.5 * 2;
  const double t = 2;
  {
    SnowSplit split{1.2, 0, 0};
    SnowPack pack{30, 0, 30, 0, 0, 0};
    double s = 0;
    const double e = 6.1078 * std::exp(21.874 * t / (t + 265.5));  // over ice
    const double expected = 0.6 * t / n + c * t / n + (e - 6.11) * c / (0.662 * n) + 0.006 * 1.2 * t;
    EXPECT_NEAR(CalcSnowCell(p, in, t, 1, false, split, pack, s), expected, 1e-12);
  }
  {
    p.method = 4;
    in.vapour_pressure = 8;
    SnowSplit split{1.2, 0, 0};
    SnowPack pack{30, 0, 30, 0, 0, 0};
    double s = 0;
    const double expected = 0.6 * t / n + c * t / n + (8 - 6.11) * c / (0.662 * n) + 0.006 * 1.2 * t;
    EXPECT_NEAR(CalcSnowCell(p, in, t, 1, false, split, pack, s), expected, 1e-12);
  }
  {
    // Exactly 2.4 / n: radiation melt (T - T0) f RMF / n, f = (1 + exposure) / 2.
    p.method = 3;
    in.has_exposure = true;
    in.exposure = 1.4;
    SnowSplit split{2.4 / n, 0, 0};
    SnowPack pack{30, 0, 30, 0, 0, 0};
    double s = 0;
    EXPECT_NEAR(CalcSnowCell(p, in, t, 1, false, split, pack, s), t * 1.2 * 1.5 / n, 1e-12);
  }
  EXPECT_DOUBLE_EQ(snow::SatVapourPressureIce(0), 6.1078);
}

// Rain on snow in dry air: with a vapour pressure below 6.11 hPa the heat balance of the
// combination formula turns negative. The pack then melts nothing and the deficit refreezes liquid
// water, never more than it holds, so no storage goes below 0 and the mass stays.
TEST(SnowCell, RainOnSnowInDryAirRefreezesInsteadOfMeltingNegatively) {
  const double n = 24;
  const double c = 2 + 0.5 * 2;
  const struct {
    int method;
    double vapour_pressure, t, liquid, b;
  } cases[] = {
      {4, 2.0, 0.5, 3.0, 1},    // deficit smaller than the liquid water after the rain
      {4, 1.0, 0.2, 0.0, 1},    // only the rain of the step is liquid
      {4, 2.0, 0.5, 3.0, 0.5},  // half step
      {3, 0.0, -0.5, 1.0, 1},   // method 3 over ice below 0 degC (T0 = -1)
  };
  for (const auto& k : cases) {
    SnowParameters p = Parameters(k.method);
    p.T0 = -1;
    p.T0R = -5;  // all rain
    SnowCellInputs in;
    in.wind_speed = 2;
    in.vapour_pressure = k.vapour_pressure;
    const double rain = 1.2;
    SnowSplit split{rain, 0, 0};
    SnowPack pack{30, k.liquid, 0, 0, 0, 0};
    double s = 0;
    const double e = k.method == 3 ? 6.1078 * std::exp(21.874 * k.t / (k.t + 265.5)) : k.vapour_pressure;
    const double formula = 0.6 * k.t / n + c * k.t / n + (e - 6.11) * c / (0.662 * n) + 0.006 * rain * k.t;
    ASSERT_LT(formula, 0) << "the case must reach the negative branch";
    const double liquid_before = k.liquid + rain * k.b;
    const double refrozen = std::min(-formula * k.b, liquid_before);
    EXPECT_EQ(CalcSnowCell(p, in, k.t, k.b, false, split, pack, s), 0) << k.method << " " << k.t;
    EXPECT_NEAR(pack.liquid, liquid_before - refrozen, 1e-12);
    EXPECT_GE(pack.liquid, 0);
    EXPECT_NEAR(pack.solid, 30 + refrozen, 1e-12);
    EXPECT_NEAR(pack.solid + pack.liquid, 30 + liquid_before, 1e-12) << "mass is conserved";
  }
}

// Refreezing of the combination methods: |CRFR RMF (T - T0) / n| b, never more than the liquid
// water; the total keeps the value after accumulation.
TEST(SnowCell, RefreezingBoundedByLiquidWater) {
  const struct {
    double liquid, t, b, solid_after, liquid_after;
  } cases[] = {
      {1.0, -4, 1, 10.125, 0.875},  // 0.5 * 1.5 * 4 / 24 = 0.125
      {1.0, -4, 0.5, 10.0625, 0.9375},
      {0.05, -4, 1, 10.05, 0.0},    // all of it, and no more
      {0.0, -40, 1, 10.0, 0.0},
  };
  for (const auto& c : cases) {
    SnowParameters p = Parameters(4);
    SnowCellInputs in;
    SnowSplit split{0, 0, 0};
    SnowPack pack{10, c.liquid, 0, 0, 0, 0};
    double s = 0;
    EXPECT_EQ(CalcSnowCell(p, in, c.t, c.b, false, split, pack, s), 0);
    EXPECT_NEAR(pack.solid, c.solid_after, 1e-12) << c.liquid << " " << c.b;
    EXPECT_NEAR(pack.liquid, c.liquid_after, 1e-12) << c.liquid << " " << c.b;
    EXPECT_DOUBLE_EQ(pack.total, 10 + c.liquid);
    EXPECT_NEAR(pack.solid + pack.liquid, 10 + c.liquid, 1e-12) << "refreezing conserves mass";
  }
}

// Energy balance inputs in which the long-wave terms cancel, the latent heat is zero (air vapour
// pressure 6.1071 hPa) and nothing falls, so that the balance is Qs + H + 1.
struct Balanced {
  SnowParameters p = Parameters(5);
  SnowCellInputs in;
  double t;
  Balanced(double t_air) : t(t_air) {
    const double tk = t + 273.16;
    const double es = tk <= 273.16 ? 6.1071 * std::exp(22.4429 * t / (t + 172.44))
                                   : 6.1078 * std::exp(17.08085 * t / (t + 234.175));
    in.humidity = 6.1071 / es;
    in.wind_speed = 0;  // wind function 0.18
    in.cloudiness = 0;
    in.albedo = 0.5;
    in.global_radiation = 199;  // short wave (1 - 0.5) * 199 * 60 / 60
    in.elevation_m = 500;
    p.T0 = -1;
    p.LWOUTcorr = 1;
    p.LWINcorr = std::pow(273.16 / tk, 4) / (0.61 + 0.05 * std::sqrt(6.1071));
  }
};

// Energy to melt: a pack at the melting point turns the heat of the step into melt with the
// latent heat of fusion, M = Q dt / 337500 J/kg.
TEST(SnowCell, EnergyBalanceMeltUsesTheLatentHeatOfFusion) {
  for (const double b : {1.0, 0.5}) {
    Balanced w(2.0);
    const double q = 0.5 * 199 + 18.85 * 0.18 * 2.0 + 1;  // W/m2: short wave, sensible heat, ground
    SnowSplit split{0, 0, 0};
    SnowPack pack{50, 0, 50, 273.16, 270, 0};
    double s = 0;
    const double melt = CalcSnowCell(w.p, w.in, w.t, b, false, split, pack, s);
    EXPECT_NEAR(melt, q * 3600 * b / 337500, 1e-9) << "b " << b << ": scaled by the share of the step once";
    EXPECT_DOUBLE_EQ(pack.pack_temperature, 273.16);
    EXPECT_DOUBLE_EQ(pack.surface_temperature, 273.16);
    EXPECT_NEAR(pack.solid, 50, 1e-9) << "no sublimation at zero latent heat";
  }
}

// Rain on snow in the energy balance: each mm of rain at T degC brings 4180 T J, which melts
// 4180 T / 337500 mm more.
TEST(SnowCell, EnergyBalanceRainOnSnowHeat) {
  Balanced w(3.0);
  w.p.T0R = -5;  // all rain
  double melt[2];
  const double rain[2] = {0, 6};
  for (int k = 0; k < 2; ++k) {
    SnowSplit split{rain[k], 0, 0};
    SnowPack pack{50, 0, 50, 273.16, 273.16, 0};
    double s = 0;
    melt[k] = CalcSnowCell(w.p, w.in, w.t, 1, false, split, pack, s);
    EXPECT_DOUBLE_EQ(pack.liquid, rain[k]);
  }
  // The rain's heat Qp = 4180 J/(kg K) * T * R / 3600 s joins the balance Q0 = Qs + H + 1. The
  // pack warms by Q dt (solid / total) / (2100 solid) + Q dt (liquid / total) / (4180 liquid), and
  // the warmth of the solid part melts at the latent heat of fusion.
  const double q0 = 0.5 * 199 + 18.85 * 0.18 * 3.0 + 1;
  const double qp = 4180 * 3.0 * 6 / 3600;
  EXPECT_NEAR(melt[0], q0 * 3600 / 337500, 1e-9);
  EXPECT_NEAR(melt[1], (q0 + qp) * 3600 * (50.0 / 56) * (1 + 2100.0 / 4180) / 337500, 1e-9);
  EXPECT_GT(melt[1], melt[0]);
}

TEST(SnowCell, EnergyBalanceEdgeCases) {
  double s = 0;
  {
    // An empty pack: both temperatures unknown, no melt, whatever the temperature.
    for (const double t : {-5.0, 5.0}) {
      Balanced w(t);
      SnowSplit split{0, 0, 0};
      SnowPack pack{0, 0, 0, 270, 270, 0};
      EXPECT_EQ(CalcSnowCell(w.p, w.in, t, 1, false, split, pack, s), 0);
      EXPECT_EQ(pack.pack_temperature, kNodata);
      EXPECT_EQ(pack.surface_temperature, kNodata);
    }
  }
  {
    // Liquid water below T0: one evaluation of the balance at the melting point.
    Balanced w(-3);
    w.p.T0 = 0;
    SnowSplit split{0, 0, 0};
    SnowPack pack{40, 2, 42, 272, 265, 0};
    EXPECT_EQ(CalcSnowCell(w.p, w.in, -3, 1, false, split, pack, s), 0);
    EXPECT_DOUBLE_EQ(pack.surface_temperature, 273.16);
    EXPECT_NEAR(pack.solid + pack.liquid + pack.evaporation, 42, 1e-9) << "refreezing and sublimation balance";
    EXPECT_LE(pack.liquid, 2);
  }
  {
    // No measured surface temperature: never more than 13 K below the air, never above melting.
    for (const double t : {-30.0, -10.0, -1.0}) {
      Balanced w(t);
      w.p.T0 = 0;
      w.in.global_radiation = 0;
      w.in.humidity = 0.5;
      SnowSplit split{0, 0, 0};
      SnowPack pack{40, 0, 40, kNodata, 0, 0};  // 0 and nodata count as unknown
      CalcSnowCell(w.p, w.in, t, 1, false, split, pack, s);
      EXPECT_GE(pack.surface_temperature, t + 273.16 - 13 - 1e-9) << t;
      EXPECT_LE(pack.surface_temperature, 273.16) << t;
      EXPECT_LE(pack.pack_temperature, 273.16) << t;
    }
  }
}

// Mass conservation of one cell over a season of hourly steps: input = storage change + outflow +
// sublimation, to rounding, for every melt approach.
TEST(SnowCell, MassConservationOverASeason) {
  for (const int method : {1, 2, 3, 5}) {
    SnowParameters p = Parameters(method);
    p.LWINcorr = 1;
    p.LWOUTcorr = 1;
    SnowCellInputs in;
    in.humidity = 0.7;
    in.cloudiness = 0.5;
    in.albedo = 0.7;
    in.elevation_m = 1200;
    const double cwh = 0.1;
    SnowPack pack{0, 0, 0, kNodata, kNodata, 0};
    double input = 0, outflow = 0, sublimation = 0;
    for (int k = 0; k < 24 * 150; ++k) {
      const double day = k / 24.0;
      const double t = -8 + 14 * day / 150 + 5 * std::sin(2 * M_PI * (k % 24) / 24.0);
      in.wind_speed = 1 + (k % 7) * 0.5;
      in.global_radiation = std::max(0.0, 400 * std::sin(2 * M_PI * ((k % 24) - 6) / 24.0));
      SnowSplit split{(k % 37 < 5) ? 1.3 : 0.0, 0, 0};
      input += split.water_input;
      double s = 0;
      pack.evaporation = 0;
      const double melt = CalcSnowCell(p, in, t, 1, false, split, pack, s);
      sublimation += pack.evaporation;
      double moved = 0;
      outflow += snow::TransferMelt(melt, cwh, pack, moved);
      ASSERT_GE(pack.solid, 0) << method << " step " << k;
      ASSERT_GE(pack.liquid, 0) << method << " step " << k;
    }
    EXPECT_GT(outflow, 0) << method;
    EXPECT_NEAR(input, pack.solid + pack.liquid + outflow + sublimation, 1e-9 * input) << "method " << method;
  }
}

}  // namespace

}  // namespace snow_pack_test
