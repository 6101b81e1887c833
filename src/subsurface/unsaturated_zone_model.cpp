#include "subsurface/unsaturated_zone_model.h"

#include <algorithm>
#include <functional>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "framework/set_up_guard.h"

namespace {
constexpr const char* kMPIRegions = "MPIRegions";
}  // namespace

unsatzonmodellklasse::unsatzonmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                           int registry_capacity, const std::string& module_name,
                                           const std::string& control_file_path, GridStore* store,
                                           const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                           int substeps)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, substeps,
                       true, nullptr, 0, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  IrrigationRules = settings.IrrigationRules;
  // The defaults of the side sections hold also while the submodel is off (they are members).
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    *logger << "file unsatzon, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    InstanceNumber = ProcessNumber;
    if (const int regions = FindGrid(kMPIRegions, false)) MPIRegions = (*Store)[regions].Data;

    const auto* multilayer = settings.MultilayerLanduseTable;
    LanduseLayers = multilayer && multilayer->size() > 1 ? std::max((*multilayer)[1].LayerCount, 1) : 1;
    SoilTypes = settings.SoilTypes;
    Landuse = settings.LanduseTable;
    RankZones(Subbasins.grid, Subbasins.zones, Subbasins.code_map, Subbasins.count, Subbasins.max_code);

    ReadSection(ControlFile());
    CloseControlFileChecked();
    ReadHeatTransfer();
    ReadTuning();
    if (HeatSwitch == 0) ReadPermafrost();

    LinkGrids();
    MakeEarlyStatistics();
    RegisterOwnGrids();
    MakeLateStatistics();
    WarnOfGridsNeverMade(false);
    InitLakeModel("[lake_model]");
    MakePointFiles();
    BuildMethodTag();
    if (HeatSwitch > 0) ApplySoilHeatDefaults();
    MakeGlacierRecords();
    ReportStartOfRun();
    LinkHruGrids();
  });
}

unsatzonmodellklasse::~unsatzonmodellklasse() {
  if (!Store) return;
  // The grids are members of this object: an entry whose data lie inside it would dangle.
  const auto* begin = reinterpret_cast<const char*>(this);
  const auto* end = begin + sizeof(*this);
  const auto inside = [&](const void* p) {
    const auto* c = static_cast<const char*>(p);
    return p && std::less_equal<>()(begin, c) && std::less<>()(c, end);
  };
  for (const int index : OwnGridIndices) {
    const GridEntry& e = (*Store)[index];
    if (inside(e.Data) || inside(e.StackData)) ReleaseGrid(index);
  }
}

bool unsatzonmodellklasse::IsActiveCell(long row, long column) const {
  if (!Bounds || column < Bounds->First(row) || column > Bounds->Last(row)) return false;
  const Matrix* zones = Subbasins.grid;
  if (!zones || row < zones->FirstRow() || row > zones->LastRow() || column > zones->LastColumn()) return false;
  if ((*zones)[row][column] == nodata) return false;
  return !MPIRegions || (*MPIRegions)[row][column] == InstanceNumber;
}

void unsatzonmodellklasse::SetDumpMode(bool dump, bool close_after_dump, bool repair_after_dump, long max_files) {
  DumpMode = dump;
  CloseAfterDump = close_after_dump;
  RepairAfterDump = repair_after_dump;
  MaxDumpFiles = max_files;
}

PerTracerArray* unsatzonmodellklasse::Checked(PerTracerArray& array, const char* name) {
  if (array.empty()) {
    *logger << "FATAL: " << name << " not initialized (may be, tracer module not linked? -> programmers error!)"
            << "[end-entry]";
    throw kNotInitialized;
  }
  if (array[0].empty()) {
    *logger << "FATAL: " << name << "[0] not initialized (may be, tracer module not linked? -> programmers error!)"
            << "[end-entry]";
    throw kNotInitialized;
  }
  return &array;
}

PerTracerArray* unsatzonmodellklasse::GetQg() { return IsOff() ? nullptr : Checked(Qg, "Qg"); }

PerTracerArray* unsatzonmodellklasse::GetQBb() { return IsOff() ? nullptr : Checked(QBb, "QBb"); }

std::vector<double>* unsatzonmodellklasse::GetKelsqd() { return IsOff() ? nullptr : &kelsqd; }

std::vector<double>* unsatzonmodellklasse::GetKelsqi() { return IsOff() ? nullptr : &kelsqi; }

const std::string* unsatzonmodellklasse::GetStorageFileName() const { return IsOff() ? nullptr : &StorageFileName; }

RiverflowTable* unsatzonmodellklasse::GetRiverflowTable() {
  return IsOff() || Riverflow.empty() ? nullptr : &Riverflow;
}


