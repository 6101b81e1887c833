#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_record.h"

class OutputRegistry;

// What a submodel keeps of one tracer: the concentration grids it publishes in the grid store and
// the statistics table of the concentration per zone.
struct TracerGridState {
  std::vector<ZoneRecord> Zones;               // private copy of the zone table 0..n; the writer's accumulators
  std::unique_ptr<zonalstatistic> Statistics;  // concentration per zone
  OutputRegistry* Registry = nullptr;          // where the writer published its latest row
  int RegistryIndex = -1;                      // its entry there, -1 for none
  std::string StatisticsFileName;
  std::string GridFileName;
  Matrix Storage;        // concentration in storage; nodata outside the domain
  int StorageIndex = 0;  // grid-store entry of Storage, 0 while not registered
  Matrix Flux;           // concentration of the flux
  int FluxIndex = 0;     // grid-store entry of Flux, 0 while not registered
};
