// Real evapotranspiration totals of the step: the statistics rows open after the start-of-step
// calls of the soil, the soil's values of every sub-step are added up, and after runoff
// concentration every cell's total of interception, snow, soil evaporation and transpiration is
// put into "real_transpiration0".
#include <omp.h>

#include <algorithm>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "surface/evapotranspiration_model.h"

namespace {

constexpr const char* kInterceptionEvaporation = "interception_evaporation0";
// Grids smaller than this are computed on the calling thread: waking the threads costs more than
// the cells.
constexpr long kParallelCells = 16384;

}  // namespace

void verdunstungsmodellklasse::ProgressLine(const std::string& what, std::int64_t hour, std::int64_t day,
                                            std::int64_t month, std::int64_t year) {
  if (!ProgressDue(hour)) return;
  std::string name_field = what;
  if (name_field.size() < 20) name_field.insert(0, 20 - name_field.size(), ' ');
  *logger << name_field << " " << static_cast<long>(day) << "." << static_cast<long>(month) << "."
          << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h "
          << "(time of meteo data)"
          << "[end-entry]";
}

double verdunstungsmodellklasse::GlacierFractionAt(long i, long j) const {
  if (!glacier_) return 0;
  return std::clamp((*glacier_)[i][j], 0.0, 1.0);
}

void verdunstungsmodellklasse::BeginRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                    std::int64_t year) {
  if (IsOff() || !Store || !ZoneGrid) return;
  ActDate = ModelDate{hour, day, month, year};
  if (!omp_in_parallel()) ProgressLine("real evapotranspir.", hour, day, month, year);
  if (!interceptionBound) {
    if (const int index = FindGrid(kInterceptionEvaporation, false)) {
      InterceptionEvaporation = (*Store)[index].Data;
      interceptionBound = true;
    }
  }
  for (const auto& table : etrTables) table->writer->BeginStep();
  realEvapTable->writer->BeginStep();
  subStepsSummed = 0;
}

void verdunstungsmodellklasse::SubStepHook(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  // With one sub-step the soil's values are the step's.
  if (IsOff() || !Store || !ZoneGrid || Substeps <= 1) return;
  long first = 0;
  long last = 0;
  RowRange(first, last);
  const std::size_t layers = static_cast<std::size_t>(vegetationLayers);
  if (StepSums.size() != layers + 1) {
    StepSums.clear();
    for (std::size_t k = 0; k <= layers; ++k) StepSums.emplace_back(matrix(first, last, 1, ncols));
  }
  // The first sub-step starts the sums.
  const bool start = subStepsSummed++ == 0;
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!Active(i, j)) continue;
      for (std::size_t k = 0; k <= layers; ++k) {
        const double value = k == 0 ? RealEvaporation[i][j] : EtrGrids[k][i][j];
        StepSums[k][i][j] = start ? value : StepSums[k][i][j] + value;
      }
    }
  }
}

void verdunstungsmodellklasse::TakeStepSums() {
  long first = 0;
  long last = 0;
  RowRange(first, last);
  const std::size_t layers = StepSums.size() - 1;
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!Active(i, j)) continue;
      RealEvaporation[i][j] = StepSums[0][i][j];
      for (std::size_t k = 1; k <= layers; ++k) EtrGrids[k][i][j] = StepSums[k][i][j];
    }
  }
}

void verdunstungsmodellklasse::FinishRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                     std::int64_t year) {
  if (IsOff() || !Store || !ZoneGrid) return;
  ActDate = ModelDate{hour, day, month, year};
  if (subStepsSummed > 0) TakeStepSums();
  subStepsSummed = 0;
  // Each cell writes only its own total.
  EndRealEvaporation(&verdunstungsmodellklasse::RealTotalsCell, false, hour, day, month, year);
}

void verdunstungsmodellklasse::EndRealEvaporation(void (verdunstungsmodellklasse::*cell)(long, long),
                                                  bool clear_inactive, std::int64_t hour, std::int64_t day,
                                                  std::int64_t month, std::int64_t year) {
  long first = 0;
  long last = 0;
  RowRange(first, last);
  // The zone tables take the cells through their row sums, added in row order: the same at every
  // thread count.
  std::vector<zonalstatistic*> tables;
  for (const auto& table : etrTables) tables.push_back(table->writer.get());
  tables.push_back(realEvapTable->writer.get());
  for (zonalstatistic* table : tables) table->PrepareRowSums(first, last);
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    for (zonalstatistic* table : tables) table->ClearRowSums(i);
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (Active(i, j)) {
        (this->*cell)(i, j);
      } else if (clear_inactive) {
        for (Matrix& grid : EtrGrids) grid[i][j] = nodata;
      }
    }
  }
  for (zonalstatistic* table : tables) table->CombineRowSums();
  std::vector<int> grids;
  for (std::size_t k = 0; k < etrTables.size(); ++k) {
    etrTables[k]->writer->EndStep(year, month, day, hour);
    grids.push_back(etrIndex[k]);
  }
  realEvapTable->writer->EndStep(year, month, day, hour);
  grids.push_back(realEvapIndex);
  UpdateOutputGridList(grids);
}

void verdunstungsmodellklasse::RealTotalsCell(long i, long j) {
  const int layers = vegetationLayers;
  const int zone = ZoneIndexOf(i, j);
  const int column = static_cast<int>(j);
  const double g = GlacierFractionAt(i, j);
  const double a = 1 - g;
  double transpiration = 0;
  for (int k = 1; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double v = (*landuse_[kk])[i][j] > nodata ? EtrGrids[kk][i][j] : 0;
    etrTables[kk]->writer->AddRowValue(i, column, zone, v, a);
    etrTables[kk]->writer->AddRowValue(i, column, zone, 0, g);
    transpiration += EtrGrids[kk][i][j];
  }
  // Without interception the total still holds every part it is named for (interception
  // evaporation 0), not the snow evaporation alone.
  const double interception = interceptionBound ? (*InterceptionEvaporation)[i][j] : 0;
  double& total = EtrGrids[0][i][j];
  total = interception + SnowEvaporation[i][j] + RealEvaporation[i][j] + transpiration;
  const double glacier_part = g * (GlacierSnowEvaporation ? (*GlacierSnowEvaporation)[i][j] : SnowEvaporation[i][j]);
  etrTables[0]->writer->AddRowValue(i, column, zone, total * a + glacier_part, 1);
  realEvapTable->writer->AddRowValue(i, column, zone, RealEvaporation[i][j], a);
  realEvapTable->writer->AddRowValue(i, column, zone, 0, g);
}
