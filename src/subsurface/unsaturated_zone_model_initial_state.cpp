// The state grids and stacks of the unsaturated zone and their initial values: read from the files
// of an earlier run (warm start) or computed from the soil table, the elevation and a prescribed
// groundwater layer (cold start).
#include <cmath>
#include <limits>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "subsurface/soil_column_initial_state.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr const char* kTheta = "theta";
constexpr const char* kGeodeticHeads = "geodetic_heads";
constexpr const char* kHydraulicHeads = "hydraulic_heads";
constexpr const char* kSoilTemperature = "Soil_Temperature_Stack";
constexpr const char* kTLowerBoundary = "T_Lower_Boundary_Condition";
constexpr const char* kGroundwaterDistance = "groundwater_distance";
constexpr const char* kGroundwaterLevel = "groundwater_level";
constexpr const char* kThetaInGwLevel = "Theta_in_GWLEVEL";
constexpr const char* kBaseflow = "baseflow";
constexpr const char* kPondingStorage = "ponding_storage";
// A water content read back may lie this far (m3/m3) outside [theta_r, theta_s] of its layer: more
// than the rounding of six significant digits (5e-7 for contents below 1) or of a float (3e-8).
constexpr double kThetaRounding = 1e-5;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

}  // namespace

void unsatzonmodellklasse::ReadStateStack(const OutputName& name, Matrix3D& target) {
  const int levels = ReadStack(name.FileName, target, true);
  if (levels != LayerCount) {
    *logger << "FATAL: wrong number of levels in stack " << name.FileName << " (there are " << levels
            << " level, it must be " << LayerCount << "[end-entry]";
    throw kBadStackLevels;
  }
}

