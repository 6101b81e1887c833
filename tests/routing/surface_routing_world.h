#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/landuse_record.h"
#include "framework/log_capture.h"
#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "routing/surface_routing_model.h"
#include "temp_dir.h"

// The values of "[SurfaceRoutingModel]" after the flow control parameter and the time interval.
struct SurfaceRoutingSection {
  int flow_control = 1;
  int interval_min = 60;
  int method = 2;
  double min_substep_s = 10;
  double max_substep_s = 60;
  double concentration = 1.0;
  bool storage_line = true;

  std::string Text() const {
    std::string s = "[SurfaceRoutingModel]\n" + std::to_string(flow_control) + " flow control\n" +
                    std::to_string(interval_min) + " interval\n" + std::to_string(method) +
                    " method\nqdsr.txt 0\nqisr.txt 0\nqbsr.txt 0\nqgsr.txt 0\nvelocity.stack\n0\nfluxes.stack\n0\n"
                    "0.0001 A_NL\n50\n1e-9 velocity\n100\n" +
                    std::to_string(min_substep_s) + " min\n" + std::to_string(max_substep_s) + " max\n0.005 crops\n" +
                    std::to_string(concentration) + " concentration\n0 readgrid\n";
    if (storage_line) s += "surface_storage.txt 0\n";
    return s;
  }
};

// A grid of rows x columns cells of 50 m in one or two subbasins (codes 1 and 2), with the grids
// surface routing takes from other components, a land-use table whose record 1 has plain soil
// roughness kS = 20, and a control file holding the section.
struct SurfaceRoutingWorld {
  static constexpr double N = -9999;
  int rows, columns;
  GridStore store;
  OutputRegistry registry;
  GeneralSettings settings;
  std::vector<ZoneRecord> zones;
  std::vector<int> code_map{0, 1, 2};
  RowBounds bounds;
  std::vector<LanduseRecord> landuse;
  Matrix zone_grid, elevation, landuse1, coverage1, soil, surface_storage, directflow, interflow, river_depth,
      river_width, river_links, flow_times;
  std::filesystem::path dir;
  std::string control_file;

  SurfaceRoutingWorld(int r, int c, const std::string& name)
      : rows(r), columns(c), dir(TestDir("surface_routing_" + name)), control_file((dir / "control.ini").string()) {
    for (Matrix* m : {&zone_grid, &elevation, &landuse1, &coverage1, &soil, &surface_storage, &directflow, &interflow,
                      &river_depth, &river_width, &river_links, &flow_times})
      *m = Matrix(0, rows + 1, columns + 1);
    for (long i = 1; i <= rows; ++i)
      for (long j = 1; j <= columns; ++j) {
        zone_grid[i][j] = 1;
        landuse1[i][j] = 1;
        soil[i][j] = 1;
        river_depth[i][j] = N;
        river_width[i][j] = N;
        flow_times[i][j] = 1;
      }
    bounds.first.assign(static_cast<std::size_t>(rows) + 1, 1);
    bounds.last.assign(static_cast<std::size_t>(rows) + 1, columns);
    bounds.first[0] = 0;
    bounds.last[0] = -1;
    SetZones(1);
    landuse.resize(2);
    landuse[1].SR_cultivation = 3;
    landuse[1].SR_K_ST = 20;
    SetGridSettings(settings, zones, code_map, bounds, rows, columns, 50);
    settings.LanduseTable = &landuse;
    settings.DefaultOutputDirectory = dir.string() + "/";
    settings.InitialStateDirectory = dir.string() + "/";
    int index = 1;
    for (auto [n, m] : {std::pair{"[zone_grid]", &zone_grid}, {"[elevation_model]", &elevation}, {"landuse1", &landuse1},
                        {"vegetation_coverage_degree1", &coverage1}, {"soil_types", &soil},
                        {"SurfStorSiltingUp", &surface_storage}, {"directflow", &directflow},
                        {"interflow", &interflow}, {"river_depth", &river_depth}, {"river_width", &river_width},
                        {"river_links", &river_links}}) {
      Publish(index++, n, m);
    }
    WriteSection(SurfaceRoutingSection{});
  }

