#include "subsurface/soil_column_initial_state.h"

#include <algorithm>
#include <cmath>

#include "framework/soil_type_record.h"

namespace {

double Thickness(const SoilTypeRecord& soil, int k) {
  return static_cast<std::size_t>(k) < soil.thickness.size() ? soil.thickness[k] : 0.0;
}
double ThetaSat(const SoilTypeRecord& soil, int k) {
  return static_cast<std::size_t>(k) < soil.theta_sat.size() ? soil.theta_sat[k] : 0.0;
}

}  // namespace

int ColdStartGroundwaterLayer(int layers, double ini_gw_level) {
  return static_cast<int>(std::floor((layers - 1) / ini_gw_level) + 1.4999);
}

int GroundwaterLayerAtDepth(double depth_m, std::span<const double> geodetic) {
  const int layers = static_cast<int>(geodetic.size()) - 1;
  const double surface = geodetic[0];
  if (depth_m <= surface - geodetic[1]) return 0;
  for (int c = 1; c <= layers - 1; ++c) {
    if (depth_m <= surface - geodetic[c + 1]) return c;
  }
  return layers;
}

void ColumnGeodeticHeads(double elevation_m, const SoilTypeRecord& soil, int layers, std::span<double> geodetic) {
  geodetic[0] = elevation_m;
  for (int k = 1; k <= layers; ++k) geodetic[k] = geodetic[k - 1] - Thickness(soil, k);
}

void HydrostaticColumn(const SoilTypeRecord& soil, int layers, int g, std::span<const double> geodetic,
                       std::span<double> theta, std::span<double> heads) {
  theta[0] = ThetaSat(soil, 1);
  const double table_m = geodetic[g + 1] + Thickness(soil, g + 1) / 2;  // middle of layer g + 1
  for (int k = 1; k <= g; ++k) {
    const double suction_m = geodetic[k] + Thickness(soil, k) / 2 - table_m;
    theta[k] = soil.ThetaFromSuction(k, suction_m);
  }
  for (int k = g + 1; k <= layers; ++k) theta[k] = ThetaSat(soil, k);
  heads[0] = geodetic[0];
  for (int k = 1; k <= layers; ++k) {
    heads[k] = (geodetic[k - 1] + geodetic[k]) / 2 - soil.SuctionFromTheta(k, theta[k]);
  }
}

GroundwaterTable ColumnGroundwaterTable(const SoilTypeRecord& soil, int layers, std::span<const double> geodetic,
                                        std::span<const double> theta, bool keep_distance, double distance_m) {
  GroundwaterTable t;
  const double surface = geodetic[0];
  t.theta = theta[1];
  t.distance_m = keep_distance ? distance_m : geodetic[layers] - surface;
  int state = 0;  // 0 no saturated layer met, 1 in the saturated zone, 2 above it
  for (int k = layers - 1; k >= 1; --k) {
    const bool saturated = theta[k] > 0.9995 * ThetaSat(soil, k);
    if (saturated && state != 2) {
      if (!keep_distance) t.distance_m = geodetic[k - 1] - surface;
      t.layer = k;
      t.theta = theta[k - 1];
      state = 1;
    } else if (!saturated && state == 1) {
      state = 2;
    } else if (!saturated && state == 0) {
      state = ThetaSat(soil, k) == theta[layers] ? 0 : 2;
    }
  }
  return t;
}

double RootZoneTheta(const SoilTypeRecord& soil, int layers, std::span<const double> theta, double root_depth_m) {
  if (root_depth_m <= 0) return theta[1];
  double column_m = 0;
  for (int k = 1; k <= layers; ++k) column_m += Thickness(soil, k);
  double depth_m = column_m - 1e-8;
  if (root_depth_m <= depth_m && root_depth_m != 9999) depth_m = root_depth_m;
  double water_m = 0;
  double top_m = 0;
  for (int k = 1; k <= layers && top_m < depth_m; ++k) {
    const double d = Thickness(soil, k);
    water_m += theta[k] * std::min(d, depth_m - top_m);
    top_m += d;
  }
  // The mean over the depth integrated, also for 9999 (the whole column).
  return water_m / depth_m;
}

int DrainageLayer(double drainage_depth_m, std::span<const double> geodetic, int layers) {
  const double z = drainage_depth_m - 0.01;
  if (z <= 0) return 0;
  for (int k = 1; k <= layers; ++k) {
    if (z <= geodetic[0] - geodetic[k]) return k;
  }
  return layers;  // below the column: its lowest layer
}
