// Set-up, grids and release of the radiation correction.
#include "meteo/radiation_correction.h"

#include <cstdio>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/set_up_guard.h"

namespace {

// Data-set names this submodel publishes and reads.
constexpr const char* kResultGrid = "radiation_correction";
constexpr const char* kShadowGrid = "Shadow";
constexpr const char* kIeffMaxGrid = "Ieff_max";
constexpr const char* kCorrTemperatureGrid = "corr_temperature";
constexpr const char* kNightTemperatureGrid = "temperature_night";
constexpr const char* kNightTemperatureFile = "$$temperature_night$$";
constexpr const char* kElevationGrid = "[elevation_model]";
constexpr const char* kAspectGrid = "slope_aspect";
constexpr const char* kSlopeGrid = "slope_angle";
constexpr const char* kTemperatureGrid = "temperature";
constexpr const char* kTemperature14Grid = "temperature_14";
constexpr const char* kSunshineGrid = "sunshine_duration";
constexpr const char* kPartitionGrid = "MPIRegions";
constexpr const char* kHruGrid = "HydrologicResponseUnits";
constexpr const char* kHruMasterGrid = "MasterHydrologicResponseUnits";

constexpr double kNightTemperatureMinutes = 720;  // longer steps keep a night temperature

}  // namespace

expokorrklasse::expokorrklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                               const std::string& module_name, const std::string& control_file_path, GridStore* store,
                               const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  TimeShift = settings.TimeShift;
  if (!Store || !ZoneGrid) return;
  GuardSetUp(out_code, [&] {
    if (const int index = FindGrid(kPartitionGrid, false)) regions_ = (*Store)[index].Data;
    hruMode_ = Hrus && Hrus->Count() > 0;
    if (!IsOff()) {
      std::FILE* f = ControlFile();
      ReadJudgedValue(f, &method, "methode of correction for ", "submodel sections", "method", 0);
      ReadValue(f, "%s", &tkorrFile, "name of the TKORR-Grid for");
      ReadJudgedValue(f, &tkorrWriteCode, "Writegrid EXKORR for ", "submodel sections", "write code", 0);
      ReadJudgedValue(f, &tkorrScaling, "scaling factor for Tkorr for ", "[radiation_correction]",
                      "scaling of the temperature correction", 0);
      ReadValue(f, "%s", &exkorrFile, "name of the EXKORR-Grids for");
      ReadJudgedValue(f, &exkorrWriteCode, "Writegrid EXKORR for ", "submodel sections", "write code", 0);
      ReadValue(f, "%s", &shapeFile, "name of the SHAPE-Grid for");
      ReadJudgedValue(f, &shapeWriteCode, "Writegrid SHAPE for ", "submodel sections", "write code", 0);
      ReadCountOfRow(*this, f, &stepsPerComputation, "the steps per computation of [" + ModuleName + "]",
                     "[radiation_correction]", "steps per computation");
      ReadCountOfRow(*this, f, &splittings, "the number of splittings of [" + ModuleName + "]",
                     "[radiation_correction]", "number of splittings");
      if (method < 1 || method > 4) method = 2;
      // A step split into no sub-intervals has no length to divide by.
      if (splittings < 1) {
        *logger << "FATAL: error in control file, number of splittings for " << ModuleName << " must be 1 or more; read "
                << splittings << "[end-entry]";
        throw 17;
      }
      if (std::fclose(control_file_.release()) != 0) {
        *logger << "FATAL: error closing control file " << ControlFilePath_ << "[end-entry]";
        throw 11;
      }
      elevation_ = (*Store)[GridIndex(kElevationGrid)].Data;
      aspect_ = (*Store)[GridIndex(kAspectGrid)].Data;
      slope_ = (*Store)[GridIndex(kSlopeGrid)].Data;
      if (hruMode_) {
        GridIndex(kHruGrid);
        hruMaster_ = (*Store)[GridIndex(kHruMasterGrid)].Data;
      }
      if (const int index = FindGrid(kSunshineGrid, false)) sunshine_ = (*Store)[index].Data;
    }
    int temperature = FindGrid(kTemperatureGrid, false);
    if (temperature == 0) temperature = FindGrid(kTemperature14Grid, false);
    if (temperature > 0) temperature_ = (*Store)[temperature].Data;

    if (!IsOff()) {
      resultIndex = NewGrid(ResultGrid, exkorrFile, kResultGrid, exkorrWriteCode);
      shadowIndex = NewGrid(ShadowGrid, shapeFile, kShadowGrid, shapeWriteCode);
      ieffIndex = NewGrid(IeffMax, kIeffMaxGrid, kIeffMaxGrid, 0);
      stepCounter = stepsPerComputation;
      if ((method == 2 || method == 4) && temperature_) {
        corrTemperatureIndex = NewGrid(CorrTemperature, tkorrFile, kCorrTemperatureGrid, tkorrWriteCode);
      }
    }
    if (TimeInterval > kNightTemperatureMinutes && temperature_) {
      nightIndex = NewGrid(NightTemperature, kNightTemperatureFile, kNightTemperatureGrid, 0);
    }
    tkorrFile.clear();
    exkorrFile.clear();
    shapeFile.clear();
  });
}

void expokorrklasse::RowRange(long& first, long& last) const {
  first = FirstRow > 0 ? FirstRow : 1;
  last = LastRow > 0 ? LastRow : nrows;
}

bool expokorrklasse::Active(long i, long j) const {
  if ((*ZoneGrid)[i][j] == nodata) return false;
  if (regions_ && (*regions_)[i][j] != ProcessNumber) return false;
  return !hruMaster_ || (*hruMaster_)[i][j] != nodata;
}

int expokorrklasse::NewGrid(Matrix& grid, const std::string& file, const std::string& name, int write_code) {
  const int index = Store->FirstFreeIndex();
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid left" << GridStore::kRefusedIndex << "[end-entry]";
    throw 12;
  }
  long first = 0;
  long last = 0;
  RowRange(first, last);
  grid = matrix(first, last, 1, ncols);
  for (long i = first; i <= last; ++i) {
    for (long j = 1; j <= ncols; ++j) grid[i][j] = (*ZoneGrid)[i][j] == nodata ? nodata : 0.0;
  }
  RegisterGrid(index, file, &grid, nullptr, 1, name, write_code, first, last);
  return index;
}

Matrix* expokorrklasse::GetResultGrid() {
  return FlowControlParameter == 1 && !ResultGrid.Empty() ? &ResultGrid : nullptr;
}

void expokorrklasse::Release() {
  for (int* index : {&resultIndex, &shadowIndex, &ieffIndex, &corrTemperatureIndex, &nightIndex}) {
    if (*index > 0) ReleaseGrid(*index);
    *index = 0;
  }
  for (Matrix* grid : {&ResultGrid, &ShadowGrid, &IeffMax, &CorrTemperature, &NightTemperature}) free_matrix(*grid);
  SlopeRows.clear();
  ActiveRows.clear();
  teilmodellklasse::Release();
}
