// Flow-time zones and linear storages of the runoff concentration.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/flow_time_zones.h"
#include "framework/linear_storage.h"
#include "framework/log_capture.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "runoff_world.h"

namespace runoff_concentration_test {

namespace {

// The discrete linear reservoir against tests/fixtures/runoff/linear_reservoir.csv, computed by
// make_reference.py beside it from the closed forms Q_n = P (1 - m^n) (step input from an empty
// storage) and Q_n = Q_N m^(n - N) (recession after the input stops at step N).
TEST(LinearStorage, StepInputFollowsTheClosedFormOfTheDiscreteReservoir) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/runoff/linear_reservoir.csv");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  std::getline(in, line);
  int rows = 0;
  double outflow = 0;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    double dt, k, p, q_ref;
    int stop, n;
    char comma;
    ss >> dt >> comma >> k >> comma >> p >> comma >> stop >> comma >> n >> comma >> q_ref;
    if (n == 1) outflow = 0;  // every case starts from an empty storage
    const double inflow = stop == 0 || n <= stop ? p : 0.0;
    outflow = LinearStorage::Outflow(inflow, outflow, LinearStorage::Recession(dt, k, false));
    EXPECT_NEAR(outflow, q_ref, 1e-13 * p) << "dt " << dt << " k " << k << " step " << n;
    ++rows;
  }
  EXPECT_EQ(rows, 48);
}

// A tracer pulse through a storage with a steady water flow: the tracer load of the outflow
// (outflow times its tracer value) follows the same discrete reservoir as water does, so a
// concentration c for N steps gives the load of the reference's input of height P for N steps
// times c/P (tests/fixtures/runoff/linear_reservoir.csv, make_reference.py, closed forms), and the
// load that left plus the load still held equals the load that entered.
TEST(LinearStorage, TracerPulseFollowsTheReservoirResponseAndKeepsItsMass) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/runoff/linear_reservoir.csv");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  std::getline(in, line);
  const double water = 4.0;  // mm per step, steady
  const double c = 3.0;
  double value = 0, entered = 0, left = 0, m = 0;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    double dt, k, p, q_ref;
    int stop, n;
    char comma;
    ss >> dt >> comma >> k >> comma >> p >> comma >> stop >> comma >> n >> comma >> q_ref;
    if (stop == 0) continue;  // pulses only
    m = LinearStorage::Recession(dt, k, false);
    if (n == 1) value = entered = left = 0;
    const double c_in = n <= stop ? c : 0.0;
    value = LinearStorage::TracerValue(water, c_in, water, value, m, LinearStorage::Outflow(water, water, m));
    entered += water * c_in;
    left += water * value;
    EXPECT_NEAR(water * value, water * c / p * q_ref, 1e-12 * water * c) << "dt " << dt << " k " << k << " n " << n;
    // What the storage still holds: its outflow's load over (1 - m) times m.
    EXPECT_NEAR(entered, left + water * value * m / (1 - m), 1e-9 * entered) << "n " << n;
    ++rows;
  }
  EXPECT_GT(rows, 10);
}

TEST(LinearStorage, ImmediateRunoffAndTracerMixing) {
  EXPECT_EQ(LinearStorage::Recession(60, 180, true), 0.0);
  EXPECT_EQ(LinearStorage::Outflow(3.5, 100, 0.0), 3.5) << "without recession the inflow passes through";
  struct Case {
    double inflow, c_in, previous, c_previous, m, expected;
  } cases[] = {
      {2, 10, 2, 10, 0.5, 10},     // equal values stay
      {2, 10, 2, 0, 0.5, 5},       // half new water, half old
      {1, 4, 3, 8, 0.25, 5.6},     // (1*4*0.75 + 3*8*0.25) / (0.75 + 0.75) = 9 / 1.5 ... see below
      {0, 7, 0, 9, 0.5, 0},        // nothing flows out: 0
  };
  cases[2].expected = (1 * 4 * 0.75 + 3 * 8 * 0.25) / LinearStorage::Outflow(1, 3, 0.25);
  for (const Case& c : cases) {
    const double out = LinearStorage::Outflow(c.inflow, c.previous, c.m);
    EXPECT_DOUBLE_EQ(LinearStorage::TracerValue(c.inflow, c.c_in, c.previous, c.c_previous, c.m, out), c.expected);
  }
}

