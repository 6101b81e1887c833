#include "meteo/regional_superposition.h"

RegionalSuperposition::RegionalSuperposition(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                             int registry_capacity, const std::string& module_name,
                                             const std::string& control_file_path, GridStore* store,
                                             const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  CloseControlFile();
}

void RegionalSuperposition::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void RegionalSuperposition::WriteResults() {}

void RegionalSuperposition::FlushStatistics() {}

void RegionalSuperposition::Release() { teilmodellklasse::Release(); }
