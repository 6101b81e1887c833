// Set-up of irrigation: the section, the bound grids, the two statistics tables and the demand
// record; the wiring with the unsaturated zone and discharge routing; tracers, flush and release.
#include "surface/irrigation_model.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/set_up_guard.h"

namespace {

const char* const kRoutingNeeded = "FATAL: if irrigation is modelled, also routing has to be modelled!";

// Data-set names this submodel reads and changes.
constexpr const char* kPrecipitation = "precipitation";
constexpr const char* kIrrigationCodes = "irrigation_codes";
constexpr const char* kMaxPumping = "Max_Pumping";
constexpr const char* kIrrigationAmounts = "irrigation_amounts";
constexpr const char* kSoilMoisture = "SB_1_grid";
constexpr const char* kSoilMoistureLow = "SBLOW_grid";
constexpr const char* kSoilMoistureHigh = "SBHIGH_grid";
constexpr const char* kEtRatio = "ETR2ETP";
constexpr const char* kRootDepth = "root_depth";
constexpr const char* kPartition = "MPIRegions";
constexpr const char* kPartitionHelper = "MPIHelper";

constexpr const char* kGroundwaterTitle = "irrigation water amount from groundwater [mm]";
constexpr const char* kSurfaceWaterTitle = "irrigation water amount from  surface water [mm]";
constexpr int kStatisticsPrecision = 4;

}  // namespace

irrigationclass::irrigationclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                                 const std::string& module_name, const std::string& control_file_path, GridStore* store,
                                 const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                 const RankedZones& zones)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  Rules = settings.IrrigationRules;
  if (Inert()) {
    CloseControlFile();
    return;
  }
  GuardSetUp(out_code, [&] {
    *logger << "file irrigate.cpp, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    if (Store) {
      FindGrid(kPartition, false);
      FindGrid(kPartitionHelper, false);
    }
    ReadSection();
    BindGrids();
    Subbasins = zones;
    // The sums per subbasin: zone codes and area fractions of the subbasins, sums zero.
    const std::size_t n = Subbasins.zones.size();
    SurfaceWaterDemand.assign(n, ZoneRecord{});
    for (std::size_t i = 0; i < n; ++i) {
      SurfaceWaterDemand[i].zone_code = Subbasins.zones[i].zone_code;
      SurfaceWaterDemand[i].area_fraction = Subbasins.zones[i].area_fraction;
    }
    GroundwaterSums = SurfaceWaterDemand;
    GroundwaterTable = NewTable(GroundwaterFile, GroundwaterWriteCode, kGroundwaterTitle);
    SurfaceWaterTable = NewTable(SurfaceWaterFile, SurfaceWaterWriteCode, kSurfaceWaterTitle);
  });
}

void irrigationclass::ReadSection() {
  std::FILE* f = ControlFile();
  const std::string prompt = "Name des GWSTANDstatfiles fuer ";
  const auto read_pair = [&](std::string& name, int& code) {
    char buffer[kLineLength + 1] = {0};
    const long line_start = f ? std::ftell(f) : -1;
    if (!f || std::fscanf(f, "%1200s%d", buffer, &code) != 2) ControlFileError(prompt, ModuleName);
    RefuseDecimalComma(f, prompt);
    JudgeStatisticsCode(f, line_start, code);
    name = buffer;
    for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
    }
  };
  read_pair(GroundwaterFile, GroundwaterWriteCode);
  read_pair(SurfaceWaterFile, SurfaceWaterWriteCode);
  if (std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
    throw 11;
  }
}

void irrigationclass::BindGrids() {
  const auto grid = [&](const std::string& name) { return (*Store)[GridIndex(name)].Data; };
  Precipitation = grid(kPrecipitation);
  IrrigationCodes = grid(kIrrigationCodes);
  MaxPumping = grid(kMaxPumping);
  IrrigationAmountsIndex = GridIndex(kIrrigationAmounts);
  IrrigationAmounts = (*Store)[IrrigationAmountsIndex].Data;
  SoilMoisture = grid(kSoilMoisture);
  SoilMoistureLow = grid(kSoilMoistureLow);
  SoilMoistureHigh = grid(kSoilMoistureHigh);
  EtRatio = grid(kEtRatio);
  char name[64];
  std::snprintf(name, sizeof name, "%s%d", kRootDepth, 1);
  RootDepth = grid(name);
}