void unsatzonmodellklasse::RegisterStateGrids() {
  const bool warm = ReadMode == 1 || ReadMode == 3;
  const auto read_grid = [&](Matrix& grid, const OutputName& name) {
    ReadGrid(name.FileName, grid, 0, true, true, 0, false, true);
  };
  // The plane of a stack shows its level 1 in the active cells.
  const auto plane_of = [&](const Matrix3D& stack) {
    Matrix plane = ActiveGrid(0);
    if (LayerCount < 1) return plane;
#pragma omp parallel for schedule(runtime)
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        if (IsActiveCell(row, col)) plane[row][col] = stack[row][col][1];
      }
    }
    return plane;
  };
  const auto register_stack = [&](Matrix3D& stack, Matrix& plane, OutputGrid g, const char* data_set) {
    plane = plane_of(stack);
    MarkAsState(Register(OutputNames[g].FileName, &plane, &stack, data_set, OutputNames[g].WriteCode));
  };
  const auto register_grid = [&](Matrix& grid, OutputGrid g, const char* data_set) {
    MarkAsState(Register(OutputNames[g].FileName, &grid, nullptr, data_set, OutputNames[g].WriteCode));
  };

  if (warm) {
    using Range = StateRange;
    const CellFilter active = [this](long row, long col) { return IsActiveCell(row, col); };
    ReadStateStack(OutputNames[kOutTheta], Theta);
    CheckThetaStack();
    register_stack(Theta, ThetaPlane, kOutTheta, kTheta);
    // The geodetic heads are computed anew from the elevation and the soil: nothing to check.
    ReadStateStack(OutputNames[kOutGeodeticHeads], GeodeticHeads);
    ComputeGeodeticHeads();
    register_stack(GeodeticHeads, GeodeticHeadsPlane, kOutGeodeticHeads, kGeodeticHeads);
    ReadStateStack(OutputNames[kOutHydraulicHeads], HydraulicHeads);
    CheckStateStack(OutputNames[kOutHydraulicHeads].FileName, HydraulicHeads, 0, LayerCount, Range::kFinite,
                    "hydraulic heads in m", active);
    register_stack(HydraulicHeads, HydraulicHeadsPlane, kOutHydraulicHeads, kHydraulicHeads);
    if (HeatSwitch > 0) {
      MakeLowerTemperatureBoundary();
      ReadStateStack(SoilTemperatureStackName, SoilTemperature);
      CheckStateStack(SoilTemperatureStackName.FileName, SoilTemperature, 0, LayerCount, Range::kFinite,
                      "soil temperatures in degC", active);
      SoilTemperaturePlane = plane_of(SoilTemperature);
      MarkAsState(Register(SoilTemperatureStackName.FileName, &SoilTemperaturePlane, &SoilTemperature,
                           kSoilTemperature, SoilTemperatureStackName.WriteCode));
    }
    const auto read_state_grid = [&](Matrix& grid, OutputGrid g, const char* data_set, Range range,
                                     const char* quantity) {
      read_grid(grid, OutputNames[g]);
      CheckStateGrid(OutputNames[g].FileName, grid, range, quantity, active);
      register_grid(grid, g, data_set);
    };
    read_state_grid(GroundwaterDistance, kOutGWSTAND, kGroundwaterDistance, Range::kFinite,
                    "distance of the groundwater table in m");
    read_state_grid(GroundwaterLevel, kOutGWLEVEL, kGroundwaterLevel, Range::kNotNegative,
                    "layer of the groundwater table");
    read_state_grid(ThetaInGwLevel, kOutGWTheta, kThetaInGwLevel, Range::kNotNegative,
                    "water content above the groundwater table");
    // With the groundwater model the baseflow is the fall of its head: negative where the head rose.
    read_state_grid(Baseflow, kOutBaseflow, kBaseflow, Range::kFinite, "baseflow");
    if (PondSwitch == 1) {
      read_state_grid(PondingStorage, kOutPOND, kPondingStorage, Range::kNotNegative, "ponding storage in mm");
    }
    return;
  }

  const bool distance_from_file = ReadMode == 2;
  if (distance_from_file) {
    read_grid(GroundwaterDistance, OutputNames[kOutGWSTAND]);
  } else {
    GroundwaterDistance = ActiveGrid(0);
  }
  register_grid(GroundwaterDistance, kOutGWSTAND, kGroundwaterDistance);
  if (PondSwitch == 1) {
    if (distance_from_file) {
      read_grid(PondingStorage, OutputNames[kOutPOND]);
    } else {
      PondingStorage = ActiveGrid(0);
    }
    register_grid(PondingStorage, kOutPOND, kPondingStorage);
  }

  GeodeticHeads = NewStack();
  Theta = NewStack();
  HydraulicHeads = NewStack();
  ComputeGeodeticHeads();
  GroundwaterLevel = ActiveGrid(0);
  ThetaInGwLevel = ActiveGrid(0);
  ComputeColdStart(distance_from_file);
  register_stack(GeodeticHeads, GeodeticHeadsPlane, kOutGeodeticHeads, kGeodeticHeads);
  register_stack(Theta, ThetaPlane, kOutTheta, kTheta);
  register_stack(HydraulicHeads, HydraulicHeadsPlane, kOutHydraulicHeads, kHydraulicHeads);
  if (HeatSwitch > 0) {
    MakeLowerTemperatureBoundary();
    SoilTemperature = NewStack();
    SoilTemperaturePlane = ActiveGrid(0);
    MarkAsState(Register(SoilTemperatureStackName.FileName, &SoilTemperaturePlane, &SoilTemperature,
                         kSoilTemperature, SoilTemperatureStackName.WriteCode));
    SoilTemperaturesPending = true;
  }
  Baseflow = ActiveGrid(0);
  register_grid(Baseflow, kOutBaseflow, kBaseflow);
  register_grid(GroundwaterLevel, kOutGWLEVEL, kGroundwaterLevel);
  register_grid(ThetaInGwLevel, kOutGWTheta, kThetaInGwLevel);
}

