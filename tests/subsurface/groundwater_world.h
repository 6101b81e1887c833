#pragma once

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "framework/ranked_zones.h"
#include "framework/row_bounds.h"
#include "framework/soil_type_record.h"
#include "framework/zone_record.h"
#include "temp_dir.h"

// Publishes in store the grids the groundwater model looks up, for layers 1..layers of a
// rows x columns grid: elevation 100 m, groundwater distance -2 m, soil type 1, baseflow and
// recharge 0, and uniform aquifer grids (thickness 10 m, k 1e-4 m/s, storage 0.2, kolmation 1e-6
// 1/s, no fixed heads or fluxes). Matrices go to grids (stable addresses).
inline void PublishGroundwaterInputs(GridStore& store, std::deque<Matrix>& grids, int rows, int columns, int layers) {
  auto add = [&](const std::string& name, double value) {
    Matrix& m = grids.emplace_back(1, rows, columns);
    m.Fill(value);
    const int index = store.FirstFreeIndex();
    store[index].DataSetName = name;
    store[index].FileName = name;
    store[index].Data = &m;
  };
  add("[elevation_model]", 100);
  add("groundwater_distance", -2);
  add("groundwater_recharge", 0);
  add("soil_types", 1);
  add("baseflow", 0);
  for (int k = 1; k <= layers; ++k) {
    const std::string n = std::to_string(k);
    add("aquifer_thickness_" + n, 10);
    add("gw_k_x_" + n, 1e-4);
    add("gw_k_y_" + n, 1e-4);
    add("gw_storage_coeff_" + n, 0.2);
    add("gw_boundary_fix_h_" + n, -9999);
    add("gw_boundary_fix_q_" + n, -9999);
    if (k < layers) add("gw_kolmation_" + n, 1e-6);
  }
}

// The "[groundwater_flow]" section: flow control, interval (minutes), method, iterations, error (m),
// alpha, relaxation, grid read parameter, layers, control cell, control-point file, then the
// optional use-pond line and per layer the output names (heads_<k>.asc, ...) with code 0.
struct GroundwaterSection {
  int flow_control = 1;
  int interval_min = 60;
  int method = 1;
  int maxiter = 500;
  double maxerror = 1e-9;
  double alpha = 1;
  double sor = 1.5;
  int read = 0;
  int layers = 1;
  int control_row = 0;
  int control_column = 0;
  std::string control_file = "control_point.txt";
  std::string pond_line = "0        use pond";
  int head_code = 0;

  std::string Text() const {
    std::string t = "[groundwater_flow]\n";
    auto line = [&](const std::string& v) { t += v + "\n"; };
    auto real = [](double v) {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v);
      return std::string(text);
    };
    line(std::to_string(flow_control));
    line(std::to_string(interval_min));
    line(std::to_string(method));
    line(std::to_string(maxiter));
    line(real(maxerror));
    line(real(alpha));
    line(real(sor));
    line(std::to_string(read));
    line(std::to_string(layers));
    line(std::to_string(control_row) + " " + std::to_string(control_column));
    line(control_file);
    if (!pond_line.empty()) line(pond_line);
    for (int k = 1; k <= layers; ++k) {
      const std::string n = std::to_string(k);
      line("heads_" + n + ".asc");
      line(std::to_string(head_code));
      line("flowx_" + n + ".asc");
      line("0");
      line("flowy_" + n + ".asc");
      line("0");
      line("balance_" + n + ".asc");
      line("0");
    }
    return t + "\n";
  }
};

// A rows x columns model grid of 100 m cells, every cell in zone 1 unless zone_cells says
// otherwise, with soil type 1 of a soil table whose column is 8 m deep, and the groundwater
// inputs of PublishGroundwaterInputs.
struct GroundwaterWorld {
  static constexpr double N = -9999;
  int rows, columns;
  GridStore store;
  OutputRegistry registry{OutputRegistry::kEntries};
  GeneralSettings settings;
  std::vector<ZoneRecord> zones{{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}};
  std::vector<int> code_map{0, 1};
  RowBounds bounds;
  SoilTable soils;
  std::deque<Matrix> grids;
  RankedZones ranked;

  GroundwaterWorld(int rows_, int columns_, int layers) : rows(rows_), columns(columns_) {
    Matrix& zone_grid = grids.emplace_back(1, rows, columns);
    zone_grid.Fill(1);
    store[1].DataSetName = "[zone_grid]";
    store[1].FileName = "zones.asc";
    store[1].Data = &zone_grid;
    bounds.first.assign(static_cast<std::size_t>(rows) + 1, 1);
    bounds.last.assign(static_cast<std::size_t>(rows) + 1, columns);
    bounds.first[0] = 0;
    bounds.last[0] = -1;
    soils.resize(2);
    soils[1].TotalThickness = 8;
    SetGridSettings(settings, zones, code_map, bounds, rows, columns);
    settings.ZoneCount = 1;
    settings.WriteAsciiGrids = true;
    settings.SoilTypes = &soils;
    PublishGroundwaterInputs(store, grids, rows, columns, layers);
    ranked.grid = &zone_grid;
    ranked.zones = zones;
    ranked.code_map = code_map;
    ranked.count = 1;
    ranked.max_code = 1;
  }
  Matrix& Data(const std::string& name) { return *store[store.IndexOf(name)].Data; }
};
