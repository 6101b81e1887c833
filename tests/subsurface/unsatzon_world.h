#pragma once

#include <omp.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/matrix.h"
#include "framework/model_object.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "setup/soil_table_reader.h"
#include "subsurface/unsaturated_zone_model.h"

inline const std::string kUnsatzonFixture = std::string(FLUMO_FIXTURES) + "/unsatzon/unsatzon.ini";

// A model grid of 2 x 4 cells, all in the domain, with the zone codes given row by row (also the
// zone grid of the soil model), an elevation of 500 m, soil type 1 of the fixture's soil table in
// every cell, and every grid of other components the unsaturated zone needs (land use 1, root depth
// 0.4 m, slope 45 degrees, the rest 0).
struct UnsatzonWorld {
  static constexpr double N = -9999;
  static constexpr int kRows = 2;
  static constexpr int kColumns = 4;
  GridStore store;
  OutputRegistry registry{OutputRegistry::kEntries};
  GeneralSettings settings;
  std::vector<ZoneRecord> zones;
  std::vector<int> code_map;
  RowBounds bounds{{0, 1, 1}, {-1, kColumns, kColumns}};
  SoilTable soils;
  std::deque<Matrix> grids;  // stable addresses

  UnsatzonWorld(const UnsatzonWorld&) = delete;
  UnsatzonWorld& operator=(const UnsatzonWorld&) = delete;
  explicit UnsatzonWorld(DiagnosticsLog* log, const std::vector<double>& zone_cells = {1, 2, 3, 4, 5, 6, 7, 8}) {
    Matrix& zone_grid = Grid(N);
    for (int i = 0; i < kRows * kColumns; ++i) zone_grid[i / kColumns + 1][i % kColumns + 1] = zone_cells[i];
    Publish(1, "[zone_grid]", &zone_grid);
    Publish(2, "[elevation_model]", &Grid(500));
    Publish(3, "zonegrid_soilmodel", &zone_grid);

    std::vector<double> codes;
    for (double c : zone_cells)
      if (c != N && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    std::sort(codes.begin(), codes.end());
    zones.assign(1, ZoneRecord{0, 0, 0, 0.08, 0});
    code_map.assign(static_cast<std::size_t>(codes.back()) + 1, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      zones.push_back(ZoneRecord{1, 1, codes[i], 1.0 / codes.size(), 1});
      code_map[static_cast<std::size_t>(codes[i])] = static_cast<int>(i) + 1;
    }
    SetGridSettings(settings, zones, code_map, bounds, kRows, kColumns);
    settings.ZoneCount = static_cast<int>(codes.size());
    settings.WriteAsciiGrids = true;

    modelobject owner(log, kUnsatzonFixture);
    owner.ModuleName = "defaults";
    soils = SoilTableReader(log).ReadSoilTable(owner);
    settings.SoilTypes = &soils;

    for (const char* name : {"soil_types", "landuse1"}) Add(name, 1);
    Add("root_depth1", 0.4);
    for (const char* name :
         {"vegetation_coverage_degree1", "leaf_area_index1", "SurfaceCanopyResistance1", "SurfaceIntercepResistance1",
          "RoughnessLength1", "pot_transpiration0", "pot_transpiration1", "real_transpiration0", "real_transpiration1",
          "SurfaceEvaporationResistance", "albedo", "potential_evaporation", "real_evaporation"}) {
      Add(name, 0);
    }
    Add("slope_angle", 45);
  }

  Matrix& Grid(double value) {
    Matrix& m = grids.emplace_back(1, kRows, kColumns);
    m.Fill(value);
    return m;
  }
  void Publish(int index, const std::string& name, Matrix* data) {
    store[index].DataSetName = name;
    store[index].FileName = name;
    store[index].Data = data;
  }
  // A grid of value in every cell in the next free entry.
  Matrix& Add(const std::string& name, double value) {
    Matrix& m = Grid(value);
    Publish(store.FirstFreeIndex(), name, &m);
    return m;
  }
  const GridEntry* Entry(const std::string& name) const {
    const int index = store.IndexOf(name);
    return index > 0 ? &store[index] : nullptr;
  }
};

// text with line number `line` of its "[unsatzon_model]" (1 = flow control parameter) replaced by
// replacement, or removed when replacement is null.
inline std::string SectionText(std::string all, int line, const char* replacement) {
  std::size_t at = all.find("[unsatzon_model]\n") + std::string("[unsatzon_model]\n").size();
  for (int i = 1; i < line; ++i) at = all.find('\n', at) + 1;
  const std::size_t end = all.find('\n', at) + 1;
  all.replace(at, end - at, replacement ? std::string(replacement) + "\n" : std::string());
  return all;
}

// The fixture's text with line number `line` of "[unsatzon_model]" (1 = flow control parameter)
// replaced by text, or removed when text is null.
inline std::string SectionWithLine(int line, const char* text) {
  std::ifstream in(kUnsatzonFixture);
  std::stringstream ss;
  ss << in.rdbuf();
  return SectionText(ss.str(), line, text);
}

// Number of the line of "[unsatzon_model]" that holds text.
inline int SectionLineOf(const std::string& text) {
  std::ifstream in(kUnsatzonFixture);
  std::string line;
  while (std::getline(in, line) && line != "[unsatzon_model]") {
  }
  for (int n = 1; std::getline(in, line); ++n)
    if (line.find(text) != std::string::npos) return n;
  return 0;
}

// Prepares and runs the soil model's step of hour `hour` of 1 January 2021 on `threads` threads.
inline void StepOnThreads(unsatzonmodellklasse& model, int threads, int hour) {
  omp_set_num_threads(threads);
  model.PrepareStep(hour, 1, 1, 2021);
  model.RunStep(hour, 1, 1, 2021);
}
