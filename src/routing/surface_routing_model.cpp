// Surface routing: set-up from the section "[SurfaceRoutingModel]", the grids it takes and
// publishes, the tracer grids of the second set-up stage and the hand-overs of the run.
#include "routing/surface_routing_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/landuse_record.h"
#include "framework/multilayer_landuse_record.h"
#include "framework/row_bounds.h"
#include "framework/set_up_guard.h"
#include "framework/text_file_reading.h"
#include "framework/tracer_record.h"

namespace {

// Grids of other components.
constexpr const char* kMPIRegions = "MPIRegions";
constexpr const char* kMPIHelper = "MPIHelper";
constexpr const char* kLanduse = "landuse";
constexpr const char* kCoverage = "vegetation_coverage_degree";
constexpr const char* kSoilTypes = "soil_types";
constexpr const char* kSurfaceStorage = "SurfStorSiltingUp";
constexpr const char* kDirectflow = "directflow";
constexpr const char* kInterflow = "interflow";
constexpr const char* kRiverDepth = "river_depth";
constexpr const char* kRiverWidth = "river_width";
constexpr const char* kRiverLinks = "river_links";
constexpr const char* kFlowTimes = "flow_times";
constexpr const char* kCellSizeX = "CellSizeX";
constexpr const char* kCellSizeY = "CellSizeY";
constexpr const char* kGlacierCells = "GlacierizedCells";
constexpr const char* kGlacierCodes = "GlacierCodes";

// Grids this submodel publishes.
constexpr const char* kVelocity = "SurfaceRoutingVelocity";
constexpr const char* kFluxes = "SurfaceRoutingFluxes";
constexpr const char* kWeights = "SurfaceRoutingWeights";
constexpr const char* kHead = "SurfaceRoutingHead";
constexpr const char* kHeadOld = "SurfaceRoutingHeadOld";
constexpr const char* kRoughnessX = "SurfaceRoutingRoughnessX";
constexpr const char* kRoughnessY = "SurfaceRoutingRoughnessY";
constexpr const char* kManningCoeff = "SurfaceRoutingManningCoeff";
constexpr const char* kPlanCurvature = "Plancurvature";
constexpr const char* kQIn = "SurfaceRoutingQIn";
constexpr const char* kQOut = "SurfaceRoutingQOut";
constexpr const char* kCriticalShear = "CriticalShearStress";

constexpr int kStackLevels = 9;  // levels 0..9
constexpr std::size_t kNameLength = 1200;

std::string Layered(const char* stem, int k) { return stem + std::to_string(k); }

}  // namespace

surfaceroutingclass::surfaceroutingclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                         int registry_capacity, const std::string& module_name,
                                         const std::string& control_file_path, GridStore* store,
                                         const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                         int substeps)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, substeps,
                       true, nullptr, 0, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (Store) {
    if (const int regions = FindGrid(kMPIRegions, false)) MPIRegions = (*Store)[regions].Data;
    FindGrid(kMPIHelper, false);
  }
  if (IsOff()) {
    CloseControlFile();
    return;
  }
  GuardSetUp(out_code, [&] {
    *logger << "file surface_routing_model, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    if (SpinUp) {
      FlowControlParameter = 0;
      CloseControlFile();
      return;
    }
    if (FindGrid(kGlacierCells, false) || FindGrid(kGlacierCodes, false)) {
      *logger << "FATAL: error: Surface routing module cannot be used when glacier model is active. Remove grids for "
                 "glacier codes and glaciated cell fractions from the grid list"
              << "[end-entry]";
      throw kGlacierCode;
    }
    const auto* multilayer = settings.MultilayerLanduseTable;
    LanduseLayers = multilayer && multilayer->size() > 1 ? std::max((*multilayer)[1].LayerCount, 1) : 1;
    Landuse = settings.LanduseTable;
    Elevation = (*Store)[2].Data;
    LanduseGrids.assign(static_cast<std::size_t>(LanduseLayers) + 1, nullptr);
    CoverageGrids.assign(static_cast<std::size_t>(LanduseLayers) + 1, nullptr);
    for (int k = 1; k <= LanduseLayers; ++k) {
      LanduseGrids[static_cast<std::size_t>(k)] = (*Store)[GridIndex(Layered(kLanduse, k))].Data;
      CoverageGrids[static_cast<std::size_t>(k)] = (*Store)[GridIndex(Layered(kCoverage, k))].Data;
    }
    GridIndex(kSoilTypes);
    const int surface_storage = GridIndex(kSurfaceStorage);
    SurfaceStorage = (*Store)[surface_storage].Data;
    // The water left on the surface is read back by a continued run (read code 1).
    MarkAsState(surface_storage);
    CheckStateEntry(surface_storage, StateRange::kNotNegative, "surface storage in mm");

    ReadSection(ControlFile());
    RegisterOwnGrids();
    MakeStatistics();
    LinkGrids();
    const std::size_t subbasins = static_cast<std::size_t>(ZoneCount) + 1;
    WaterBefore.assign(subbasins, 0.0);
    WaterAfter.assign(subbasins, 0.0);
    RiverInflow.assign(subbasins, 0.0);
    RiverCells.assign(subbasins, 0.0);
    ZoneWaterLoss.assign(subbasins, 0.0);
    SubStepLength = MinSubStep;
    Built = true;
  });
}

