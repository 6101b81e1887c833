// Permafrost part of the snow model: its grids and the section [permafrost].
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/unjudged_numbers.h"
#include "snow/snow_model.h"

namespace {

constexpr const char* kThawCoefficient = "ThawCoeffPermaFrost";
constexpr const char* kThawDepth = "PermafrostThawDepth";
constexpr const char* kSnowFreeDaysGrid = "SnowFreeDaysGrid";
constexpr const char* kSnowCoverDaysGrid = "SnowCoverDaysGrid";
constexpr const char* kRootDepth1 = "root_depth1";

}  // namespace

Matrix* schneemodellklasse::DayGrid(GridRole role, const char* name) {
  if (const int index = FindGrid(name, false)) return (*Store)[index].Data;
  OwnGrid& grid = OwnGrids.emplace_back();  // capacity reserved for every role: no reallocation
  Role[role] = static_cast<int>(OwnGrids.size()) - 1;
  grid.data = matrix(1, nrows, 1, ncols);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      grid.data[i][j] = i <= ZoneGrid->LastRow() && (*ZoneGrid)[i][j] != nodata ? 0.0 : nodata;
    }
  }
  grid.index = Store->FirstFreeIndex();
  RegisterGrid(grid.index, "", &grid.data, nullptr, 1, name, 0, FirstRow > 0 ? FirstRow : 1,
               LastRow > 0 ? LastRow : nrows);
  return &grid.data;
}

void schneemodellklasse::SetUpPermafrost() {
  if (FindGrid(kThawCoefficient, false) == 0 || FindGrid(kThawDepth, false) == 0) return;
  PermafrostOn = true;
  snow_free_days_ = DayGrid(kSnowFreeDays, kSnowFreeDaysGrid);
  snow_cover_days_ = DayGrid(kSnowCoverDays, kSnowCoverDaysGrid);
  thaw_coefficient_ = Bound(kThawCoefficient);
  const int thaw_index = GridIndex(kThawDepth);
  thaw_depth_ = (*Store)[thaw_index].Data;
  // The thaw depth and the day counts (when the control file lists them) change from step to step:
  // written at the end, they are what a continued run reads, so text keeps every digit.
  MarkAsState(thaw_index);
  CheckStateEntry(thaw_index, StateRange::kFinite, "permafrost thaw depth");
  for (const char* days : {kSnowFreeDaysGrid, kSnowCoverDaysGrid}) {
    if (const int index = FindGrid(days, false)) {
      MarkAsState(index);
      CheckStateEntry(index, StateRange::kNotNegative, days);
    }
  }
  root_depth1_ = (*Store)[GridIndex(kRootDepth1)].Data;

  std::FILE* file = OpenControlFile();
  FindSection("[permafrost]", true);
  ReadJudgedValue(file, &PermafrostMethod, "Permafrost-Method for ", "[permafrost]", "method", TimeInterval);
  if (PermafrostMethod != 1) {
    *logger << "FATAL: method for permafrost melt must be 1 (alpha*sqrt(time))" << "[end-entry]";
    throw 80;
  }
  ReadJudgedValue(file, &Min_Snow_Age_Refreeze, "Min_Snow_Age_Refreeze for ", "[permafrost]", "Min_Snow_Age_Refreeze",
                  TimeInterval);
  ReadJudgedValue(file, &Max_SWE_SnowFree, "Max_SWE_SnowFree for ", "[permafrost]", "Max_SWE_SnowFree", TimeInterval);
  ReadTableLine(file, kThawDepthTable, "name of thaw depth statistics file ");
  // Judged where the soil model reads it, the one that uses it.
  const long ksat_line = std::ftell(file);
  ReadValue(file, "%lf", &ReducedKsat, "reduced k_sat (in m/s)");
  UnjudgedNumbers::NoteJudged(file, ksat_line);
  CreateTable(kThawDepthTable, "thaw_depth_in_m_", 4);
  if (std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: cannot close " << ControlFilePath_ << "[end-entry]";
    throw 11;
  }
}