TEST(FlowTimeZones, ZoneOfAFlowTimeAtItsBoundaries) {
  struct Case {
    double seconds, step_min;
    int zone;
    bool non_positive;
  } cases[] = {
      {7200, 60, 2, false},  {7201, 60, 3, false},  // 120 dt seconds is zone 2, one second more zone 3
      {1800, 15, 2, false},  {1801, 15, 3, false},  {3600, 60, 1, false}, {3601, 60, 2, false},
      {1, 60, 1, false},     {0, 60, 1, true},      {-5, 60, 1, true},    {-9999, 60, 1, true},
  };
  for (const Case& c : cases) {
    bool non_positive = !c.non_positive;
    EXPECT_EQ(FlowTimeZoneArray::ZoneOfFlowTime(c.seconds, c.step_min, non_positive), c.zone) << c.seconds;
    EXPECT_EQ(non_positive, c.non_positive) << c.seconds;
  }
}

TEST(FlowTimeZones, WaterOfFlowTimeTLeavesTMinusOneStepsLater) {
  FlowTimeZoneArray zones;
  zones.Allocate(1, {0, 3});
  ASSERT_EQ(zones.ZoneCount(1), 3);
  zones.Zones(0, 1)[2].zonenwert = 2;
  zones.Zones(0, 1)[2].rel = 0.25;
  zones.Advance();
  zones.Add(0, 1, 3, 6.0, 1.0, 1.0);  // produced in step 1 with flow time 3
  zones.Add(1, 1, 9, 4.0, 1.0, 1.0);  // beyond the last zone counts as the last
  EXPECT_EQ(zones.Zones(1, 1)[3].sx, 4.0);
  zones.Advance();  // step 2
  EXPECT_EQ(zones.Zones(0, 1)[1].sx, 0);
  EXPECT_EQ(zones.Zones(0, 1)[2].sx, 6.0);
  zones.Advance();  // step 3: it leaves now
  EXPECT_EQ(zones.Zones(0, 1)[1].sx, 6.0);
  EXPECT_EQ(zones.Zones(0, 1)[1].RelCellSum, 1.0);
  EXPECT_EQ(zones.Zones(0, 1)[3].sx, 0) << "the last zone starts empty";
  EXPECT_EQ(zones.Zones(0, 1)[2].zonenwert, 2) << "number and share stay with their zone";
  EXPECT_EQ(zones.Zones(0, 1)[2].rel, 0.25);
}

class RunoffConcentration : public ::testing::Test {
 protected:
  static constexpr double N = -9999;

  std::unique_ptr<unsatzonmodellklasse> Unsatzon(int tracers = 0) {
    int code = -1;
    auto u = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &world_.registry, 200,
                                                    "unsatzon_model", kUnsatzonRunoff, &world_.store, world_.settings,
                                                    0, nullptr, 4);
    EXPECT_EQ(code, 0);
    u->kelsqd = {0, 180, 120, 60};
    u->kelsqi = {0, 480, 240, 600};
    tracers_ = TestTracers(tracers, 1);
    return u;
  }
  int InitTracerGrids(unsatzonmodellklasse& u) {
    int code = -1;
    u.InitTracerGrids(code, static_cast<int>(tracers_.size()) - 1, tracers_.data(), &world_.registry, 200);
    return code;
  }
  // Flow times in seconds of the cells of the three-zone world (nodata outside the zones).
  void PublishFlowTimes(const double (&seconds)[3][4]) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) flow_times_[r + 1][c + 1] = seconds[r][c];
    world_.Publish(3, "flow_times", "flowtimes.asc", &flow_times_);
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  LogCapture capture_;
  RunoffWorld world_;
  Matrix flow_times_{1, 3, 4};
  std::vector<TracerRecord> tracers_;
};

