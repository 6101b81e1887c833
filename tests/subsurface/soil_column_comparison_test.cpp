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

namespace soil_column_comparison_test {

// The comparison principle of infiltration: over the same column and period a ponded surface
// (rain of 3 Ks) never takes less water than a rain below Ks (0.5 Ks), which all enters while the
// column has room. Columns of one cell as a run drives them (one Solve per sub-step, no baseflow),
// over soils, layerings with the groundwater layer at different depths, model steps and start
// contents; every run closes its water balance.

namespace {

using soil_test::MakeSoil;
using soil_test::UniformSoil;

struct NamedSoil {
  const char* name;
  UniformSoil p;
};
// Carsel and Parrish (1988), van Genuchten-Mualem.
const NamedSoil kSoils[] = {
    {"sand", {0.045, 0.43, 14.5, 2.68, 8.25e-5}},       {"loamy_sand", {0.057, 0.41, 12.4, 2.28, 4.05e-5}},
    {"sandy_loam", {0.065, 0.41, 7.5, 1.89, 1.228e-5}}, {"loam", {0.078, 0.43, 3.6, 1.56, 2.89e-6}},
    {"silt_loam", {0.067, 0.45, 2.0, 1.41, 1.25e-6}},   {"clay", {0.068, 0.38, 0.8, 1.09, 5.56e-7}},
};

struct Layering {
  const char* name;
  std::vector<double> thickness_m;
  int saturated_below = 0;  // layers at the bottom that start saturated (under the groundwater layer)
};
std::vector<Layering> Layerings() {
  return {
      // The demo soil's layers with the table at 2 m: saturated below, the groundwater layer at 1.5-2 m.
      {"demo_table_2m", {0.05, 0.45, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 5},
      {"layers_0_1m", std::vector<double>(10, 0.1), 0},
      {"layers_0_02m", std::vector<double>(50, 0.02), 0},
      // Thickening layers, the last of them (0.4 m) the groundwater layer.
      {"layers_0_1_to_0_4m", {0.1, 0.2, 0.3, 0.4}, 0},
  };
}

struct Stepping {
  const char* name;
  double time_step_min;
};
const Stepping kSteppings[] = {{"hourly", 60}, {"daily", 1440}};

struct Start {
  const char* name;
  double suction_m;
};
const Start kStarts[] = {{"dry", 10.0}, {"wet", 1.0}};

SoilTypeRecord MakeLayeredSoil(const UniformSoil& p, const std::vector<double>& thickness_m) {
  const int n = static_cast<int>(thickness_m.size());
  SoilTypeRecord soil = MakeSoil(p, n, thickness_m[0]);
  for (int j = 1; j <= n; ++j) soil.thickness[static_cast<std::size_t>(j)] = thickness_m[static_cast<std::size_t>(j - 1)];
  return soil;
}

struct Result {
  double infiltrated_mm = 0;  // water stored above the start after 24 h
  double runoff_mm = 0;
  double balance_mm = 0;  // rain - runoff - storage change
  double rain_mm = 0;
  double room_mm = 0;  // pore space above the start contents
  std::vector<double> theta;
};

Result RunColumn(const UniformSoil& p, const Layering& l, const Stepping& st, const Start& start, double rain_per_ks,
           double hours = 24) {
  const SoilTypeRecord soil = MakeLayeredSoil(p, l.thickness_m);
  const int n = soil.LayerCount;
  SoilColumn c;
  soil_test::MakeColumn(c, soil, soil_test::ClosedFormTheta(p, start.suction_m));
  for (int j = n - l.saturated_below + 1; j <= n; ++j) c.theta[j] = soil.theta_sat[static_cast<std::size_t>(j)];
  const int g = n - l.saturated_below;
  c.gw_level = g;
  c.gw_distance_m = c.z[g] - c.z[0];
  c.theta_in_gw = c.theta[g];
  SoilColumnSettings s;
  s.time_step_min = st.time_step_min;
  s.method = 2;
  const SoilColumnSolver solver(s);
  const double rain_mm = rain_per_ks * p.ksat_m_s * 60000.0 * st.time_step_min;
  c.water_input_mm = rain_mm;
  const double stored0 = c.StoredWater_mm();
  Result r;
  for (int j = 1; j <= n; ++j) r.room_mm += 1000 * (soil.theta_sat[static_cast<std::size_t>(j)] - c.theta[j]) * c.d[j];
  double rained = 0;
  for (double t = 0; t < 60 * hours - 1e-9; t += st.time_step_min) {
    solver.Solve(c);
    rained += rain_mm;
    r.runoff_mm += c.directflow + c.interflow_total + c.baseflow_mm;
  }
  r.infiltrated_mm = c.StoredWater_mm() - stored0;
  r.balance_mm = rained - r.runoff_mm - r.infiltrated_mm;
  r.rain_mm = rained;
  r.theta.assign(c.theta.begin() + 1, c.theta.begin() + n + 1);
  return r;
}

double PoreVolume_mm(const UniformSoil& p, const Layering& l) {
  double depth_m = 0;
  for (double d : l.thickness_m) depth_m += d;
  return 1000 * depth_m * p.theta_sat;
}

TEST(SoilColumnComparison, PondedSurfaceTakesAtLeastTheRainBelowKs) {
  int broken = 0, pairs = 0;
  for (const NamedSoil& soil : kSoils) {
    for (const Layering& l : Layerings()) {
      for (const Stepping& st : kSteppings) {
        for (const Start& start : kStarts) {
          const Result ponded = RunColumn(soil.p, l, st, start, 3.0);
          const Result light = RunColumn(soil.p, l, st, start, 0.5);
          ++pairs;
          // A full column counts as saturated within 0.05 % of theta_s in every layer: that much
          // may stay empty under either rain.
          const double slack_mm = std::max(0.001 * light.infiltrated_mm, 5e-4 * PoreVolume_mm(soil.p, l));
          const bool ok = ponded.infiltrated_mm >= light.infiltrated_mm - slack_mm;
          if (!ok) ++broken;
          std::printf("%-10s %-18s %-6s %-3s I(3 Ks) %8.2f mm  I(0.5 Ks) %8.2f mm (%+6.1f %%) runoff(0.5 Ks) %.2f%s\n",
                      soil.name, l.name, st.name, start.name, ponded.infiltrated_mm, light.infiltrated_mm,
                      100 * (ponded.infiltrated_mm - light.infiltrated_mm) / light.infiltrated_mm, light.runoff_mm,
                      ok ? "" : "  BROKEN");
          if (!ok) {
            std::printf("   3 Ks:");
            for (double t : ponded.theta) std::printf(" %.3f", t);
            std::printf("\n 0.5 Ks:");
            for (double t : light.theta) std::printf(" %.3f", t);
            std::printf("\n");
          }
          EXPECT_TRUE(ok) << soil.name << " " << l.name << " " << st.name << " " << start.name;
          // Below Ks nothing runs off while the closed column has room.
          EXPECT_GE(light.infiltrated_mm, std::min(light.rain_mm, light.room_mm) - slack_mm)
              << soil.name << " " << l.name << " " << st.name << " " << start.name;
          EXPECT_NEAR(ponded.balance_mm, 0, 1e-6 * (1 + ponded.infiltrated_mm));
          EXPECT_NEAR(light.balance_mm, 0, 1e-6 * (1 + light.infiltrated_mm));
        }
      }
    }
  }
  std::printf("%d of %d pairs broke the comparison principle\n", broken, pairs);
}

// The wetting front passes the groundwater layer's upper face on day 1: loam on layers of 0.1, 0.2,
// 0.3 and 0.4 m (the last the groundwater layer), and the same over a groundwater layer of 0.5 m,
// under 3 Ks, against the fine-grid Richards solution of the same closed 1.0- and 1.5-m columns
// (tests/fixtures/soilwater/trapped_layer_reference.txt, make_infiltration_reference.py trapped;
// converged to 0.02 %). The groundwater layer must take the water a saturated layer above passes
// on at its conductivity: held at its start content, the 1.0-m column took 31 % too little on
// day 1 and ran the rest off. Bound: 10 %, the tolerance of 60- and 1440-minute steps.
TEST(SoilColumnComparison, WetsTheGroundwaterLayerUnderASaturatedLayer) {
  std::ifstream file(std::string(FLUMO_FIXTURES) + "/soilwater/trapped_layer_reference.txt");
  std::string line;
  struct Row {
    double depth_m, hours, mm;
  };
  std::vector<Row> rows;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string soil, initial;
    double rain = 0;
    Row row{};
    in >> soil >> initial >> rain >> row.depth_m >> row.hours >> row.mm;
    ASSERT_TRUE(in && soil == "loam" && initial == "10" && rain == 3) << line;
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 6u);
  const NamedSoil& loam = kSoils[3];
  const Layering columns[] = {{"layers_0_1_to_0_4m", {0.1, 0.2, 0.3, 0.4}, 0},
                              {"layers_0_1_to_0_5m", {0.1, 0.2, 0.3, 0.4, 0.5}, 0}};
  for (const Layering& l : columns) {
    double depth_m = 0;
    for (double d : l.thickness_m) depth_m += d;
    for (const Stepping& st : kSteppings) {
      for (const Row& row : rows) {
        if (std::fabs(row.depth_m - depth_m) > 1e-9 || std::fmod(60 * row.hours, st.time_step_min) != 0) continue;
        const Result r = RunColumn(loam.p, l, st, kStarts[0], 3.0, row.hours);
        const double error = (r.infiltrated_mm - row.mm) / row.mm;
        std::printf("%s %s %g h: %.2f mm, reference %.2f mm (%+.1f %%), layers", l.name, st.name, row.hours,
                    r.infiltrated_mm, row.mm, 100 * error);
        for (double theta : r.theta) std::printf(" %.3f", theta);
        std::printf("\n");
        EXPECT_LE(std::fabs(error), 0.10) << l.name << " " << st.name << " " << row.hours << " h";
        EXPECT_NEAR(r.balance_mm, 0, 1e-6 * (1 + r.infiltrated_mm));
      }
    }
  }
}

}  // namespace

}  // namespace soil_column_comparison_test
