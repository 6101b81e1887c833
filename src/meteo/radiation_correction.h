#pragma once

#include <cstdint>
#include <string>

#include "framework/matrix.h"
#include "framework/submodel_frame.h"

// Corrects radiation and temperature of every cell for slope exposure and shadow. Its section is
// "[radiation_correction]"; its grid of exposure-correction factors goes to evapotranspiration and
// snow when the run is wired.
class expokorrklasse : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  expokorrklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                 const std::string& module_name, const std::string& control_file_path, GridStore* store,
                 const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Grid of exposure-correction factors (rows 1..nrows, columns 1..ncols); null while off.
  virtual Matrix* GetResultGrid();
  // Correction of the step; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Frees the grids and their grid-store entries, then the base release.
  void Release() override;

  Matrix ResultGrid;
};
