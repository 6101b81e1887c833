#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_table_test {

// A column over a water table against the fine-grid Richards solution of
// tests/fixtures/soilwater/make_table_reference.py (table_reference.txt): Carsel-Parrish loam and
// sandy loam in a basin's layering (10 x 0.1 m over 4 x 0.25 m) and in thin layers (20 x 0.05 m
// over 4 x 0.25 m), a cold start hydrostatic above a table in the middle of layer 8 or 16, closed
// bottom, no evapotranspiration, no baseflow; 40 mm in 6 h at hourly steps, then dry hours. At 1,
// 2 and 5 days after the rain: the contents of the four layers above the table's layer, as changes
// from the start (the model's start takes each layer's content at its mid-point suction, the
// reference the layer's mean), within a bound per soil. The groundwater layer's head is the table
// height, and the table comes from the layer's content by a rule of its own (linear between field
// capacity and saturation): in sandy loam, whose capillary fringe that rule misses most, the
// groundwater layer and the layers over it take the rain's water later than the reference does
// (up to 0.044 m3/m3 behind it a day or two after the rain, 0.015 after five days); loam follows
// within 0.01. The table's depth and the booked recharge are
// printed beside the reference's, not held: the table comes from the groundwater layer's content
// by its own rule (linear between field capacity and saturation), which puts it up to 0.12 m above
// the reference's over a capillary fringe, and the recharge follows that table.

namespace {

using soil_test::UniformSoil;

constexpr UniformSoil kSandyLoam{0.065, 0.41, 7.5, 1.89, 1.23e-5};
// m3/m3
constexpr double kLoamBound = 0.01;
constexpr double kSandyLoamBound = 0.05;

struct Row {
  std::string kind, soil, layering;
  int day = 0;
  double table_m = 0, recharge_mm = 0;
  std::vector<double> theta;  // layers table_layer-4 .. table_layer
};

std::vector<Row> ReadReference() {
  std::vector<Row> rows;
  for (std::istringstream& in : soil_test::ReferenceLines("table_reference.txt")) {
    Row r;
    in >> r.kind;
    if (r.kind != "start" && r.kind != "rain") continue;
    in >> r.soil >> r.layering >> r.day >> r.table_m >> r.recharge_mm;
    double x = 0;
    while (in >> x) r.theta.push_back(x);
    rows.push_back(r);
  }
  return rows;
}

struct State {
  double table_m = 0, recharge_mm = 0;
  std::vector<double> theta;
};

// The model's column driven hour by hour; the state at the start and 1, 2 and 5 days after the rain.
std::vector<State> RunModel(const UniformSoil& p, const std::vector<double>& layers_m, int table_layer, int method) {
  const SoilTypeRecord soil = soil_test::LayeredSoil(p, layers_m);
  SoilColumn c;
  soil_test::MakeColdStartColumn(c, soil, table_layer - 1);
  SoilColumnSettings s;
  s.time_step_min = 60;
  s.method = method;
  s.min_dynamic_step_s = 300;
  const SoilColumnSolver solver(s);
  std::vector<State> out;
  double recharge_mm = 0;
  const auto take = [&] {
    State st;
    st.table_m = -c.gw_distance_m;
    st.recharge_mm = recharge_mm;
    for (int j = table_layer - 4; j <= table_layer; ++j) st.theta.push_back(c.theta[static_cast<std::size_t>(j)]);
    out.push_back(st);
  };
  take();
  int hour = 0;
  for (int day : {1, 2, 5}) {
    for (; hour < 6 + 24 * day; ++hour) {
      c.water_input_mm = hour < 6 ? 40.0 / 6 : 0.0;
      solver.Solve(c);
      recharge_mm += c.recharge;
    }
    take();
  }
  return out;
}

TEST(SoilColumnOverTable, LayersAboveTheTableFollowTheRichardsSolution) {
  const std::vector<Row> rows = ReadReference();
  ASSERT_EQ(rows.size(), 16U);
  std::vector<double> basin(10, 0.1), thin(20, 0.05);
  for (int k = 0; k < 4; ++k) {
    basin.push_back(0.25);
    thin.push_back(0.25);
  }
  for (std::size_t i = 0; i < rows.size(); i += 4) {
    const Row& start = rows[i];
    const bool is_thin = start.layering == "thin";
    const int table_layer = is_thin ? 16 : 8;
    const UniformSoil& p = start.soil == "loam" ? soil_test::kLoam : kSandyLoam;
    const double bound = start.soil == "loam" ? kLoamBound : kSandyLoamBound;
    for (int method : {2, 3}) {
      const std::vector<State> model = RunModel(p, is_thin ? thin : basin, table_layer, method);
      for (std::size_t k = 1; k <= 3; ++k) {
        const Row& ref = rows[i + k];
        std::printf(
            "%s %s method %d day %d: recharge %.2f mm (reference %.2f), table %.3f m (%.3f), change of "
            "layers %d..%d:",
            ref.soil.c_str(), ref.layering.c_str(), method, ref.day, model[k].recharge_mm, ref.recharge_mm,
            model[k].table_m, ref.table_m, table_layer - 4, table_layer);
        for (std::size_t j = 0; j < ref.theta.size(); ++j) {
          std::printf(" %+.4f (%+.4f)", model[k].theta[j] - model[0].theta[j], ref.theta[j] - start.theta[j]);
        }
        std::printf("\n");
        // The table's own layer is saturated in the model's start, half of it in the reference's.
        for (std::size_t j = 0; j + 1 < ref.theta.size(); ++j) {
          EXPECT_NEAR(model[k].theta[j] - model[0].theta[j], ref.theta[j] - start.theta[j], bound)
              << ref.soil << " " << ref.layering << " method " << method << " day " << ref.day << " layer "
              << table_layer - 4 + static_cast<int>(j);
        }
      }
    }
  }
}

}  // namespace

}  // namespace soil_column_table_test
