// The river exchange inside the soil-column solver: water balance of the column and the river.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/riverflow_record.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_groundwater_table.h"
#include "subsurface/soil_layer_fluxes.h"

namespace river_exchange_solver_test {

namespace {

using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeSoil;

SoilColumnSettings RiverSettings() {
  SoilColumnSettings s;
  s.time_step_min = 60;
  s.substeps = 2;
  s.method = 2;
  s.groundwater_model = true;
  s.surface_water_interaction = 2;
  return s;
}

// The river-flow record of a subbasin whose river carries flow_m3s at 1 m/s.
riverflow_table River(double flow_m3s) {
  riverflow_table river;
  river.flowm3s = flow_m3s;
  river.speed = 1;
  return river;
}

// Ten 0.2 m loam layers, dry (theta 0.2) above a table at the bottom; a river 0.5 m deep and 5 m
// wide in a 100 m cell.
void MakeRiverColumn(SoilColumn& c, const SoilTypeRecord& soil, riverflow_table* river) {
  MakeColumn(c, soil, 0.2);
  c.river = river;
  c.river_depth_m = 0.5;
  c.river_width_m = 5;
  c.kolmation_per_s = 1e-4;
  c.cell_size_m = 100;
}

// The column gains what the river lost, and the river books it. A column whose iteration does not
// settle computes its internal step again in halves: the river water its discarded attempts
// reserved goes back, so that the river books exactly what the column finally took (a pass limit
// of 1 leaves every attempt unsettled).
TEST(RiverExchangeInTheSolver, InfiltrationEntersTheColumnAndIsBookedInTheRiver) {
  const struct {
    const char* name;
    double max_iterations;
    bool computed_again;
  } cases[] = {{"settling", 100, false}, {"computed again in shorter steps", 1, true}};
  for (const auto& t : cases) {
    const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
    riverflow_table river = River(5);
    SoilColumn c;
    MakeRiverColumn(c, soil, &river);
    const double before = c.StoredWater_mm();
    SoilColumnSettings s = RiverSettings();
    s.max_iterations = t.max_iterations;
    const SoilColumnSolver solver(s);
    c.ClearOutputs();
    solver.Solve(c);
    EXPECT_EQ(c.refinements > 0, t.computed_again) << t.name;
    EXPECT_GT(c.river_infiltration, 0) << t.name;
    EXPECT_EQ(c.river_exfiltration, 0) << t.name;
    // mm over the cell against the step-mean m3/s of the sub-step (half of the 60-minute step).
    const double taken_m3 = river.infiltration_taken * 3600;
    EXPECT_NEAR(c.river_infiltration / 1000 * 100 * 100, taken_m3, 1e-9 * taken_m3) << t.name;
    EXPECT_NEAR(c.StoredWater_mm() - before, c.river_infiltration - soil_test::Outflows(c), 1e-9) << t.name;
  }
}

// Many columns on one small river at 4 threads: the river is never overdrawn, every column's
// water balance closes (also where a reservation came back smaller than the iteration's rate).
TEST(RiverExchangeInTheSolver, ManyColumnsNeverOverdrawOneRiver) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  riverflow_table river = River(0.02);
  constexpr int kColumns = 64;
  std::vector<SoilColumn> columns(kColumns);
  std::vector<double> before(kColumns);
  for (int k = 0; k < kColumns; ++k) {
    MakeRiverColumn(columns[k], soil, &river);
    before[k] = columns[k].StoredWater_mm();
    columns[k].ClearOutputs();
  }
  const SoilColumnSolver solver(RiverSettings());
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
  for (int k = 0; k < kColumns; ++k) solver.Solve(columns[k]);
  double taken_m3 = 0;
  for (int k = 0; k < kColumns; ++k) {
    const SoilColumn& c = columns[k];
    EXPECT_NEAR(c.StoredWater_mm() - before[k], c.river_infiltration - soil_test::Outflows(c), 1e-9) << k;
    taken_m3 += c.river_infiltration / 1000 * 100 * 100;
  }
  EXPECT_LE(river.infiltration_taken, river.flowm3s * (1 + 1e-12));
  EXPECT_NEAR(taken_m3, river.infiltration_taken * 3600, 1e-9);
  EXPECT_GT(river.infiltration_taken, 0.5 * river.flowm3s) << "the columns could take far more than the river";
}

// The layer balance with the river: a layer that would over-saturate gives back its river
// infiltration first (before the inflow from above), a layer that would fall below its residual
// content stops exfiltrating last (after its interflow); the cell's river totals follow its layers.
TEST(RiverExchangeInTheLayerBalance, RiverTermsGiveWayInTheirOrder) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 3, 0.2);
  constexpr double kTau = 3600;                    // s
  const double room = (0.43 - 0.42) * 0.2 / kTau;  // m/s layer 2 can still take from 0.42
  const double dry = (0.09 - 0.078) * 0.2 / kTau;  // m/s layer 2 can give from 0.09 down to theta_res
  struct Case {
    const char* name;
    double theta;         // layer 2 at the start
    double from_above;    // downward flux into layer 2, m/s
    double source, sink;  // river terms of layer 2, m/s
    double interflow;     // lateral outflow of layer 2, m/s
    double source_after, sink_after, from_above_after, interflow_after;
  };
  const Case cases[] = {
      // Inflow 1e-7 from above and 5e-7 from the river exceed the room: the river gives way.
      {"river_gives_way_first", 0.42, 1e-7, 5e-7, 0, 0, room - 1e-7, 0, 1e-7, 0},
      // More excess than the river brings: the river gives all, the inflow from above the rest.
      {"then_the_inflow_from_above", 0.42, 6e-7, 1e-8, 0, 0, 0, 0, room, 0},
      // Interflow and exfiltration take more than the layer holds: all interflow stops before the
      // river sink gives way.
      {"interflow_stops_first_then_the_river_sink", 0.09, 0, 0, 1e-6, 1e-8, 0, dry, 0, 0},
      {"the_river_sink_keeps_what_interflow_covers", 0.09, 0, 0, 2e-8, 1e-6, 0, 2e-8, 0, dry - 2e-8},
  };
  for (const Case& k : cases) {
    SoilColumn c;
    MakeColumn(c, soil, 0.3);
    for (int j = 0; j <= 3; ++j) c.theta_start[j] = c.theta_relaxed[j] = c.theta[j];
    c.theta_start[2] = c.theta[2] = k.theta;
    for (int j = 0; j <= 4; ++j) c.q[j] = c.interflow[j] = c.river_source[j] = c.river_sink[j] = 0;
    for (int j = 1; j <= 3; ++j) c.theta_fc[j] = soil.ThetaFromSuction(j, 3.45);
    c.q[1] = -k.from_above;
    // Layer 1 is fed from the surface so that it stays in range.
    c.q[0] = -k.from_above;
    c.river_source[2] = k.source;
    c.river_sink[2] = k.sink;
    c.interflow[2] = k.interflow;
    c.river_infiltration_rate = k.source;
    c.river_exfiltration_rate = k.sink;
    SoilLayerFluxes::UpdateLayerBalance(c, 10, 2, 1, kTau);
    EXPECT_NEAR(c.river_source[2], k.source_after, 1e-15) << k.name;
    EXPECT_NEAR(c.river_sink[2], k.sink_after, 1e-15) << k.name;
    EXPECT_NEAR(-c.q[1], k.from_above_after, 1e-15) << k.name;
    EXPECT_NEAR(c.interflow[2], k.interflow_after, 1e-15) << k.name;
    EXPECT_NEAR(c.river_infiltration_rate, c.river_source[2], 1e-18) << k.name;
    EXPECT_NEAR(c.river_exfiltration_rate, c.river_sink[2], 1e-18) << k.name;
    const double theta2 =
        k.theta + (c.q[2] - c.q[1] - c.interflow[2] - c.river_sink[2] + c.river_source[2]) * kTau / 0.2;
    EXPECT_NEAR(theta2, k.theta > 0.3 ? 0.43 : 0.078, 1e-12) << k.name;
  }
}