std::unique_ptr<irrigationclass::Table> irrigationclass::NewTable(const std::string& file, int statcode,
                                                                  const std::string& title) {
  auto table = std::make_unique<Table>();
  table->zones = SurfaceWaterDemand;
  if (statcode > 1000) ClaimOutputFile(file);
  int code = 0;
  table->writer = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                   std::span<ZoneRecord>(table->zones), Subbasins.count, statcode,
                                                   kStatisticsPrecision, file, DefaultOutputDirectory, OutputList);
  if (code != 0) throw code;
  table->writer->WriteHeader(title, ModuleName, Registry, RegistryCapacity);
  return table;
}

int irrigationclass::RuleCount() const {
  if (!Rules || Rules->empty()) return 0;
  return std::min((*Rules)[0].code, static_cast<int>(Rules->size()) - 1);
}

IrrigationDemand* irrigationclass::GetIrrigationDemand() { return Inert() ? nullptr : &SurfaceWaterDemand; }

void irrigationclass::SetRiverflowTable(RiverflowTable* table) {
  if (!Inert()) Riverflow = table;
}

void irrigationclass::SetUnsatzonQg(PerTracerArray* qg) {
  if (!Inert()) Qg = qg;
}

void irrigationclass::LinkTracerStorage() {
  if (Inert() || TracerCount < 1) return;
  TracerStorage.assign(static_cast<std::size_t>(TracerCount) + 1, nullptr);
  for (int i = 1; i <= TracerCount; ++i) {
    const int index = GridIndex("concstor_tracer_" + std::to_string(i) + "_unsatzon_model");
    TracerStorage[static_cast<std::size_t>(i)] = (*Store)[index].Data;
  }
}

void irrigationclass::RoutingMissing(const char* array_line) {
  *logger << kRoutingNeeded << array_line << "[end-entry]";
  throw kRoutingMissing;
}

void irrigationclass::SetMaxIrrigation(PerTracerArray* max_irrigation, PerTracerArray* max_irrigation_from_reservoirs) {
  if (Inert()) return;
  if (!max_irrigation) RoutingMissing("\n(Adress of array maxirrig[] is NULL\n");
  if (!max_irrigation_from_reservoirs) {
    RoutingMissing("\n(Adress of array maxirrigFromReservoirs[] is NULL\n");
  }
  MaxIrrigation = max_irrigation;
  MaxIrrigationFromReservoirs = max_irrigation_from_reservoirs;
}

void irrigationclass::SetRoutingTarget(RoutingTargetArrays* target) {
  if (Inert()) return;
  if (!target) RoutingMissing(" \n(Adress of array routing-target is NULL)\n");
  RoutingTarget = target;
}

void irrigationclass::SetAbfrel(AbfrelArrays* abfrel) {
  if (Inert()) return;
  if (!abfrel) RoutingMissing(" \n(Adress of array abfrel is NULL)\n");
  Abfrel = abfrel;
}

TracerGridState* irrigationclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                                  int capacity) {
  out_code = 0;
  if (Inert()) return nullptr;
  TracerGridState* states = teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
  if (out_code != 0 || TracerCount < 1) return states;
  GuardSetUp(out_code, [&] {
    TracerInput.assign(static_cast<std::size_t>(TracerCount) + 1, nullptr);
    for (int i = 1; i <= TracerCount; ++i) {
      const int index = GridIndex("concflux_tracer_" + std::to_string(i) + "_input");
      TracerInput[static_cast<std::size_t>(i)] = (*Store)[index].Data;
    }
  });
  return states;
}

void irrigationclass::ReleaseTracerGrids() {
  if (Inert()) return;
  teilmodellklasse::ReleaseTracerGrids();
  TracerStorage.clear();
  TracerInput.clear();
}

void irrigationclass::FlushStatistics() {
  if (Inert()) return;
  for (Table* table : {GroundwaterTable.get(), SurfaceWaterTable.get()}) {
    if (table) table->writer->FlushBuffer();
  }
  for (int i = 1; i <= TracerCount && static_cast<std::size_t>(i) < TracerStates.size(); ++i) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(i)];
    if (state.Statistics) state.Statistics->FlushBuffer();
  }
}

void irrigationclass::Release() {
  if (!Inert()) {
    for (std::unique_ptr<Table>* table : {&GroundwaterTable, &SurfaceWaterTable}) {
      if (*table) (*table)->writer->Release();
      table->reset();
    }
  }
  teilmodellklasse::Release();
}
