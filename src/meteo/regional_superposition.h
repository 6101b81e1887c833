#pragma once

#include <cstdint>
#include <string>

#include "framework/submodel_frame.h"

// Superposes entity grids region by region into result grids, once per step after the
// interpolation. Its section is "[RegionalSuperposition]".
class RegionalSuperposition : public teilmodellklasse {
 public:
  // Unlike the other components it throws the code of a failed set-up itself; out_code is set to 0.
  RegionalSuperposition(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                        const std::string& module_name, const std::string& control_file_path, GridStore* store,
                        const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Stores the date and computes every entity into its grid; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Every entity writes its results.
  virtual void WriteResults();
  // Every entity writes its buffered statistics rows.
  virtual void FlushStatistics();
  // Closes every entity, then the base release.
  void Release() override;
};
