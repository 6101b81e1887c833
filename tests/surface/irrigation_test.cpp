// Irrigation: the amount of a cell by its rule (a table of cases), the sharing of the surface-water
// demand among reservoirs and rivers (the mended faults), and one step of the submodel on the
// three-zone world with its grids, statistics and water balance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/log_capture.h"
#include "surface/irrigation_cell.h"
#include "surface/irrigation_model.h"
#include "surface/irrigation_supply.h"
#include "temp_dir.h"

namespace irrigation_test {

namespace {

IrrigationRule Schedule(int method, int origin, std::vector<std::array<double, 3>> dates) {
  IrrigationRule r;
  r.method = method;
  r.origin = origin;
  r.tabcnt = static_cast<int>(dates.size());
  r.months.assign(1, 0);
  r.days.assign(1, 0);
  r.amounts.assign(1, 0);
  for (const auto& d : dates) {
    r.months.push_back(static_cast<std::int64_t>(d[0]));
    r.days.push_back(static_cast<std::int64_t>(d[1]));
    r.amounts.push_back(d[2]);
  }
  return r;
}

IrrigationRule OnDemand(int method, int origin, double min_ratio = 0) {
  IrrigationRule r;
  r.method = method;
  r.origin = origin;
  r.MinETRratio = min_ratio;
  return r;
}

TEST(IrrigationRules, AmountOfACellByItsRule) {
  const IrrigationRule dates = Schedule(1, 2, {{4, 15, 20}, {5, 1, 30}, {4, 15, 99}});
  const IrrigationRule generated = Schedule(2, 1, {{6, 25, 15}, {6, 29, 15}});
  const IrrigationRule suction = OnDemand(3, 2);
  const IrrigationRule ratio = OnDemand(4, 1, 0.7);
  const IrrigationRule other = OnDemand(7, 2);
  const IrrigationRule none = OnDemand(0, 2);
  // Root zone 0.5 m between 0.20 (low) and 0.30 (high); 0.1 * 0.5 m * 1000 = 50 mm to fill up.
  const auto soil = [](double sb, double ratio_value = 1) { return IrrigationSoilState{sb, 0.20, 0.30, 0.5, ratio_value}; };
  const struct {
    const char* what;
    const IrrigationRule& rule;
    double previous, dt;
    IrrigationSoilState soil;
    std::int64_t month, day;
    double expected;
  } cases[] = {
      {"date in the table, daily", dates, 0, 1440, soil(0.1), 4, 15, 20},
      {"the first of two equal dates", dates, 7, 1440, soil(0.1), 4, 15, 20},
      {"second date, hourly: a day's amount spread", dates, 0, 60, soil(0.1), 5, 1, 30.0 / 24},
      {"no date today", dates, 5, 1440, soil(0.1), 4, 16, 0},
      {"same day, other month", dates, 5, 1440, soil(0.1), 6, 15, 0},
      {"generated schedule", generated, 0, 1440, soil(0.1), 6, 29, 15},
      {"suction: start fills up, daily", suction, 0, 1440, soil(0.15), 7, 1, 75},
      {"suction: start, hourly", suction, 0, 60, soil(0.15), 7, 1, 75.0 / 24},
      {"suction: below low, event goes on", suction, 3, 60, soil(0.15), 7, 1, 3},
      {"suction: below low, daily keeps the amount", suction, 3, 1440, soil(0.15), 7, 1, 3},
      {"suction: between thresholds, hourly goes on", suction, 3, 60, soil(0.25), 7, 1, 3},
      {"suction: between thresholds, daily stops", suction, 3, 1440, soil(0.25), 7, 1, 0},
      {"suction: high reached, hourly stops", suction, 3, 60, soil(0.30), 7, 1, 0},
      {"suction: between thresholds, nothing going on", suction, 0, 60, soil(0.25), 7, 1, 0},
      {"ratio: below the minimum starts", ratio, 0, 1440, soil(0.25, 0.5), 7, 1, 25},
      {"ratio: above the minimum, hourly goes on", ratio, 2, 60, soil(0.25, 0.9), 7, 1, 2},
      {"ratio: above the minimum, daily stops", ratio, 2, 1440, soil(0.25, 0.9), 7, 1, 0},
      {"ratio: a wet soil asks for nothing", ratio, 0, 1440, soil(0.35, 0.5), 7, 1, 0},
      {"other method keeps the grid's amount", other, 4.5, 60, soil(0.1), 7, 1, 4.5},
      {"method below 1", none, 4.5, 60, soil(0.1), 4, 15, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(IrrigationAmountByRule(c.rule, c.previous, c.soil, c.dt, c.month, c.day), c.expected, 1e-12) << c.what;
  }
}

// A suction-controlled event: with daily steps each step decides anew, with hourly steps the start
// rate goes on until the soil reaches its upper threshold; a day of the hourly event gives what one
// daily step gives while the soil stays below the threshold.
TEST(IrrigationRules, DailyAgainstHourly) {
  const IrrigationRule suction = OnDemand(3, 2);
  const IrrigationSoilState dry{0.15, 0.20, 0.30, 0.5, 1};
  const double daily = IrrigationAmountByRule(suction, 0, dry, 1440, 7, 1);
  double hourly_sum = 0, a = 0;
  for (int h = 0; h < 24; ++h) {
    a = IrrigationAmountByRule(suction, a, dry, 60, 7, 1);
    hourly_sum += a;
  }
  EXPECT_NEAR(hourly_sum, daily, 1e-9);
  // Above the lower threshold the hourly event continues at the start rate, the daily one stops.
  IrrigationSoilState wetter = dry;
  wetter.sb = 0.22;
  EXPECT_DOUBLE_EQ(IrrigationAmountByRule(suction, a, wetter, 60, 7, 1), daily / 24);
  EXPECT_EQ(IrrigationAmountByRule(suction, daily, wetter, 1440, 7, 2), 0.0);
}

// Demand records of n subbasins: weighted sums, weight sums and area fractions; entry 0 the area.
IrrigationDemand Demand(double area_km2, std::vector<std::array<double, 3>> subbasins) {
  IrrigationDemand d(1);
  d[0].area_fraction = area_km2;
  for (const auto& s : subbasins) {
    ZoneRecord z;
    z.cell_count = s[0];
    z.weight_sum = s[1];
    z.area_fraction = s[2];
    d.push_back(z);
  }
  return d;
}

// Faults mended: an empty subbasin has no demand (not 0/0); the reservoirs serve first; a covered
// subbasin is never short; the river fraction is the share of the rest the river gives.
TEST(IrrigationSupply, ReservoirsFirstThenTheOwnRiver) {
  IrrigationDemand demand = Demand(10, {{6, 2, 0.2}, {0, 0, 0.3}, {4, 1, 0.5}, {2, 2, 0.0}});
  std::vector<double> river{0, 1, 7, 1, 5}, reservoirs{0, 0, 3, 5, 0.5};
  const std::vector<int> downstream{0, 0, 0, 0, 0};
  const SurfaceWaterShares s = ShareSurfaceWater(demand, river, reservoirs, downstream, nullptr, 60);
  // 1: 3 mm demand, 1 from the river: short by two thirds.
  EXPECT_DOUBLE_EQ(s.demand[1], 3.0);
  EXPECT_DOUBLE_EQ(s.river[1], 1.0);
  EXPECT_DOUBLE_EQ(s.fraction[1], 1.0 / 3);
  EXPECT_DOUBLE_EQ(s.share[1], 1.0 / 3);
  // 2: no cells: no demand, nothing taken, not short.
  EXPECT_EQ(s.demand[2], 0.0);
  EXPECT_EQ(s.reservoir[2], 0.0);
  EXPECT_EQ(s.river[2], 0.0);
  EXPECT_EQ(s.share[2], 1.0);
  EXPECT_FALSE(std::isnan(river[2]));
  // 3: the reservoirs cover it all; the river gives nothing and is not asked.
  EXPECT_DOUBLE_EQ(s.reservoir[3], 4.0);
  EXPECT_EQ(s.river[3], 0.0);
  EXPECT_EQ(s.share[3], 1.0);
  // 4: half a mm from the reservoirs, the rest from the river.
  EXPECT_DOUBLE_EQ(s.reservoir[4], 0.5);
  EXPECT_DOUBLE_EQ(s.river[4], 0.5);
  EXPECT_EQ(s.share[4], 1.0);
  // Handed back: river fractions and reservoir water taken.
  EXPECT_EQ(river, (std::vector<double>{0, 1.0 / 3, 1, 1, 1}));
  EXPECT_EQ(reservoirs, (std::vector<double>{0, 0, 0, 4, 0.5}));
}

// Two tributaries 1 and 2 drain into 3, 3 into 4: each tributary's withdrawal lowers its own river
// and every river below it once, by what was taken; a headwater pays too. A discharge that would
// fall below 0 becomes 0; a river record without a stretch is left alone.
TEST(IrrigationSupply, EachRiverPaysItsOwnWithdrawalOnceDownstream) {
  const double area = 36;  // km2; 1 mm over 1 km2 per 60 min is 1/3.6 m3/s
  IrrigationDemand demand = Demand(area, {{2, 1, 1.0 / 36}, {5, 1, 2.0 / 36}, {9, 1, 3.0 / 36}, {0, 0, 30.0 / 36}});
  std::vector<double> river{0, 10, 3, 10, 10}, reservoirs(5, 0.0);
  const std::vector<int> downstream{0, 3, 3, 4, 0};
  RiverflowTable table(5);
  for (auto& r : table) {
    r.stretch = 1;
    r.area = 2;
    r.flowm3s = 10;
  }
  table[2].flowm3s = 0.5;
  table[4].stretch = 0;
  const SurfaceWaterShares s = ShareSurfaceWater(demand, river, reservoirs, downstream, &table, 60);
  EXPECT_DOUBLE_EQ(s.river[1], 2.0);
  EXPECT_DOUBLE_EQ(s.river[2], 3.0) << "3 of the 5 mm asked";
  EXPECT_DOUBLE_EQ(s.share[2], 0.6);
  // 3 had 10 mm; 1 and 2 took 2 mm over 1/36 and 3 mm over 2/36 of the basin: 8/3 mm over 3/36.
  EXPECT_DOUBLE_EQ(s.river[3], 10 - 8.0 / 3);
  EXPECT_DOUBLE_EQ(river[3], (10 - 8.0 / 3) / 9) << "the fraction of its 9 mm";
  const double m3s_1 = 2.0 * 1 / 3.6, m3s_2 = 3.0 * 2 / 3.6, m3s_3 = (10 - 8.0 / 3) * 3 / 3.6;
  EXPECT_NEAR(table[1].flowm3s, 10 - m3s_1, 1e-12) << "a headwater pays its withdrawal";
  EXPECT_EQ(table[2].flowm3s, 0.0) << "never below 0";
  EXPECT_EQ(table[2].flow_mm[0], 0.0);
  EXPECT_NEAR(table[3].flowm3s, 10 - m3s_1 - m3s_2 - m3s_3, 1e-12) << "both tributaries and its own, once each";
  EXPECT_NEAR(table[3].flow_mm[0], table[3].flowm3s / 2 * 60 * 0.06, 1e-12);
  EXPECT_EQ(table[4].flowm3s, 10.0) << "no stretch: the record is not touched";
  EXPECT_EQ(river[4], 1.0) << "no demand at the outlet";
}

// Served upstream first, whatever the index order: a tributary with the higher index takes its
// water before the subbasin it drains into.
TEST(IrrigationSupply, UpstreamBeforeDownstream) {
  IrrigationDemand demand = Demand(10, {{4, 1, 0.5}, {4, 1, 0.5}});
  std::vector<double> river{0, 4, 4}, reservoirs(3, 0.0);
  const std::vector<int> downstream{0, 0, 1};  // 2 drains into 1
  const SurfaceWaterShares s = ShareSurfaceWater(demand, river, reservoirs, downstream, nullptr, 60);
  EXPECT_DOUBLE_EQ(s.river[2], 4.0);
  EXPECT_DOUBLE_EQ(s.river[1], 0.0) << "the tributary took the water it would have received";
  EXPECT_DOUBLE_EQ(s.share[1], 0.0);
}

class IrrigationStep : public ::testing::Test {
 protected:
  static constexpr double N = -9999;

  IrrigationStep() : cwd_("irrigation_step") {
    // Zone (3,1) becomes zone 0: inside the domain, in no subbasin.
    world_.zone_grid[3][1] = 0;
    rules_.resize(4);
    rules_[0].code = 3;
    rules_[1] = Schedule(1, 2, {{1, 1, 24}});    // 1 mm per hour from surface water
    rules_[2] = Schedule(1, 1, {{1, 1, 240}});   // 10 mm per hour from groundwater
    rules_[3] = OnDemand(3, 2);                  // suction controlled, surface water
    world_.settings.IrrigationRules = &rules_;
    const double codes[3][4] = {{1, 2, 1, N}, {N, 3, 1, 0}, {1, N, N, N}};
    for (int r = 1; r <= 3; ++r) {
      for (int c = 1; c <= 4; ++c) {
        codes_[r][c] = codes[r - 1][c - 1];
        const bool in = world_.zone_grid[r][c] != N;
        precipitation_[r][c] = in ? 0.5 : N;
        pumping_[r][c] = in ? 4 : N;
        amounts_[r][c] = in ? 0 : N;
        sb_[r][c] = 0.2;
        low_[r][c] = 0.25;
        high_[r][c] = 0.3;
        ratio_[r][c] = 1;
        root_[r][c] = 0.48;  // (0.3 - 0.2) * 0.48 m * 1000 / 24 = 2 mm per hour
      }
    }
    int index = 10;
    for (auto [name, grid] : std::vector<std::pair<const char*, Matrix*>>{
             {"precipitation", &precipitation_}, {"irrigation_codes", &codes_}, {"Max_Pumping", &pumping_},
             {"irrigation_amounts", &amounts_}, {"SB_1_grid", &sb_}, {"SBLOW_grid", &low_}, {"SBHIGH_grid", &high_},
             {"ETR2ETP", &ratio_}, {"root_depth1", &root_}}) {
      world_.Publish(index++, name, std::string(name) + ".asc", grid);
    }
  }

  std::unique_ptr<irrigationclass> Build() {
    int code = -1;
    auto irrigation = std::make_unique<irrigationclass>(
        code, capture_.log.get(), &world_.registry, 200, "irrigation",
        std::string(FLUMO_FIXTURES) + "/irrigation/component.ini", &world_.store, world_.settings, 0, nullptr,
        RankedZones{&world_.zone_grid, world_.zones, world_.code_map, 3, 7});
    EXPECT_EQ(code, 0) << capture_.Text();
    return irrigation;
  }

  double SumOver(const Matrix& grid) const {
    double sum = 0;
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 4; ++c)
        if (world_.zone_grid[r][c] != N) sum += grid[r][c];
    return sum;
  }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  ComponentWorld world_;
  IrrigationTable rules_;
  Matrix precipitation_{1, 3, 4}, codes_{1, 3, 4}, pumping_{1, 3, 4}, amounts_{1, 3, 4}, sb_{1, 3, 4}, low_{1, 3, 4},
      high_{1, 3, 4}, ratio_{1, 3, 4}, root_{1, 3, 4};
};

// Subbasin indices: 1 = zone 3 (cells (1,3), (2,2)), 2 = zone 5 ((2,3), (2,4)), 3 = zone 7 ((1,1),
// (1,2)); 7 drains into 3, 3 into 5. Zone 7 is short of river water, zone 3 has enough, zone 5 is
// served by its reservoir.
TEST_F(IrrigationStep, OneStepSharesTheWaterAndRaisesThePrecipitation) {
  auto irrigation = Build();
  PerTracerArray maxirrig(1, std::vector<double>{0, 5, 0, 0.2});
  PerTracerArray from_reservoirs(1, std::vector<double>{0, 0, 1, 0});
  RoutingTargetArrays target{std::vector<int>{0}, std::vector<int>{0, 2, 0, 1}, std::vector<int>{0, 1, 1, 1}};
  AbfrelArrays abfrel;
  RiverflowTable rivers(4);
  for (auto& r : rivers) {
    r.stretch = 1;
    r.area = 0.05;
  }
  rivers[3].flowm3s = 0.01;   // zone 7
  rivers[1].flowm3s = 0.005;  // zone 3: less than taken from it and from 7
  rivers[2].flowm3s = 0.1;    // zone 5, the outlet
  irrigation->SetRiverflowTable(&rivers);
  irrigation->SetMaxIrrigation(&maxirrig, &from_reservoirs);
  irrigation->SetRoutingTarget(&target);
  irrigation->SetAbfrel(&abfrel);
  const Matrix before = precipitation_;
  irrigation->RunStep(1, 1, 1, 2021);

  // By rule: 1 mm surface water, groundwater 10 mm capped at 4 mm, a suction start of 2 mm.
  EXPECT_NEAR(amounts_[1][1], 0.4, 1e-12) << "zone 7 gets its river's 0.2 mm of 0.5 mm asked";
  EXPECT_EQ(amounts_[1][2], 4.0) << "groundwater capped by Max_Pumping, never rescaled";
  EXPECT_EQ(amounts_[1][3], 1.0);
  EXPECT_DOUBLE_EQ(amounts_[2][2], 2.0);
  EXPECT_EQ(amounts_[2][3], 1.0);
  EXPECT_EQ(amounts_[2][4], 0.0) << "code 0: no rule";
  EXPECT_EQ(amounts_[3][1], 0.0) << "zone 0 is served by nothing";
  EXPECT_EQ(amounts_[1][4], N);
  // Water balance: what was added to the precipitation is what was taken.
  EXPECT_NEAR(SumOver(precipitation_) - SumOver(before), 8.4, 1e-12);
  EXPECT_EQ(precipitation_[3][1], 0.5);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c)
      if (world_.zone_grid[r][c] > 0) { EXPECT_DOUBLE_EQ(precipitation_[r][c], before[r][c] + amounts_[r][c]); }
  const SurfaceWaterShares& s = irrigation->LastShares;
  const std::vector<double> cells{0, 2, 2, 2};
  double surface_taken = 0;
  for (int k = 1; k <= 3; ++k) surface_taken += (s.reservoir[k] + s.river[k]) * cells[k];
  EXPECT_NEAR(surface_taken, 0.4 + 1 + 2 + 1, 1e-12) << "surface water taken over the cells";
  EXPECT_NEAR(irrigation->GroundwaterSums[3].cell_count, 4.0, 1e-12);
  // The demand record handed to routing: the sums of the step after the rescale.
  const IrrigationDemand& d = *irrigation->GetIrrigationDemand();
  EXPECT_NEAR(d[3].cell_count, 0.4, 1e-12);
  EXPECT_EQ(d[3].weight_sum, 2.0);
  EXPECT_NEAR(d[1].cell_count, 3.0, 1e-12);
  EXPECT_NEAR(d[2].cell_count, 1.0, 1e-12);
  EXPECT_EQ(d[2].weight_sum, 2.0) << "zone 0 is not counted";
  // Arrays handed back: river fractions and reservoir water taken.
  EXPECT_EQ(maxirrig[0], (std::vector<double>{0, 1, 1, 0.4}));
  EXPECT_EQ(from_reservoirs[0], (std::vector<double>{0, 0, 0.5, 0}));
  // Rivers: 7 pays 0.2 mm over 2/7 of 0.07 km2, 3 pays 1.5 mm over its 2/7 and 7's withdrawal.
  const double m3s_7 = 0.2 * 0.02 / 3.6, m3s_3 = 1.5 * 0.02 / 3.6;
  EXPECT_NEAR(rivers[3].flowm3s, 0.01 - m3s_7, 1e-15);
  EXPECT_EQ(rivers[1].flowm3s, 0.0);
  EXPECT_NEAR(rivers[2].flowm3s, 0.1 - m3s_7 - m3s_3, 1e-15);