  // Zone table of one or two subbasins (codes 1 and 2) from the zone grid.
  void SetZones(int count) {
    zones.assign(static_cast<std::size_t>(count) + 1, ZoneRecord{});
    double cells = 0;
    for (long i = 1; i <= rows; ++i)
      for (long j = 1; j <= columns; ++j) {
        const int z = static_cast<int>(zone_grid[i][j]);
        if (z >= 1 && z <= count) zones[static_cast<std::size_t>(z)].area_sum += 1, cells += 1;
      }
    for (int z = 1; z <= count; ++z) {
      ZoneRecord& r = zones[static_cast<std::size_t>(z)];
      r.zone_code = z;
      r.cell_count = r.weight_sum = r.area_sum;
      r.area_fraction = r.area_sum / cells;
    }
    zones[0].area_fraction = cells * 0.0025;
    settings.ZoneCount = count;
  }

  void Publish(int index, const std::string& name, Matrix* data) {
    store[index].DataSetName = name;
    store[index].FileName = name + ".asc";
    store[index].Data = data;
  }
  void PublishFlowTimes() { Publish(store.FirstFreeIndex(), "flow_times", &flow_times); }

  void WriteSection(const SurfaceRoutingSection& s) { std::ofstream(control_file) << s.Text(); }

  void River(long i, long j) {
    river_depth[i][j] = 1;
    river_width[i][j] = 5;
  }

  std::unique_ptr<surfaceroutingclass> Build(LogCapture& capture, int& code, int substeps = 1, int spin_up = 0) {
    return std::make_unique<surfaceroutingclass>(code, capture.log.get(), &registry, 200, "SurfaceRoutingModel",
                                                 control_file, &store, settings, spin_up, nullptr, substeps);
  }
  // Surface routing built with its tracer grids (no tracers), from the control file as it stands
  // or after writing section s into it; nullptr when either step returns a code.
  std::unique_ptr<surfaceroutingclass> Ready(LogCapture& capture, const SurfaceRoutingSection& s, int substeps = 1) {
    WriteSection(s);
    return Ready(capture, substeps);
  }
  std::unique_ptr<surfaceroutingclass> Ready(LogCapture& capture, int substeps = 1) {
    int code = -1;
    auto sr = Build(capture, code, substeps);
    if (code != 0) return nullptr;
    sr->InitTracerGrids(code, 0, nullptr, &registry, 200);
    if (code != 0) return nullptr;
    return sr;
  }
};

// A hilly terrain (7 x 9 in the tests that use it) with two pits and a river along the southern row.
inline void Hills(SurfaceRoutingWorld& w) {
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) {
      w.elevation[r][c] = 100 + 2.0 * (w.rows - r) + 1.5 * std::sin(0.9 * c) + 0.8 * std::cos(1.3 * r + 0.4 * c);
      if (r == w.rows) w.River(r, c);
    }
  w.elevation[3][4] -= 3;  // pits
  w.elevation[2][7] -= 2;
}

// A slope (9 x 8 in the tests that use it) draining south to a river row, with flow-time zones 1
// to 3 from west to east.
inline void Slope(SurfaceRoutingWorld& w) {
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) {
      w.elevation[r][c] = 50 + 1.2 * (w.rows - r) + 0.7 * std::sin(0.8 * c + 0.3 * r);
      w.flow_times[r][c] = 1 + (c - 1) / 3;
      if (r == w.rows) w.River(r, c);
    }
}

// Hands surface routing the unsaturated zone's arrays: baseflow per tracer, storage constants in
// minutes.
inline void HandOverUnsatzon(surfaceroutingclass& sr, PerTracerArray& qbb, std::vector<double>& kelsqd,
                             std::vector<double>& kelsqi) {
  sr.SetUnsatzonQBb(&qbb);
  sr.SetUnsatzonKelsqd(&kelsqd);
  sr.SetUnsatzonKelsqi(&kelsqi);
}

// Hands over the unsaturated zone's arrays and reads surface routing's section of the storage
// content file "state.txt" with read_mode.
inline void ReadyForRestart(surfaceroutingclass& sr, PerTracerArray& qbb, std::vector<double>& kelsqd,
                            std::vector<double>& kelsqi, int read_mode) {
  sr.SetReady(1);
  HandOverUnsatzon(sr, qbb, kelsqd, kelsqi);
  const std::string name = "state.txt";
  sr.ReadStorageSection(&name, read_mode);
}
