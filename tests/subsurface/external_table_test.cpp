// The externally prescribed groundwater table: the layers between the old and the new table are
// drained to field capacity or filled to saturation, and the water moved is booked in mm; the
// pumpable water below the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "framework/log_capture.h"
#include "soil_column_test_support.h"
#include "subsurface/external_groundwater_table.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace external_table_test {

namespace {

// Four loam layers of 0.5 m, surface at 100 m, 0.3 m3/m3 in every layer.
struct Column {
  SoilTypeRecord soil = soil_test::MakeSoil(soil_test::kLoam, 4, 0.5);
  std::vector<double> z{100, 99.5, 99, 98.5, 98};
  std::vector<double> theta{0.43, 0.3, 0.3, 0.3, 0.3};
  double Drainable() const { return soil.theta_sat[1] - soil.ThetaFromSuction(1, 3.45); }
  double Water_mm() const {
    double sum = 0;
    for (int k = 1; k <= 4; ++k) sum += 1000 * theta[k] * (z[k - 1] - z[k]);
    return sum;
  }
};

struct MoveCase {
  const char* name;
  double table_m;     // current table height
  int layer;          // its layer
  double prescribed;  // G
  int new_layer;
  double clipped;               // G after clipping
  double drainable_m;           // booked water in units of the drainable pore space (falling), m
  double filled_at_0_3_m;       // booked water in units of theta_sat - 0.3 (rising), m
};

class ExternalTableMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ExternalTableMove, BooksTheWaterItMoves) {
  const MoveCase& p = GetParam();
  Column c;
  const double before = c.Water_mm();
  const ExternalGroundwaterTable::Move m =
      ExternalGroundwaterTable::MoveTable(c.soil, 4, c.z, c.theta, p.table_m - c.z[0], p.layer, p.prescribed);
  const double expected = 1000 * (p.drainable_m * -c.Drainable() + p.filled_at_0_3_m * (c.soil.theta_sat[1] - 0.3));
  EXPECT_NEAR(m.balance_mm, expected, 1e-9);
  EXPECT_EQ(m.layer, p.new_layer);
  EXPECT_DOUBLE_EQ(m.prescribed_m, p.clipped);
  // The booked water is exactly the change of the column's water.
  EXPECT_NEAR(c.Water_mm() - before, m.balance_mm, 1e-9);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_LE(c.theta[k], c.soil.theta_sat[k] + 1e-12) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalTableMove,
    ::testing::Values(MoveCase{"unchanged", 99.3, 2, 99.3, 2, 99.3, 0, 0},
                      MoveCase{"falling_within_layer", 99.3, 2, 99.1, 2, 99.1, 0.2, 0},
                      MoveCase{"falling_across_layers", 99.3, 2, 98.2, 4, 98.2, 0.3 + 0.5 + 0.3, 0},
                      MoveCase{"below_the_column_is_clipped", 99.3, 2, 97, 4, 98, 0.3 + 0.5 + 0.5, 0},
                      MoveCase{"rising_within_layer", 98.8, 3, 98.9, 3, 98.9, 0, 0.1},
                      // Layers 3 and 2 saturate; layer 1 would take 1 m of rise, it saturates too.
                      MoveCase{"above_the_surface", 98.8, 3, 100.5, 1, 100.5, 0, 1.5},
                      MoveCase{"rising_into_the_layer_above", 98.8, 3, 99.3, 2, 99.3, 0, 0.5 + 0.3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExternalTablePumping, CountsTheLayersFromTheTableToTheSecondLast) {
  Column c;
  const double per_layer = 1000 * 0.5 * c.Drainable();
  EXPECT_NEAR(ExternalGroundwaterTable::PumpableWater_mm(c.soil, 1), 3 * per_layer, 1e-9);
  EXPECT_NEAR(ExternalGroundwaterTable::PumpableWater_mm(c.soil, 3), per_layer, 1e-9);
  EXPECT_EQ(ExternalGroundwaterTable::PumpableWater_mm(c.soil, 4), 0.0);
}

// Inside the column, under a prescribed table: no recession baseflow, and the recharge of a
// sub-step is the flux across the top of the groundwater layer, -tau_ms q(g-1); the water balance
// closes without baseflow. The same column without the prescription drains its baseflow.
TEST(ExternalTableColumn, NoRecessionBaseflowAndRechargeIsTheFluxIntoTheTableLayer) {
  const SoilTypeRecord soil = soil_test::MakeSoil(soil_test::kLoam, 10, 0.2);
  SoilColumnSettings s;
  s.time_step_min = 1440;
  s.substeps = 1;
  s.method = 2;
  const SoilColumnSolver solver(s);
  for (const bool prescribed : {true, false}) {
    SoilColumn c;
    soil_test::MakeEquilibriumColumn(c, soil, 6);
    c.q0_mm = 3;
    c.kelsqlat = 2;
    c.external_table = prescribed;
    const double tau_ms = 60000.0 * 1440;
    for (int day = 0; day < 5; ++day) {
      c.water_input_mm = day < 2 ? 12 : 0;
      const double before = c.StoredWater_mm();
      solver.Solve(c);
      const double balance = c.StoredWater_mm() - before - (c.water_input_mm - soil_test::Outflows(c));
      EXPECT_NEAR(balance, 0, 1e-9) << prescribed << " day " << day;
      if (prescribed) {
        EXPECT_EQ(c.baseflow_mm, 0.0) << day;
        const int g = c.gw_level;
        EXPECT_NEAR(c.recharge, g >= 2 ? -tau_ms * c.q[g - 1] : 0.0, 1e-12) << day;
      } else {
        EXPECT_GT(c.baseflow_mm, 0.0) << day;
      }
    }
  }
}

namespace fs = std::filesystem;

// The soil model's fixture control file, copied into the test's folder.
std::string FixtureCopy(const ScopedTestCwd& cwd) {
  std::ifstream in(kUnsatzonFixture);
  std::stringstream text;
  text << in.rdbuf();
  const fs::path path = cwd.Dir() / "control.ini";
  std::ofstream(path) << text.str();
  return path.string();
}

// On the submodel: cells outside the zone grid get nodata, cells without prescription book 0, and a
// prescription sets baseflow 0 and the distance of the table.
TEST(ExternalTableModel, AppliesThePrescriptionPerCell) {
  ScopedTestCwd cwd("external_table_model");
  LogCapture capture;
  constexpr double N = UnsatzonWorld::N;
  UnsatzonWorld w(capture.log.get(), {1, 2, 3, 4, 5, 6, N, 8});
  int code = -1;
  unsatzonmodellklasse m(code, capture.log.get(), &w.registry, 200, "unsatzon_model", FixtureCopy(cwd), &w.store,
                         w.settings, 0, nullptr, 1);
  ASSERT_EQ(code, 0) << capture.Text();
  m.GWTableExtern.Fill(N);
  for (long col = 1; col <= 4; ++col) m.Baseflow[1][col] = 5;
  // Cell (1,1): the current table; cell (1,2): 0.2 m lower; (1,3): above the surface.
  const double table = m.GroundwaterDistance[1][1] + m.GeodeticHeads[1][1][0];
  m.GWTableExtern[1][1] = table;
  m.GWTableExtern[1][2] = table - 0.2;
  m.GWTableExtern[1][3] = m.GeodeticHeads[1][3][0] + 1;
  const double level = m.GroundwaterLevel[1][1];
  m.ApplyExternalGWTable(1440);

  EXPECT_EQ(m.Balance[1][1], 0.0);
  EXPECT_EQ(m.Baseflow[1][1], 0.0);
  EXPECT_EQ(m.GroundwaterLevel[1][1], level);
  EXPECT_LT(m.Balance[1][2], 0.0);
  EXPECT_NEAR(m.GroundwaterDistance[1][2], table - 0.2 - m.GeodeticHeads[1][2][0], 1e-12);
  EXPECT_EQ(m.GroundwaterLevel[1][3], 1.0);
  for (int k = 1; k <= m.LayerCount; ++k) {
    EXPECT_NEAR(m.Theta[1][3][k], (*w.settings.SoilTypes)[1].theta_sat[k], 1e-12) << k;
  }
  EXPECT_EQ(m.Balance[1][4], 0.0);  // no prescription
  EXPECT_EQ(m.Baseflow[1][4], 5.0);
  EXPECT_EQ(m.Balance[2][3], N);  // outside the zone grid
  EXPECT_EQ(m.Baseflow[2][3], N);
  EXPECT_EQ(m.GroundwaterDistance[2][3], N);
}

// Between coupling steps the columns of cells with a prescription keep their table: the sub-steps
// drain no recession baseflow there, while cells without one go on draining.
TEST(ExternalTableModel, PrescribedCellsDrainNoBaseflowInTheSubsteps) {
  ScopedTestCwd cwd("external_table_substeps");
  LogCapture capture;
  constexpr double N = UnsatzonWorld::N;
  UnsatzonWorld w(capture.log.get());
  int code = -1;
  unsatzonmodellklasse m(code, capture.log.get(), &w.registry, 200, "unsatzon_model", FixtureCopy(cwd), &w.store,
                         w.settings, 0, nullptr, 1);
  ASSERT_EQ(code, 0) << capture.Text();
  w.Add("precipitation", 0.0);
  m.GWTableExtern.Fill(N);
  for (long col = 1; col <= 2; ++col) {
    m.GWTableExtern[1][col] = m.GroundwaterDistance[1][col] + m.GeodeticHeads[1][col][0];
  }
  m.ApplyExternalGWTable(1440);
  for (int step = 1; step <= 3; ++step) {
    m.PrepareStep(24, step, 1, 2021);
    m.RunStep(24, step, 1, 2021);
    for (long col = 1; col <= 2; ++col) EXPECT_EQ(m.Baseflow[1][col], 0.0) << step << " " << col;
    for (long col = 3; col <= 4; ++col) EXPECT_GT(m.Baseflow[1][col], 0.0) << step << " " << col;
  }
}

}  // namespace

}  // namespace external_table_test
