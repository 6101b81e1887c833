#include "surface/irrigation_model.h"

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/set_up_guard.h"

namespace {
const char* const kRoutingNeeded = "FATAL: if irrigation is modelled, also routing has to be modelled!";
}  // namespace

irrigationclass::irrigationclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                                 const std::string& module_name, const std::string& control_file_path, GridStore* store,
                                 const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                 const RankedZones& zones)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  Rules = settings.IrrigationRules;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    Subbasins = zones;
    // The demand record: zone codes and area fractions of the subbasins, sums zero.
    SurfaceWaterDemand.assign(Subbasins.zones.size(), ZoneRecord{});
    for (std::size_t i = 0; i < Subbasins.zones.size(); ++i) {
      SurfaceWaterDemand[i].zone_code = Subbasins.zones[i].zone_code;
      SurfaceWaterDemand[i].area_fraction = Subbasins.zones[i].area_fraction;
    }
    CloseControlFile();
  });
}

IrrigationDemand* irrigationclass::GetIrrigationDemand() { return IsOff() ? nullptr : &SurfaceWaterDemand; }

void irrigationclass::SetRiverflowTable(RiverflowTable* table) {
  if (!IsOff()) Riverflow = table;
}

void irrigationclass::SetUnsatzonQg(PerTracerArray* qg) {
  if (!IsOff()) Qg = qg;
}

void irrigationclass::LinkTracerStorage() {
  if (IsOff() || TracerCount < 1) return;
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
  if (IsOff()) return;
  if (!max_irrigation) RoutingMissing("\n(Adress of array maxirrig[] is NULL\n");
  if (!max_irrigation_from_reservoirs) {
    RoutingMissing("\n(Adress of array maxirrigFromReservoirs[] is NULL\n");
  }
  MaxIrrigation = max_irrigation;
  MaxIrrigationFromReservoirs = max_irrigation_from_reservoirs;
}

void irrigationclass::SetRoutingTarget(RoutingTargetArrays* target) {
  if (IsOff()) return;
  if (!target) RoutingMissing(" \n(Adress of array routing-target is NULL)\n");
  RoutingTarget = target;
}

void irrigationclass::SetAbfrel(AbfrelArrays* abfrel) {
  if (IsOff()) return;
  if (!abfrel) RoutingMissing(" \n(Adress of array abfrel is NULL)\n");
  Abfrel = abfrel;
}

TracerGridState* irrigationclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                                  int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  return teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
}

void irrigationclass::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void irrigationclass::FlushStatistics() {}

void irrigationclass::Release() { teilmodellklasse::Release(); }
