#include "subsurface/soil_column_solute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "framework/tracer_decay.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_solute_test {

namespace {

using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeEquilibriumColumn;
using soil_test::MakeSoil;

SoilSoluteSettings::Tracer Tracer(bool evaporating, double max_conc = 1e9, double decay = 1) {
  SoilSoluteSettings::Tracer t;
  t.evaporating = evaporating;
  t.max_conc = max_conc;
  t.decay_per_substep = decay;
  return t;
}

// A loam whose conductivity falls with depth, so the upper layers give interflow.
SoilTypeRecord LayeredLoam(int layers) {
  SoilTypeRecord soil = MakeSoil(kLoam, layers, 0.2);
  for (int j = 1; j <= layers; ++j) soil.ksat[static_cast<std::size_t>(j)] = kLoam.ksat_m_s * std::pow(0.6, j - 1);
  for (int j = 0; j <= layers; ++j) soil.MakeHydraulicTables(j);
  return soil;
}

// A cold-start column of the soil on a slope, over a baseflow of q0_mm at the table: interflow and
// baseflow leave it.
void MakeDrainedColumn(SoilColumn& c, const SoilTypeRecord& soil, int g, double q0_mm) {
  MakeEquilibriumColumn(c, soil, g);
  c.q0_mm = q0_mm;
  c.kelsqlat = 2;
  c.drainage_density = 3;
  c.tan_beta = 0.3;
}

// Tracer amount of the layers 1..n, concentration times mm.
double Amount(const SoilColumn& c, const SoilSoluteSettings& s, int k) {
  double sum = 0;
  for (int j = 1; j <= c.Layers(); ++j) {
    const double stored = c.solute.Store(k, j);
    sum += s.tracers[static_cast<std::size_t>(k - 1)].evaporating ? stored * 1000.0 * c.theta[j] * c.d[j] : stored;
  }
  return sum;
}

void FillStores(SoilColumn& c, const SoilSoluteSettings& s, double concentration) {
  c.solute.Resize(c.Layers(), s.Count());
  for (int k = 1; k <= s.Count(); ++k) {
    for (int j = 1; j <= c.Layers(); ++j) {
      c.solute.Store(k, j) = s.tracers[static_cast<std::size_t>(k - 1)].evaporating
                                 ? concentration
                                 : concentration * 1000.0 * c.theta[j] * c.d[j];
    }
  }
}

// A conservative tracer closes its balance in every sub-step over a long run with rain, soil
// evaporation, interflow, baseflow and internal steps of method 3: the change of the stored amount
// equals what entered minus what left (exfiltration, interflow, baseflow, bottom). The evaporating
// tracer is run without evaporation, which would take it with the water. With a pass limit of 2
// most internal steps end above the tolerance and are computed again in halves from their start:
// the tracers of the step they drop go back with its water.
TEST(SoilColumnSolute, ConservativeTracerMassClosesOverManySteps) {
  const SoilTypeRecord soil = LayeredLoam(8);
  const struct {
    int pass_limit;
    bool evaporating;
  } cases[] = {{100, false}, {100, true}, {2, false}, {2, true}};
  for (const auto& [pass_limit, evaporating] : cases) {
    SoilColumnSettings settings;
    settings.time_step_min = 60;
    settings.substeps = 2;
    settings.method = 3;
    settings.max_iterations = pass_limit;
    settings.solute.tracers = {Tracer(evaporating), Tracer(evaporating, 1e9)};
    const SoilColumnSolver solver(settings);
    SoilColumn c;
    MakeDrainedColumn(c, soil, 5, 0.4);
    c.pot_evaporation_mm = evaporating ? 0.0 : 0.1;
    FillStores(c, settings.solute, 0.5);
    double entered = 0, left = 0, lateral = 0;
    int refined = 0;
    for (int step = 0; step < 400; ++step) {
      // Showers of varying strength and concentration, with dry spells.
      c.water_input_mm = step % 50 < 10 ? 3.0 + (step % 7) : 0.0;
      c.solute.conc_input[1] = 2.0 + 0.1 * (step % 13);
      c.solute.conc_input[2] = 0.0;
      std::vector<double> before = {0, Amount(c, settings.solute, 1), Amount(c, settings.solute, 2)};
      solver.Solve(c);
      ASSERT_FALSE(c.restored);
      refined += c.refinements > 0;
      for (int k = 1; k <= 2; ++k) {
        const SoilColumnSolute& x = c.solute;
        const double in = x.load_in[k];
        const double out = x.load_exfil[k] + x.load_inter[k] + x.load_base[k] + x.load_deep[k] + x.decayed[k];
        const double after = Amount(c, settings.solute, k);
        EXPECT_NEAR(after, before[k] + in - out, 1e-9 * (before[k] + in + 1)) << "step " << step << " tracer " << k;
        if (k == 1) {
          entered += in;
          left += out;
          lateral += x.load_inter[k] + x.load_base[k];
        }
      }
    }
    // The run moved tracer: something entered and something left sideways.
    EXPECT_GT(entered, 1.0);
    EXPECT_GT(lateral, 0.1);
    if (pass_limit == 2) {
      EXPECT_GT(refined, 100) << "the pass limit computes steps again";
    }
  }
}

// A tracer of concentration 1 in the rain, the soil and the groundwater stays at 1 in every layer
// and in every outflow, whatever the step: daily steps on 0.05-m layers in one internal step
// (method 3 with its shortest step a day), where the top layer passes on several times the water
// it held at the step's start, and method 2, which splits the days where the water needs it.
// Transpiration and soil evaporation take an evaporating tracer with the water; a non-evaporating
// one is run without them (they would leave it behind and concentrate it).
TEST(SoilColumnSolute, TracerOfTheWatersConcentrationStaysAtItAtDailySteps) {
  SoilTypeRecord soil = MakeSoil(kLoam, 20, 0.05);
  for (int j = 1; j <= 20; ++j) soil.ksat[static_cast<std::size_t>(j)] = kLoam.ksat_m_s * std::pow(0.85, j - 1);
  for (int j = 0; j <= 20; ++j) soil.MakeHydraulicTables(j);
  const struct {
    const char* name;
    int method;
    bool evaporating, groundwater_model;
  } cases[] = {
      {"method 3, one step a day", 3, true, false},
      {"method 3, one step a day, not evaporating", 3, false, false},
      {"method 3, one step a day, groundwater model", 3, true, true},
      {"method 2", 2, true, false},
  };
  for (const auto& k : cases) {
    SoilColumnSettings settings;
    settings.time_step_min = 1440;
    settings.method = k.method;
    settings.min_dynamic_step_s = 86400;
    settings.groundwater_model = k.groundwater_model;
    settings.solute.tracers = {Tracer(k.evaporating)};
    const SoilColumnSolver solver(settings);
    SoilColumn c;
    MakeDrainedColumn(c, soil, 12, 1.0);
    if (k.evaporating) {
      c.pot_evaporation_mm = 1.5;
      c.landuse[0].valid = true;
      c.landuse[0].root_depth_m = 0.4;
      c.landuse[0].pot_transpiration_mm = 2.5;
    }
    FillStores(c, settings.solute, 1.0);
    c.solute.conc_input[1] = 1.0;
    c.solute.conc_groundwater[1] = k.groundwater_model ? 1.0 : -1.0;
    bool passed_more_than_held = false;
    // Without the groundwater model the baseflow leaves the column with the layers' tracer (with
    // it, the net exchange counts water rising as well).
    double largest = 0, direct = 0, direct_load = 0, lateral = 0, lateral_load = 0;
    for (int day = 0; day < 40; ++day) {
      c.water_input_mm = day % 10 < 4 ? 60.0 : 0.0;
      c.gw_baseflow_m_s = day % 10 < 5 ? 5e-8 : -2e-8;
      solver.Solve(c);
      ASSERT_FALSE(c.restored) << k.name;
      const SoilColumnSolute& x = c.solute;
      passed_more_than_held = passed_more_than_held || x.down_m[1] > x.water_m[1];
      for (int j = 1; j <= c.Layers(); ++j) {
        largest = std::max(largest, std::fabs(SoilColumnSolute::Concentration(c, settings.solute, 1, j) - 1));
      }
      direct += c.directflow;
      direct_load += x.load_direct[1];
      lateral += c.interflow_total + (k.groundwater_model ? 0.0 : c.baseflow_mm);
      lateral_load += x.load_inter[1] + (k.groundwater_model ? 0.0 : x.load_base[1]);
    }
    EXPECT_LE(largest, 1e-9) << k.name;
    EXPECT_NEAR(lateral_load / lateral, 1.0, 1e-9) << k.name;
    if (direct > 0) {
      EXPECT_NEAR(direct_load / direct, 1.0, 1e-9) << k.name;
    }
    EXPECT_GT(lateral, 10.0) << k.name;
    if (k.method == 3) {
      EXPECT_TRUE(passed_more_than_held) << k.name << ": the case does not show what it is for";
    }
  }
}

// The water of the columns does not notice its tracers.
TEST(SoilColumnSolute, TracersLeaveTheWaterUnchanged) {
  const SoilTypeRecord soil = LayeredLoam(6);
  SoilColumnSettings plain;
  plain.time_step_min = 60;
  plain.method = 3;
  SoilColumnSettings with = plain;
  with.solute.tracers = {Tracer(false), Tracer(true, 1e9, 0.99)};
  SoilColumn a, b;
  MakeDrainedColumn(a, soil, 4, 0.2);
  MakeDrainedColumn(b, soil, 4, 0.2);
  FillStores(b, with.solute, 1.0);
  for (int step = 0; step < 100; ++step) {
    a.water_input_mm = b.water_input_mm = step % 20 < 5 ? 4.0 : 0.0;
    b.solute.conc_input[1] = 3;
    // From step 50 on the columns follow a groundwater model, whose water brings its tracer.
    plain.groundwater_model = with.groundwater_model = step >= 50;
    a.gw_baseflow_m_s = b.gw_baseflow_m_s = step >= 50 ? (step % 10 < 5 ? -3e-8 : 2e-8) : 0.0;
    b.solute.conc_groundwater[1] = b.solute.conc_groundwater[2] = step >= 50 ? 5.0 : -1.0;
    // Now and then surface water left between sub-steps and a silting-up direct runoff, each with
    // a concentration of its own.
    a.surface_storage_mm = b.surface_storage_mm = step % 7 == 3 ? 2.5 : 0.0;
    a.silting_mm = b.silting_mm = step % 11 == 4 ? 1.5 : 0.0;
    b.solute.conc_surface[1] = 7;
    b.solute.conc_silting_direct[2] = 9;
    SoilColumnSolver(plain).Solve(a);
    SoilColumnSolver(with).Solve(b);
    for (int j = 0; j <= 6; ++j) {
      ASSERT_EQ(a.theta[j], b.theta[j]);
      ASSERT_EQ(a.q[j], b.q[j]);
    }
    ASSERT_EQ(a.directflow, b.directflow);
    ASSERT_EQ(a.interflow_total, b.interflow_total);
    ASSERT_EQ(a.baseflow_mm, b.baseflow_mm);
  }
}

// With the groundwater model, groundwater of concentration c rises into a column that holds none
// of the tracer: the layers it fills take c, the layers below the table hold c, and the tracer
// balance closes with what the groundwater gave (the alignment and the rising water).
TEST(SoilColumnSolute, ColumnFedFromGroundwaterTakesItsConcentration) {
  const SoilTypeRecord soil = LayeredLoam(8);
  for (bool evaporating : {false, true}) {
    SoilColumnSettings settings;
    settings.time_step_min = 60;
    settings.method = 2;
    settings.groundwater_model = true;
    settings.solute.tracers = {Tracer(evaporating), Tracer(evaporating, 1.5)};
    const SoilColumnSolver solver(settings);
    SoilColumn c;
    MakeEquilibriumColumn(c, soil, 6);
    FillStores(c, settings.solute, 0.0);
    c.solute.conc_groundwater[1] = 2.0;
    c.solute.conc_groundwater[2] = 2.0;  // capped at max_conc 1.5
    const int g0 = c.gw_level;
    double total_in = 0;
    for (int step = 0; step < 300; ++step) {
      // The aquifer head rises for a while, then the exchange stops.
      c.gw_baseflow_m_s = step < 100 ? -4e-7 : 0.0;
      std::vector<double> before = {0, Amount(c, settings.solute, 1), Amount(c, settings.solute, 2)};
      solver.Solve(c);
      ASSERT_FALSE(c.restored);
      for (int k = 1; k <= 2; ++k) {
        const SoilColumnSolute& x = c.solute;
        const double in = x.load_in[k] + x.load_groundwater[k];
        const double out = x.load_exfil[k] + x.load_inter[k] + x.load_base[k] + x.load_deep[k] + x.decayed[k];
        EXPECT_NEAR(Amount(c, settings.solute, k), before[k] + in - out, 1e-9 * (before[k] + in + 1))
            << "step " << step << " tracer " << k;
        if (k == 1) total_in += in;
      }
    }
    EXPECT_LT(c.gw_level, g0) << "the table rose";
    EXPECT_GT(total_in, 1.0);
    for (int j = c.gw_level; j <= c.Layers(); ++j) {
      EXPECT_NEAR(SoilColumnSolute::Concentration(c, settings.solute, 1, j), 2.0, 1e-12) << "layer " << j;
      EXPECT_NEAR(SoilColumnSolute::Concentration(c, settings.solute, 2, j), 1.5, 1e-12) << "layer " << j;
    }
    // The layer above the old table was filled with groundwater.
    EXPECT_NEAR(SoilColumnSolute::Concentration(c, settings.solute, 1, g0 - 1), 2.0, 0.05) << evaporating;
  }
}

// Without a groundwater concentration (no groundwater model, or none under the cell) the stores
// are left as they are and rising water carries the layer's own concentration.
TEST(SoilColumnSolute, UnknownGroundwaterConcentrationLeavesTheStores) {
  const SoilTypeRecord soil = LayeredLoam(4);
  SoilColumn c;
  MakeEquilibriumColumn(c, soil, 2);
  SoilSoluteSettings s;
  s.tracers = {Tracer(false)};
  FillStores(c, s, 0.7);
  const std::vector<double> stores(c.solute.store);
  SoilColumnSolute::AlignWithGroundwater(c, s);
  EXPECT_EQ(c.solute.store, stores);
  EXPECT_EQ(c.solute.load_groundwater[1], 0.0);
  c.solute.conc_groundwater[1] = 0.0;  // clean groundwater flushes the saturated layers
  SoilColumnSolute::AlignWithGroundwater(c, s);
  EXPECT_GT(c.solute.Store(1, 1), 0.0);
  for (int j = 2; j <= 4; ++j) EXPECT_EQ(c.solute.Store(1, j), 0.0) << j;
  EXPECT_LT(c.solute.load_groundwater[1], 0.0);
}

// A column set up by hand for one transport step of 1000 s: layer 1 of 0.1 m, fluxes in m/s.
struct HandColumn {
  SoilTypeRecord soil = MakeSoil(kLoam, 3, 0.1);
  SoilColumn c;
  SoilSoluteSettings s;
  explicit HandColumn(double max_conc, double theta1) {
    MakeColumn(c, soil, 0.3);
    s.tracers = {Tracer(false, max_conc)};
    c.solute.Resize(3, 1);
    for (int j = 0; j <= 3; ++j) c.theta_start[j] = c.theta[j];
    c.theta_start[1] = c.theta[1] = theta1;
  }
};

// Cases of one step: layer 1's outflows carry the mix of what it held and what it received in the
// step; the tracer a dry layer holds stays there, while the water passing through it carries its
// own; max_conc caps every flux (down, sideways and the input through the surface) at max_conc
// times the water.
TEST(SoilColumnSolute, DryLayerAndMaxConcCases) {
  struct Case {
    const char* name;
    double theta1, store1, max_conc, conc_input;
    double expect_store2_gain, expect_inter, expect_in;
  };
  // Layer 1: 1 mm leaves downward, 0.5 mm sideways; 2 mm infiltrate from the surface.
  const Case cases[] = {
      // 30 mm of water, 300 units, and 2 mm at 5: (300 + 10) / 32 mm = 9.6875 per mm.
      {"wet, no cap", 0.3, 300, 1e9, 5, 9.6875, 4.84375, 10.0},
      {"wet, cap 3", 0.3, 300, 3, 5, 3.0, 1.5, 6.0},
      {"cap 0 moves nothing", 0.3, 300, 0, 5, 0.0, 0.0, 0.0},
      // No water: the 300 units stay, the 2 mm pass on at their own 5 per mm.
      {"dry layer", 0.0, 300, 1e9, 5, 5.0, 2.5, 10.0},
      {"nearly dry layer", 0.0005, 300, 1e9, 0, 0.0, 0.0, 0.0},
  };
  for (const Case& t : cases) {
    HandColumn h(t.max_conc, t.theta1);
    SoilColumn& c = h.c;
    c.q[0] = -2e-6;
    c.q[1] = -1e-6;
    c.interflow[1] = 0.5e-6;
    c.solute.Store(1, 1) = t.store1;
    c.solute.Store(1, 2) = 50;
    c.solute.conc_input[1] = t.conc_input;
    SoilColumnSolute::Transport(c, h.s, 1000, 0);
    EXPECT_NEAR(c.solute.Store(1, 2) - 50, t.expect_store2_gain, 1e-9) << t.name;
    EXPECT_NEAR(c.solute.load_inter[1], t.expect_inter, 1e-9) << t.name;
    EXPECT_NEAR(c.solute.load_in[1], t.expect_in, 1e-9) << t.name;
    EXPECT_NEAR(c.solute.Store(1, 1), t.store1 + t.expect_in - t.expect_store2_gain - t.expect_inter, 1e-9) << t.name;
  }
}

// Outflows of a layer that would take more water than it holds are scaled to its water: the
// layer empties its tracer, never below zero.
TEST(SoilColumnSolute, OutflowsAreLimitedToTheLayersWater) {
  HandColumn h(1e9, 0.01);  // 1 mm of water
  SoilColumn& c = h.c;
  c.q[1] = -3e-6;         // 3 mm down
  c.interflow[1] = 1e-6;  // 1 mm sideways
  c.solute.Store(1, 1) = 8;
  c.solute.Store(1, 2) = 0;
  SoilColumnSolute::Transport(c, h.s, 1000, 0);
  EXPECT_NEAR(c.solute.Store(1, 1), 0.0, 1e-12);
  EXPECT_NEAR(c.solute.Store(1, 2), 6.0, 1e-12);
  EXPECT_NEAR(c.solute.load_inter[1], 2.0, 1e-12);
}

// Decay of a radioactive tracer in a resting column, once per sub-step, against the decay law
// exp(-ln 2 t / T) of tests/fixtures/soil_solute/make_reference.py (decay.txt).
TEST(SoilColumnSolute, DecayFollowsTheDecayLaw) {
  std::ifstream file(std::string(FLUMO_FIXTURES) + "/soil_solute/decay.txt");
  ASSERT_TRUE(file.good());
  const SoilTypeRecord soil = MakeSoil(kLoam, 5, 0.2);
  double half_time = 0, days = 0, share = 0;
  int rows = 0;
  while (file >> half_time >> days >> share) {
    ++rows;
    SoilColumnSettings settings;
    settings.time_step_min = 1440;
    settings.substeps = 4;
    settings.solute.tracers = {Tracer(false, 1e9, TracerDecayFactor(1440.0 / 4 / 60 / 24, half_time))};
    SoilColumn c;
    MakeColumn(c, soil, 0.25);
    c.gw_level = 5;
    FillStores(c, settings.solute, 2.0);
    const double start = Amount(c, settings.solute, 1);
    double decayed = 0;
    const int substeps = static_cast<int>(std::lround(days * 4));
    const SoilColumnSolver solver(settings);
    for (int i = 0; i < substeps; ++i) {
      solver.Solve(c);
      decayed += c.solute.decayed[1];
    }
    const double left = Amount(c, settings.solute, 1);
    // Relative 1e-8: the model's 1/ln 2 is 1.442695041111 (1.5e-10 too large), an error that grows
    // with the exponent (35 at 365 days of a 7.3-day half time).
    EXPECT_NEAR(left / start, share, 1e-8 * share) << "half time " << half_time << ", " << days << " d";
    EXPECT_NEAR(decayed, start - left, 1e-9 * start);
  }
  EXPECT_EQ(rows, 10);
}

}  // namespace

