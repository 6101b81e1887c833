// Lake cells of the unsaturated zone: "[lake_model]" is read and the cells the grid "lake_codes"
// marks with a code of 0 or more get a saturated column with the groundwater table at the surface.
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {
constexpr const char* kLakeCodes = "lake_codes";
constexpr const char* kFrameOpen = "\n\n=======================================\n";
constexpr const char* kFrameClose = "\n\n=======================================\n";
}  // namespace

void unsatzonmodellklasse::InitLakeModel(const std::string& section) {
  const int lakes = FindGrid(kLakeCodes, false);
  if (!lakes) {
    *logger << "INFO: no LAKE-grid was found in " << ModuleName << "\n"
            << "Lake modelling is switched off for " << ModuleName << "." << "[end-entry]";
    return;
  }
  ReopenControlFile();
  FindSection(section, true);
  ReadJudgedValue(ControlFile(), &LakeSwitch, "flow control parameter for ", "submodel sections",
                  "flow control parameter", 0);
  if (Hrus && Hrus->Count() > 0) LakeSwitch = 0;
  if (LakeSwitch == 0) {
    CloseControlFile();
    return;
  }
  // The ponding grids exist only with the pond switch 1; any other value would leave the lake
  // cells without the storage that holds their water. The run stops here, so the entry is a FATAL one.
  if (PondSwitch != 1) {
    CloseControlFile();
    *logger << "FATAL: " << kFrameOpen << "!!!! ERROR !!!! \n\n"
            << "Error in initialization method for " << section << ".\n"
            << "pond_use must be set in " << ModuleName << "\n"
            << "for using the " << section << kFrameClose;
    if (PondSwitch != 0) *logger << "pond_use is " << PondSwitch << ", but only 1 switches ponding on.\n";
    *logger << "[end-entry]";
    throw kLakeError;
  }
  ReadValue(ControlFile(), "%d", &LakeInitMethod, "initialization method for ");
  std::FILE* f = control_file_.release();
  if (f && std::fclose(f) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath() << "after reading initialization method for "
            << section << "[end-entry]";
    throw 11;
  }
  LakeCodes = (*Store)[lakes].Data;
  if (LakeInitMethod != 1 && LakeInitMethod != 2) {
    *logger << "FATAL: " << kFrameOpen << "!!!! ERROR !!!! \n\n "
            << "Error in initialization method for " << section << ".\n"
            << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
            << "In either case, theta_soil will be set to saturation,\n"
            << "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n"
            << "will be set to 0." << kFrameClose << "[end-entry]";
    throw kLakeError;
  }
  SaturateLakeCells();
}

void unsatzonmodellklasse::SaturateLakeCells() {
  const bool adjust = LakeInitMethod == 2;
  const double threshold_mm = adjust ? 0.3 : 1.0;
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (!IsActiveCell(row, col) || !IsLakeCell(row, col)) continue;
      bool saturate = false;
      if (ReadMode == 0) {
        saturate = true;
      } else if (ReadMode > 0) {
        saturate = !PondingStorage.Empty() && PondingStorage[row][col] > threshold_mm;
      }
      if (saturate) {
        if (adjust) {
          if (DrainageSwitch == 1 && !DrainageLevel.Empty()) DrainageLevel[row][col] = -1;
          if (SlopeGrid) (*SlopeGrid)[row][col] = 0;
          if (!IrrigationAmounts.Empty()) IrrigationAmounts[row][col] = 0;
        }
        // A run that continues from the storage content file has its columns and groundwater
        // table as the previous run left them: saturating them again would make it differ from one
        // long run from the first day on.
        if (ReadMode == 0) {
          GroundwaterDistance[row][col] = 0;
          GroundwaterLevel[row][col] = 1;
          if (const SoilTypeRecord* soil = SoilOf(row, col)) {
            double* theta = Theta[row][col];
            for (int k = 1; k <= LayerCount - 1; ++k) {
              if (static_cast<std::size_t>(k) < soil->theta_sat.size()) theta[k] = soil->theta_sat[k];
            }
          }
        }
      }
      if (adjust && ElevationGrid && MaxPondingStorage) {
        (*ElevationGrid)[row][col] -= (*MaxPondingStorage)[row][col] / 1000;
      }
    }
  }
}

bool unsatzonmodellklasse::IsLakeCell(long row, long column) const {
  if (!LakeCodes) return false;
  const double code = (*LakeCodes)[row][column];
  return code != nodata && code >= 0;
}