surfaceroutingclass::~surfaceroutingclass() { FreeOwnGrids(); }

void surfaceroutingclass::ReadSection(std::FILE* file) {
  ReadJudgedValue(file, &FlowPathMethod, "method for flowpath-calculation ", "submodel sections", "method", 0);
  const auto name_and_code = [&](StatisticsName& s, const std::string& label) {
    const long line_start = std::ftell(file);
    if (!ReadWord(file, s.name, kNameLength) || std::fscanf(file, "%d", &s.code) != 1)
      ControlFileError(label, ModuleName);
    JudgeStatisticsCode(file, line_start, s.code);
    SkipRestOfLine(file);
  };
  name_and_code(StatNames[kStatQD], "name of the statistics for direct runoff from surface routing (QDSR) ");
  name_and_code(StatNames[kStatQI], "name of the statistics for interflow from surface routing (QISR) ");
  name_and_code(StatNames[kStatQB], "name of the statistics for baseflow from surface routing (QBSR) ");
  name_and_code(StatNames[kStatQG], "name of the statistics for total runoff from surface routing (QGSR) ");
  ReadValue(file, "%s", &VelocityStackName, "name of the surface-routing-velocity-stack, ");
  ReadJudgedValue(file, &VelocityWriteCode, "Writegrid for surface-routing-velocity-stack, ", "submodel sections",
                  "write code", 0);
  ReadValue(file, "%s", &FluxStackName, "name of the surface-routing-fluxes-stack, ");
  ReadJudgedValue(file, &FluxWriteCode, "Writegrid for surface-routing-fluxes-stack, ", "submodel sections",
                  "write code", 0);
  // The values by their rows: a tolerance or a depth in mm, a sub-step in minutes is named.
  const auto judged = [&](double& target, const char* label, const char* name) {
    ReadJudgedValue(file, &target, label, "[SurfaceRoutingModel]", name, TimeInterval);
  };
  judged(AnlTolerance, "maximum iteration error for A_NL [m] in ", "A_NL tolerance");
  ReadCountOfRow(*this, file, &AnlLimit, "the maximum iteration steps for A_NL of [" + ModuleName + "]",
                 "[SurfaceRoutingModel]", "maximum iteration steps");
  judged(VelocityTolerance, "maximum iteration error [m/s] for velocity in ", "velocity tolerance");
  ReadCountOfRow(*this, file, &VelocityLimit, "the maximum iteration steps for velocity of [" + ModuleName + "]",
                 "[SurfaceRoutingModel]", "maximum iteration steps");
  judged(MinSubStep, "minimum sub time step [s] in ", "shortest inner sub-step");
  judged(MaxSubStep, "maximum sub time step [s] in ", "longest inner sub-step");
  judged(MinCropDepth, "minimum flow depth to take into account the roughness of the crops [m] in ",
         "crop roughness depth");
  judged(ConcentrationFactor, "Concentration factor [1/1] in ", "concentration factor");
  if (FlowPathMethod < 1 || FlowPathMethod > 6) {
    *logger << "FATAL: \n-----------------error------------\ninvalid method (" << FlowPathMethod << ") read for "
            << ModuleName << "\n"
            << "[end-entry]";
    throw kInvalidMethodCode;
  }
  const double substep_s = TimeInterval / Substeps * 60;
  const double max_s = SubStepBound(substep_s, MaxSubStep);
  if (max_s != MaxSubStep) {
    *logger << "INFO: longest allowed subtimestep changed from " << MaxSubStep << " to " << max_s
            << ". Must be integer fraction of time step in seconds." << "[end-entry]";
    MaxSubStep = max_s;
  }
  const double min_s = SubStepBound(substep_s, MinSubStep);
  if (min_s != MinSubStep) {
    *logger << "WARNING: shortest allowed subtimestep changed from " << MinSubStep << " to " << min_s
            << ". Must be integer fraction of time step in seconds." << "[end-entry]";
    MinSubStep = min_s;
  }
  ReadJudgedValue(file, &ReadGridFlag, "read control parameter for storage grids for ", "submodel sections",
                  "read switch", 0);
  // The surface storage table is optional: a missing line leaves it without name and code 0.
  StatisticsName& storage = StatNames[kStatStorage];
  if (!ReadWord(file, storage.name, kNameLength) || std::fscanf(file, "%d", &storage.code) != 1) {
    storage = StatisticsName{};
  }
  if (!control_file_ || std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: error closing control file \"" << ControlFilePath_ << "\"" << "[end-entry]";
    throw kCloseErrorCode;
  }
}

