// Exchange of water between river cells' soil columns and the rivers of their subbasins.
#include "subsurface/river_exchange.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <vector>

#include "framework/log_capture.h"

namespace river_exchange_test {

namespace {

// Three 0.5 m layers under a surface at 100 m; the river bed 0.8 m deep lies in layer 2 (99.2 m).
struct Column {
  std::array<double, 4> heights{100, 99.5, 99, 98.5};
  std::array<double, 4> theta{0, 0.35, 0.3, 0.3};
  std::array<double, 4> fc{0, 0.2, 0.2, 0.2};
  std::array<double, 4> sat{0, 0.4, 0.4, 0.4};
  std::array<double, 4> head{0, 99.6, 99.1, 98.8};
  std::array<double, 4> source{}, sink{};

  RiverExchange::Cell Cell(double distance_m, int table_layer) const {
    RiverExchange::Cell c;
    c.interaction = 2;
    c.river_depth_m = 0.8;
    c.river_width_m = 10;
    c.kolmation_per_s = 1e-5;
    c.linked = true;
    c.cell_size_m = 100;
    c.groundwater_distance_m = distance_m;
    c.groundwater_layer = table_layer;
    c.step_s = 600;
    c.heights = heights;
    c.theta_start = theta;
    c.theta_relaxed = theta;
    c.theta_fc = fc;
    c.theta_sat = sat;
    c.hydraulic_head = head;
    c.river_flow_m3s = 2;
    c.river_speed_m_s = 1;
    return c;
  }
};

TEST(RiverExchange, RiverBedLayerIsWhereTheSummedThicknessReachesTheDepth) {
  const std::array<double, 4> z{100, 99.5, 99, 98.5};
  EXPECT_EQ(RiverExchange::RiverBedLayer(z, 0.3), 1);
  EXPECT_EQ(RiverExchange::RiverBedLayer(z, 0.5), 1);
  EXPECT_EQ(RiverExchange::RiverBedLayer(z, 0.8), 2);
  EXPECT_EQ(RiverExchange::RiverBedLayer(z, 4.0), 3) << "deeper than the column: the last layer";
}

TEST(RiverExchange, ExchangeOfOneCell) {
  struct Case {
    const char* what;
    void (*change)(RiverExchange::Cell&, Column&);
    double distance_m;
    int table_layer;
    double available_m3s;
    std::array<double, 4> source, sink;  // m/s
  } cases[] = {
      // Table 0.5 m above the bed: k (G - E) w / c = 1e-5 * 0.5 * 10 / 100, all from layer 1.
      {"exfiltration", [](RiverExchange::Cell&, Column&) {}, -0.3, 1, 1e9, {}, {0, 5e-7, 0, 0}},
      // Layer 1 holds nothing above field capacity; layer 2 gives its 0.01 over the 0.3 m between
      // bed and table in 600 s, less than the 5e-5 wanted.
      {"exfiltration limited by the water above field capacity",
       [](RiverExchange::Cell& c, Column& col) {
         c.kolmation_per_s = 1e-3;
         col.theta[1] = 0.2;
         col.theta[2] = 0.21;
       },
       -0.3, 1, 1e9, {}, {0, 0, 0.01 * 0.3 / 600, 0}},
      // Table below the bed: (E + y - H_bed) k w c = (99.2 + 0.2 - 99.1) * 1e-5 * 10 * 100 m3/s
      // over 100 m * 100 m, into the table layer 3 first.
      {"infiltration", [](RiverExchange::Cell&, Column&) {}, -1.2, 3, 1e9, {0, 0, 0, 3e-7}, {}},
      {"infiltration capped by the river", [](RiverExchange::Cell&, Column&) {}, -1.2, 3, 1e-3, {0, 0, 0, 1e-7},
       {}},
      {"river speed 0: water depth 0", [](RiverExchange::Cell& c, Column&) { c.river_speed_m_s = 0; }, -1.2, 3,
       1e9, {0, 0, 0, 1e-7}, {}},
      {"river used up", [](RiverExchange::Cell&, Column&) {}, -1.2, 3, 0, {}, {}},
      // Layer 3 is nearly saturated: it takes its free pores, layer 2 the rest.
      {"infiltration limited by the free pores",
       [](RiverExchange::Cell&, Column& col) { col.theta[3] = 0.4 - 6e-6; }, -1.2, 3, 1e9,
       {0, 0, 3e-7 - 6e-6 * 0.5 / 600, 6e-6 * 0.5 / 600}, {}},
      {"parameter 1: exfiltration only", [](RiverExchange::Cell& c, Column&) { c.interaction = 1; }, -1.2, 3, 1e9,
       {}, {}},
      {"parameter 1 still exfiltrates", [](RiverExchange::Cell& c, Column&) { c.interaction = 1; }, -0.3, 1, 1e9,
       {}, {0, 5e-7, 0, 0}},
      {"no river link: no infiltration", [](RiverExchange::Cell& c, Column&) { c.linked = false; }, -1.2, 3, 1e9,
       {}, {}},
      {"interaction off", [](RiverExchange::Cell& c, Column&) { c.interaction = 0; }, -0.3, 1, 1e9, {}, {}},
      {"no river width", [](RiverExchange::Cell& c, Column&) { c.river_width_m = 0; }, -0.3, 1, 1e9, {}, {}},
      {"no river depth", [](RiverExchange::Cell& c, Column&) { c.river_depth_m = 0; }, -0.3, 1, 1e9, {}, {}},
      {"flooded lake cell",
       [](RiverExchange::Cell& c, Column&) {
         c.lake_switch = 1;
         c.lake_cell = true;
         c.ponding_mm = 1;
       },
       -0.3, 1, 1e9, {}, {}},
      {"lake cell with little ponding",
       [](RiverExchange::Cell& c, Column&) {
         c.lake_switch = 1;
         c.lake_cell = true;
         c.ponding_mm = 0.5;
       },
       -0.3, 1, 1e9, {}, {0, 5e-7, 0, 0}},
      {"lake switch 2", [](RiverExchange::Cell& c, Column&) { c.lake_switch = 2; }, -0.3, 1, 1e9, {}, {}},
  };
  for (const Case& c : cases) {
    Column col;
    col.source.fill(9);
    col.sink.fill(9);
    RiverExchange::Cell cell = col.Cell(c.distance_m, c.table_layer);
    c.change(cell, col);
    double infiltration = -1, exfiltration = -1;
    RiverExchange::Compute(cell, c.available_m3s, col.source, col.sink, infiltration, exfiltration);
    double in_sum = 0, ex_sum = 0;
    for (int k = 0; k <= 3; ++k) {
      EXPECT_NEAR(col.source[k], c.source[k], 1e-18) << c.what << " layer " << k;
      EXPECT_NEAR(col.sink[k], c.sink[k], 1e-18) << c.what << " layer " << k;
      in_sum += c.source[k];
      ex_sum += c.sink[k];
    }
    EXPECT_NEAR(infiltration, in_sum, 1e-18) << c.what;
    EXPECT_NEAR(exfiltration, ex_sum, 1e-18) << c.what;
  }
}

TEST(RiverExchange, ReservationCountsEachInternalStepsShareOfTheStep) {
  riverflow_table river;
  river.flowm3s = 1.0;
  river.infiltration_taken = 0.4;
  // An internal step of a quarter of the model step may draw at four times the rate left.
  EXPECT_DOUBLE_EQ(RiverExchange::RemainingRate(river, 0.25), 2.4);
  EXPECT_DOUBLE_EQ(RiverExchange::Reserve(river, 2.0, 0.25), 2.0);
  EXPECT_DOUBLE_EQ(river.infiltration_taken, 0.9) << "the step-mean share of the rate";
  EXPECT_DOUBLE_EQ(RiverExchange::Reserve(river, 2.0, 0.25), 0.4);
  EXPECT_DOUBLE_EQ(river.infiltration_taken, 1.0);
  EXPECT_EQ(RiverExchange::Reserve(river, 1.0, 0.25), 0) << "a used-up river gives nothing";
  EXPECT_EQ(RiverExchange::RemainingRate(river, 0.25), 0);

  // A cell that wanted more than is left takes less, proportionally in every layer.
  riverflow_table small;
  small.flowm3s = 0.001;
  std::array<double, 4> source{0, 0, 4e-7, 1e-7};
  double infiltration = 5e-7;  // m/s over 100 m x 100 m: 5e-3 m3/s wanted, 1e-3 left
  RiverExchange::Commit(small, 1.0, 100, source, infiltration);
  EXPECT_DOUBLE_EQ(infiltration, 1e-7);
  EXPECT_DOUBLE_EQ(source[2], 0.8e-7);
  EXPECT_DOUBLE_EQ(source[3], 0.2e-7);
  EXPECT_DOUBLE_EQ(small.infiltration_taken, 0.001);
}

// Many cells of one subbasin draw on its river at 4 threads: together they never take more than
// the river holds, and what the record books is what the cells got.
TEST(RiverExchange, ManyCellsNeverOverdrawOneRiver) {
  constexpr int kCells = 4000;
  constexpr int kInternalSteps = 5;
  riverflow_table river;
  river.flowm3s = 3.0;
  std::vector<double> granted(kCells, 0.0);
  const double share = 1.0 / kInternalSteps;
  for (int step = 0; step < kInternalSteps; ++step) {
#pragma omp parallel for num_threads(4) schedule(dynamic, 7)
    for (int cell = 0; cell < kCells; ++cell) {
      const double available = RiverExchange::RemainingRate(river, share);
      const double wanted = std::min(0.001 * (1 + cell % 5), available);
      granted[static_cast<std::size_t>(cell)] += RiverExchange::Reserve(river, wanted, share) * share;
    }
  }
  double total = 0;
  for (double g : granted) total += g;
  EXPECT_LE(river.infiltration_taken, river.flowm3s * (1 + 1e-12));
  EXPECT_NEAR(total, river.infiltration_taken, 1e-9);
  EXPECT_NEAR(total, 3.0, 1e-9) << "the cells wanted 12 m3/s in all: the whole river is taken";
}

TEST(RiverExchange, RiverLinksNameSubbasins) {
  const std::vector<int> code_map{0, 0, 0, 1, 0, 2, 0, 3};  // codes 3, 5, 7
  EXPECT_EQ(RiverExchange::SubbasinOfLink(3, code_map, 3), 1);
  EXPECT_EQ(RiverExchange::SubbasinOfLink(7, code_map, 3), 3) << "a code above the subbasin count is still a code";
  for (int bad : {0, -1, 4, 8, 99}) EXPECT_EQ(RiverExchange::SubbasinOfLink(bad, code_map, 3), 0) << bad;

  LogCapture capture;
  EXPECT_EQ(CodeThrown([&] { RiverExchange::ReportInvalidLink(*capture.log, 4); }), 199);
  EXPECT_NE(capture.Text().find("There is a river link \"4\" from the river link grid\nwhich is not valid for the "
                                "current routing structure -> there is no routing \ndescription for a river with code 4"
                                "\nPlease check your River link grid if there are cells defined as routing link 4 and "
                                "replace those values by nodata (-9999).\n"),
            std::string::npos)
      << capture.Text();
}

}  // namespace

}  // namespace river_exchange_test
