#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/soil_type_record.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_layer_fluxes.h"

namespace soil_column_convergence_test {

namespace {

using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeSoil;

// One column of tests/fixtures/soilwater/circling_columns.txt: its soil, state, inputs and settings.
struct CapturedColumn {
  std::string cell;
  SoilColumnSettings settings;
  SoilTypeRecord soil{1};
  SoilColumn column;
};

std::vector<double> Numbers(std::istringstream& in) {
  std::vector<double> values;
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

std::vector<CapturedColumn> ReadCapturedColumns(const std::string& path) {
  std::vector<CapturedColumn> columns;
  std::ifstream file(path);
  std::string line;
  std::vector<std::vector<double>> layers;
  std::vector<std::vector<double>> landuse;
  std::vector<double> theta, z, heads, q, state, inputs, soil_line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "cell") {
      columns.emplace_back();
      columns.back().cell = line;
      layers.clear();
      landuse.clear();
    } else if (key == "settings") {
      const std::vector<double> v = Numbers(in);
      SoilColumnSettings& s = columns.back().settings;
      s.time_step_min = v[0];
      s.substeps = static_cast<int>(v[1]);
      s.method = static_cast<int>(v[2]);
      s.max_error = v[3];
      s.max_iterations = v[4];
    } else if (key == "soil") {
      soil_line = Numbers(in);
    } else if (key == "layer") {
      layers.push_back(Numbers(in));
    } else if (key == "theta") {
      theta = Numbers(in);
    } else if (key == "z") {
      z = Numbers(in);
    } else if (key == "heads") {
      heads = Numbers(in);
    } else if (key == "q") {
      q = Numbers(in);
    } else if (key == "state") {
      state = Numbers(in);
    } else if (key == "inputs") {
      inputs = Numbers(in);
    } else if (key == "landuse") {
      landuse.push_back(Numbers(in));
    } else if (key == "end") {
      CapturedColumn& cc = columns.back();
      const int n = static_cast<int>(soil_line[0]);
      SoilTypeRecord& soil = cc.soil;
      soil.LayerCount = n;
      const std::size_t size = static_cast<std::size_t>(n) + 1;
      for (std::vector<double>* v : {&soil.thickness, &soil.theta_sat, &soil.theta_res, &soil.alpha, &soil.Par_n,
                                     &soil.Par_m, &soil.Par_tau, &soil.ksat}) {
        v->assign(size, 0.0);
      }
      for (const std::vector<double>& l : layers) {
        const std::size_t j = static_cast<std::size_t>(l[0]);
        soil.thickness[j] = l[1];
        soil.theta_sat[j] = l[2];
        soil.theta_res[j] = l[3];
        soil.alpha[j] = l[4];
        soil.Par_n[j] = l[5];
        soil.Par_m[j] = l[6];
        soil.Par_tau[j] = l[7];
        soil.ksat[j] = l[8];
      }
      soil.maxratio = soil_line[1];
      soil.EvapMaxDepth = soil_line[2];
      soil.PMacroThresh = soil_line[3];
      soil.MacroCapacity = soil_line[4];
      soil.MacroDepth = soil_line[5];
      soil.CapacityRedu = soil_line[6];
      soil.AllocateLayerTables();
      for (int j = 0; j <= n; ++j) soil.MakeHydraulicTables(j);
      SoilColumn& c = cc.column;
      c.Resize(n, static_cast<int>(landuse.size()));
      c.soil = &soil;
      for (std::size_t j = 0; j < size; ++j) {
        c.theta[j] = theta[j];
        c.z[j] = z[j];
        c.heads[j] = heads[j];
        c.q[j] = q[j];
      }
      c.gw_level = static_cast<int>(state[0]);
      c.theta_in_gw = state[1];
      c.gw_distance_m = state[2];
      c.ponding_mm = state[3];
      c.water_input_mm = inputs[0];
      c.snow_storage_mm = inputs[1];
      c.snow_runoff_fraction = inputs[2];
      c.silting_mm = inputs[3];
      c.silting_is_storage = inputs[4] != 0;
      c.surface_storage_mm = inputs[5];
      c.max_ponding_mm = inputs[6];
      c.clay_depth_m = inputs[7];
      c.drainage_layer = static_cast<int>(inputs[8]);
      c.drainage_distance_m = inputs[9];
      c.drainage_density = inputs[10];
      c.kelsqlat = inputs[11];
      c.q0_mm = inputs[12];
      c.gw_baseflow_m_s = inputs[13];
      c.external_table = inputs[14] != 0;
      c.tan_beta = inputs[15];
      c.thaw_depth_m = inputs[16];
      c.macropores = inputs[17] != 0;
      c.pot_evaporation_mm = inputs[18];
      for (std::size_t k = 0; k < landuse.size(); ++k) {
        const std::vector<double>& l = landuse[k];
        c.landuse[k] = LanduseLayerInput{l[0] != 0, l[1], l[2], l[3], l[4], l[5], l[6], l[7]};
      }
    }
  }
  // The columns point at their own soil records: set once the vector no longer moves.
  for (CapturedColumn& cc : columns) cc.column.soil = &cc.soil;
  return columns;
}

// Solves one captured column and checks what every step must give: a finite result, the water balance
// closed (the change of the stored water equals the day's input minus evapotranspiration and the
// outflows) and every content within theta_res..theta_sat.
void SolveClosedAndBounded(CapturedColumn& cc) {
  SoilColumn& c = cc.column;
  const SoilColumnSolver solver(cc.settings);
  const double before_mm = soil_test::StoredWithPond(c);
  solver.Solve(c);
  ASSERT_FALSE(c.restored) << cc.cell;
  const double in_mm = c.water_input_mm / cc.settings.substeps + c.silting_mm;
  const double after_mm = soil_test::StoredWithPond(c);
  EXPECT_NEAR(after_mm - before_mm, in_mm - soil_test::Outflows(c), 1e-9 * std::max(1.0, in_mm)) << cc.cell;
  for (int j = 1; j <= c.Layers(); ++j) {
    EXPECT_GE(c.theta[j], cc.soil.theta_res[j] - 1e-12) << cc.cell << " layer " << j;
    EXPECT_LE(c.theta[j], cc.soil.theta_sat[j] + 1e-12) << cc.cell << " layer " << j;
  }
}

// Columns of the demo year whose iteration circled until its last pass (a loam column where the
// sharp front switched on and off with the contrast of the wet layer against the dry soil below,
// a sand column where the suctions of the top layers nearly met) now end below the tolerance,
// and their water balance closes.
TEST(SoilColumnConvergence, ColumnsThatCircledConvergeAndCloseTheirBalance) {
  std::vector<CapturedColumn> columns =
      ReadCapturedColumns(std::string(FLUMO_FIXTURES) + "/soilwater/circling_columns.txt");
  ASSERT_EQ(columns.size(), 2u);
  for (CapturedColumn& cc : columns) {
    SolveClosedAndBounded(cc);
    const SoilColumn& c = cc.column;
    EXPECT_TRUE(c.converged) << cc.cell << ": change " << c.unconverged_change << " after " << c.max_passes;
    EXPECT_LE(c.max_passes, cc.settings.max_iterations) << cc.cell;
  }
}

// Columns of clay and clay loam in a real basin's layering whose daily step ended at the pass limit
// and was computed again in two and four internal steps, because the flux limiter switched the
// drain into the groundwater layer between nothing and all of it from pass to pass, converge in
// their one daily step within a few dozen passes.
TEST(SoilColumnConvergence, RealLayeringColumnsConvergeInTheirOwnStep) {
  std::vector<CapturedColumn> columns =
      ReadCapturedColumns(std::string(FLUMO_FIXTURES) + "/soilwater/real_layering_columns.txt");
  ASSERT_EQ(columns.size(), 4u);
  for (CapturedColumn& cc : columns) {
    SolveClosedAndBounded(cc);
    const SoilColumn& c = cc.column;
    EXPECT_TRUE(c.converged) << cc.cell << ": change " << c.unconverged_change;
    EXPECT_EQ(c.refinements, 0) << cc.cell;
    EXPECT_EQ(c.internal_steps, 1) << cc.cell;
    EXPECT_LE(c.max_passes, 50) << cc.cell;
  }
}

// Rain on a closed column of loamy sand in 0.01-m layers until water reaches the groundwater layer
// at its bottom: where the wet layer above drains into it, the Darcy flux (from the table's head)
// and the drain by the suctions pulled against each other, blended over 1.5 mm of suction, and a
// step circled to its pass limit even in 16 internal steps. Under rain of 0.5 Ks every step now
// converges in its own steps; under 3 Ks one step still circled in 16 internal steps of 19 s and
// converges where the halves of its failing step are halved again. The column's balance closes.
TEST(SoilColumnConvergence, ThinColumnFillingItsGroundwaterLayerConverges) {
  constexpr soil_test::UniformSoil kLoamySand{0.057, 0.41, 12.4, 2.28, 350.2 / 8.64e6};
  const SoilTypeRecord soil = MakeSoil(kLoamySand, 50, 0.01);
  for (const double rain_share : {0.5, 3.0}) {
    for (const double step_min : {60.0, 1440.0}) {
      SoilColumn c;
      MakeColumn(c, soil, soil.ThetaFromSuction(1, 3.0));
      SoilColumnSettings s;
      s.time_step_min = step_min;
      s.method = 2;
      const SoilColumnSolver solver(s);
      const double rain_mm = rain_share * kLoamySand.ksat_m_s * 60 * step_min * 1000;
      const int steps = std::max(4, static_cast<int>(2880 / step_min));
      for (int k = 0; k < steps; ++k) {
        c.water_input_mm = rain_mm;
        const double before_mm = soil_test::StoredWithPond(c);
        solver.Solve(c);
        const std::string at =
            std::to_string(rain_share) + " Ks, " + std::to_string(step_min) + " min, step " + std::to_string(k);
        ASSERT_FALSE(c.restored) << at;
        EXPECT_TRUE(c.converged) << at << ": change " << c.unconverged_change;
        EXPECT_NEAR(soil_test::StoredWithPond(c) - before_mm, rain_mm - soil_test::Outflows(c), 1e-9) << at;
      }
    }
  }
}

// Rain below Ks on closed columns of coarse soil in 0.01-m layers until they are full: the water
// reaches the last layer, which holds the groundwater table, and the layer above it is drier than
// the table's head asks for. The flux across their interface was the only one the head limit left
// free; from the table's head it drew the layer above up past the groundwater layer's own head in
// one pass and sent the water down again in the next, and each of these columns ended a step above
// the tolerance even in 16 internal steps. With that flux limited the first three converge; in the
// other three a step still circled in 16 internal steps and converges where the halves of its
// failing step are halved again. Every step converges and the balance closes.
TEST(SoilColumnConvergence, ClosedCoarseColumnConvergesAsTheWaterReachesItsLastLayer) {
  constexpr soil_test::UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 712.8 / 8.64e6};
  constexpr soil_test::UniformSoil kLoamySand{0.057, 0.41, 12.4, 2.28, 350.2 / 8.64e6};
  constexpr soil_test::UniformSoil kSandyLoam{0.065, 0.41, 7.5, 1.89, 106.1 / 8.64e6};
  const struct {
    const char* name;
    soil_test::UniformSoil soil;
    double step_h;
    double rain_share;  // of Ks
  } cases[] = {
      {"sand, 3 h, 0.01 Ks", kSand, 3, 0.01},
      {"loamy sand, 6 h, 0.03 Ks", kLoamySand, 6, 0.03},
      {"sandy loam, 12 h, 0.03 Ks", kSandyLoam, 12, 0.03},
      {"sand, 6 h, 0.03 Ks", kSand, 6, 0.03},
      {"sand, 12 h, 0.01 Ks", kSand, 12, 0.01},
      {"loamy sand, 12 h, 0.03 Ks", kLoamySand, 12, 0.03},
  };
  for (const auto& k : cases) {
    soil_test::FillClosedColumn(
        k.soil, 40, 0.01, k.step_h, k.rain_share,
        [&](const SoilColumn& c, int step, double rain_mm, double before_mm) {
          EXPECT_FALSE(c.restored) << k.name << ", step " << step;
          EXPECT_TRUE(c.converged) << k.name << ", step " << step << ": change " << c.unconverged_change;
          EXPECT_NEAR(soil_test::StoredWithPond(c) - before_mm, rain_mm - soil_test::Outflows(c), 1e-9)
              << k.name << ", step " << step;
          return !c.restored;
        });
  }
}

