// Set-up of silting-up: the bound grids, the five own grids with their statistics tables, the
// water input, tracers, flush and release.
#include "surface/silting_up_model.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/expression_parser.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/set_up_guard.h"
#include "framework/tracer_record.h"

namespace {

// Grids smaller than this are filled on the calling thread: waking the threads costs more.
constexpr long kParallelCells = 16384;

// Data-set names this submodel publishes, in the order of its own grids ...
constexpr const char* kOwnGridNames[5] = {"SiltingUpDisposition", "RainPause", "KineticEnergy",
                                          "TimeSinceLastSoilTillage", "DirectRunoffSiltingUp"};
// ... and reads.
constexpr const char* kElevation = "[elevation_model]";
constexpr const char* kLanduse = "landuse";
constexpr const char* kCoverage = "vegetation_coverage_degree";
constexpr const char* kSoilTypes = "soil_types";
constexpr const char* kSurfaceStorage = "SurfStorSiltingUp";
constexpr const char* kGlacierizedCells = "GlacierizedCells";
constexpr const char* kGlacierCodes = "GlacierCodes";
constexpr const char* kPartition = "MPIRegions";
constexpr const char* kPartitionHelper = "MPIHelper";
constexpr const char* kHru = "HydrologicResponseUnits";
constexpr const char* kHruMaster = "MasterHydrologicResponseUnits";
constexpr const char* kSnowcoverOutflow = "snowcover_outflow";
constexpr const char* kThroughfall0 = "throughfall0";
constexpr const char* kPrecipitation = "precipitation";

constexpr int kStatisticsPrecision = 4;

}  // namespace

siltingupclass::siltingupclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                               const std::string& module_name, const std::string& control_file_path, GridStore* store,
                               const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff() || !Store || !ZoneGrid) {
    CloseControlFile();
    return;
  }
  GuardSetUp(out_code, [&] {
    *logger << "file siltingup, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    if (const int index = FindGrid(kPartition, false)) regions_ = (*Store)[index].Data;
    FindGrid(kPartitionHelper, false);
    if (FindGrid(kGlacierizedCells, false) || FindGrid(kGlacierCodes, false)) {
      *logger << "FATAL: error: Silting-Up module cannot be used when glacier model is active. Remove grids for "
                 "glacier codes and glaciated cell fractions from the grid list[end-entry]";
      throw 2;
    }
    BindInputs(settings);
    ReadSection(ControlFile());
    if (std::fclose(control_file_.release()) != 0) {
      *logger << "FATAL: error closing control file \"" << ControlFilePath_ << "\"[end-entry]";
      throw 11;
    }
    firstVExpression_ = expressions.size();
    for (std::size_t e = 0; e < expressions.size(); ++e) {
      if (expressions[e].find("V=") != std::string::npos) {
        firstVExpression_ = e;
        break;
      }
    }
    RegisterOutputs();
  });
}

siltingupclass::~siltingupclass() = default;

void siltingupclass::BindInputs(const GeneralSettings& settings) {
  const auto required = [&](const std::string& name) { return (*Store)[GridIndex(name)].Data; };
  const auto* multilayer = settings.MultilayerLanduseTable;
  landuseLayers_ = multilayer && multilayer->size() > 1 ? (*multilayer)[1].LayerCount : 1;
  landuseTable_ = settings.LanduseTable;
  soilTable_ = settings.SoilTypes;
  elevation_ = required(kElevation);
  landuse_.assign(static_cast<std::size_t>(landuseLayers_) + 1, nullptr);
  coverage_.assign(static_cast<std::size_t>(landuseLayers_) + 1, nullptr);
  for (int k = 1; k <= landuseLayers_; ++k)
    landuse_[static_cast<std::size_t>(k)] = required(kLanduse + std::to_string(k));
  for (int k = 1; k <= landuseLayers_; ++k) {
    coverage_[static_cast<std::size_t>(k)] = required(kCoverage + std::to_string(k));
  }
  soilTypes_ = required(kSoilTypes);
  surfaceStorage_ = required(kSurfaceStorage);
  // The water left on the surface is read back by a continued run (read code 1).
  MarkAsState(FindGrid(kSurfaceStorage, true));
  CheckStateEntry(FindGrid(kSurfaceStorage, true), StateRange::kNotNegative, "surface storage in mm");
  if (Hrus && Hrus->Count() > 0 && !hruGrid_) {
    hruGrid_ = required(kHru);
    hruMaster_ = required(kHruMaster);
  }
}