int surfaceroutingclass::SubbasinOf(long row, long column) const {
  const double code = (*ZoneGrid)[row][column];
  if (!(code >= 0) || code > MaxZoneCode) return 0;
  return (*ZoneCodeMap)[static_cast<std::size_t>(code)];
}

int surfaceroutingclass::LanduseOf(long row, long column, int* layer) const {
  for (int k = LanduseLayers; k >= 1; --k) {
    const Matrix* grid = LanduseGrids[static_cast<std::size_t>(k)];
    if (!grid) continue;
    const double value = (*grid)[row][column];
    if (value != -9999) {
      if (layer) *layer = k;
      const int index = static_cast<int>(value);
      return Landuse && index >= 1 && static_cast<std::size_t>(index) < Landuse->size() ? index : 0;
    }
  }
  return 0;
}

double surfaceroutingclass::CellWeight(long row, long column) const {
  return RelCellArea ? (*RelCellArea)[row][column] : 1.0;
}

double surfaceroutingclass::CellSizeXOf(long row, long column) const {
  return CellSizeX ? (*CellSizeX)[row][column] : cellsize;
}

double surfaceroutingclass::CellSizeYOf(long row, long column) const {
  return CellSizeY ? (*CellSizeY)[row][column] : cellsize;
}

Matrix surfaceroutingclass::NewGrid(double active_value, double other_value) const {
  Matrix grid(0, nrows + 1, ncols + 1);
#pragma omp parallel for schedule(static)
  for (long r = 0; r <= nrows + 1; ++r)
    for (long c = 0; c <= ncols + 1; ++c) grid[r][c] = IsActive(r, c) ? active_value : other_value;
  return grid;
}

int surfaceroutingclass::NextFreeEntry() {
  const int index = Store->FirstFreeIndex();
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid anymore, allowed number of grids is " << GridStore::kRefusedIndex << "!"
            << "[end-entry]";
    throw kStoreFullCode;
  }
  return index;
}

