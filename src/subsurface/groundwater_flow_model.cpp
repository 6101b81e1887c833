#include "subsurface/groundwater_flow_model.h"

#include "framework/set_up_guard.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"

gwflowclass::gwflowclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                         const std::string& module_name, const std::string& control_file_path, GridStore* store,
                         const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones,
                         int substeps)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, substeps,
                       true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    Subbasins = zones;
    CloseControlFile();
  });
}

TracerGridState* gwflowclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry*, int) {
  out_code = 0;
  if (IsOff() || n < 1 || !tracers) return nullptr;
  TracerCount = n;
  Tracers = tracers;
  // Decay per sub-step, days.
  const double dt_days = TimeInterval / (Substeps > 0 ? Substeps : 1) / 60 / 24;
  for (int i = 1; i <= n; ++i) {
    TracerRecord& tracer = tracers[i];
    if (tracer.radioactive != 1) continue;
    tracer.DecayFactor = TracerDecayFactor(dt_days, tracer.half_time);
  }
  return nullptr;
}

void gwflowclass::SetRiverflowTable(RiverflowTable* table) {
  if (!IsOff()) Riverflow = table;
}

void gwflowclass::SetUnsatzonQg(PerTracerArray* qg) {
  if (!IsOff()) Qg = qg;
}

void gwflowclass::BeginStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void gwflowclass::RunStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void gwflowclass::WriteGrids(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void gwflowclass::FlushStatistics() {}

void gwflowclass::Release() { teilmodellklasse::Release(); }