void unsatzonmodellklasse::CheckThetaStack() {
  const std::string& file = OutputNames[kOutTheta].FileName;
  CheckStateCells(
      file, "water contents in m3/m3", Theta.FirstLevel(), Theta.LastLevel(),
      [&](long row, long col) {
        StateFault fault;
        const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
        if (!soil) return fault;
        const double* theta = Theta[row][col];
        for (int k = 0; k <= LayerCount; ++k) {
          // Level 0 and the layers a soil does not have hold no water content of a layer of it.
          const auto u = static_cast<std::size_t>(k);
          const bool layer =
              k >= 1 && k <= soil->LayerCount && u < soil->theta_sat.size() && u < soil->theta_res.size();
          const double low = layer ? soil->theta_res[u] - kThetaRounding : -kUnbounded;
          const double high = layer ? soil->theta_sat[u] + kThetaRounding : kUnbounded;
          if (std::isfinite(theta[k]) && theta[k] >= low && theta[k] <= high) continue;
          fault.layer = k;
          fault.value = theta[k];
          fault.low = layer ? soil->theta_res[u] : low;
          fault.high = layer ? soil->theta_sat[u] : high;
          fault.limits = "the residual and saturated water contents of its soil and layer";
          return fault;
        }
        return fault;
      },
      true);
}

void unsatzonmodellklasse::ComputeGeodeticHeads() {
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      double* h = GeodeticHeads[row][col];
      const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
      if (soil && ElevationGrid) {
        ColumnGeodeticHeads((*ElevationGrid)[row][col], *soil, LayerCount, std::span<double>(h, LayerCount + 1));
      } else {
        for (int k = 1; k <= LayerCount; ++k) h[k] = nodata;
      }
    }
  }
}

void unsatzonmodellklasse::ComputeColdStart(bool distance_from_file) {
  const int cold_layer = ColdStartGroundwaterLayer(LayerCount, IniGwLevel);
  if (!distance_from_file && (!(IniGwLevel > 1) || cold_layer > LayerCount - 1)) {
    // The water table of a cold start lies in the middle of layer g + 1, which must exist.
    *logger << "FATAL: error in control file, "
            << " ini_gw_level  "
            << "; " << ModuleName << ": the value " << IniGwLevel << " gives the initial groundwater layer "
            << cold_layer << ", but at most " << LayerCount - 1 << " is possible with " << LayerCount
            << " soil layers (ini_gw_level must be above 1)"
            << "[end-entry]";
    throw 17;
  }
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      double* theta = Theta[row][col];
      double* heads = HydraulicHeads[row][col];
      const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
      if (!soil || !ElevationGrid) {
        for (int k = 1; k <= LayerCount; ++k) theta[k] = heads[k] = nodata;
        continue;
      }
      const std::span<const double> h(GeodeticHeads[row][col], LayerCount + 1);
      int g = cold_layer;
      if (distance_from_file) {
        // A table below the last layer has no reference layer: the lowest layer is taken as saturated.
        g = std::min(GroundwaterLayerAtDepth(-GroundwaterDistance[row][col], h), LayerCount - 1);
      }
      HydrostaticColumn(*soil, LayerCount, g, h, std::span<double>(theta, LayerCount + 1),
                        std::span<double>(heads, LayerCount + 1));
      const GroundwaterTable t =
          ColumnGroundwaterTable(*soil, LayerCount, h, std::span<const double>(theta, LayerCount + 1),
                                 distance_from_file, GroundwaterDistance[row][col]);
      GroundwaterDistance[row][col] = t.distance_m;
      GroundwaterLevel[row][col] = t.layer;
      ThetaInGwLevel[row][col] = t.theta;
    }
  }
}

void unsatzonmodellklasse::MakeLowerTemperatureBoundary() {
  if (TLowerBoundary) return;
  OwnTLowerBoundary = ActiveGrid(nodata);
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (IsActiveCell(row, col) && ElevationGrid) {
        OwnTLowerBoundary[row][col] = dTModLapseRate * (*ElevationGrid)[row][col] + dTModLowBoundBase;
      }
    }
  }
  Register(kTLowerBoundary, &OwnTLowerBoundary, nullptr, kTLowerBoundary, 0);
  TLowerBoundary = &OwnTLowerBoundary;
  WriteGrid(kTLowerBoundary, OwnTLowerBoundary, WriteAsciiGrids, WriteDoubleGrids);
}
