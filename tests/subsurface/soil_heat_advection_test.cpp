// Heat carried by the water of the soil column (heat methods 12 and above): the steady profile of
// conduction with a vertical Darcy flux against Bredehoeft and Papadopulos (1965), the heat balance
// of an implicit step, and the temperature of the water entering a column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_heat_transfer.h"

namespace soil_heat_advection_test {

namespace {

using Heat = SoilHeatTransfer;

// tests/fixtures/soilheat/advection.txt, written by make_advection.py beside it: the analytic
// profiles at the layer centres, the fluxes and the tolerance of each case.
std::map<std::string, double> AdvectionReference() {
  std::map<std::string, double> values;
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/soilheat/advection.txt");
  std::string name;
  double value = 0;
  while (in >> name >> value) values[name] = value;
  return values;
}

struct AdvectionColumn {
  int n;
  std::vector<double> t, lambda, capacity, dz, flux, change, t_new, a, b, c, r, x, q;
  AdvectionColumn(int layers, double thickness, double conductivity, double heat_capacity, double water_flux)
      : n(layers),
        t(n + 2, 0.0),
        lambda(n + 2, conductivity),
        capacity(n + 2, heat_capacity),
        dz(n + 2, thickness),
        flux(n + 2),
        change(n + 2),
        t_new(n + 2),
        a(n + 2),
        b(n + 2),
        c(n + 2),
        r(n + 2),
        x(n + 2),
        q(n + 2, water_flux) {}
  Heat::WaterFlow Flow(double t_inflow) const {
    Heat::WaterFlow flow;
    flow.q = q;
    flow.t_inflow = t_inflow;
    return flow;
  }
  void Implicit(double dt_s, double t_top, double t_bottom) {
    const Heat::WaterFlow flow = Flow(t_top);
    Heat::SolveImplicit(n, dt_s, 1.0, t_top, t_bottom, lambda, capacity, dz, t, a, b, c, r, x, &flow);
  }
  void Explicit(double dt_s, double t_top, double t_bottom) {
    Heat::HeatFluxes(n, t_bottom, t_top, 1.0, flux, lambda, dz, t);
    Heat::TemperatureChange(n, change, flux, dz, capacity, dt_s);
    Heat::AdvectiveChange(n, dt_s, Flow(t_top), t_bottom, dz, capacity, t, change);
    Heat::UpdateTemperatures(n, t_bottom, t_top, t_new, t, change, flux, true);
    std::copy(t_new.begin() + 1, t_new.begin() + n + 1, t.begin() + 1);
  }
};

// A constant Darcy flux through the whole column between a surface and a bottom held at fixed
// temperatures, water entering at the temperature of its face: downward and upward, Pe 1 and 5,
// both schemes, from the linear conduction profile to the steady state. Within the error that
// upwind differences allow with the layer thickness (tolerance of the fixture).
TEST(SoilHeatAdvection, SteadyProfileOfConductionWithVerticalFlow) {
  const auto ref = AdvectionReference();
  ASSERT_FALSE(ref.empty()) << "fixture soilheat/advection.txt";
  const int n = static_cast<int>(ref.at("layers"));
  const double t_top = ref.at("t_top"), t_bottom = ref.at("t_bottom");
  for (const char* name : {"down_1", "down_5", "up_1", "up_5"}) {
    for (const bool implicit : {true, false}) {
      AdvectionColumn col(n, ref.at("thickness_m"), ref.at("lambda"), ref.at("capacity"),
                          ref.at(std::string(name) + "_flux"));
      for (int i = 1; i <= n; ++i) col.t[i] = t_top + (t_bottom - t_top) * (i - 0.5) / n;
      // Explicit: 200 s, half the conduction stability limit of 400 s. Until a step changes no
      // layer by more than 1e-11 K (the slowest mode decays over about 2e5 s: what is left is
      // below 1e-7 K), within 2e7 s.
      const double dt = implicit ? 3600 : 200;
      double largest_change = 1;
      std::vector<double> before;
      for (int s = 0; s < static_cast<int>(2e7 / dt) && largest_change > 1e-11; ++s) {
        before = col.t;
        if (implicit) {
          col.Implicit(dt, t_top, t_bottom);
        } else {
          col.Explicit(dt, t_top, t_bottom);
        }
        largest_change = 0;
        for (int i = 1; i <= n; ++i) largest_change = std::max(largest_change, std::fabs(col.t[i] - before[i]));
      }
      const std::string what = std::string(name) + (implicit ? " implicit" : " explicit");
      EXPECT_LE(largest_change, 1e-11) << what << ": steady";
      const double tolerance = ref.at(std::string(name) + "_tolerance");
      for (int i = 1; i <= n; ++i) {
        EXPECT_NEAR(col.t[i], ref.at(std::string(name) + "_" + std::to_string(i)), tolerance)
            << what << ", layer " << i;
      }
    }
  }
}

// The heat of an implicit step adds up: the change of the column's heat content equals what the
// conduction brings in through the surface and the bottom plus what the water brings in minus what
// it takes out, all at the new temperatures. Layers of different thickness, conductivity and
// capacity; water entering at the surface (downward) or from below (upward) and through macropores.
TEST(SoilHeatAdvection, ImplicitStepKeepsTheHeatBalance) {
  const double dt = 1800, t_air = 18, t_bottom = 4, t_macro = 18;
  for (const double q : {-2e-6, 3e-6}) {
    AdvectionColumn col(6, 0.1, 1.2, 2.4e6, q);
    for (int i = 1; i <= 6; ++i) {
      col.t[i] = 3 + 1.5 * i;
      col.dz[i] = 0.05 + 0.02 * i;
      col.lambda[i] = 0.8 + 0.1 * i;
      col.capacity[i] = 2e6 + 1e5 * i;
    }
    std::vector<double> macro(8, 0.0);
    macro[2] = 4e-7;
    macro[3] = 1e-7;
    Heat::WaterFlow flow = col.Flow(t_macro);
    flow.macro = macro;
    std::vector<double> before = col.t;
    Heat::SolveImplicit(6, dt, 1.0, t_air, t_bottom, col.lambda, col.capacity, col.dz, col.t, col.a, col.b, col.c,
                        col.r, col.x, &flow);
    double stored = 0;  // J/m2
    for (int i = 1; i <= 6; ++i) stored += col.capacity[i] * col.dz[i] * (col.t[i] - before[i]);
    const double cw = Heat::kWaterHeatCapacity;
    double in = 2 * col.lambda[1] / col.dz[1] * (t_air - col.t[1]) + 2 * col.lambda[6] / col.dz[6] * (t_bottom - col.t[6]);
    // The through-flow enters at the air temperature (downward) or the bottom's (upward) and
    // leaves at the temperature of the last layer it passes. The macropore water stays in its
    // layers: the heat it brings is its excess over the layer's new temperature (the layer's heat
    // capacity holds the new water content).
    if (q < 0) {
      in += cw * std::fabs(q) * (t_air - col.t[6]);
    } else {
      in += cw * q * (t_bottom - col.t[1]);
    }
    in += cw * (macro[2] * (t_macro - col.t[2]) + macro[3] * (t_macro - col.t[3]));
    EXPECT_NEAR(stored, in * dt, 1e-9 * std::fabs(in * dt)) << "q " << q;
  }
}

// Water entering a column at its own temperature: rain at the air temperature (20 degC) warms a
// 5 degC column faster with method 12 than conduction alone does with method 11; melt water under
// a snow cover enters at 0 degC and warms it less. The conduction-only method does not see the
// temperature of the water at all.
TEST(SoilHeatAdvection, WaterEntersTheColumnAtItsOwnTemperature) {
  const SoilTypeRecord soil = soil_test::MakeHeatSoil(soil_test::kLoam, 10, 0.05);
  auto run = [&](int method, double snow_mm) {
    SoilColumnSettings s;
    s.time_step_min = 60;
    s.heat.on = true;
    s.heat.method = method;
    SoilColumn c;
    soil_test::MakeColumn(c, soil, 0.22);
    c.heat.t_air = 20;
    c.heat.t_lower = 5;
    for (int k = 1; k <= 10; ++k) c.heat.t[k] = 5;
    c.snow_storage_mm = snow_mm;
    for (int hour = 0; hour < 6; ++hour) {
      c.water_input_mm = 8;
      SoilColumnSolver(s).Solve(c);
      EXPECT_FALSE(c.restored);
      EXPECT_GT(c.total_infiltration, 7) << "the rain enters the column";
    }
    return c.heat.t;
  };
  const std::vector<double> conduction = run(11, -1);
  const std::vector<double> conduction_snow = run(11, 50);
  const std::vector<double> rain = run(12, -1);
  const std::vector<double> melt = run(12, 50);
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(conduction[k], conduction_snow[k]) << "layer " << k;
    for (const auto* t : {&conduction, &rain, &melt}) {
      EXPECT_GE((*t)[k], 0.0) << k;
      EXPECT_LE((*t)[k], 20.0) << k;
    }
  }
  EXPECT_GT(rain[1], conduction[1] + 0.5);
  EXPECT_GT(rain[3], conduction[3]);
  EXPECT_LT(melt[1], conduction[1]);
}

}  // namespace

}  // namespace soil_heat_advection_test
