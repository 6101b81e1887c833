#pragma once

#include <span>

class SoilTypeRecord;

// The initial state of one soil column of a cold (computed) start. Layers k = 1..L, index 0 the
// surface; every span holds L + 1 values.

// Layer of the groundwater table of a cold start: floor((L - 1) / ini_gw_level) + 1, taken as the
// integer part of that plus 0.4999.
int ColdStartGroundwaterLayer(int layers, double ini_gw_level);

// Layer of the groundwater table for a depth z (m, positive below the surface) of the table: 0 when
// it lies within layer 1, else the smallest c in 1..L-1 whose next layer's bottom is at least as
// deep, L below the bottom of layer L. geodetic[k]: bottom of layer k (m), geodetic[0] the surface.
int GroundwaterLayerAtDepth(double depth_m, std::span<const double> geodetic);

// Bottom elevations of the layers: h_0 = elevation, h_k = h_(k-1) - d_k (m).
void ColumnGeodeticHeads(double elevation_m, const SoilTypeRecord& soil, int layers, std::span<double> geodetic);

// Water contents of a column in hydrostatic equilibrium with a water table in the middle of layer
// g + 1 (layers g+1..L saturated; g <= L - 1), and the hydraulic heads H_0 = h_0,
// H_k = middle of layer k - suction (m).
void HydrostaticColumn(const SoilTypeRecord& soil, int layers, int g, std::span<const double> geodetic,
                       std::span<double> theta, std::span<double> heads);

// Groundwater table of a computed column: distance (m, negative below the surface), layer
// (0 when none is found) and the water content above it. Layer L itself is never tested; the
// distance keeps distance_m when keep_distance (read from a file).
struct GroundwaterTable {
  double distance_m = 0;
  int layer = 0;
  double theta = 0;
};
GroundwaterTable ColumnGroundwaterTable(const SoilTypeRecord& soil, int layers, std::span<const double> geodetic,
                                        std::span<const double> theta, bool keep_distance, double distance_m);

// Mean water content of the root zone (m3/m3) of a column: theta_1 when the root depth is 0 or
// less; otherwise the water of the layers down to the integration depth divided by that depth.
// The integration depth is the root depth, or the column depth less 1e-8 m for a root depth of
// 9999 or one deeper than the column.
double RootZoneTheta(const SoilTypeRecord& soil, int layers, std::span<const double> theta, double root_depth_m);

// Layer whose bottom reaches the drainage depth less 0.01 m: 0 for a depth of 0.01 m or less;
// L when it lies below the column.
int DrainageLayer(double drainage_depth_m, std::span<const double> geodetic, int layers);
