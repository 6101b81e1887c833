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
#include "subsurface/soil_layer_fluxes.h"

namespace soil_column_drainage_test {

// Drainage after a rain against the fine-grid Richards solution of
// tests/fixtures/soilwater/make_drainage_reference.py (drainage_reference.txt): the water that has
// crossed a depth below the wetted soil, as the column solver gives it driven as a run drives it
// (one Solve per sub-step with the water input of the model step). Bounds (the fixture's): 10 %,
// 15 % in the demo's layers from the third day on, at least 2 mm (thin_loam: 10 %, at least 0.5 mm).
//   wet_loam: loam in 0.05-m layers at field capacity (3.45 m), 93.6 mm in 10 h, hourly steps, past 0.5 m;
//   demo_loam: the demo's loam in the demo's layers at a suction of 2 m, 150 mm on the first day, daily steps, past 1
//   m;
//   thin_loam_hourly, thin_loam_daily: loam in 20 x 0.05 m over 4 x 0.25 m, 0.02 m and 1 m, a cold start with
//   the table in the middle of the 0.02-m layer (2.01 m down), 65.5 mm in 7 h at hourly steps or over the
//   first day at daily steps, past 0.5 m 1, 2 and 5 days after the rain.

namespace {

using soil_test::MakeColumn;
using soil_test::MakeSoil;
using soil_test::UniformSoil;

constexpr double kTolerance = 0.10;
// The demo's 0.5-m layers below 0.5 m, from the third day on.
constexpr double kCoarseTolerance = 0.15;
// Before the front arrives the drainage is a fraction of a mm: there the bound is this (mm). A
// front one layer too deep on the first day put 8.9 mm past 1 m in the demo's layers.
constexpr double kLeastBound_mm = 2.0;

struct Reference {
  std::string name;
  double depth_m = 0;
  int hours = 0;
  double drainage_mm = 0;
};

std::vector<Reference> ReadReference() {
  std::vector<Reference> rows;
  for (std::istringstream& in : soil_test::ReferenceLines("drainage_reference.txt")) {
    Reference r;
    in >> r.name >> r.depth_m >> r.hours >> r.drainage_mm;
    if (in) rows.push_back(r);
  }
  return rows;
}

struct Case {
  const char* name;
  UniformSoil soil;
  std::vector<double> thickness_m;
  double suction_m;  // uniform at the start
  double rain_m_s;   // from the start for rain_hours
  double rain_hours;
  double step_min;      // model step, one sub-step
  int table_layer = 0;  // above 0: a cold start, the table in the middle of layer table_layer + 1
  double least_bound_mm = kLeastBound_mm;
};

std::vector<double> ThinLayers() {
  std::vector<double> layers(20, 0.05);
  layers.insert(layers.end(), {0.25, 0.25, 0.25, 0.25, 0.02, 1.0});
  return layers;
}

std::vector<Case> Cases() {
  const UniformSoil demo_loam{0.078, 0.43, 3.6, 1.56, 1e-5};
  return {
      {"wet_loam", soil_test::kLoam, std::vector<double>(40, 0.05), 3.45, 0.9 * soil_test::kLoam.ksat_m_s, 10, 60},
      {"demo_loam", demo_loam, {0.05, 0.45, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, 2.0, 0.150 / 86400.0, 24, 1440},
      // 20 x 0.05 m over 4 x 0.25 m, 0.02 m and 1 m, the table 2.01 m down (ini_gw_level 1.08):
      // 65.5 mm in 7 h, hourly, and the same rain over a day at daily steps.
      {"thin_loam_hourly", soil_test::kLoam, ThinLayers(), 0, 65.5e-3 / (7 * 3600.0), 7, 60, 24, 0.5},
      {"thin_loam_daily", soil_test::kLoam, ThinLayers(), 0, 65.5e-3 / 86400.0, 24, 1440, 24, 0.5},
  };
}

// Water below depth_m above its initial amount, mm (the column's layer boundaries meet the depth).
double WaterBelow(const SoilColumn& c, double depth_m) {
  double top = 0, mm = 0;
  for (int j = 1; j <= c.Layers(); ++j) {
    if (top > depth_m - 1e-9) mm += 1000.0 * c.theta[j] * c.d[j];
    top += c.d[j];
  }
  return mm;
}

TEST(SoilColumnDrainage, MatchesFineGridRichardsReference) {
  const std::vector<Reference> rows = ReadReference();
  ASSERT_GE(rows.size(), 13u);
  for (const Case& k : Cases()) {
    const int n = static_cast<int>(k.thickness_m.size());
    SoilTypeRecord soil = MakeSoil(k.soil, n, k.thickness_m[0]);
    for (int j = 1; j <= n; ++j) {
      soil.thickness[static_cast<std::size_t>(j)] = k.thickness_m[static_cast<std::size_t>(j - 1)];
    }
    SoilColumn c;
    if (k.table_layer > 0) {
      soil_test::MakeColdStartColumn(c, soil, k.table_layer);
    } else {
      MakeColumn(c, soil, soil_test::ClosedFormTheta(k.soil, k.suction_m));
    }
    SoilColumnSettings s;
    s.time_step_min = k.step_min;
    s.substeps = 1;
    s.method = 2;
    const SoilColumnSolver solver(s);
    const double stored0 = c.StoredWater_mm();
    const SoilColumn start = c;
    double rained_mm = 0;
    double elapsed_h = 0;
    const double step_h = k.step_min / 60.0;
    int compared = 0;
    for (const Reference& r : rows) {
      if (r.name != k.name) continue;
      const double below0 = WaterBelow(start, r.depth_m);
      while (elapsed_h < r.hours - 1e-9) {
        const double wet_h = std::max(0.0, std::min(step_h, k.rain_hours - elapsed_h));
        c.water_input_mm = 1000.0 * k.rain_m_s * 3600.0 * wet_h;
        rained_mm += c.water_input_mm;
        solver.Solve(c);
        EXPECT_LT(c.directflow, 1e-9) << k.name << ": a rain below Ks runs nothing off";
        elapsed_h += step_h;
      }
      const double drained_mm = WaterBelow(c, r.depth_m) - below0;
      const double error = (drained_mm - r.drainage_mm) / r.drainage_mm;
      std::printf("%-9s past %.2g m after %3d h: %7.2f mm, reference %7.2f mm (%+6.1f %%)\n", k.name, r.depth_m,
                  r.hours, drained_mm, r.drainage_mm, 100 * error);
      const double tolerance = k.name == std::string("demo_loam") && r.hours > 48 ? kCoarseTolerance : kTolerance;
      EXPECT_LE(std::fabs(drained_mm - r.drainage_mm), std::max(tolerance * r.drainage_mm, k.least_bound_mm))
          << k.name << " past " << r.depth_m << " m after " << r.hours << " h";
      ++compared;
    }
    ASSERT_GT(compared, 0) << k.name;
    // The closed column keeps every drop of the rain.
    EXPECT_NEAR(c.StoredWater_mm() - stored0, rained_mm, 1e-6 * rained_mm) << k.name;
  }
}

// The sharp front into a layer comes in only where the layer is thick against the capillary length
// of its soil (sand 3.8 cm, loam 6.9, silt loam 9.0, clay 2.4, from the integral of Mualem's
// conductivity over the suction): from 0.3 of a capillary length, in full from 1.3. None in 0.02-m
// layers of loam and silt loam, which resolve the front, about two fifths of it in 0.05-m layers of
// loam and a quarter in those of silt loam, all of it in the real layering's 0.25-m layers and the
// demo's 0.45-m layer.
TEST(SoilColumnDrainage, FrontRuleActsOnlyInLayersThickAgainstTheCapillaryLength) {
  const UniformSoil sand{0.045, 0.43, 14.5, 2.68, 8.25e-5};
  const UniformSoil silt_loam{0.067, 0.45, 2.0, 1.41, 1.25e-6};
  const UniformSoil clay{0.068, 0.38, 0.8, 1.09, 5.56e-7};
  struct Case {
    const char* soil;
    UniformSoil p;
    double thickness_m;
    double low, high;  // share of the sharp front
  };
  const Case cases[] = {
      {"loam", soil_test::kLoam, 0.02, 0, 0},
      {"loam", soil_test::kLoam, 0.05, 0.35, 0.5},
      {"loam", soil_test::kLoam, 0.1, 1, 1},
      {"loam", soil_test::kLoam, 0.45, 1, 1},
      {"silt_loam", silt_loam, 0.02, 0, 0},
      {"silt_loam", silt_loam, 0.05, 0.2, 0.3},
      {"silt_loam", silt_loam, 0.1, 0.75, 0.9},
      {"silt_loam", silt_loam, 0.25, 1, 1},
      {"sand", sand, 0.01, 0, 0},
      {"sand", sand, 0.02, 0.15, 0.3},
      {"sand", sand, 0.05, 1, 1},
      {"clay", clay, 0.005, 0, 0},
      {"clay", clay, 0.01, 0.05, 0.2},
      {"clay", clay, 0.02, 0.45, 0.6},
      {"clay", clay, 0.04, 1, 1},
  };
  for (const Case& k : cases) {
    const SoilTypeRecord soil = MakeSoil(k.p, 2, k.thickness_m);
    const double share = SoilLayerFluxes::FrontShare(k.thickness_m, soil.CapillaryLength(1));
    EXPECT_GE(share, k.low) << k.soil << " " << k.thickness_m << " m";
    EXPECT_LE(share, k.high) << k.soil << " " << k.thickness_m << " m";
  }
  // A soil without a capillary length (no conductivity below saturation) keeps the front.
  EXPECT_EQ(SoilLayerFluxes::FrontShare(0.05, 0.0), 1.0);
}

}  // namespace

}  // namespace soil_column_drainage_test