  // The next hour: the suction event goes on at its rate while the soil is below its upper
  // threshold; the schedules give nothing on 1 January once the day has passed... and on 2 January.
  sb_[2][2] = 0.27;
  irrigation->RunStep(1, 2, 1, 2021);
  EXPECT_DOUBLE_EQ(amounts_[2][2], 2.0);
  EXPECT_EQ(amounts_[1][1], 0.0);
  sb_[2][2] = 0.3;
  irrigation->RunStep(2, 2, 1, 2021);
  EXPECT_EQ(amounts_[2][2], 0.0);

  irrigation->Release();
  const std::string sw = ReadFile(cwd_.Dir() / "sw_irrigation.tab");
  const std::string gw = ReadFile(cwd_.Dir() / "gw_irrigation.tab");
  EXPECT_NE(sw.find("irrigation water amount from  surface water [mm]_submodel:irrigation"), std::string::npos) << sw;
  EXPECT_NE(gw.find("irrigation water amount from groundwater [mm]_submodel:irrigation"), std::string::npos) << gw;
  // First row, zones 3, 5, 7: the means of the step.
  EXPECT_NE(sw.find("2021\t 1\t 1\t 1\t1.5000\t0.5000\t0.2000"), std::string::npos) << sw;
  EXPECT_NE(gw.find("2021\t 1\t 1\t 1\t0.0000\t0.0000\t2.0000"), std::string::npos) << gw;
}

// Tracers: irrigated water mixes the input concentration with that of its source (the soil store
// for groundwater, the river for surface water); without irrigation the input passes on where
// it rains, and a cell with neither rain nor irrigation gets 0.
TEST_F(IrrigationStep, TracerConcentrationOfTheWaterInput) {
  auto irrigation = Build();
  auto tracers = TestTracers(1, 10);
  Matrix input(1, 3, 4), storage(1, 3, 4);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) {
      input[r][c] = 2;
      storage[r][c] = 10;
    }
  world_.Publish(40, "concflux_tracer_1_input", "in.grd", &input);
  world_.Publish(41, "concstor_tracer_1_unsatzon_model", "store.grd", &storage);
  int code = -1;
  irrigation->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200);
  ASSERT_EQ(code, 0) << capture_.Text();
  irrigation->LinkTracerStorage();
  PerTracerArray maxirrig{{0, 5, 0, 0.2}, {0, 6, 6, 6}};
  PerTracerArray from_reservoirs{{0, 0, 1, 0}, {0, 0, 0, 0}};
  RoutingTargetArrays target{std::vector<int>{0}, std::vector<int>{0, 2, 0, 1}, std::vector<int>{0, 1, 1, 1}};
  AbfrelArrays abfrel;
  irrigation->SetMaxIrrigation(&maxirrig, &from_reservoirs);
  irrigation->SetRoutingTarget(&target);
  irrigation->SetAbfrel(&abfrel);
  precipitation_[2][4] = 0;
  irrigation->RunStep(1, 1, 1, 2021);
  const Matrix& out = irrigation->TracerStates[1].Flux;
  EXPECT_NEAR(out[1][1], (2 * 0.5 + 6 * 0.4) / 0.9, 1e-12) << "river water of zone 7";
  EXPECT_NEAR(out[1][2], (2 * 0.5 + 10 * 4.0) / 4.5, 1e-12) << "pumped groundwater";
  EXPECT_NEAR(out[2][3], (2 * 0.5 + 6 * 1.0) / 1.5, 1e-12);
  EXPECT_EQ(out[2][4], 0.0) << "neither rain nor irrigation";
  precipitation_[2][4] = 0.5;
  irrigation->RunStep(1, 2, 1, 2021);
  EXPECT_EQ(out[2][4], 2.0) << "rain only: the input concentration";
  EXPECT_EQ(out[1][1], 2.0);
  irrigation->ReleaseTracerGrids();
  irrigation->Release();
}

TEST_F(IrrigationStep, OffOrSpinUpDoesNothing) {
  for (int spin_up : {0, 1}) {
    const std::string path = spin_up ? std::string(FLUMO_FIXTURES) + "/irrigation/component.ini" : kComponentsOff;
    int code = -1;
    irrigationclass irrigation(code, capture_.log.get(), &world_.registry, 200, "irrigation", path, &world_.store,
                               world_.settings, spin_up, nullptr,
                               RankedZones{&world_.zone_grid, world_.zones, world_.code_map, 3, 7});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(irrigation.GetIrrigationDemand(), nullptr);
    irrigation.SetMaxIrrigation(nullptr, nullptr);
    irrigation.RunStep(1, 1, 1, 2021);
    EXPECT_EQ(precipitation_[1][1], 0.5);
    irrigation.Release();
  }
}

}  // namespace

}  // namespace irrigation_test
