#include "routing/discharge_routing_model.h"

#include "framework/diagnostics_log.h"
#include "framework/set_up_guard.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"

abflussmodellklasse::abflussmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                         int registry_capacity, const std::string& module_name,
                                         const std::string& control_file_path, GridStore* store,
                                         const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                         const RankedZones& zones, int tracer_count, TracerRecord* tracers,
                                         int read_mode)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    Subbasins = zones;
    TracerCount = tracer_count > 0 && tracers ? tracer_count : 0;
    Tracers = tracers;
    StateReadMode = read_mode;
    const auto n = static_cast<std::size_t>(Subbasins.count);
    const std::vector<double> per_subbasin(n + 1, 0.0);
    MaxIrrig.assign(static_cast<std::size_t>(TracerCount) + 1, per_subbasin);
    MaxIrrigFromReservoirs.assign(static_cast<std::size_t>(TracerCount) + 1, per_subbasin);
    RoutingTarget = {std::vector<int>(2 * n + 1, 0), std::vector<int>(n + 1, 0), std::vector<int>(n + 1, 0)};
    Abfrel = {per_subbasin, per_subbasin};
    CloseControlFile();
  });
}

TracerGridState* abflussmodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry*,
                                                      int) {
  out_code = 0;
  if (IsOff() || n < 1 || !tracers) return nullptr;
  const double step_days = TimeInterval / 60 / 24;
  const double sub_interval_days = step_days / (SubIntervals > 0 ? SubIntervals : 1);
  for (int i = 1; i <= n; ++i) {
    TracerRecord& tracer = tracers[i];
    if (tracer.radioactive != 1) continue;
    tracer.DecayFactor = TracerDecayFactor(step_days, tracer.half_time);
    tracer.RoutingDecayFactor = TracerDecayFactor(sub_interval_days, tracer.half_time);
  }
  return nullptr;
}

void abflussmodellklasse::SetRunoffInput(PerTracerArray* runoff) {
  if (IsOff()) return;
  RunoffInput = runoff;
  if (!runoff) {
    *logger << "FATAL: No valid discharges for discharge routing!\n"
               "You have to run the model including at least precipitation interpolation and soil model\n"
               "if discharges are wished."
            << "[end-entry]";
    throw kNoRunoff;
  }
}

void abflussmodellklasse::InitLakeModel(bool interception_first) { InterceptionFirst = interception_first; }

void abflussmodellklasse::InitRouting() {}

void abflussmodellklasse::SetIrrigationDemand(IrrigationDemand* demand) {
  if (!IsOff()) IrrigationDemandRecord = demand;
}

void abflussmodellklasse::LinkRiverflowTable(RiverflowTable* table) {
  if (!IsOff()) Riverflow = table;
}

void abflussmodellklasse::ReadStorageSection(const std::string* file_name, int read_mode) {
  if (IsOff()) return;
  StorageFileName = file_name ? std::optional<std::string>(*file_name) : std::nullopt;
  StateReadMode = read_mode;
}

PerTracerArray* abflussmodellklasse::GetMaxIrrig() { return IsOff() ? nullptr : &MaxIrrig; }

PerTracerArray* abflussmodellklasse::GetMaxIrrigFromReservoirs() { return IsOff() ? nullptr : &MaxIrrigFromReservoirs; }

RoutingTargetArrays* abflussmodellklasse::GetRoutingTarget() { return IsOff() ? nullptr : &RoutingTarget; }

AbfrelArrays* abflussmodellklasse::GetAbfrel() { return IsOff() ? nullptr : &Abfrel; }

void abflussmodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void abflussmodellklasse::FlushOutputs() {}

void abflussmodellklasse::Release() {
  ReleaseTracerGrids();
  teilmodellklasse::Release();
}