TEST_F(RunoffConcentration, FlowTimeDistributionOfEverySubbasin) {
  ScopedTestCwd cwd("runoff_distribution");
  // Subbasin 1 is code 3, 2 is code 5, 3 is code 7; a step is 60 minutes.
  PublishFlowTimes({{7200, 3600, 0, N}, {N, 7201, 100, 10800}, {7200, N, N, N}});
  auto u = Unsatzon(1);
  ASSERT_EQ(InitTracerGrids(*u), 0);
  EXPECT_EQ(u->maxzeit, (std::vector<double>{0, 3, 3, 2}));
  // Converted in place: surface routing reads the zones from the same grid.
  EXPECT_EQ(flow_times_[1][1], 2);
  EXPECT_EQ(flow_times_[1][3], 1) << "a flow time of 0 leaves in the current step";
  EXPECT_EQ(flow_times_[2][2], 3);
  EXPECT_EQ(flow_times_[2][4], 3);
  EXPECT_EQ(flow_times_[1][4], N) << "cells outside the zones are left alone";
  EXPECT_TRUE(Logged("looking for longest flow travel time"));
  EXPECT_TRUE(Logged("flow time 0 s (0 or less) in flowtimes.asc at row 1, column 3"));

  const std::string log = ReadFile(cwd.Dir() / "modell_0.log");
  EXPECT_EQ(log.substr(log.find("flow time distribution")),
            "flow time distribution:\n"
            "TG\t   3\t(  3\tZonen):\t0.500\t0.000\t0.500\n"
            "TG\t   5\t(  3\tZonen):\t0.333\t0.333\t0.333\n"
            "TG\t   7\t(  2\tZonen):\t0.500\t0.500\n");

  // The weights of the cells still on their way, cumulative from the last zone upwards; the
  // counts of the direct-runoff zones were cleared after the shares were taken.
  const auto& qi = u->zoneFZT_QI.Zones(0, 1);
  EXPECT_EQ(qi[1].n, 2);
  EXPECT_EQ(qi[2].n, 1);
  EXPECT_EQ(qi[3].n, 1);
  EXPECT_EQ(qi[3].zonenwert, 3);
  const auto& qd = u->zoneFZT_QD.Zones(0, 1);
  EXPECT_EQ(qd[1].n, 0);
  EXPECT_EQ(qd[1].RelCellSum, 2);
  EXPECT_EQ(qd[3].rel, 0.5);
  EXPECT_EQ(u->zoneFZT_QD.Zones(1, 2)[2].zonenwert, 2);
  EXPECT_EQ(u->zoneFZT_QD.Zones(1, 2)[2].rel, 0) << "tracers carry no shares";
  EXPECT_EQ(u->FlowTimeZoneOfCell(2, 2), 3);
  u->SetImmediateRunoff(1);
  EXPECT_EQ(u->FlowTimeZoneOfCell(2, 2), 1);
}

TEST_F(RunoffConcentration, NonPositiveFlowTimesAreReportedOnce) {
  ScopedTestCwd cwd("runoff_non_positive");
  PublishFlowTimes({{0, -60, 0, N}, {N, 60, N, 60}, {N, N, N, N}});
  world_.zone_grid[2][3] = N;
  world_.zone_grid[3][1] = N;
  auto u = Unsatzon();
  ASSERT_EQ(InitTracerGrids(*u), 0);
  const std::string text = capture_.Text();
  const auto first = text.find("(0 or less)");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("(0 or less)", first + 1), std::string::npos);
  EXPECT_EQ(flow_times_[1][2], 1);
}

