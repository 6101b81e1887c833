#include "subsurface/soil_column_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_groundwater_table.h"

namespace soil_column_solver_test {

namespace {

using soil_test::kCelia;
using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeEquilibriumColumn;
using soil_test::MakeSoil;

SoilColumnSettings Settings(double time_step_min, int method = 2) {
  SoilColumnSettings s;
  s.time_step_min = time_step_min;
  s.method = method;
  s.min_dynamic_step_s = 60;
  return s;
}

// Cold start without input, evapotranspiration or baseflow: the column above the table is in
// hydrostatic equilibrium, so it stays (tests/subsurface/soil_column_rest_test.cpp holds that to
// 1e-5 over soils and layerings); water is conserved to rounding, since no flux crosses the closed
// bottom.
TEST(SoilColumnSolver, ColdStartColumnStaysNearEquilibriumAndConservesWater) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  SoilColumn c;
  MakeEquilibriumColumn(c, soil, 5);
  const std::vector<double> start = c.theta;
  const double stored = c.StoredWater_mm();
  const SoilColumnSolver solver(Settings(1440));
  for (int day = 0; day < 10; ++day) solver.Solve(c);
  double drift = 0;
  for (int j = 1; j <= 10; ++j) drift = std::max(drift, std::fabs(c.theta[j] - start[j]));
  EXPECT_LT(drift, 0.01);
  EXPECT_NEAR(c.StoredWater_mm(), stored, 1e-9);
  EXPECT_NEAR(soil_test::Outflows(c), 0.0, 1e-12);
  std::printf("cold-start drift after 10 days: %.3g m3/m3\n", drift);
}

// Unit-gradient drainage: in a deep uniform column at one water content the suction is the same in
// every layer, the head falls by the layer distance, and the flux between the layers is the
// conductivity at that content, q = -K(theta) (downward). One short step keeps the content.
TEST(SoilColumnSolver, UniformColumnDrainsAtUnitGradient) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.1);
  for (double theta : {0.25, 0.30, 0.36}) {
    SoilColumn c;
    MakeColumn(c, soil, theta);
    SoilColumnSettings s = Settings(1);  // one minute: contents change by < 1e-4
    s.max_error = 1e-12;
    SoilColumnSolver(s).Solve(c);
    const double k = soil.RelConductivityFromTheta(3, theta, theta) * kLoam.ksat_m_s;
    // Tolerance 1 %: the contents move slightly during the minute.
    EXPECT_NEAR(c.q[3], -k, 0.01 * k) << "theta " << theta;
    EXPECT_NEAR(c.q[5], -k, 0.01 * k) << "theta " << theta;
  }
}

// Constant-flux infiltration into the dry column of Celia et al. (1990), against the fine-grid
// modified Picard solution of tests/fixtures/soilwater/make_reference.py (reference.txt). The
// model's 0.05 m layers, its tabulated hydraulic functions (30 suction steps) and its interface
// conductivity (the larger of the two layers above the groundwater layer) smear the front over
// about one layer: layer means agree within 0.06 m3/m3, the depth of the front within one layer,
// and the stored water exactly.
TEST(SoilColumnSolver, InfiltrationMatchesCeliaReference) {
  std::ifstream file(std::string(FLUMO_FIXTURES) + "/soilwater/reference.txt");
  ASSERT_TRUE(file.good());
  const SoilTypeRecord soil = MakeSoil(kCelia, 20, 0.05);
  SoilColumn c;
  MakeColumn(c, soil, soil.ThetaFromSuction(1, 10.0));
  const double initial_theta = c.theta[1];
  const double stored0 = c.StoredWater_mm();
  const SoilColumnSettings s = Settings(5);  // 5-minute steps, one internal step each
  const SoilColumnSolver solver(s);
  c.water_input_mm = 2e-5 * 300 * 1000;  // 2e-5 m/s over 5 minutes
  double elapsed_s = 0;
  std::string line;
  int compared = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    double time_s, stored_ref;
    in >> time_s >> stored_ref;
    std::vector<double> ref(21, 0);
    for (int j = 1; j <= 20; ++j) in >> ref[j];
    while (elapsed_s < time_s - 1) {
      solver.Solve(c);
      EXPECT_NEAR(c.directflow, 0.0, 1e-9);
      elapsed_s += 300;
    }
    EXPECT_NEAR(c.StoredWater_mm() - stored0, stored_ref, 1e-6);
    auto front = [&](const std::vector<double>& theta) {
      int j = 1;
      while (j < 20 && theta[j + 1] > initial_theta + 0.02) ++j;
      return j;
    };
    for (int j = 1; j <= 20; ++j) EXPECT_NEAR(c.theta[j], ref[j], 0.06) << "t " << time_s << " layer " << j;
    EXPECT_LE(std::abs(front(c.theta) - front(ref)), 1) << "t " << time_s;
    ++compared;
  }
  EXPECT_EQ(compared, 2);
}

