#include "setup/lake_grid_check.h"

#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"

namespace {

constexpr const char* kLakeSection = "[lake_model]";
constexpr const char* kLakeGrid = "lake_codes";

}  // namespace

void WarnIfLakesHaveNoGrid(DiagnosticsLog* log, const std::string& control_file_path, const GridStore& store) {
  if (store.IndexOf(kLakeGrid) != 0) return;
  modelobject reader(log, control_file_path);
  if (!reader.FindSection(kLakeSection, false)) return;
  // An unreadable switch is reported by the components that read the section.
  int lake_switch = 0;
  if (std::fscanf(reader.ControlFile(), "%d", &lake_switch) != 1 || lake_switch == 0) return;
  *log << "WARNING: " << kLakeSection << " switches lake modelling on (flow control parameter " << lake_switch
       << "), but no grid \"" << kLakeGrid
       << "\" is given among the standard grids: lakes are not modelled in this run. Add the lake grid with the "
          "data-set name "
       << kLakeGrid << " to [standard_grids], or set the flow control parameter of " << kLakeSection << " to 0."
       << "[end-entry]";
}