TEST_F(RunoffConcentration, WithoutFlowTimeGridAllWaterUsesZoneOne) {
  ScopedTestCwd cwd("runoff_no_grid");
  auto u = Unsatzon(1);
  ASSERT_EQ(InitTracerGrids(*u), 0);
  EXPECT_EQ(u->maxzeit, (std::vector<double>{0, 1, 1, 1}));
  EXPECT_EQ(u->zoneFZT_QD.Zones(0, 2)[1].rel, 1);
  EXPECT_EQ(u->zoneFZT_QI.Zones(1, 3)[1].rel, 1);
  const std::string log = ReadFile(cwd.Dir() / "modell_0.log");
  EXPECT_EQ(log.substr(log.find("flow time distribution")),
            "flow time distribution will not be calculated since no flow time grid was provided\n");
  EXPECT_EQ(u->FlowTimeZoneOfCell(1, 1), 1);
}

TEST_F(RunoffConcentration, FlowTimeGridErrors) {
  ScopedTestCwd cwd("runoff_errors");
  // Every cell of subbasin 7 takes at least two steps: its first zone has no cells.
  PublishFlowTimes({{7200, 7300, 60, N}, {N, 60, 60, 60}, {60, N, N, N}});
  auto u = Unsatzon();
  EXPECT_EQ(InitTracerGrids(*u), 61);
  EXPECT_TRUE(Logged("in flow-travel-time grid: the first time zone of subbasin 3 has no cells!"));

  // All cells of subbasin 7 belong to another instance: no cell gives it a distribution.
  PublishFlowTimes({{60, 60, 60, N}, {N, 60, 60, 60}, {60, N, N, N}});
  Matrix regions(1, 3, 4);
  regions[1][1] = regions[1][2] = 1;
  world_.Publish(900, "MPIRegions", "regions.asc", &regions);
  auto other = Unsatzon();
  EXPECT_EQ(InitTracerGrids(*other), 6);
  EXPECT_TRUE(Logged("all cells in flowtimes.asc, subbasin 7 are NODATA!"));
}

TEST_F(RunoffConcentration, InitialTotalRunoffIsTheMeanInitialBaseflow) {
  ScopedTestCwd cwd("runoff_initial");
  // Subbasin 1 (code 3): table at the surface, baseflow Q0. Subbasin 2 (code 5): tables 1, 2 and
  // 3 m deep with a recession of ln 2 per m: Q0 (1/2 + 1/4 + 1/8) / 3. Subbasin 3: kelsqlat 0.
  const double d[3][4] = {{-7, -7, 0, N}, {N, 0, -1, -2}, {-3, N, N, N}};
  auto u = Unsatzon();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) u->GroundwaterDistance[r + 1][c + 1] = d[r][c];
  const Matrix& baseflow = u->Baseflow;
  u->QBRedFactor = {0, 2, 3, 0.5};
  u->kelsqlat = {0, 0.1, std::log(2.0), 0};
  ASSERT_EQ(InitTracerGrids(*u), 0);
  const auto& qg = *u->GetQg();
  EXPECT_DOUBLE_EQ(qg[0][1], 2);
  EXPECT_DOUBLE_EQ(qg[0][2], 3 * (0.5 + 0.25 + 0.125) / 3);
  EXPECT_DOUBLE_EQ(qg[0][3], 0.5);
  EXPECT_DOUBLE_EQ(baseflow[2][4], 0.75) << "the cells' baseflow follows their table";

  // With the groundwater model the cells' baseflow stays as it is.
  auto gw = Unsatzon();
  gw->Baseflow.Fill(1.5);
  Matrix aquifer(1, 3, 4);
  world_.Publish(901, "aquifer_thickness_1", "aquifer.asc", &aquifer);
  world_.Publish(902, "gw_storage_coeff_1", "storage.asc", &aquifer);
  gw->GroundwaterSwitch = 1;
  ASSERT_EQ(InitTracerGrids(*gw), 0);
  EXPECT_DOUBLE_EQ((*gw->GetQg())[0][2], 1.5);
  ASSERT_NE(gw->GetRiverflowTable(), nullptr);
  EXPECT_EQ(gw->GetRiverflowTable()->size(), 4u);
  const int gwin = world_.store.IndexOf("river_infiltration");
  ASSERT_GT(gwin, 0);
  EXPECT_EQ((*world_.store[gwin].Data)[1][1], 0);
  EXPECT_EQ((*world_.store[gwin].Data)[1][4], N);
  EXPECT_GT(world_.store.IndexOf("river_exfiltration"), gwin);
  EXPECT_EQ(u->GetRiverflowTable(), nullptr) << "only with the groundwater model";
}

