#pragma once

#include <vector>

#include "framework/matrix.h"
#include "framework/zone_record.h"

// The zones (subbasins) of a submodel's own zone grid "zonegrid_soilmodel" as teilmodellklasse::RankZones
// ranks them. The unsaturated zone builds it and hands it to irrigation, groundwater and discharge routing.
struct RankedZones {
  const Matrix* grid = nullptr;   // the zone grid; shared, owned by the set-up object
  std::vector<ZoneRecord> zones;  // 0..count in ascending zone code
  std::vector<int> code_map;      // zone code 0..max_code -> index into zones
  int count = 0;
  int max_code = 0;
};
