// Real evapotranspiration from a relative soil store: an alternative to the soil columns of the
// unsaturated zone that the time loop does not call.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "surface/evapotranspiration_model.h"

namespace {

constexpr double kFullDemandFilling = 0.6;  // relative filling from which the whole demand is met

}  // namespace

double TakeFromSoilStore(double demand_mm, double filling, double& store, double capacity_mm) {
  if (!(capacity_mm > 0) || !(demand_mm > 0)) return 0;
  const double f = std::max(0.0, filling);
  double taken = f < kFullDemandFilling ? demand_mm * f / kFullDemandFilling : demand_mm;
  store -= taken / capacity_mm;
  if (store < 0) {
    taken += store * capacity_mm;
    store = 0;
  }
  return std::max(0.0, taken);
}

void verdunstungsmodellklasse::LinkSoilStorage() {
  if (IsOff()) return;
  SoilStorage = (*Store)[GridIndex("soil_storage")].Data;
  SoilCapacity = (*Store)[GridIndex("available_soil_moisture")].Data;
}

void verdunstungsmodellklasse::RunRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                  std::int64_t year) {
  if (IsOff() || !Store || !ZoneGrid) return;
  BeginRealEvaporation(hour, day, month, year);
  // Each cell takes only from its own store; a cell outside the domain gets nodata.
  EndRealEvaporation(&verdunstungsmodellklasse::SoilStoreCell, true, hour, day, month, year);
}

void verdunstungsmodellklasse::SoilStoreCell(long i, long j) {
  const double raw_g = glacier_ ? (*glacier_)[i][j] : 0.0;
  if (raw_g >= 1) return;
  const double g = std::max(0.0, raw_g);
  const int zone = ZoneIndexOf(i, j);
  const int column = static_cast<int>(j);
  const auto add = [&](Table& table, double value) {
    table.writer->AddRowValue(i, column, zone, value, 1 - g);
    table.writer->AddRowValue(i, column, zone, 0, g);
  };
  double unused_store = 0;
  double& store = SoilStorage ? (*SoilStorage)[i][j] : unused_store;
  const double capacity = SoilCapacity ? (*SoilCapacity)[i][j] : 0.0;
  const double filling = capacity > 0 ? store : 1.0;
  const bool lake =
      lakeFlowControl == 1 && LakeGrid && PondingGrid && (*LakeGrid)[i][j] != nodata && (*PondingGrid)[i][j] > 1;
  double& total = EtrGrids[0][i][j];
  total = 0;
  bool any_landuse = false;
  for (int k = 1; k <= vegetationLayers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    double& real = EtrGrids[kk][i][j];
    if (!((*landuse_[kk])[i][j] > nodata)) {
      real = 0;
      etrTables[kk]->writer->AddRowValue(i, column, zone, 0, 1);
      continue;
    }
    double& potential = EtpGrids[kk][i][j];
    if (lake) {
      const double a = std::max(0.0, std::min((*PondingGrid)[i][j], potential));
      (*PondingGrid)[i][j] -= a;
      potential -= a;
      real += a;
    } else {
      real += TakeFromSoilStore(potential, filling, store, capacity);
    }
    add(*etrTables[kk], real);
    total += real;
    any_landuse = true;
  }
  // The soil evaporates once per cell with land use (after its layers have transpired).
  if (any_landuse) {
    double& soil = RealEvaporation[i][j];
    soil = lake ? 0.0 : soil + TakeFromSoilStore(PotentialEvaporation[i][j], filling, store, capacity);
    add(*realEvapTable, soil);
  }
  const double interception = interceptionBound ? (*InterceptionEvaporation)[i][j] : 0.0;
  total += interception + SnowEvaporation[i][j] + RealEvaporation[i][j];
  add(*etrTables[0], total);
}
