#include "surface/evapotranspiration_model.h"

verdunstungsmodellklasse::verdunstungsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                                   int registry_capacity, const std::string& module_name,
                                                   const std::string& control_file_path, GridStore* store,
                                                   const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  CloseControlFile();
}

void verdunstungsmodellklasse::SetCorrectedRadiation(const Matrix* grid) {
  if (!IsOff()) CorrectedRadiation = grid;
}

void verdunstungsmodellklasse::SetSnowStorage(const Matrix* grid) {
  if (!IsOff()) SnowStorage = grid;
}

void verdunstungsmodellklasse::ReadLakeParameters(const std::string&) {}

void verdunstungsmodellklasse::RunPotentialEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                       std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void verdunstungsmodellklasse::RunSnowEvaporation(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void verdunstungsmodellklasse::BeginRealEvaporation(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void verdunstungsmodellklasse::SubStepHook(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void verdunstungsmodellklasse::FinishRealEvaporation(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void verdunstungsmodellklasse::FlushStatistics() {}

void verdunstungsmodellklasse::Release() { teilmodellklasse::Release(); }
