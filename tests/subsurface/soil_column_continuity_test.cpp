// The soil column near the residual water content: its behaviour is continuous in theta there, so
// that a state written with a few digits (which turns theta_res + 3e-12 into theta_res) continues
// as the long run does, and the iteration does not flip between two conductivities.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_groundwater_table.h"

namespace soil_column_continuity_test {

namespace {

using soil_test::MakeEquilibriumColumn;
using soil_test::MakeSoil;
using soil_test::UniformSoil;

struct SoilCase {
  const char* name;
  UniformSoil soil;
};

// Carsel and Parrish (1988) loam; the demo basin's sand; Celia, Bouloutas and Zarba (1990).
const SoilCase kSoils[] = {
    {"loam", soil_test::kLoam},
    {"sand", {0.045, 0.43, 14.5, 2.68, 1e-4}},
    {"celia", soil_test::kCelia},
};

// Settings of soil method `method` at steps of step_min minutes, iterated to 1e-8. The iteration
// ends within its tolerance of the solution, at a pass that a change of 1e-8 in a content can move;
// with the default 1e-5 that noise (up to 1e-4 in a layer after a rain, 0.005 mm of recharge in a
// step) hides the continuity of the rules these tests are about.
SoilColumnSettings TightSettings(double step_min, int method) {
  SoilColumnSettings s;
  s.time_step_min = step_min;
  s.method = method;
  s.max_error = 1e-8;
  s.max_iterations = 1000;
  return s;
}

// Outputs of the column summed over the run, mm.
struct Totals {
  double directflow = 0, interflow = 0, baseflow = 0, recharge = 0, evaporation = 0, transpiration = 0,
         infiltration = 0;
  int unconverged_steps = 0;
  std::array<double, 9> theta{};
};

// Ten days of hourly steps of a column whose layers 2 and 3 start at theta_res + offset between a
// moist top layer and the moist layers above the groundwater layer 6: dry hours with evaporation
// and transpiration, two rain events, interflow from the top layer and baseflow.
Totals TenDays(const UniformSoil& p, double offset) {
  SoilTypeRecord soil = MakeSoil(p, 8, 0.15);
  soil.ksat[1] = 3 * p.ksat_m_s;  // interflow from layer 1
  SoilColumn c;
  MakeEquilibriumColumn(c, soil, 6);
  c.theta[1] = soil.ThetaFromSuction(1, 0.5);
  c.theta[2] = c.theta[3] = p.theta_res + offset;
  c.q0_mm = 0.05;
  c.kelsqlat = 0.5;
  c.drainage_density = 0.002;
  c.tan_beta = 0.2;
  c.landuse[0] = LanduseLayerInput{true, 1.0, 3.45, 0.95, 0.2, 0.5, 0.8, 0.0};
  const SoilColumnSolver solver(TightSettings(60, 2));
  Totals t;
  for (int hour = 0; hour < 240; ++hour) {
    const int of_day = hour % 24;
    const int day = hour / 24;
    const bool daytime = of_day >= 6 && of_day < 20;
    c.water_input_mm = (day == 3 || day == 7) && of_day >= 10 && of_day < 16 ? 3.0 : 0.0;
    c.pot_evaporation_mm = daytime ? 0.05 : 0.0;
    c.landuse[0].pot_transpiration_mm = daytime ? 0.15 : 0.0;
    solver.Solve(c);
    t.directflow += c.directflow;
    t.interflow += c.interflow_total;
    t.baseflow += c.baseflow_mm;
    t.recharge += c.recharge;
    t.evaporation += c.real_evaporation;
    t.transpiration += c.real_tr_mm[0];
    t.infiltration += c.total_infiltration;
    if (!c.converged) ++t.unconverged_steps;
  }
  for (int j = 1; j <= 8; ++j) t.theta[static_cast<std::size_t>(j)] = c.theta[j];
  return t;
}

// A column started at theta_res and one started slightly above it give nearly the same fluxes over
// ten days, and the difference shrinks in proportion to the offset: the column is continuous at
// theta_res. What is left is its linear response to the extra water: the offset holds 300 mm per
// unit in layers 2 and 3, and the dry stress of the roots and the suction grow steeply above
// theta_res (the sand's suction most: its fluxes move by up to 30000 mm per unit offset, 3e-3 mm at
// 1e-7), bounded by 50000. A rule that jumps at theta_res (giving a layer at theta_res its
// neighbour's conductivity, as it was once) made them differ by up to 10 mm whatever the offset.
// Both iterations converge in every step.
TEST(SoilColumnContinuity, ColumnAtResidualContentContinuesLikeOneJustAbove) {
  constexpr double kFluxPerOffset_mm = 50000;
  const double offsets[] = {1e-7, 1e-8, 1e-9};  // m3/m3 above theta_res
  for (const SoilCase& soil : kSoils) {
    const Totals at = TenDays(soil.soil, 0.0);
    EXPECT_EQ(at.unconverged_steps, 0) << soil.name;
    // The run is not trivial: water moves.
    EXPECT_GT(at.infiltration, 1.0) << soil.name;
    EXPECT_GT(at.transpiration, 1.0) << soil.name;
    for (double offset : offsets) {
      const Totals above = TenDays(soil.soil, offset);
      const double tolerance_mm = kFluxPerOffset_mm * offset;
      const struct {
        const char* what;
        double at, above;
      } fluxes[] = {
          {"directflow", at.directflow, above.directflow},
          {"interflow", at.interflow, above.interflow},
          {"baseflow", at.baseflow, above.baseflow},
          {"recharge", at.recharge, above.recharge},
          {"evaporation", at.evaporation, above.evaporation},
          {"transpiration", at.transpiration, above.transpiration},
          {"infiltration", at.infiltration, above.infiltration},
      };
      for (const auto& f : fluxes) {
        EXPECT_NEAR(f.at, f.above, tolerance_mm) << soil.name << " +" << offset << ": " << f.what;
      }
      for (std::size_t j = 1; j <= 8; ++j) {
        EXPECT_NEAR(at.theta[j], above.theta[j], 200 * offset) << soil.name << " +" << offset << ": layer " << j;
      }
      EXPECT_EQ(above.unconverged_steps, 0) << soil.name << " +" << offset;
    }
  }
}

// Three days of daily steps (soil method 3, no water input, a little baseflow) of a column of three
// sand layers over seven of loam, every layer saturated but layer 4, the loam's top, at `share`
// times theta_sat. Returns its interflow and its soil water at the end, mm.
struct Drained {
  double interflow_mm = 0, stored_mm = 0;
  int unconverged_steps = 0;
};
Drained ThreeDaysOfAFullColumn(double share) {
  const UniformSoil sand{0.045, 0.43, 14.5, 2.68, 8.25e-5};
  SoilTypeRecord soil = MakeSoil(soil_test::kLoam, 10, 0.1);
  for (int j = 1; j <= 3; ++j) {
    soil_test::SetLayer(soil, j, sand);
    soil.ksat[j] = sand.ksat_m_s * (1 - 0.1 * j);  // interflow from every sand layer
  }
  SoilColumn c;
  soil_test::MakeColumn(c, soil, soil.theta_sat[1]);
  c.theta[4] = share * soil.theta_sat[4];
  c.gw_level = SoilGroundwaterTable::GroundwaterLayer(c);
  c.gw_distance_m = SoilGroundwaterTable::TableHeight(c) - c.z[0];
  c.theta_in_gw = c.theta[c.gw_level];
  c.q0_mm = 0.5;
  c.kelsqlat = 0.5;
  c.drainage_density = 0.1;
  c.tan_beta = 0.3;
  const SoilColumnSolver solver(TightSettings(1440, 3));
  Drained d;
  for (int day = 0; day < 3; ++day) {
    solver.Solve(c);
    d.interflow_mm += c.interflow_total;
    if (!c.converged) ++d.unconverged_steps;
  }
  d.stored_mm = c.StoredWater_mm();
  return d;
}

// The layers above the groundwater layer drain laterally, and the groundwater layer is the deepest
// one not saturated at the step's start: a full column whose loam top lies a hair below the
// saturation threshold lets the sand above it drain laterally until the loam top fills, one a hair
// above it drains nothing. The switch costs no more than that water (0.59 mm in three days, and as
// much less soil water), and both columns converge. (Lateral drainage that faded out as the layer
// below neared saturation took the switch away, but made a day-long step drain less laterally than
// short ones: on real_layering_case.py the direct runoff of one sub-step a day rose 1.8 % above
// that of 288.)
TEST(SoilColumnContinuity, FullColumnDrainsLaterallyAsItsLayersHoldTheWaterUp) {
  const double threshold = SoilGroundwaterTable::kSaturated;
  const Drained above = ThreeDaysOfAFullColumn(threshold + 1e-7);
  const Drained below = ThreeDaysOfAFullColumn(threshold - 1e-7);
  EXPECT_EQ(above.unconverged_steps, 0);
  EXPECT_EQ(below.unconverged_steps, 0);
  EXPECT_LE(above.interflow_mm, 0.02);
  EXPECT_LE(below.interflow_mm, 0.7);
  EXPECT_NEAR(above.stored_mm - below.stored_mm, below.interflow_mm - above.interflow_mm, 0.02);
}

}  // namespace

}  // namespace soil_column_continuity_test
