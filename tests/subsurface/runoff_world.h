#pragma once

#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/soil_type_record.h"
#include "subsurface/unsaturated_zone_model.h"

// The fixture control file of the unsaturated-zone runoff tests: soil method 2, subbasins 3, 5, 7.
inline const std::string kUnsatzonRunoff = std::string(FLUMO_FIXTURES) + "/runoff/unsatzon_runoff.ini";

// The three-zone world with everything the unsaturated zone looks up at construction: one loam
// soil of three 0.5 m layers in every cell, one land-use layer, and the vegetation, transpiration
// and surface grids (zero). Entry 2 doubles as the elevation model.
struct RunoffWorld : ComponentWorld {
  static constexpr int kFirstGrid = 10;
  SoilTable soils;
  std::vector<std::unique_ptr<Matrix>> grids;
  Matrix* soil_types = nullptr;

  RunoffWorld() {
    SoilTypeRecord header(1);
    SoilTypeRecord loam(1);
    loam.LayerCount = 3;
    loam.thickness = {0.5, 0.5, 0.5, 0.5};
    loam.theta_sat = {0.43, 0.43, 0.43, 0.43};
    loam.theta_res = {0.078, 0.078, 0.078, 0.078};
    loam.alpha = {3.6, 3.6, 3.6, 3.6};
    loam.Par_n = {1.56, 1.56, 1.56, 1.56};
    loam.Par_m = {1 - 1 / 1.56, 1 - 1 / 1.56, 1 - 1 / 1.56, 1 - 1 / 1.56};
    loam.Par_tau = {0.5, 0.5, 0.5, 0.5};
    loam.ksat = {1e-6, 1e-6, 1e-6, 1e-6};
    loam.TotalThickness = 1.5;
    loam.AllocateLayerTables();
    for (int layer = 0; layer <= 3; ++layer) loam.MakeHydraulicTables(layer);
    soils = {header, loam};
    settings.SoilTypes = &soils;

    int index = kFirstGrid;
    for (const char* name :
         {"landuse1", "root_depth1", "vegetation_coverage_degree1", "leaf_area_index1", "SurfaceCanopyResistance1",
          "SurfaceIntercepResistance1", "RoughnessLength1", "pot_transpiration0", "pot_transpiration1",
          "real_transpiration0", "real_transpiration1", "SurfaceEvaporationResistance", "albedo",
          "potential_evaporation", "real_evaporation", "slope_angle", "concflux_tracer_1_input",
          "concflux_tracer_2_input", "soil_types"}) {
      grids.push_back(std::make_unique<Matrix>(1, 3, 4));
      Publish(index++, name, std::string(name) + ".asc", grids.back().get());
    }
    soil_types = grids.back().get();
    soil_types->Fill(1);
  }
};