std::unique_ptr<siltingupclass::Table> siltingupclass::NewTable(const std::string& file, int statcode,
                                                                const std::string& title) {
  return NewZoneTable(file, statcode, kStatisticsPrecision, title, ModuleName);
}

void siltingupclass::RegisterOutputs() {
  dispositionStats_ = NewTable(dispositionTableName, dispositionStatCode, "Silting_up_disposition_");
  directRunoffStats_ = NewTable(directRunoffTableName, directRunoffStatCode, "Direct_Discharge_Silting_Up");
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  for (int g = kDisposition; g <= kDirectRunoff; ++g) {
    Matrix& grid = Grids[g];
    if (readGrid == 1 && g != kDirectRunoff) {
      ReadGrid(gridFiles[g], grid, 0, true, true, 0, false, false);
      // The disposition is computed anew in every step (any number will do); the others are amounts.
      CheckStateGrid(gridFiles[g], grid, g == kDisposition ? StateRange::kFinite : StateRange::kNotNegative,
                     kOwnGridNames[g]);
    } else {
      grid = matrix(first, last, 1, ncols);
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
      for (long i = first; i <= last; ++i)
        for (long j = 1; j <= ncols; ++j) grid[i][j] = (*ZoneGrid)[i][j] == nodata ? nodata : 0;
    }
    const int index = Store->FirstFreeIndex();
    if (index >= GridStore::kRefusedIndex) {
      *logger << "FATAL: no free grid left, allowed number of grids is (contact the author)" << GridStore::kRefusedIndex
              << "!"
              << "[end-entry]";
      throw 12;
    }
    GridIndices[g] = index;
    RegisterGrid(index, gridFiles[g], &grid, nullptr, 1, kOwnGridNames[g], gridWriteCodes[g], grid.FirstRow(),
                 grid.LastRow());
    if (g != kDirectRunoff) MarkAsState(index);
  }
}

void siltingupclass::SetInterceptionFirst(bool first) {
  InterceptionFirst = first;
  if (!IsOff() && Store && ZoneGrid) SelectInputGrid(first);
}

void siltingupclass::SelectInputGrid(bool first) {
  InterceptionFirst = first;
  if (waterInput_) return;
  const int index = first ? GridIndex3(kSnowcoverOutflow, kThroughfall0, kPrecipitation)
                          : GridIndex3(kThroughfall0, kSnowcoverOutflow, kPrecipitation);
  waterInput_ = (*Store)[index].Data;
}

TracerGridState* siltingupclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                                 int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  TracerGridState* states = teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
  if (out_code != 0) return states;
  // The input concentration of every tracer comes with the water input; none found is code 33,
  // reported like the failures of the common set-up.
  GuardSetUp(out_code, [&] {
    tracerInputs_.assign(static_cast<std::size_t>(std::max(TracerCount, 0)) + 1, nullptr);
    for (int i = 1; i <= TracerCount; ++i) {
      char names[4][96];
      const char* const sources[] = {"interception_model", "snow_model", "irrigation", "input"};
      for (int s = 0; s < 4; ++s) std::snprintf(names[s], sizeof names[s], "concflux_tracer_%1d_%s", i, sources[s]);
      tracerInputs_[static_cast<std::size_t>(i)] = (*Store)[GridIndex4(names[0], names[1], names[2], names[3])].Data;
    }
  });
  return out_code == 0 ? states : nullptr;
}

void siltingupclass::ReleaseTracerGrids() {
  if (!IsOff()) teilmodellklasse::ReleaseTracerGrids();
}

void siltingupclass::FlushStatistics() {
  if (IsOff()) return;
  for (auto* table : {dispositionStats_.get(), directRunoffStats_.get()})
    if (table) table->writer->FlushBuffer();
  for (int i = 1; i <= TracerCount && static_cast<std::size_t>(i) < TracerStates.size(); ++i) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(i)];
    if (state.Statistics) state.Statistics->FlushBuffer();
  }
}

void siltingupclass::Release() {
  if (!IsOff()) {
    for (auto* table : {&dispositionStats_, &directRunoffStats_}) {
      if (*table) (*table)->writer->Release();
      table->reset();
    }
    for (int g = kDisposition; g <= kDirectRunoff; ++g) {
      if (GridIndices[g] > 0) ReleaseGrid(GridIndices[g]);
      GridIndices[g] = 0;
      Grids[g] = Matrix();
    }
    minRainPause.clear();
    listedCodes.clear();
    expressions.clear();
  }
  teilmodellklasse::Release();
}
