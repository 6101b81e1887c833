#include "snow/snow_model.h"

#include "framework/set_up_guard.h"

schneemodellklasse::schneemodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                       int registry_capacity, const std::string& module_name,
                                       const std::string& control_file_path, GridStore* store,
                                       const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    SnowStorage = matrix(1, nrows, 1, ncols);
    CloseControlFile();
  });
}

Matrix* schneemodellklasse::GetSnowStorage() { return IsOff() || SnowStorage.Empty() ? nullptr : &SnowStorage; }

void schneemodellklasse::ReadLakeParameters(const std::string&) {}

TracerGridState* schneemodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                     OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  return teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
}

void schneemodellklasse::SetUnsatzonQg(PerTracerArray* qg) {
  Qg = qg;
  StateSectionDue = true;
}

void schneemodellklasse::ReadStorageSection(const std::string* file_name, int read_mode) {
  StorageFileName = file_name ? std::optional<std::string>(*file_name) : std::nullopt;
  StorageReadMode = read_mode;
}

void schneemodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void schneemodellklasse::FlushStatistics() {}

void schneemodellklasse::Release() {
  free_matrix(SnowStorage);
  teilmodellklasse::Release();
}