// The waters at the soil surface keep their own concentrations: the water input, the surface water
// left since the last sub-step (a surface storage) and a silting-up direct runoff. The surface
// water that runs off or infiltrates carries the flow-weighted mix of the input and the storage; the
// silting-up direct runoff leaves at its own concentration.
TEST(SoilColumnSolute, SurfaceWatersKeepTheirOwnConcentrations) {
  const SoilTypeRecord soil = LayeredLoam(6);
  constexpr double kShower_mm = 80;
  struct Case {
    const char* what;
    double c_input, c_surface, c_silting;
  };
  const Case cases[] = {
      {"only the silting-up direct runoff carries tracer", 0, 0, 11},
      {"input and surface water mix by their water", 2, 7, 0},
      {"all three", 2, 7, 11},
      {"unknown origins carry the input's", 2, -1, -1},
  };
  for (const Case& k : cases) {
    for (bool evaporating : {false, true}) {
      SoilColumnSettings settings;
      settings.time_step_min = 60;
      settings.substeps = 1;
      settings.method = 2;
      settings.solute.tracers = {Tracer(evaporating)};
      const SoilColumnSolver solver(settings);
      SoilColumn c;
      MakeEquilibriumColumn(c, soil, 4);
      FillStores(c, settings.solute, 0.0);
      c.water_input_mm = kShower_mm;  // more than the loam takes in an hour: infiltration excess
      c.surface_storage_mm = 5;
      c.silting_mm = 4;
      c.silting_is_storage = false;
      c.solute.conc_input[1] = k.c_input;
      c.solute.conc_surface[1] = k.c_surface;
      c.solute.conc_silting_direct[1] = k.c_silting;
      solver.Solve(c);
      ASSERT_FALSE(c.restored);
      const SoilColumnSolute& x = c.solute;
      ASSERT_GT(c.directflow, 4.0 + 1.0) << "the shower runs off in part";
      ASSERT_NEAR(x.load_exfil[1], 0.0, 1e-12) << k.what;
      const double c_surface = k.c_surface >= 0 ? k.c_surface : k.c_input;
      const double c_silting = k.c_silting >= 0 ? k.c_silting : k.c_input;
      const double c_mix = (kShower_mm * k.c_input + 5 * c_surface) / (kShower_mm + 5);
      const double expected = c_mix * (c.directflow - 4) + c_silting * 4;
      EXPECT_NEAR(x.load_direct[1], expected, 1e-9 * (expected + 1)) << k.what << (evaporating ? " (evaporating)" : "");
      // What entered the soil came with the infiltrating surface water at the mixed concentration.
      const double infiltrated = c.total_infiltration + c.macropore_total;
      EXPECT_NEAR(x.load_in[1], c_mix * infiltrated, 1e-9 * (c_mix * infiltrated + 1)) << k.what;
    }
  }
}

}  // namespace soil_column_solute_test
