// The groundwater table prescribed by an external program ("GWTableExtern") and the pumpable water
// below the table ("Max_Pumping"); both run on the calling thread between time steps.

#include <algorithm>
#include <span>

#include "framework/row_bounds.h"
#include "subsurface/external_groundwater_table.h"
#include "subsurface/unsaturated_zone_model.h"

void unsatzonmodellklasse::ApplyExternalGWTable(int) {
  if (IsOff()) return;
  ExternalTableApplied = true;
  const Matrix* zones = Subbasins.grid;
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (!zones || !((*zones)[row][col] > nodata)) {
        Balance[row][col] = Baseflow[row][col] = GroundwaterDistance[row][col] = nodata;
        continue;
      }
      const double prescribed_m = GWTableExtern[row][col];
      const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
      if (!(prescribed_m > nodata) || !soil) {
        Balance[row][col] = 0;
        continue;
      }
      const std::span<const double> z(GeodeticHeads[row][col], LayerCount + 1);
      const int layers = std::min(soil->LayerCount, LayerCount);
      const ExternalGroundwaterTable::Move move = ExternalGroundwaterTable::MoveTable(
          *soil, layers, z, std::span<double>(Theta[row][col], LayerCount + 1), GroundwaterDistance[row][col],
          static_cast<int>(GroundwaterLevel[row][col]), prescribed_m);
      GWTableExtern[row][col] = move.prescribed_m;
      Balance[row][col] = move.balance_mm;
      GroundwaterLevel[row][col] = move.layer;
      Baseflow[row][col] = 0;
      GroundwaterDistance[row][col] = move.prescribed_m - z[0];
    }
  }
}

void unsatzonmodellklasse::UpdateMaxPumping() {
  if (IsOff() || !IrrigationRules || MaxPumping.Empty() || !Bounds) return;
  // Only a rule that takes groundwater reads the pumpable water: without such a rule nothing is
  // computed, and a cell whose rule takes no groundwater keeps its value.
  const auto pumps = [&](double code) {
    return code != nodata && code >= 1 && code < static_cast<double>(IrrigationRules->size()) &&
           (*IrrigationRules)[static_cast<std::size_t>(code)].origin == 1;
  };
  bool any_rule_pumps = false;
  for (std::size_t r = 1; r < IrrigationRules->size(); ++r) any_rule_pumps |= pumps(static_cast<double>(r));
  if (!any_rule_pumps) return;
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = Bounds->First(row); col <= Bounds->Last(row); ++col) {
      if (IrrigationCodes && !pumps((*IrrigationCodes)[row][col])) continue;
      const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
      MaxPumping[row][col] =
          soil ? ExternalGroundwaterTable::PumpableWater_mm(*soil, static_cast<int>(GroundwaterLevel[row][col]))
               : nodata;
    }
  }
}
