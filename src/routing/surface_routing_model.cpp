#include "routing/surface_routing_model.h"

#include "framework/diagnostics_log.h"
#include "framework/set_up_guard.h"

surfaceroutingclass::surfaceroutingclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                         int registry_capacity, const std::string& module_name,
                                         const std::string& control_file_path, GridStore* store,
                                         const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                         int substeps)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, substeps,
                       true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  CloseControlFile();
}

TracerGridState* surfaceroutingclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                      OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  TracerGridState* states = teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
  if (out_code != 0) return nullptr;
  GuardSetUp(out_code, [&] {
    const std::vector<double> per_subbasin(static_cast<std::size_t>(ZoneCount) + 1, 0.0);
    Qg.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, per_subbasin);
  });
  return out_code == 0 ? states : nullptr;
}

void surfaceroutingclass::ReleaseTracerGrids() {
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

void surfaceroutingclass::ReadStorageSection(const std::string* file_name, int read_mode) {
  if (IsOff()) return;
  StorageFileName = file_name ? std::optional<std::string>(*file_name) : std::nullopt;
  StorageReadMode = read_mode;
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

void surfaceroutingclass::PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void surfaceroutingclass::RunStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void surfaceroutingclass::ConcentrateRunoff(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void surfaceroutingclass::FlushStatistics() {}

void surfaceroutingclass::FinishRun(bool) {
  if (!IsOff()) ReleaseTracerGrids();
  teilmodellklasse::Release();
}
