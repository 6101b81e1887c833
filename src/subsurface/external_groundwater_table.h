#pragma once

#include <span>

class SoilTypeRecord;

// The groundwater table of one soil column moved to a level prescribed from outside, and the water
// that could be pumped from below the table. Layers k = 1..L, index 0 the surface: geodetic[0] is
// the top of layer 1 and geodetic[k] the bottom of layer k (m, decreasing downward); theta holds
// L + 1 water contents (m3/m3). The drainable pore space of a layer is theta_sat - theta_fc, theta_fc
// the water content at 3.45 m suction.
class ExternalGroundwaterTable {
 public:
  struct Move {
    double balance_mm = 0;   // water added (positive) or removed (negative) by the move
    int layer = 0;           // layer that holds the new table
    double prescribed_m = 0;  // the prescribed table after clipping to the column bottom
  };

  // Moves the table from its height distance_m + geodetic[0] in layer `layer` to prescribed_m:
  // a falling table drains the drainable pore space between the two heights, a rising one fills
  // the layers it passes to saturation. A prescription below the column bottom is clipped to it.
  static Move MoveTable(const SoilTypeRecord& soil, int layers, std::span<const double> geodetic,
                        std::span<double> theta, double distance_m, int layer, double prescribed_m);

  // Water in mm that the drainable pore space of the layers from the table layer down to the
  // second-to-last layer of the soil holds (the bottom layer is not counted); 0 with the table in
  // the bottom layer.
  static double PumpableWater_mm(const SoilTypeRecord& soil, int table_layer);
};
