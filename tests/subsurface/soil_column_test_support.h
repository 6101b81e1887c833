#pragma once

#include <cmath>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_initial_state.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

namespace soil_test {

// Van Genuchten-Mualem parameters of a uniform soil.
struct UniformSoil {
  double theta_res;
  double theta_sat;
  double alpha_per_m;
  double n;
  double ksat_m_s;
};
// Van Genuchten's water content at a suction of suction_m (m), in closed form rather than from
// the soil table, which is linear between its suction steps.
inline double ClosedFormTheta(const UniformSoil& p, double suction_m) {
  return p.theta_res +
         (p.theta_sat - p.theta_res) * std::pow(1 + std::pow(p.alpha_per_m * suction_m, p.n), -(1 - 1 / p.n));
}
// Carsel and Parrish (1988) loam.
constexpr UniformSoil kLoam{0.078, 0.43, 3.6, 1.56, 2.89e-6};
// Celia, Bouloutas and Zarba (1990), second test problem.
constexpr UniformSoil kCelia{0.102, 0.368, 3.35, 2.0, 9.22e-5};

inline SoilTypeRecord MakeSoil(const UniformSoil& p, int layers, double thickness_m) {
  SoilTypeRecord r(1);
  r.LayerCount = layers;
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  r.theta_res.assign(size, p.theta_res);
  r.theta_sat.assign(size, p.theta_sat);
  r.alpha.assign(size, p.alpha_per_m);
  r.Par_n.assign(size, p.n);
  r.Par_m.assign(size, 1.0 - 1.0 / p.n);
  r.Par_tau.assign(size, 0.5);
  r.ksat.assign(size, p.ksat_m_s);
  r.thickness.assign(size, thickness_m);
  r.maxratio = 1000;
  r.EvapMaxDepth = thickness_m;
  r.PMacroThresh = 1;  // m/s: no macropores unless a test lowers it
  r.MacroCapacity = 0;
  r.MacroDepth = 1;
  r.AllocateLayerTables();
  for (int j = 0; j <= layers; ++j) r.MakeHydraulicTables(j);
  return r;
}

// Layer j of the soil made of the soil class p, its tables rebuilt (a horizon of another class).
inline void SetLayer(SoilTypeRecord& soil, int j, const UniformSoil& p) {
  soil.theta_res[j] = p.theta_res;
  soil.theta_sat[j] = p.theta_sat;
  soil.alpha[j] = p.alpha_per_m;
  soil.Par_n[j] = p.n;
  soil.Par_m[j] = 1.0 - 1.0 / p.n;
  soil.ksat[j] = p.ksat_m_s;
  soil.MakeHydraulicTables(j);
}

// The soil with the heat model's properties: dry density 1500 kg/m3, dry heat capacity 800
// J/(kg K), dry thermal conductivity 2 W/(m K), freezing tables of every layer.
inline SoilTypeRecord MakeHeatSoil(const UniformSoil& p, int layers, double thickness_m) {
  SoilTypeRecord r = MakeSoil(p, layers, thickness_m);
  const std::size_t size = static_cast<std::size_t>(layers) + 1;
  r.DryDensity.assign(size, 1500);
  r.DryHeatCapacity.assign(size, 800);
  r.DryThermalConduct.assign(size, 2);
  for (int k = 1; k <= layers; ++k) r.MakeFreezingTables(k, 1.22);
  return r;
}

// A column of the soil with its surface at 100 m, every layer at water content theta, no land
// use, groundwater layer n (bottom unsaturated), table at the column bottom.
inline void MakeColumn(SoilColumn& c, const SoilTypeRecord& soil, double theta, int landuse_layers = 1) {
  const int n = soil.LayerCount;
  c.Resize(n, landuse_layers);
  c.soil = &soil;
  c.z[0] = 100;
  for (int j = 1; j <= n; ++j) {
    c.z[j] = c.z[j - 1] - soil.thickness[j];
    c.d[j] = soil.thickness[j];
    c.theta[j] = theta;
  }
  c.theta[0] = soil.theta_sat[1];
  c.gw_level = n;
  c.gw_distance_m = c.z[n] - c.z[0];
  c.theta_in_gw = theta;
}

// Cold start: layers g+1..n saturated, layers 1..g in hydrostatic equilibrium with a water table
// in the middle of layer g+1 (the initial state of a cold start).
inline void MakeEquilibriumColumn(SoilColumn& c, const SoilTypeRecord& soil, int g) {
  MakeColumn(c, soil, soil.theta_sat[1]);
  const int n = soil.LayerCount;
  const double reference = 0.5 * (c.z[g] + c.z[g + 1]);
  for (int j = 1; j <= g; ++j) {
    c.theta[j] = soil.ThetaFromSuction(j, 0.5 * (c.z[j - 1] + c.z[j]) - reference);
  }
  c.gw_level = g;
  c.gw_distance_m = c.z[g] - c.z[0];
  c.theta_in_gw = c.theta[g];
  (void)n;
}

// A soil of one class in layers of the given thicknesses (m).
inline SoilTypeRecord LayeredSoil(const UniformSoil& p, const std::vector<double>& thickness_m) {
  SoilTypeRecord soil = MakeSoil(p, static_cast<int>(thickness_m.size()), thickness_m[0]);
  for (std::size_t k = 0; k < thickness_m.size(); ++k) soil.thickness[k + 1] = thickness_m[k];
  return soil;
}

// The column of a cold start as the unsaturated zone sets it up (its own functions): hydrostatic
// above a table in the middle of layer g + 1, layers g + 1..n saturated, the groundwater layer and
// its table from the contents.
inline void MakeColdStartColumn(SoilColumn& c, const SoilTypeRecord& soil, int g) {
  const int n = soil.LayerCount;
  MakeColumn(c, soil, soil.theta_sat[1]);
  std::vector<double> geodetic(static_cast<std::size_t>(n) + 1), heads(geodetic.size());
  ColumnGeodeticHeads(c.z[0], soil, n, geodetic);
  HydrostaticColumn(soil, n, g, geodetic, std::span<double>(c.theta.data(), geodetic.size()), heads);
  const GroundwaterTable t = ColumnGroundwaterTable(soil, n, geodetic, c.theta, false, 0.0);
  for (int j = 0; j <= n; ++j) {
    c.heads[static_cast<std::size_t>(j)] = heads[static_cast<std::size_t>(j)];
    c.z[static_cast<std::size_t>(j)] = geodetic[static_cast<std::size_t>(j)];
  }
  c.gw_level = t.layer;
  c.gw_distance_m = t.distance_m;
  c.theta_in_gw = t.theta;
}

// Water of the column and its pond, mm.
inline double StoredWithPond(const SoilColumn& c) { return c.StoredWater_mm() + c.ponding_mm; }

// Outflows of a sub-step, mm: transpiration, evaporation, direct runoff, interflow (with the
// drainage), baseflow.
inline double Outflows(const SoilColumn& c) {
  double out = c.real_evaporation + c.directflow + c.interflow_total + c.baseflow_mm;
  for (double t : c.real_tr_mm) out += t;
  return out;
}

// Rain of rain_share Ks on a closed column (no baseflow, no outflow at the bottom) of `layers`
// layers of layer_m, at 1 m of suction at the start, in steps of step_h hours (soil method 2)
// until the column has taken 1.3 times its pore space and the rest runs off. After every step
// check(column, step, rain_mm, stored_before_mm) is called; the filling stops where it returns
// false.
template <class Check>
void FillClosedColumn(const UniformSoil& p, int layers, double layer_m, double step_h, double rain_share, Check check) {
  const SoilTypeRecord soil = MakeSoil(p, layers, layer_m);
  SoilColumn c;
  MakeColumn(c, soil, soil.ThetaFromSuction(1, 1.0));
  SoilColumnSettings s;
  s.time_step_min = 60 * step_h;
  s.method = 2;
  const SoilColumnSolver solver(s);
  const double rain_mm = rain_share * p.ksat_m_s * 3600 * step_h * 1000;
  const double pores_mm = 1000 * layers * layer_m * (p.theta_sat - p.theta_res);
  const int steps = static_cast<int>(1.3 * pores_mm / rain_mm) + 2;
  for (int step = 1; step <= steps; ++step) {
    c.water_input_mm = rain_mm;
    const double before_mm = StoredWithPond(c);
    solver.Solve(c);
    if (!check(static_cast<const SoilColumn&>(c), step, rain_mm, before_mm)) return;
  }
}

// The data lines of a reference file of tests/fixtures/soilwater (blank and '#' lines left out),
// each ready to be read.
inline std::vector<std::istringstream> ReferenceLines(const std::string& name) {
  std::ifstream file(std::string(FLUMO_FIXTURES) + "/soilwater/" + name);
  std::vector<std::istringstream> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] != '#') lines.emplace_back(line);
  }
  return lines;
}

}  // namespace soil_test
