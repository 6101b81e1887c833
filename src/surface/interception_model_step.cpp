// The time step of interception: the bucket of every active cell (one thread: the cells are
// cheap), its statistics per zone and the output of the grids of every layer.
#include <algorithm>
#include <span>

#include "framework/row_bounds.h"
#include "surface/interception_model.h"

void interzeptionsmodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
  const int layers = vegetationLayers;
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    evaporationStats[kk]->writer->BeginStep();
    storageStats[kk]->writer->BeginStep();
    throughfallStats[kk]->writer->BeginStep();
  }
  // The tracer tables begin their step here (tracers in the bucket come with the tracer issue).

  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (Active(i, j)) {
        ComputeCell(i, j);
        continue;
      }
      for (int k = 0; k <= layers; ++k) {
        Evaporation[static_cast<std::size_t>(k)][i][j] = nodata;
        Throughfall[static_cast<std::size_t>(k)][i][j] = nodata;
      }
    }
  }

  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    evaporationStats[kk]->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    storageStats[kk]->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    throughfallStats[kk]->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    UpdateOutputGrids(throughfallIndex[kk], 1, 0);
    UpdateOutputGrids(evaporationIndex[kk], 1, 0);
    UpdateOutputGrids(storageIndex[kk], 1, 0);
  }
  // The tracer tables end their step and write their storage grids here.
}

double interzeptionsmodellklasse::GlacierFractionAt(long i, long j) const {
  if (!glacier_) return 0;
  return std::clamp((*glacier_)[i][j], 0.0, 1.0);
}

double interzeptionsmodellklasse::CapacityAt(int k, long i, long j) const {
  const auto kk = static_cast<std::size_t>(k);
  const double lai = (*lai_[kk])[i][j];
  const double code = (*landuse_[kk])[i][j];
  double per_lai = -1;
  if (landuseTable_ && code >= 1 && code < static_cast<double>(landuseTable_->size())) {
    per_lai = (*landuseTable_)[static_cast<std::size_t>(code)].GetIntercepCap();
  }
  return per_lai < 0 ? lai * maxLayerThickness : per_lai * lai;
}

void interzeptionsmodellklasse::ComputeCell(long i, long j) {
  const int layers = vegetationLayers;
  const std::span<InterceptionLayer> cell(cell_);
  const double g = GlacierFractionAt(i, j);
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    InterceptionLayer& layer = cell[kk];
    layer.storage = Storage[kk][i][j];
    layer.evaporation = Evaporation[kk][i][j];
    layer.throughfall = Throughfall[kk][i][j];
    layer.pot_transpiration = (*potTranspiration_[kk])[i][j];
    layer.pot_interception = (*potInterception_[kk])[i][j];
    if (k == 0) continue;
    // A layer without a land-use code is absent from the cell.
    layer.present = (*landuse_[kk])[i][j] > nodata;
    layer.coverage = layer.present ? (*coverage_[kk])[i][j] : 0;
    layer.capacity_mm = layer.present ? CapacityAt(k, i, j) : 0;
  }
  if (g < 1) {
    FillAndEmptyCell(method, (*waterInput_)[i][j], cell);
    AddCellStatistics(i, j, 1 - g, false);
  }
  if (g > 0) {
    if (g >= kFullyGlacierized) ClearGlacierizedCell(cell);
    // The tracer statistics of the glacier part come here.
    AddCellStatistics(i, j, g, true);
  }
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const InterceptionLayer& layer = cell[kk];
    Storage[kk][i][j] = layer.storage;
    Evaporation[kk][i][j] = layer.evaporation;
    Throughfall[kk][i][j] = layer.throughfall;
    (*potTranspiration_[kk])[i][j] = layer.pot_transpiration;
  }
}

void interzeptionsmodellklasse::AddCellStatistics(long i, long j, double weight, bool zeros) {
  const int zone = ZoneIndexOf(i, j);
  const int row = static_cast<int>(i);
  const int column = static_cast<int>(j);
  for (std::size_t k = 0; k < cell_.size(); ++k) {
    const InterceptionLayer& layer = cell_[k];
    evaporationStats[k]->writer->AddValue(row, column, zone, zeros ? 0 : layer.evaporation, weight);
    storageStats[k]->writer->AddValue(row, column, zone, zeros ? 0 : layer.storage, weight);
    throughfallStats[k]->writer->AddValue(row, column, zone, zeros ? 0 : layer.throughfall, weight);
  }
}
