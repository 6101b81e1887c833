#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/matrix.h"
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

// Fills cells 1..size x 1..size of grid with value(row, column), keeps it in grids and registers it
// in the first free entry of the store under name.
inline Matrix& AddStoreGrid(GridStore& store, std::vector<std::unique_ptr<Matrix>>& grids, const std::string& name,
                            std::unique_ptr<Matrix> grid, long size, double (*value)(long, long)) {
  Matrix& m = *grids.emplace_back(std::move(grid));
  for (long i = 1; i <= size; ++i)
    for (long j = 1; j <= size; ++j) m[i][j] = value(i, j);
  const int index = store.FirstFreeIndex();
  store[index].FileName = name;
  store[index].DataSetName = name;
  store[index].Data = &m;
  return m;
}
