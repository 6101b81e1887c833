#include "subsurface/soil_groundwater_table.h"

#include <algorithm>
#include <cmath>

#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"

namespace {

constexpr double kFieldCapacitySuction_m = 3.45;

// Mean water content of layer j above the table height a (saturated below it).
double MeanAboveTable(const SoilColumn& c, int j, double a) {
  const double theta_sat = c.soil->theta_sat[j];
  const double above = c.z[j - 1] - a;
  if (above <= 1e-9) return theta_sat;
  return (c.d[j] * c.theta[j] - (a - c.z[j]) * theta_sat) / above;
}

}  // namespace

void SoilGroundwaterTable::LayerInterflow(SoilColumn& c, const SoilColumnSettings& s, int j, double tau) {
  c.interflow[j] = 0;
  c.drain[j] = 0;
  if (c.z[j] - c.heads[j] >= kFieldCapacitySuction_m) return;
  const SoilTypeRecord& soil = *c.soil;
  const bool tile_drain = c.drainage_layer == j && c.drainage_distance_m > 0;
  if (j >= c.gw_level && !tile_drain) return;
  const double drainable = std::max(0.0, (c.theta_relaxed[j] - c.theta_fc[j]) * c.d[j] / tau);
  // The conductivity of the whole content, ice included; without ice that is the pass's own.
  const double krel = c.heat.liquid[j] == 1.0 ? c.step_krel[j]
                                              : soil.RelConductivityFromTheta(j, c.theta_relaxed[j], c.theta_relaxed[j]);
  double lateral = 0;
  if (j < c.gw_level && c.ksat[j] > c.ksat[j + 1]) {
    // A slope factor below 0 (a slope grid with negative values) gives no interflow either.
    lateral = krel * c.ksat[j] * c.d[j] * c.drainage_density * std::clamp(c.tan_beta, 0.0, 1.0);
  }
  if (tile_drain) {
    const double l = c.drainage_distance_m;
    const double drains = krel * 2.0 * c.ksat[j] * c.d[j] / l * s.cell_size_m / l;
    c.drain[j] = std::min(drainable, drains);
    lateral += c.drain[j];
  }
  // Interflow only ever leaves the layer: never a source of water.
  c.interflow[j] = std::max(0.0, std::min(lateral, drainable));
  c.drain[j] = std::min(c.drain[j], c.interflow[j]);
}

double SoilGroundwaterTable::BaseflowRate(double q0_mm, double kelsqlat_per_m, double gw_distance_m, int substeps,
                                          double tau_ms, double internal_steps) {
  return q0_mm * std::exp(gw_distance_m * kelsqlat_per_m) / (substeps * tau_ms * internal_steps);
}

int SoilGroundwaterTable::GroundwaterLayer(const SoilColumn& c) {
  const SoilTypeRecord& soil = *c.soil;
  for (int j = c.Layers(); j >= 1; --j) {
    if (c.theta[j] <= kSaturated * soil.theta_sat[j]) return j;
  }
  return 1;
}

double SoilGroundwaterTable::ApplyBaseflow(SoilColumn& c, double rate, double tau) {
  const SoilTypeRecord& soil = *c.soil;
  const int n = c.Layers();
  for (int j = 0; j <= n; ++j) {
    c.upflow[j] = 0;
    c.baseflow_layer[j] = 0;
  }
  if (rate < 0) {
    double need = -rate * tau;  // m of water rising into the column
    for (int j = GroundwaterLayer(c); j >= 1 && need > 0; --j) {
      const double room = std::max(0.0, (soil.theta_sat[j] - c.theta[j]) * c.d[j]);
      const double fill = std::min(need, room);
      c.theta[j] += fill / c.d[j];
      c.upflow[j] = fill / tau;
      need -= fill;
    }
    c.upflow[0] = need / tau;
  }
  int g = GroundwaterLayer(c);
  double taken = rate < 0 ? rate : 0.0;
  if (rate > 0) {
    double remaining = rate;
    for (int j = g; j <= n && remaining > 0; ++j) {
      if (c.theta[j] - remaining * tau / c.d[j] >= c.theta_fc[j]) {
        c.theta[j] -= remaining * tau / c.d[j];
        c.baseflow_layer[j] = remaining;
        remaining = 0;
      } else if (c.theta[j] > c.theta_fc[j]) {
        const double give = (c.theta[j] - c.theta_fc[j]) * c.d[j] / tau;
        c.theta[j] = c.theta_fc[j];
        c.baseflow_layer[j] = give;
        remaining -= give;
        g = std::min(g + 1, n);
      }
    }
    taken = rate - remaining;
  }
  c.gw_level = g;
  c.theta_in_gw = c.theta[g];
  return taken;
}

double SoilGroundwaterTable::TableHeight(const SoilColumn& c) {
  const SoilTypeRecord& soil = *c.soil;
  const int j = c.gw_level;
  const double theta = c.theta[j];
  double height;
  if (j == 1 && theta > kSaturated * soil.theta_sat[1]) {
    height = c.z[0];
  } else if (soil.theta_sat[j] - theta <= 1e-4) {
    height = c.z[j - 1];
  } else if (theta <= c.theta_fc[j]) {
    height = c.z[j];
  } else {
    height = c.z[j] + (theta - c.theta_fc[j]) * c.d[j] / (soil.theta_sat[j] - c.theta_fc[j]);
  }
  return std::min(height, c.z[j - 1]);
}

double SoilGroundwaterTable::GroundwaterRecharge(const SoilColumn& c, int g_old, double table_old_m, double table_new_m,
                                                 double outflow_rate, double tau_ms, bool external_table) {
  const int g = c.gw_level;
  if (external_table) return g >= 2 ? -tau_ms * c.q[g - 1] : 0.0;
  // Storage change of the saturated zone from the movement of the table, m: the layers the table
  // passed count with their change of content, the layer that holds it with the table's rise
  // times the pore space left above the table.
  double from_m = table_old_m;
  double storage_m = 0;
  if (g < g_old) {  // moved up
    for (int j = g + 1; j <= g_old; ++j) storage_m += (c.theta[j] - c.theta_start[j]) * c.d[j];
    from_m = c.z[g];
  } else if (g > g_old) {  // moved down
    for (int j = g_old; j < g; ++j) storage_m += (c.theta[j] - c.theta_start[j]) * c.d[j];
    from_m = c.z[g - 1];
  }
  storage_m += (table_new_m - from_m) * (c.soil->theta_sat[g] - MeanAboveTable(c, g, table_new_m));
  return (outflow_rate + c.upflow[0]) * tau_ms + storage_m * 1000.0;
}
