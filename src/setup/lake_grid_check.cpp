#include "setup/lake_grid_check.h"

#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"
#include "framework/value_range.h"

namespace {

constexpr const char* kLakeSection = "[lake_model]";
constexpr const char* kLakeGrid = "lake_codes";

}  // namespace

void WarnIfLakesHaveNoGrid(DiagnosticsLog* log, const std::string& control_file_path, const GridStore& store) {
  if (store.IndexOf(kLakeGrid) != 0) return;
  modelobject reader(log, control_file_path);
  if (!reader.FindSection(kLakeSection, false)) return;
  // An unreadable switch is reported by the components that read the section.
  std::FILE* file = reader.ControlFile();
  const long switch_line = std::ftell(file);
  double lake_switch = 0;
  if (!reader.ReadNumber(file, &lake_switch, "flow control parameter for " + std::string(kLakeSection))) return;
  reader.JudgeControlRow(file, switch_line, lake_switch, ValueRangeOf("submodel sections", "flow control parameter"),
                         kLakeSection, 0);
  if (lake_switch == 0) return;
  *log << "WARNING: " << kLakeSection << " switches lake modelling on (flow control parameter " << lake_switch
       << "), but no grid \"" << kLakeGrid
       << "\" is given among the standard grids: lakes are not modelled in this run. Add the lake grid with the "
          "data-set name "
       << kLakeGrid << " to [standard_grids], or set the flow control parameter of " << kLakeSection << " to 0."
       << "[end-entry]";
}
