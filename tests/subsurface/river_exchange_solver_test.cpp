// The river exchange inside the soil-column solver: water balance of the column and the river.
#include <gtest/gtest.h>

#include <vector>

#include "framework/riverflow_record.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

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

TEST(RiverExchangeInTheSolver, InfiltrationEntersTheColumnAndIsBookedInTheRiver) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  riverflow_table river;
  river.flowm3s = 5;
  river.speed = 1;
  SoilColumn c;
  MakeRiverColumn(c, soil, &river);
  const double before = c.StoredWater_mm();
  const SoilColumnSolver solver(RiverSettings());
  c.ClearOutputs();
  solver.Solve(c);
  EXPECT_GT(c.river_infiltration, 0);
  EXPECT_EQ(c.river_exfiltration, 0);
  // The column gains what the river lost: mm over the cell against the step-mean m3/s of the
  // sub-step (half of the 60-minute step).
  const double taken_m3 = river.infiltration_taken * 3600;
  EXPECT_NEAR(c.river_infiltration / 1000 * 100 * 100, taken_m3, 1e-9 * taken_m3);
  EXPECT_NEAR(c.StoredWater_mm() - before, c.river_infiltration - soil_test::Outflows(c), 1e-9);
}

// Many columns on one small river at 4 threads: the river is never overdrawn, every column's
// water balance closes (also where a reservation came back smaller than the iteration's rate).
TEST(RiverExchangeInTheSolver, ManyColumnsNeverOverdrawOneRiver) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 10, 0.2);
  riverflow_table river;
  river.flowm3s = 0.02;
  river.speed = 1;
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

}  // namespace