// Rain at 0.9 Ks on 1 m of dry Carsel-Parrish loam (initial suction 10 m, closed bottom), against
// the fine-grid modified Picard solution of tests/fixtures/soilwater/make_dry_loam_reference.py
// (dry_loam_reference.txt): below Ks the soil never ponds, so all the rain infiltrates; the
// cumulative infiltration after 1 h, 6 h and 24 h agrees within 5 % and the wetting front within
// two layers. The column has 20 layers of 0.05 m and 5-minute steps. A column at theta_r + 0.001
// takes the rain just as well: a dry soil draws the water in, it does not shed it (a wet layer
// passes water into a dry one below it; the interface must not close as the dry layer nears
// theta_r, which ran the rain off).
TEST(SoilColumnSolver, InfiltrationIntoDryLoamMatchesFineGridReference) {
  std::ifstream file(std::string(FLUMO_FIXTURES) + "/soilwater/dry_loam_reference.txt");
  ASSERT_TRUE(file.good());
  struct Reference {
    int hours;
    double infiltrated_mm, front_m;
  };
  std::vector<Reference> reference;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    Reference r{};
    in >> r.hours >> r.infiltrated_mm >> r.front_m;
    reference.push_back(r);
  }
  ASSERT_EQ(reference.size(), 3u);
  const SoilTypeRecord soil = MakeSoil(kLoam, 20, 0.05);
  const double rain_mm = 0.9 * kLoam.ksat_m_s * 300 * 1000;  // per 5-minute step
  for (const double initial_theta : {soil.ThetaFromSuction(1, 10.0), kLoam.theta_res + 0.001}) {
    SoilColumn c;
    MakeColumn(c, soil, initial_theta);
    const double stored0 = c.StoredWater_mm();
    const SoilColumnSolver solver(Settings(5));
    c.water_input_mm = rain_mm;
    int step = 0;
    double runoff_mm = 0;
    for (const Reference& r : reference) {
      for (; step < r.hours * 12; ++step) {
        solver.Solve(c);
        runoff_mm += c.directflow;
      }
      const double infiltrated = c.StoredWater_mm() - stored0;
      int front = 0;
      for (int j = 1; j <= 20; ++j) {
        if (c.theta[j] > initial_theta + 0.01) front = j;
      }
      std::printf(
          "initial theta %.4f, %d h: infiltrated %.2f mm (reference %.2f), run off %.2f mm, front %.2f m "
          "(reference %.2f)\n",
          initial_theta, r.hours, infiltrated, r.infiltrated_mm, runoff_mm, 0.05 * front, r.front_m);
      EXPECT_NEAR(infiltrated, r.infiltrated_mm, 0.05 * r.infiltrated_mm) << initial_theta << " " << r.hours << " h";
      if (initial_theta > 0.1) {
        EXPECT_LE(std::abs(0.05 * front - r.front_m), 0.1 + 1e-9) << r.hours << " h";
      }
    }
  }
}