// The flux between two unsaturated layers has no jump anywhere in the contents of the lower layer:
// not where the two suctions meet and part (below 1e-4 m apart they count as equal), not where
// the bound of a flux into drier soil begins, and not where a sharp front in a thick layer below
// comes in as the wet layer's content passes the driest soil under it. A loam column of a thin
// layer over thick ones, the lower contents swept in fine steps: neighbouring fluxes differ by
// little more than the step moves them, where a jump of the rules moved them by up to 2.3 times.
TEST(SoilColumnConvergence, FluxBetweenUnsaturatedLayersIsContinuous) {
  SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.45);
  soil.thickness[1] = 0.05;
  soil.AllocateLayerTables();
  for (int j = 0; j <= 4; ++j) soil.MakeHydraulicTables(j);
  // Flux across interface 1 with the contents of layer 1, layer 2 and the layers below.
  auto flux_at = [&](double top, double second, double deeper) {
    SoilColumn c;
    MakeColumn(c, soil, deeper);
    c.z[1] = c.z[0] - 0.05;
    for (int j = 2; j <= 4; ++j) c.z[j] = c.z[j - 1] - 0.45;
    for (int j = 1; j <= 4; ++j) c.d[j] = c.z[j - 1] - c.z[j];
    c.gw_level = 4;
    c.theta[1] = top;
    c.theta[2] = second;
    for (int j = 1; j <= 4; ++j) {
      c.theta_start[j] = c.theta_relaxed[j] = c.theta[j];
      c.ksat[j] = soil.ksat[j];
    }
    SoilLayerFluxes::InterfaceHeads(c, 4);
    c.driest_below[5] = 1.0;
    for (int j = 4; j >= 1; --j) c.driest_below[j] = std::min(c.driest_below[j + 1], c.theta_relaxed[j]);
    return SoilLayerFluxes::UnsaturatedFlux(c, 1, false);
  };
  // Largest change between neighbouring fluxes as one content sweeps 0.02 either side of centre, in
  // units of the top layer's conductivity (the scale of the flux where the suctions meet; the flux
  // itself passes 0 where the column is at rest).
  auto largest_jump = [&](auto flux_of, auto top_of, double centre) {
    double previous = flux_of(centre - 0.02), largest = 0;
    for (int k = 1; k <= 4000; ++k) {
      const double content = centre - 0.02 + k * 1e-5;
      const double flux = flux_of(content);
      const double top = top_of(content);
      const double k_top = soil.RelConductivityFromTheta(1, top, top) * soil.ksat[1];
      largest = std::max(largest, std::fabs(flux - previous) / k_top);
      previous = flux;
    }
    return largest;
  };
  for (const double upper : {0.20, 0.25, 0.33, 0.40}) {
    for (const double deeper : {0.15, 0.25}) {
      // The second layer's content through the top layer's: the suctions meet and part.
      const double meet = largest_jump([&](double second) { return flux_at(upper, second, deeper); },
                                        [&](double) { return upper; }, upper);
      EXPECT_LT(meet, 0.05) << "top " << upper << ", deeper layers " << deeper;
    }
  }
  for (const double deeper : {0.15, 0.20, 0.25}) {
    // The top layer's content through the driest content below: the front's contrast vanishes.
    const double front = largest_jump([&](double top) { return flux_at(top, deeper, deeper); },
                                      [](double top) { return top; }, deeper);
    EXPECT_LT(front, 0.05) << "deeper layers " << deeper;
  }
}

}  // namespace

}  // namespace soil_column_convergence_test
