#include "subsurface/external_groundwater_table.h"

#include <algorithm>

#include "framework/soil_type_record.h"

namespace {

constexpr double kFieldCapacitySuction_m = 3.45;

double Drainable(const SoilTypeRecord& soil, int k) {
  return soil.theta_sat[k] - soil.ThetaFromSuction(k, kFieldCapacitySuction_m);
}

}  // namespace

ExternalGroundwaterTable::Move ExternalGroundwaterTable::MoveTable(const SoilTypeRecord& soil, int layers,
                                                                   std::span<const double> z, std::span<double> theta,
                                                                   double distance_m, int layer,
                                                                   double prescribed_m) {
  const auto& ts = soil.theta_sat;
  const auto d = [&](int k) { return z[k - 1] - z[k]; };
  const double table = distance_m + z[0];
  const int g = std::clamp(layer, 1, layers);
  Move m;
  m.prescribed_m = prescribed_m;
  double volume_m = 0;
  if (prescribed_m < table) {
    double G = prescribed_m;
    int h = g;
    if (G < z[layers]) {
      G = z[layers];
      h = layers;
    } else {
      while (h < layers && z[h] > G) ++h;
    }
    m.prescribed_m = G;
    if (h == g) {
      volume_m = Drainable(soil, g) * (table - G);
      theta[g] -= volume_m / d(g);
    } else {
      const double top = Drainable(soil, g) * (table - z[g]);
      theta[g] -= top / d(g);
      volume_m = top;
      for (int k = g + 1; k < h; ++k) {
        const double drainable = Drainable(soil, k);
        volume_m += drainable * d(k);
        theta[k] -= drainable;
      }
      const double bottom = Drainable(soil, h) * (z[h - 1] - G);
      theta[h] -= bottom / d(h);
      volume_m += bottom;
    }
    m.balance_mm = -1000 * volume_m;
    m.layer = h;
    return m;
  }
  const double G = prescribed_m;
  const double rise_m = G - table;
  if (g > 1 && G > z[g - 1]) {
    int v = 1;
    for (int k = g - 1; k >= 1; --k) {
      if (z[k] < G && G <= z[k - 1]) {
        v = k;
        break;
      }
    }
    // Layer g fills to saturation: the water booked is what it takes up.
    volume_m = (ts[g] - theta[g]) * d(g);
    theta[g] = ts[g];
    for (int k = v + 1; k < g; ++k) {
      volume_m += (ts[k] - theta[k]) * d(k);
      theta[k] = ts[k];
    }
    const double old = theta[v];
    double gained = (G - z[v]) * (ts[v] - old);
    theta[v] += gained / d(v);
    if (theta[v] > ts[v]) {
      theta[v] = ts[v];
      gained = (ts[v] - old) * d(v);
    }
    volume_m += gained;
    m.layer = v;
  } else {
    const double old = theta[g];
    volume_m = (ts[g] - old) * rise_m;
    theta[g] += volume_m / d(g);
    // A table raised above the surface of a column whose table is in layer 1 saturates the layer.
    if (theta[g] > ts[g]) {
      theta[g] = ts[g];
      volume_m = (ts[g] - old) * d(g);
    }
    m.layer = g;
  }
  m.balance_mm = 1000 * volume_m;
  return m;
}

double ExternalGroundwaterTable::PumpableWater_mm(const SoilTypeRecord& soil, int table_layer) {
  const int n = soil.LayerCount;
  double sum = 0;
  for (int k = std::max(table_layer, 1); k <= n - 1; ++k) sum += 1000 * soil.thickness[k] * Drainable(soil, k);
  return sum;
}