// Baseflow without input drains the saturated zone: with Q = Q0 exp(k D) and the table falling by
// Q / (theta_sat - theta_fc), dQ/dt = -k Q^2 / (theta_sat - theta_fc), so 1/Q grows linearly in
// time with slope k / (theta_sat - theta_fc) (hyperbolic recession). The layers above conduct
// almost nothing (ksat 1e-14) so that only the groundwater layer gives water. Tolerance 2 % on the
// slope: the rate is explicit within each one-hour step.
TEST(SoilColumnSolver, BaseflowRecessionIsHyperbolic) {
  SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.5);
  for (double& k : soil.ksat) k = 1e-14;
  SoilColumn c;
  MakeColumn(c, soil, soil.theta_sat[1]);
  c.gw_level = 1;
  c.gw_distance_m = 0;
  c.q0_mm = 2.0;     // mm per one-hour step at the surface
  c.kelsqlat = 0.8;  // 1/m
  const SoilColumnSolver solver(Settings(60));
  const double fc = soil.ThetaFromSuction(1, 3.45);
  const double slope = c.kelsqlat / (soil.theta_sat[1] - fc);  // 1/m
  std::vector<double> inverse_rate;                            // s/m
  for (int h = 0; h < 400; ++h) {
    solver.Solve(c);
    inverse_rate.push_back(3600.0 / (c.baseflow_mm / 1000.0));
  }
  const double measured = (inverse_rate[399] - inverse_rate[100]) / (299 * 3600.0);
  EXPECT_NEAR(measured, slope, 0.02 * slope);
  // Linear: the middle lies on the chord.
  EXPECT_NEAR(inverse_rate[250], 0.5 * (inverse_rate[100] + inverse_rate[399]), 0.01 * inverse_rate[250]);
  EXPECT_LT(c.gw_distance_m, -0.5);
}

// Per-column water balance over many sub-steps for every method and option: the change of water in
// the column and its pond equals input minus evapotranspiration, direct runoff, interflow (with the
// tile drainage) and baseflow, to rounding.
struct BalanceCase {
  const char* name;
  int method;
  double rain_mm;
  bool pond;
  bool drainage;
  bool silting_storage;
  bool macropores;
  double snow_mm;
};

class SoilColumnBalance : public testing::TestWithParam<BalanceCase> {};

