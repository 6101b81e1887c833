#pragma once

#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/tracer_record.h"
#include "framework/zone_record.h"

// Control files of the submodel tests: every submodel section on, or every one off.
inline const std::string kComponentsOn = std::string(FLUMO_FIXTURES) + "/components/components_on.ini";
inline const std::string kComponentsOff = std::string(FLUMO_FIXTURES) + "/components/components_off.ini";
// A control file without any of the submodel sections.
inline const std::string kNoComponentSections = std::string(FLUMO_FIXTURES) + "/frame/frame.ini";

// The grid part of the settings a component receives: rows x columns cells of cell_size_m over the
// year 2021, a report every step, with the zone table, code map and row bounds of the test's world
// (the zone count is the caller's).
inline void SetGridSettings(GeneralSettings& s, std::vector<ZoneRecord>& zones, std::vector<int>& code_map,
                            RowBounds& bounds, int rows, int columns, double cell_size_m = 100) {
  s.ReportInterval = 1;
  s.Zones = &zones;
  s.ZoneCodeMap = &code_map;
  s.Bounds = &bounds;
  s.Columns = columns;
  s.Rows = rows;
  s.FirstRow = 1;
  s.LastRow = rows;
  s.CellSize = cell_size_m;
  s.NodataValue = -9999;
  s.Start = ModelDate{1, 1, 1, 2021};
  s.End = ModelDate{24, 31, 12, 2021};
}

// A 3 x 4 model grid with zones 7, 3 and 5 (met in this order) as grid-store entry 1, its zone
// table, code map and row bounds, and the settings a component receives.
struct ThreeZoneWorld {
  static constexpr double N = -9999;
  GridStore store;
  OutputRegistry registry;
  GeneralSettings settings;
  std::vector<ZoneRecord> zones{
      {0, 0, 0, 0.07, 0}, {2, 2, 3, 2.0 / 7, 2}, {3, 3, 5, 3.0 / 7, 3}, {2, 2, 7, 2.0 / 7, 2}};
  std::vector<int> code_map{0, 0, 0, 1, 0, 2, 0, 3};
  RowBounds bounds{{0, 1, 2, 1}, {-1, 3, 4, 1}};
  Matrix zone_grid{1, 3, 4};

  ThreeZoneWorld() {
    const double cells[3][4] = {{7, 7, 3, N}, {N, 3, 5, 5}, {5, N, N, N}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) zone_grid[r + 1][c + 1] = cells[r][c];
    Publish(1, "[zone_grid]", "zones.asc", &zone_grid);
    settings.ReportInterval = 1;
    settings.ZoneCount = 3;
    settings.Zones = &zones;
    settings.ZoneCodeMap = &code_map;
    settings.Bounds = &bounds;
    settings.Columns = 4;
    settings.Rows = 3;
    settings.FirstRow = 1;
    settings.LastRow = 3;
    settings.CellSize = 100;
    settings.NodataValue = N;
    settings.End = ModelDate{24, 31, 12, 2021};
  }

  void Publish(int index, const std::string& name, const std::string& file, Matrix* data) {
    store[index].DataSetName = name;
    store[index].FileName = file;
    store[index].Data = data;
  }
};

// The same world with the zone grid also registered as "zonegrid_soilmodel" and a start date.
struct ComponentWorld : ThreeZoneWorld {
  ComponentWorld() {
    Publish(2, "zonegrid_soilmodel", "soilzones.asc", &zone_grid);
    settings.Start = ModelDate{1, 1, 1, 2021};
  }
};

// Tracer records 0..n; tracer 1 radioactive with the given half time, the others not.
inline std::vector<TracerRecord> TestTracers(int n, double half_time_days) {
  std::vector<TracerRecord> tracers(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    TracerRecord& t = tracers[static_cast<std::size_t>(i)];
    t.name = i == 1 ? "tri" : "chl";
    t.radioactive = i == 1 ? 1 : 0;
    t.half_time = i == 1 ? half_time_days : -9999;
    t.statext = "sta";
    t.gridext = "grd";
    t.statcode = 1000;  // no statistics table
    t.gridcode = 0;
  }
  return tracers;
}