void surfaceroutingclass::RegisterOwnGrids() {
  const auto add = [&](const std::string& file, Matrix* data, Matrix3D* stack, const char* name, int code) {
    const int index = NextFreeEntry();
    RegisterGrid(index, file, data, stack, stack ? kStackLevels : 1, name, code, 1, nrows);
    OwnGridIndices.push_back(index);
  };
  // Set-up of a run: the threads fill the rows (a 500 x 500 basin's three stacks and ten grids took
  // the master 0.05 s).
  const auto stack = [&](double active, double other) {
    Matrix3D s(0, nrows + 1, ncols + 1, kStackLevels);
#pragma omp parallel for schedule(static)
    for (long r = 0; r <= nrows + 1; ++r)
      for (long c = 0; c <= ncols + 1; ++c) {
        const double value = IsActive(r, c) ? active : other;
        for (int k = 0; k <= kStackLevels; ++k) s[r][c][k] = value;
      }
    return s;
  };
  Velocity = stack(0, nodata);
  Fluxes = stack(0, nodata);
  Weights = stack(0, nodata);
  VelocityPlane = NewGrid(0, nodata);
  FluxPlane = NewGrid(0, nodata);
  WeightPlane = NewGrid(0, nodata);
  add(VelocityStackName, &VelocityPlane, &Velocity, kVelocity, VelocityWriteCode);
  add(FluxStackName, &FluxPlane, &Fluxes, kFluxes, FluxWriteCode);
  add(kWeights, &WeightPlane, &Weights, kWeights, 0);
  Head = NewGrid(0, nodata);
  add(kHead, &Head, nullptr, kHead, 0);
  HeadOld = NewGrid(0, nodata);
  add(kHeadOld, &HeadOld, nullptr, kHeadOld, 0);
  RoughnessX = NewGrid(10, 0);
  add(kRoughnessX, &RoughnessX, nullptr, kRoughnessX, 0);
  RoughnessY = NewGrid(10, 0);
  add(kRoughnessY, &RoughnessY, nullptr, kRoughnessY, 0);
  ManningCoeff = NewGrid(0, 0);
  for (long r = 1; r <= nrows; ++r)
    for (long c = 1; c <= ncols; ++c)
      if (IsActive(r, c)) {
        const int landuse = LanduseOf(r, c);
        ManningCoeff[r][c] = landuse > 0 ? (*Landuse)[static_cast<std::size_t>(landuse)].GetSRKST() : 0;
      }
  add(kManningCoeff, &ManningCoeff, nullptr, kManningCoeff, 0);
  // Grids another component may already publish (or that were read from files) are used as they are.
  const auto shared = [&](const char* name, Matrix& own, Matrix*& used, double active, double other, bool curvature) {
    if (const int index = FindGrid(name, false)) {
      used = (*Store)[index].Data;
      return;
    }
    own = NewGrid(active, other);
    if (curvature) ComputePlanCurvature(own);
    used = &own;
    add(name, &own, nullptr, name, 0);
  };
  shared(kPlanCurvature, OwnPlanCurvature, PlanCurvature, 0, nodata, true);
  shared(kQIn, OwnQIn, QIn, 0, nodata, false);
  shared(kQOut, OwnQOut, QOut, 0, nodata, false);
  shared(kCriticalShear, OwnCriticalShear, CriticalShear, 0.9, nodata, false);
}

void surfaceroutingclass::MakeStatistics() {
  static constexpr struct {
    StatTable table;
    const char* title;
    int decimals;
  } kTables[] = {{kStatQD, "Direct_Discharge_Surface_Routing", 5},
                 {kStatQI, "Interflow_Surface_Routing", 5},
                 {kStatQB, "Baseflow_Surface_Routing", 5},
                 {kStatQG, "Total_Runoff_Surface_Routing", 6},
                 {kStatStorage, "Surface_Storage_in_SurfaceRouting_Module", 6}};
  for (const auto& t : kTables) {
    std::vector<ZoneRecord>& zones = StatZones[t.table];
    if (ZoneTable) zones = *ZoneTable;
    for (ZoneRecord& z : zones) z.area_sum = z.cell_count = z.weight_sum = 0;
    int code = 0;
    const StatisticsName& s = StatNames[t.table];
    if (s.code > 1000) ClaimOutputFile(s.name);
    StatTables[t.table] = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                           std::span<ZoneRecord>(zones), ZoneCount, s.code, t.decimals,
                                                           s.name, DefaultOutputDirectory, OutputList);
    if (code != 0) throw code;
    StatTables[t.table]->WriteHeader(t.title, ModuleName, Registry, RegistryCapacity);
  }
}

void surfaceroutingclass::LinkGrids() {
  DirectFlow = (*Store)[GridIndex(kDirectflow)].Data;
  InterflowGrid = (*Store)[GridIndex(kInterflow)].Data;
  RiverDepth = (*Store)[GridIndex(kRiverDepth)].Data;
  RiverWidth = (*Store)[GridIndex(kRiverWidth)].Data;
  GridIndex(kRiverLinks);
  if (const int index = FindGrid(kFlowTimes, false)) FlowTimes = (*Store)[index].Data;
  if (RelCellArea) {
    CellSizeX = (*Store)[GridIndex(kCellSizeX)].Data;
    CellSizeY = (*Store)[GridIndex(kCellSizeY)].Data;
  }
}

void surfaceroutingclass::FreeOwnGrids() {
  if (!Store) return;
  for (const int index : OwnGridIndices) ReleaseGrid(index);
  OwnGridIndices.clear();
  for (const int index : CreatedTracerGrid)
    if (index > 0) ReleaseGrid(index);
  CreatedTracerGrid.clear();
}