TEST_P(SoilColumnBalance, StorageChangeEqualsInputMinusOutputs) {
  const BalanceCase& p = GetParam();
  SoilTypeRecord soil = MakeSoil(kLoam, 12, 0.15);
  soil.ksat[1] = soil.ksat[2] = 3 * kLoam.ksat_m_s;  // interflow from the top layers
  if (p.macropores) {
    soil.PMacroThresh = 1e-6;
    soil.MacroCapacity = 5e-6;
    soil.MacroDepth = 0.6;
    soil.CapacityRedu = 0.8;
  }
  SoilColumn c;
  MakeEquilibriumColumn(c, soil, 8);
  c.q0_mm = 0.5;
  c.kelsqlat = 0.5;
  c.drainage_density = 0.002;
  c.tan_beta = 0.2;
  c.snow_storage_mm = p.snow_mm;
  c.snow_runoff_fraction = 0.3;
  if (p.pond) c.max_ponding_mm = 5;
  if (p.drainage) {
    c.drainage_layer = 4;
    c.drainage_distance_m = 20;
  }
  c.silting_is_storage = p.silting_storage;
  c.landuse[0] = LanduseLayerInput{true, 1.0, 3.45, 0.95, 0.2, 0.6, 0.8, 3.0};
  c.pot_evaporation_mm = 1.0;
  SoilColumnSettings s = Settings(360, p.method);
  s.substeps = 2;
  s.min_dynamic_step_s = 300;
  const SoilColumnSolver solver(s);
  double in = 0, out = 0;
  const double before = soil_test::StoredWithPond(c);
  for (int step = 0; step < 200; ++step) {
    c.water_input_mm = step % 8 < 2 ? p.rain_mm : 0.0;
    c.silting_mm = step % 8 == 1 ? 2.0 : 0.0;
    for (int sub = 0; sub < s.substeps; ++sub) {
      solver.Solve(c);
      ASSERT_FALSE(c.restored);
      // The silting-up amount of the grid enters every sub-step whole (split over the internal steps).
      in += c.water_input_mm / s.substeps + c.silting_mm;
      out += soil_test::Outflows(c);
    }
  }
  const double after = soil_test::StoredWithPond(c);
  EXPECT_NEAR(after - before, in - out, 1e-8 * std::max(1.0, in)) << p.name;
  for (int j = 1; j <= 12; ++j) {
    EXPECT_TRUE(std::isfinite(c.theta[j]));
    EXPECT_LE(c.theta[j], soil.theta_sat[j] + 1e-9) << p.name << " layer " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(MethodsAndOptions, SoilColumnBalance,
                         testing::Values(BalanceCase{"fixed", 2, 20, false, false, false, false, -1},
                                         BalanceCase{"dynamic", 3, 20, false, false, false, false, -1},
                                         BalanceCase{"heavy_rain", 3, 120, false, false, false, false, -1},
                                         BalanceCase{"pond", 2, 60, true, false, false, false, -1},
                                         BalanceCase{"drainage", 3, 30, false, true, false, false, -1},
                                         BalanceCase{"silting_storage", 2, 20, false, false, true, false, -1},
                                         BalanceCase{"silting_direct", 2, 20, false, false, false, false, -1},
                                         BalanceCase{"macropores", 2, 80, false, false, false, true, -1},
                                         BalanceCase{"snow", 2, 20, false, false, false, false, 50},
                                         BalanceCase{"everything", 3, 90, true, true, true, true, 50}),
                         [](const testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.name); });

// Method 3 derives the internal steps from the fastest layer above the groundwater table: with
// water input every layer counts at its saturated conductivity.
TEST(SoilColumnSolver, DynamicStepsFollowTravelTime) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.1);
  SoilColumn c;
  MakeColumn(c, soil, 0.2);
  for (int j = 1; j <= 10; ++j) c.ksat[j] = kLoam.ksat_m_s;
  c.z[0] = 100;
  c.water_input_mm = 1;
  SoilColumnSettings s = Settings(60, 3);
  s.min_dynamic_step_s = 10;
  // Travel time 0.1 m / 2.89e-6 m/s = 34602 s, longer than the hour: one step.
  EXPECT_EQ(SoilColumnSolver(s).InternalSteps(c), 1);
  for (int j = 1; j <= 10; ++j) c.ksat[j] = 1e-4;  // 1000 s: four steps per hour
  EXPECT_EQ(SoilColumnSolver(s).InternalSteps(c), 4);
  s.min_dynamic_step_s = 1800;  // bounded by the minimum step
  EXPECT_EQ(SoilColumnSolver(s).InternalSteps(c), 2);
  EXPECT_EQ(SoilColumnSolver(Settings(60, 2)).InternalSteps(c), 1);
}

// Each internal step starts its iteration from its own start contents, whatever a column object
// reused for another cell or an earlier sub-step still holds in its work vectors, so the sub-step's result does not depend on it (a continued
// run equals the long run, and the thread that solves a cell does not matter). The rain makes
// several internal steps; the dry day has one.
TEST(SoilColumnSolver, EachSubStepStartsFromItsOwnContents) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.1);
  SoilColumnSettings s = Settings(1440, 3);
  s.min_dynamic_step_s = 300;
  const SoilColumnSolver solver(s);
  for (const double rain_mm : {0.0, 30.0}) {
    SoilColumn fresh;
    MakeEquilibriumColumn(fresh, soil, 8);
    fresh.water_input_mm = rain_mm;
    SoilColumn reused = fresh;
    for (double& relaxed : reused.theta_relaxed) relaxed = 0.3;
    for (double& head : reused.heads) head = -5.0;  // m
    solver.Solve(fresh);
    solver.Solve(reused);
    if (rain_mm > 0) {
      EXPECT_GT(fresh.internal_steps, 1);
    }
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(reused.theta[j], fresh.theta[j]) << rain_mm << " mm, layer " << j;
    EXPECT_EQ(reused.iterations, fresh.iterations) << rain_mm;
  }
}