// Heavy rain on a wet column under a river: the layers near the river bed fill from above and
// from the river at once. No layer exceeds saturation, the river record holds exactly the
// infiltration the column booked, and the column's water balance closes with it.
TEST(RiverExchangeInTheSolver, FillingLayersTakeOnlyWhatFitsFromTheRiver) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  riverflow_table river = River(50);
  SoilColumn c;
  MakeRiverColumn(c, soil, &river);
  for (int j = 1; j <= 10; ++j) c.theta[j] = 0.425;
  c.kolmation_per_s = 1e-2;
  c.water_input_mm = 60;
  const SoilColumnSolver solver(RiverSettings());
  double booked_mm = 0, balance_mm = 0;
  for (int sub = 0; sub < 2; ++sub) {
    const double before = c.StoredWater_mm();
    solver.Solve(c);
    booked_mm += c.river_infiltration;
    const double input = c.water_input_mm / 2;
    balance_mm +=
        c.StoredWater_mm() - before - (input + c.river_infiltration - c.river_exfiltration - soil_test::Outflows(c));
    for (int j = 1; j <= 10; ++j) EXPECT_LE(c.theta[j], 0.43 * (1 + 1e-12)) << sub << " " << j;
  }
  EXPECT_GT(booked_mm, 0);
  EXPECT_NEAR(balance_mm, 0, 1e-9);
  // mm over the 100 m cell against the step-mean m3/s of the two 30-minute sub-steps.
  EXPECT_NEAR(booked_mm / 1000 * 100 * 100, river.infiltration_taken * 3600, 1e-9);
}

