// The time step of interception: the bucket of every active cell (a parallel loop over rows, the
// zone statistics through per-row sums), its statistics per zone and the output of the grids of
// every layer.
#include <algorithm>
#include <span>
#include <vector>

#include "framework/row_bounds.h"
#include "framework/tracer_record.h"
#include "surface/interception_model.h"

namespace {

// Grids smaller than this are computed on the calling thread: waking the threads costs more than
// the cells.
constexpr long kParallelCells = 16384;

}  // namespace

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
  for (std::size_t t = 1; t < TracerStates.size(); ++t) {
    if (TracerStates[t].Statistics) TracerStates[t].Statistics->BeginStep();
  }

  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  ForEachTable([&](zonalstatistic& table) { table.PrepareRowSums(first, last); });
#pragma omp parallel if ((last - first + 1) * ncols >= kParallelCells)
  {
    // The work of a cell, one per thread (the shapes set up with the section).
    std::vector<InterceptionLayer> cell = cell_;
    std::vector<InterceptionTracer> tracers = cellTracers_;
#pragma omp for schedule(runtime)
    for (long i = first; i <= last; ++i) {
      ForEachTable([i](zonalstatistic& table) { table.ClearRowSums(i); });
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (Active(i, j)) {
          ComputeCell(i, j, cell, tracers);
          continue;
        }
        for (int k = 0; k <= layers; ++k) {
          Evaporation[static_cast<std::size_t>(k)][i][j] = nodata;
          Throughfall[static_cast<std::size_t>(k)][i][j] = nodata;
        }
      }
    }
  }
  ForEachTable([](zonalstatistic& table) { table.CombineRowSums(); });

  std::vector<int> grids;
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    evaporationStats[kk]->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    storageStats[kk]->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    throughfallStats[kk]->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    grids.insert(grids.end(), {throughfallIndex[kk], evaporationIndex[kk], storageIndex[kk]});
  }
  for (std::size_t t = 1; t < TracerStates.size(); ++t) {
    TracerGridState& state = TracerStates[t];
    if (state.Statistics) state.Statistics->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    if (state.StorageIndex) grids.push_back(state.StorageIndex);
  }
  UpdateOutputGridList(grids);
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

template <typename F>
void interzeptionsmodellklasse::ForEachTable(F&& f) {
  for (std::size_t k = 0; k < evaporationStats.size(); ++k) {
    for (const auto* tables : {&evaporationStats, &storageStats, &throughfallStats}) {
      if ((*tables)[k] && (*tables)[k]->writer) f(*(*tables)[k]->writer);
    }
  }
  for (std::size_t t = 1; t < TracerStates.size(); ++t) {
    if (TracerStates[t].Statistics) f(*TracerStates[t].Statistics);
  }
}

void interzeptionsmodellklasse::ComputeCell(long i, long j, std::span<InterceptionLayer> cell,
                                             std::span<InterceptionTracer> tracers) {
  const int layers = vegetationLayers;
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
  // Tracers move through the bucket of a single layer only; with more layers their grids keep
  // their values.
  const bool tracers_move = !tracers.empty() && layers == 1;
  const std::span<InterceptionTracer> moving = tracers_move ? tracers : std::span<InterceptionTracer>();
  for (std::size_t t = 0; t < moving.size(); ++t) {
    const TracerGridState& state = TracerStates[t + 1];
    InterceptionTracer& x = moving[t];
    x.evaporating = Tracers[t + 1].evaporating == 1;
    x.decay = tracerDecay_[t + 1];
    x.max_conc = Tracers[t + 1].max_conc;
    const Matrix* input = tracerInputs_[t + 1];
    x.c_in = input ? (*input)[i][j] : 0.0;
    if (x.c_in == nodata) x.c_in = 0;
    x.c_s = state.Storage[i][j];
    x.c_f = state.Flux[i][j];
  }
  if (g < 1) {
    FillAndEmptyCell(method, (*waterInput_)[i][j], cell, moving);
    AddCellStatistics(i, j, cell, 1 - g, false);
    for (std::size_t t = 0; t < moving.size(); ++t) {
      TracerStates[t + 1].Storage[i][j] = moving[t].c_s;
      TracerStates[t + 1].Flux[i][j] = moving[t].c_f;
    }
    AddTracerStatistics(i, j, cell, 1 - g);
  }
  if (g > 0) {
    if (g >= kFullyGlacierized) ClearGlacierizedCell(cell);
    AddCellStatistics(i, j, cell, g, true);
    AddTracerStatistics(i, j, cell, g);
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

void interzeptionsmodellklasse::AddCellStatistics(long i, long j, std::span<const InterceptionLayer> cell,
                                                   double weight, bool zeros) {
  const int zone = ZoneIndexOf(i, j);
  const int column = static_cast<int>(j);
  for (std::size_t k = 0; k < cell.size(); ++k) {
    const InterceptionLayer& layer = cell[k];
    evaporationStats[k]->writer->AddRowValue(i, column, zone, zeros ? 0 : layer.evaporation, weight);
    storageStats[k]->writer->AddRowValue(i, column, zone, zeros ? 0 : layer.storage, weight);
    throughfallStats[k]->writer->AddRowValue(i, column, zone, zeros ? 0 : layer.throughfall, weight);
  }
}

void interzeptionsmodellklasse::AddTracerStatistics(long i, long j, std::span<const InterceptionLayer> cell,
                                                     double weight) {
  const int zone = ZoneIndexOf(i, j);
  // An evaporating tracer's concentration counts with the water held, any other's amount once.
  const double held = cell[0].storage;
  for (int t = 1; t <= TracerCount && static_cast<std::size_t>(t) < TracerStates.size(); ++t) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
    if (!state.Statistics) continue;
    const double w = Tracers[t].evaporating == 1 ? held * weight : weight;
    state.Statistics->AddRowValue(i, static_cast<int>(j), zone, state.Storage[i][j], w);
  }
}