// An iteration cut short by max_iterations keeps its last iterate, is flagged as not converged
// and still conserves water.
TEST(SoilColumnSolver, NonConvergenceIsFlaggedAndConservesWater) {
  const SoilTypeRecord soil = MakeSoil(kCelia, 20, 0.05);
  SoilColumn c;
  MakeColumn(c, soil, soil.ThetaFromSuction(1, 10.0));
  c.water_input_mm = 40;
  SoilColumnSettings s = Settings(60);
  s.max_iterations = 2;
  s.max_error = 1e-12;
  const double before = c.StoredWater_mm();
  SoilColumnSolver(s).Solve(c);
  EXPECT_FALSE(c.converged);
  EXPECT_EQ(c.max_passes, 2);
  EXPECT_NEAR(c.StoredWater_mm() - before, 40 - soil_test::Outflows(c), 1e-9);
}

// A fully saturated column holds its groundwater table at the surface in layer 1.
// A temperature-based method hands the soil one rate E (3 mm in a day) as potential transpiration
// and the bare share (1 - VCF) E as potential soil evaporation: a wet column then loses about E
// whatever its cover, the covered share by transpiration and the bare share by evaporation (a bare
// column at the full rate less its small dryness, 1 - ((theta_sat - theta)/theta_sat)^2, which grows
// as the top layer drains).
TEST(SoilColumnSolver, TemperatureMethodRateSplitsBetweenCoverAndBareSoil) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  SoilColumnSettings s;
  s.time_step_min = 1440;
  const SoilColumnSolver solver(s);
  constexpr double kRate_mm = 3;
  for (const double cover : {0.0, 0.45, 1.0}) {
    SoilColumn c;
    MakeColumn(c, soil, 0.3);
    c.theta[1] = 0.42;  // wet at the top, between the stress thresholds below
    LanduseLayerInput& grass = c.landuse[0];
    grass.valid = true;
    grass.root_dist = 1;
    grass.h_redu_dry_m = 10;
    grass.t_redu_wet = 1;
    grass.limit_redu_wet = 1;
    grass.root_depth_m = 0.6;
    grass.coverage = cover;
    grass.pot_transpiration_mm = kRate_mm;
    c.pot_evaporation_mm = (1 - cover) * kRate_mm;
    const double before = c.StoredWater_mm();
    solver.Solve(c);
    // The wet top layer drains within the day, and the day is split where water moves: the bare
    // share evaporates at a dryness between the top layer's at the start and at the end.
    const double dryness = (0.43 - 0.42) / 0.43;
    const double dryness_end = (0.43 - c.theta[1]) / 0.43;
    EXPECT_NEAR(c.real_tr_mm[0], cover * kRate_mm, 1e-9) << cover;
    EXPECT_LE(c.real_evaporation, (1 - cover) * kRate_mm * (1 - dryness * dryness) + 1e-9) << cover;
    EXPECT_GE(c.real_evaporation, (1 - cover) * kRate_mm * (1 - dryness_end * dryness_end) - 1e-9) << cover;
    EXPECT_NEAR(before - c.StoredWater_mm(), soil_test::Outflows(c), 1e-9) << cover;
    EXPECT_GT(c.real_tr_mm[0] + c.real_evaporation, 0.97 * kRate_mm) << cover;
  }
}