// Water the saturated zone can give (above field capacity) in the groundwater layer g and below,
// mm: the storage that the table's movement measures while g stays the groundwater layer (the part
// of layer g above the table holds field capacity).
double DrainableBelowTable(const SoilColumn& c, int g) {
  double mm = 0;
  for (int j = g; j <= c.Layers(); ++j) {
    const double fc = c.soil->ThetaFromSuction(j, 3.45);
    mm += std::max(0.0, c.theta[j] - fc) * c.d[j] * 1000;
  }
  return mm;
}

// The balance of the saturated zone of a river cell: what it stores more equals the recharge from
// the soil above plus the river infiltration less the river exfiltration and the baseflow. The
// river's exchange is no recharge: with a river the recharge of an idle soil above the table stays
// what the soil gives, it does not turn negative by the exfiltration (nor grow by the infiltration).
TEST(RiverExchangeInTheSolver, RechargeClosesTheBalanceOfTheSaturatedZone) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  const double fc = soil.ThetaFromSuction(3, 3.45);
  struct Case {
    const char* name;
    int interaction;
    bool table_above_bed;  // exfiltration: table in layer 3 above the bed at 0.5 m depth
    double baseflow_m_s;   // exported by the aquifer
  };
  const Case cases[] = {
      {"exfiltration", 1, true, 0},
      {"exfiltration_and_baseflow", 2, true, 2e-8},
      {"infiltration", 2, false, 0},
      {"no_river", 0, true, 2e-8},
  };
  for (const Case& k : cases) {
    riverflow_table river = River(5);
    SoilColumn c;
    MakeRiverColumn(c, soil, &river);
    c.gw_baseflow_m_s = k.baseflow_m_s;
    if (k.table_above_bed) {
      for (int j = 4; j <= 10; ++j) c.theta[j] = 0.43;
      c.theta[3] = fc + 0.8 * (0.43 - fc);  // table 0.16 m above the bottom of layer 3, 0.06 m above the bed
      c.gw_level = 3;
      c.theta_in_gw = c.theta[3];
    }
    // The table where the content of the groundwater layer puts it.
    for (int j = 1; j <= 10; ++j) c.theta_fc[j] = soil.ThetaFromSuction(j, 3.45);
    c.gw_distance_m = SoilGroundwaterTable::TableHeight(c) - c.z[0];
    SoilColumnSettings s = RiverSettings();
    s.surface_water_interaction = k.interaction;
    const int g = c.gw_level;
    const double before = DrainableBelowTable(c, g);
    c.ClearOutputs();
    SoilColumnSolver(s).Solve(c);
    ASSERT_EQ(c.gw_level, g) << k.name;
    if (k.interaction > 0) {
      EXPECT_GT(k.table_above_bed ? c.river_exfiltration : c.river_infiltration, 0.01) << k.name;
    }
    const double stored = DrainableBelowTable(c, g) - before;
    EXPECT_NEAR(c.recharge, stored + c.baseflow_mm + c.river_exfiltration - c.river_infiltration, 1e-9) << k.name;
    // Above the table the soil only drains slowly: the recharge is far below the river's exchange.
    if (k.table_above_bed && k.interaction > 0) {
      EXPECT_LT(std::fabs(c.recharge), 0.2 * c.river_exfiltration) << k.name;
    }
  }
}

}  // namespace

}  // namespace river_exchange_solver_test
