#include "meteo/radiation_correction.h"

#include "framework/set_up_guard.h"

expokorrklasse::expokorrklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                               const std::string& module_name, const std::string& control_file_path, GridStore* store,
                               const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    ResultGrid = matrix(1, nrows, 1, ncols);
    CloseControlFile();
  });
}

Matrix* expokorrklasse::GetResultGrid() { return IsOff() || ResultGrid.Empty() ? nullptr : &ResultGrid; }

void expokorrklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
}

void expokorrklasse::Release() {
  free_matrix(ResultGrid);
  teilmodellklasse::Release();
}
