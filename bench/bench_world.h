#pragma once

#include <filesystem>
#include <vector>

#include "framework/general_settings.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"

// The settings the benchmark worlds share: a square basin of size x size cells of cell_m metres,
// one zone, one day of January 2000, hourly report interval, outputs into dir.
inline void SetSquareBasin(GeneralSettings& settings, long size, double cell_m, std::vector<ZoneRecord>& zones,
                           std::vector<int>& code_map, RowBounds& bounds, const std::filesystem::path& dir) {
  settings.ReportInterval = 24;
  settings.ZoneCount = 1;
  settings.Zones = &zones;
  settings.ZoneCodeMap = &code_map;
  settings.Bounds = &bounds;
  settings.Columns = settings.Rows = size;
  settings.FirstRow = 1;
  settings.LastRow = size;
  settings.CellSize = cell_m;
  settings.NodataValue = -9999;
  settings.Start = ModelDate{1, 1, 1, 2000};
  settings.End = ModelDate{2, 1, 1, 2000};
  settings.DefaultOutputDirectory = dir.string() + "/";
}