TEST(SoilGroundwaterTable, SaturatedColumnHasTableAtSurface) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 5, 0.2);
  SoilColumn c;
  MakeColumn(c, soil, soil.theta_sat[1]);
  c.theta_fc[1] = soil.ThetaFromSuction(1, 3.45);
  EXPECT_EQ(SoilGroundwaterTable::GroundwaterLayer(c), 1);
  c.gw_level = 1;
  EXPECT_DOUBLE_EQ(SoilGroundwaterTable::TableHeight(c), c.z[0]);
}

// A baseflow larger than all the water above field capacity is cut to what the column can give.
TEST(SoilGroundwaterTable, BaseflowIsLimitedToWaterAboveFieldCapacity) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.5);
  SoilColumn c;
  MakeColumn(c, soil, soil.theta_sat[1]);
  c.gw_level = 1;
  c.gw_distance_m = 0;
  c.q0_mm = 1e6;
  c.kelsqlat = 0.1;
  SoilColumnSolver(Settings(60)).Solve(c);
  const double fc = soil.ThetaFromSuction(1, 3.45);
  EXPECT_NEAR(c.baseflow_mm, (soil.theta_sat[1] - fc) * 2.0 * 1000.0, 1e-6);
  // The layers at field capacity still exchange a little water among themselves.
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(c.theta[j], fc, 1e-5);
}

}  // namespace

// With the groundwater model the column follows the head of aquifer layer 1 at the baseflow rate
// the model exported: a positive rate drains the groundwater layer toward field capacity, a
// negative one fills it toward saturation, and water rising into a saturated column leaves at
// the surface as direct runoff. The table moves by the water over the drainable pore space
// (theta_sat - theta_fc), which is the storage coefficient the column hands to the aquifer. The
// conductivities are tiny so that only the exchange moves water.
TEST(SoilColumnSolver, ColumnFollowsTheBaseflowOfTheAquifer) {
  SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.5);
  for (double& k : soil.ksat) k = 1e-14;
  const double fc = soil.ThetaFromSuction(5, 3.45);
  const double drainable = soil.theta_sat[5] - fc;
  const struct {
    const char* name;
    double rate_m_s;
    bool saturated;
    double stored_change_mm;  // expected
    double direct_mm;
  } cases[] = {
      {"falling", 1e-7, false, -0.36, 0},
      {"rising", -1e-7, false, 0.36, 0},
      {"rising into a saturated column", -1e-7, true, 0, 0.36},
      {"no exchange", 0, false, 0, 0},
  };
  // The same column without exchange: the cold-start table moves a little by itself.
  auto run = [&](bool saturated, double rate, SoilColumn& c) {
    if (saturated) {
      MakeColumn(c, soil, soil.theta_sat[1]);
      c.gw_level = 1;
      c.gw_distance_m = 0;
    } else {
      MakeEquilibriumColumn(c, soil, 5);
    }
    c.gw_baseflow_m_s = rate;
    c.q0_mm = 5;  // the recession of a run without aquifer must not apply
    SoilColumnSettings s = Settings(60);
    s.groundwater_model = true;
    SoilColumnSolver(s).Solve(c);
  };
  for (const auto& t : cases) {
    SoilColumn still, c;
    run(t.saturated, 0, still);
    run(t.saturated, t.rate_m_s, c);
    EXPECT_NEAR(c.StoredWater_mm() - still.StoredWater_mm(), t.stored_change_mm, 1e-9) << t.name;
    EXPECT_NEAR(c.baseflow_mm, t.rate_m_s * 3600 * 1000, 1e-12) << t.name;
    EXPECT_NEAR(c.directflow - still.directflow, t.direct_mm, 1e-9) << t.name;
    if (!t.saturated) {
      EXPECT_NEAR(c.gw_distance_m - still.gw_distance_m, -t.rate_m_s * 3600 / drainable, 1e-9) << t.name;
    }
  }
}

}  // namespace soil_column_solver_test