TracerGridState* surfaceroutingclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                      OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  TracerGridState* states = teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
  if (out_code != 0) throw out_code;
  FlowTimeZones();
  const int count = n > 0 ? n : 0;
  const std::size_t k_size = static_cast<std::size_t>(count) + 1;
  ConcQD.assign(k_size, nullptr);
  ConcQI.assign(k_size, nullptr);
  SiltingTracerStorage.assign(k_size, nullptr);
  CreatedTracerGrid.assign(k_size, 0);
  BorrowedTracerGrid.assign(k_size, 0);
  CreatedTracerData.clear();
  CreatedTracerData.resize(k_size);
  AllTracerGridsBorrowed = true;
  if (count >= 1) {
    NextFreeEntry();
    for (int k = 1; k <= count; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      char name[256];
      std::snprintf(name, sizeof name, "_CONC_QD_%i_", k);
      ConcQD[uk] = (*Store)[GridIndex(name)].Data;
      std::snprintf(name, sizeof name, "_CONC_QI_%i_", k);
      ConcQI[uk] = (*Store)[GridIndex(name)].Data;
      std::snprintf(name, sizeof name, "concstor_tracer_%d_%s", k, "SiltingUpModel");
      if (const int found = FindGrid(name, false)) {
        SiltingTracerStorage[uk] = (*Store)[found].Data;
        CreatedTracerGrid[uk] = -1;
        BorrowedTracerGrid[uk] = found;
      } else {
        CreatedTracerData[uk] = std::make_unique<Matrix>(NewGrid(0, nodata));
        SiltingTracerStorage[uk] = CreatedTracerData[uk].get();
        const int index = NextFreeEntry();
        const TracerGridState* own = uk < TracerStates.size() ? &TracerStates[uk] : nullptr;
        const int own_index = own ? own->StorageIndex : 0;
        // The created grid is written under the file name of the own storage grid, which the common
        // set-up has just read back when the run continues: the surface water's tracer state.
        if (ReadGridFlag == 1 && own && !own->Storage.Empty()) {
          Matrix& created = *SiltingTracerStorage[uk];
          for (long row = 1; row <= nrows; ++row)
            for (long col = 1; col <= ncols; ++col) created[row][col] = own->Storage[row][col];
        }
        const std::string file = own_index > 0 ? (*Store)[own_index].FileName.value_or(name) : name;
        const int code = own_index > 0 ? (*Store)[own_index].WriteMode + 10 * (*Store)[own_index].TensDigit : 0;
        // Its files are the own storage grid's, as the same output: the created grid claims them.
        if (own_index > 0) ForgetOutputClaims(GridClaimOwner(own_index));
        RegisterGrid(index, file, SiltingTracerStorage[uk], nullptr, 1, name, code, 1, nrows);
        MarkAsState(index);
        CreatedTracerGrid[uk] = index;
        AllTracerGridsBorrowed = false;
      }
    }
  }
  const PerTracerArray zeros(k_size, std::vector<double>(static_cast<std::size_t>(ZoneCount) + 1, 0.0));
  DirectZoneOutflow = InterflowZoneOutflow = QDd = QIi = Qg = zeros;
  return states;
}

void surfaceroutingclass::ReleaseTracerGrids() {
  if (IsOff()) return;
  ConcQD.clear();
  ConcQI.clear();
  SiltingTracerStorage.clear();
  DirectZoneOutflow.clear();
  InterflowZoneOutflow.clear();
  QDd.clear();
  QIi.clear();
  Qg.clear();
  teilmodellklasse::ReleaseTracerGrids();
}

void surfaceroutingclass::SetUnsatzonQBb(PerTracerArray* qbb) {
  if (!IsOff()) UnsatzonQBb = qbb;
}

void surfaceroutingclass::SetUnsatzonKelsqd(std::vector<double>* kelsqd) {
  if (!IsOff()) UnsatzonKelsqd = kelsqd;
}

void surfaceroutingclass::SetUnsatzonKelsqi(std::vector<double>* kelsqi) {
  if (!IsOff()) UnsatzonKelsqi = kelsqi;
}

void surfaceroutingclass::SetInterflowConc(const PerTracerArray& values) {
  if (!IsOff()) InterflowZoneOutflow = values;
}

void surfaceroutingclass::SetDirectFlowConc(const PerTracerArray& values) {
  if (!IsOff()) DirectZoneOutflow = values;
}

PerTracerArray* surfaceroutingclass::GetQg() {
  if (IsOff()) return nullptr;
  const char* missing = Qg.empty() ? "Qg" : Qg[0].empty() ? "Qg[0]" : nullptr;
  if (missing) {
    *logger << "FATAL: " << missing
            << " (surface routing) not initialized (may be, tracer module not linked? -> programmers error!)"
            << "[end-entry]";
    throw kNotInitialized;
  }
  return &Qg;
}
