#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/landuse_record.h"
#include "framework/log_capture.h"
#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/soil_type_record.h"
#include "framework/zone_record.h"
#include "surface/silting_up_model.h"
#include "temp_dir.h"

// The lines of "[SiltingUpModel]" after the flow control parameter and the time interval, up to
// and including the readgrid flag; method_line empty: no method line.
inline std::string SiltingSection(const std::string& method_line, const std::string& subbasin_block,
                                  const std::string& tail, int flow_control = 1, int interval_min = 60) {
  return "[SiltingUpModel]\n" + std::to_string(flow_control) + " flow control\n" + std::to_string(interval_min) +
         " interval\n" + method_line +
         "sdisp.tab 1000\nqdsu.tab 1000\ndisp.asc\n0\nrp.asc\n0\nekin.asc\n0\n"
         "tsbb.asc\n0\nqdsu.asc\n0\n" +
         subbasin_block + "0 readgrid\n" + tail;
}

// A 2 x 3 grid of subbasins 3, 5 and 7 (row 1: 3 3 5, row 2: 5 7 outside), or with eight
// subbasins 1..8 in the zone table. Land use 1 is tilled on days 100 and 250 with a residue
// coverage of 0.1, land use 2 has no tillage days; soil 1 is 50 % sand, 30 % silt, 20 % clay and
// carries the default crust parameters as SU_PAR01..08.
struct SiltingUpWorld {
  static constexpr double N = -9999;
  static constexpr int kRows = 2;
  static constexpr int kColumns = 3;
  GridStore store;
  OutputRegistry registry;
  GeneralSettings settings;
  std::vector<ZoneRecord> zones;
  std::vector<int> code_map;
  RowBounds bounds{{0, 1, 1}, {-1, 3, 3}};
  std::vector<LanduseRecord> landuse;
  SoilTable soils;
  Matrix zone_grid{0, kRows + 1, kColumns + 1}, elevation{0, kRows + 1, kColumns + 1},
      landuse1{0, kRows + 1, kColumns + 1}, coverage1{0, kRows + 1, kColumns + 1}, soil{0, kRows + 1, kColumns + 1},
      surface_storage{0, kRows + 1, kColumns + 1}, precipitation{0, kRows + 1, kColumns + 1};
  std::filesystem::path dir;
  std::string control_file;
  LogCapture capture;

  explicit SiltingUpWorld(const std::string& name, bool eight_zones = false)
      : dir(TestDir("silting_up_" + name)), control_file((dir / "control.ini").string()) {
    const double cells[2][3] = {{3, 3, 5}, {5, 7, N}};
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        zone_grid[r + 1][c + 1] = cells[r][c];
        elevation[r + 1][c + 1] = 400 + 10 * c;
        landuse1[r + 1][c + 1] = cells[r][c] == N ? N : 1;
        coverage1[r + 1][c + 1] = 0.2;
        soil[r + 1][c + 1] = 1;
      }
    if (eight_zones) {
      zones.assign(9, ZoneRecord{});
      code_map = {0, 1, 2, 3, 4, 5, 6, 7, 8};
      for (int z = 1; z <= 8; ++z) zones[static_cast<std::size_t>(z)] = ZoneRecord{1, 1, double(z), 1.0 / 8, 1};
    } else {
      zones = {{0, 0, 0, 0.05, 0}, {2, 2, 3, 0.4, 2}, {2, 2, 5, 0.4, 2}, {1, 1, 7, 0.2, 1}};
      code_map = {0, 0, 0, 1, 0, 2, 0, 3};
    }
    landuse.resize(3);
    const std::string items =
        "RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 110 250 366; Albedo = 0.2 0.2 0.2 0.2; "
        "rsc = 80 55 55 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 0.02; VCF = 0.6 0.9 0.9 0.6; "
        "RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0; ";
    landuse[1].ParseBlockEntry(*capture.log,
                               "1 field method = VariableDayCount {\n" + items +
                                   "SoilTillage = 100 250; SR_ResidCovrg = 0.1 0.1 0.1 0.1;\n}\n",
                               "VariableDayCount");
    landuse[2].ParseBlockEntry(*capture.log, "2 meadow method = VariableDayCount {\n" + items + "\n}\n",
                               "VariableDayCount");
    soils.resize(2);
    soils[1].GrainSizeDist = {0.5, 0.3, 0.2, 0, 0, 0, 0};
    const double defaults[8] = {65.0, 12.2, 0.52, -0.64, 0.013, -1.03, 0.7, -0.19};
    for (int p = 0; p < 8; ++p) soils[1].SU_PAR[static_cast<std::size_t>(p) + 1] = defaults[p];
    SetGridSettings(settings, zones, code_map, bounds, kRows, kColumns);
    settings.ZoneCount = static_cast<int>(zones.size()) - 1;
    settings.LanduseTable = &landuse;
    settings.SoilTypes = &soils;
    settings.DefaultOutputDirectory = dir.string() + "/";
    settings.InitialStateDirectory = dir.string() + "/";
    int index = 1;
    for (auto [n, m] : {std::pair{"[zone_grid]", &zone_grid},
                        {"[elevation_model]", &elevation},
                        {"landuse1", &landuse1},
                        {"vegetation_coverage_degree1", &coverage1},
                        {"soil_types", &soil},
                        {"SurfStorSiltingUp", &surface_storage},
                        {"precipitation", &precipitation}}) {
      Publish(index++, n, m);
    }
  }

  void Publish(int index, const std::string& name, Matrix* data) {
    store[index].DataSetName = name;
    store[index].FileName = name + ".asc";
    store[index].Data = data;
  }

  void Write(const std::string& text) { std::ofstream(control_file) << text; }

  // The submodel built on the control file (written before), with its water input bound.
  std::unique_ptr<siltingupclass> Build(int& code, const HruList* hrus = nullptr) {
    auto s = std::make_unique<siltingupclass>(code, capture.log.get(), &registry, 200, "SiltingUpModel", control_file,
                                              &store, settings, 0, hrus);
    if (code == 0) s->SetInterceptionFirst(false);
    return s;
  }

  const Matrix& Grid(const std::string& name) const { return *store[store.IndexOf(name)].Data; }
};
