#pragma once

#include <memory>
#include <vector>

#include "framework/landuse_record.h"
#include "framework/matrix.h"
#include "framework/model_date.h"

// The grids of one land-use layer that follow the land-use table, and the development state of
// its dynamic phenology. Each pointer is the data of a grid-store entry: a grid created by the
// set-up object or one that stood in the store before (read from a file).
struct VegetationLayerGrids {
  const Matrix* landuse = nullptr;        // land-use table index per cell, nodata without vegetation
  Matrix* root_depth = nullptr;           // m
  Matrix* coverage = nullptr;             // vegetation coverage degree, 0..1
  Matrix* lai = nullptr;                  // leaf area index, m2/m2
  Matrix* canopy_resistance = nullptr;    // s/m
  Matrix* intercep_resistance = nullptr;  // s/m
  Matrix* roughness = nullptr;            // roughness length, m
  Matrix* vegetation_start = nullptr;     // Julian day the balance period started, -1 before, 0 without one
  Matrix* vegetation_stop = nullptr;      // Julian day the balance period stopped, -1 before, 0 without one
  Matrix* vegetation_duration = nullptr;  // time steps in the balance period
  // Dynamic phenology (with a record of methods 3 to 6).
  Matrix* forcing_sum = nullptr;        // forcing units summed since the reset day
  Matrix* pheno_start = nullptr;        // Julian day the season started, -1 while it has not
  Matrix* chilling_sum = nullptr;       // chilling units of the dormant season
  Matrix* forcing_threshold = nullptr;  // forcing sum that starts the coming season
  // Per-cell fix-point days (with a record of method 5 or 6): stack[row][column][level], levels
  // 0..max_fix_points; level 0 holds the forcing threshold of the last fix point reached.
  Matrix3D* start_times = nullptr;
  int start_times_index = 0;  // grid-store entry of the stack, 0 when it is not registered
};

// The vegetation parameter grids of all land-use layers, the cell grids and the daily state of
// their update. Owned by the set-up object; the land-use records link to the phenology grids
// through the link arrays, so the set must not move once the links are made.
struct VegetationGridSet {
  static constexpr int kTemperatureSlots = 8;  // slot 0: cold days of leaf fall, 1..7: daily means

  int layer_count = 0;                       // 0 until the grids are made
  int max_fix_points = 0;                    // largest FixPointCount of the table (W)
  bool dynamic_phenology = false;            // a record of method 3 to 6
  bool start_time_stacks = false;            // a record of method 5 or 6
  std::vector<VegetationLayerGrids> layers;  // index = layer 1..layer_count

  Matrix* albedo = nullptr;
  Matrix* evaporation_resistance = nullptr;  // s/m
  // With dynamic phenology.
  Matrix* temperature_avg = nullptr;       // mean air temperature of the day so far, deg C
  Matrix* leaf_fall = nullptr;             // Julian day leaf fall started, 0 or less while it has not
  Matrix* temperature_avg7 = nullptr;      // mean of the last seven daily means, deg C
  Matrix3D* temperature_buffer = nullptr;  // per cell kTemperatureSlots slots
  int temperature_avg7_index = 0;          // grid-store entry of "TemperatureMOVAVG7"

  // Inputs of other components, looked up at the first update.
  bool inputs_looked_up = false;
  const Matrix* temperature = nullptr;  // deg C of the step
  const Matrix* mean_theta = nullptr;   // optional drought measure of the unsaturated zone

  int buffered_days = 0;        // daily means in the 7-day buffer, 0..7
  double day_minutes = 0;       // minutes of the steps averaged into temperature_avg today
  ModelDate last_daily_update;  // date of the last daily refresh

  // Links of the dynamic-phenology records, index = layer.
  LayerGridLinks pheno_start_links;
  LayerGridLinks forcing_threshold_links;
  LayerGridLinks forcing_sum_links;
  LayerStackLinks start_time_links;

  // Data of the grids and stacks created here.
  std::vector<std::unique_ptr<Matrix>> owned_grids;
  std::vector<std::unique_ptr<Matrix3D>> owned_stacks;

  bool HasLayers() const { return layer_count > 0; }
};
