#include "surface/interception_model.h"

interzeptionsmodellklasse::interzeptionsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                                     int registry_capacity, const std::string& module_name,
                                                     const std::string& control_file_path, GridStore* store,
                                                     const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  CloseControlFile();
}

TracerGridState* interzeptionsmodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                            OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  return teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
}

void interzeptionsmodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void interzeptionsmodellklasse::FlushStatistics() {}

void interzeptionsmodellklasse::Release() { teilmodellklasse::Release(); }