TEST_F(RunoffConcentration, SubbasinRunoffThroughZonesAndStorages) {
  ScopedTestCwd cwd("runoff_step");
  auto u = Unsatzon(1);
  ASSERT_EQ(InitTracerGrids(*u), 0);
  // One step: every cell of subbasin 2 (three cells, weight 1) delivers 1 mm of direct runoff and
  // 0.5 mm of interflow in each of the 4 sub-steps; subbasin 3's cells are half glacierized.
  u->PrepareStep(1, 1, 1, 2021);
  for (int s = 0; s < 4; ++s) {
    for (int cell = 0; cell < 3; ++cell) u->DeliverCellRunoff(2, 1, 1.0, 0.5, 0, 1);
    for (int cell = 0; cell < 2; ++cell) u->DeliverCellRunoff(3, 1, 2.0, 0.0, 0.5, 1);
  }
  u->zoneFZT_QD.Add(1, 2, 1, 12.0, 3, 3.0);  // tracer 1: value 4 in the zone
  u->ConcentrateRunoff(1, 1, 1, 2021);
  // The zone holds the sum of the sub-step values: 4 mm direct runoff, 2 mm interflow.
  EXPECT_DOUBLE_EQ(u->QD[0][2], 4.0);
  EXPECT_DOUBLE_EQ(u->QI[0][2], 2.0);
  const double m = std::exp(-60.0 / 120);
  const double o = std::exp(-60.0 / 240);
  EXPECT_DOUBLE_EQ(u->QDd[0][2], 4.0 * (1 - m));
  EXPECT_DOUBLE_EQ(u->QIi[0][2], 2.0 * (1 - o));
  EXPECT_DOUBLE_EQ(u->QD[1][2], 4.0);
  EXPECT_DOUBLE_EQ(u->QDd[1][2], 4.0) << "an empty storage takes the value of its inflow";
  // Glacierized shares add weight only: per sub-step the soil half of each cell gives 2 mm * 0.5
  // over the whole cell, so the step's 4 sub-steps sum to 4 mm.
  EXPECT_DOUBLE_EQ(u->QD[0][3], 4.0);
  EXPECT_DOUBLE_EQ(u->Qg[0][2], u->QDd[0][2] + u->QIi[0][2] + u->QBb[0][2]);
  EXPECT_EQ(u->Qg[0][1], 0) << "a subbasin without deliveries gives no runoff";

  // Second step without new water: the storages recede.
  const double qdd = u->QDd[0][2];
  u->PrepareStep(2, 1, 1, 2021);
  u->ConcentrateRunoff(2, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(u->QDd[0][2], m * qdd);
  EXPECT_EQ(u->QDd[1][2], 4.0) << "the storage keeps its tracer value while receding";

  // Immediate runoff: the storages pass their inflow straight through.
  u->SetImmediateRunoff(1);
  u->PrepareStep(3, 1, 1, 2021);
  for (int cell = 0; cell < 3; ++cell) u->DeliverCellRunoff(2, 1, 1.0, 0.25, 0, 1);
  u->ConcentrateRunoff(3, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(u->QDd[0][2], u->QD[0][2]);
  EXPECT_DOUBLE_EQ(u->QIi[0][2], u->QI[0][2]);
  EXPECT_DOUBLE_EQ(u->QI[0][2], 1.0);
}

}  // namespace

}  // namespace runoff_concentration_test
