// Meteorological interpolator: the time step and the evaluation of every active cell.
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <span>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/row_bounds.h"
#include "framework/signal_control.h"
#include "framework/zonal_statistic.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/splines.h"
#include "meteo/station_geometry.h"
#include "meteo/station_mesh.h"

namespace {

constexpr const char* kRegionGridName = "MPIRegions";
constexpr const char* kRule = "-----------------------------------------------------------------------------";
constexpr double kNoScenarioRow = 1e15;  // m2: rows farther from a cell give no scenario change

StationView ViewOf(const StationFile& f) {
  return StationView{f.stationCount, f.stationX, f.stationY, f.stationAltitude, f.stationValue, f.stationX, f.stationY};
}

}  // namespace

// What every cell of one step shares.
struct meteointerpol::StepContext {
  StationView first;
  StationView second;
  const RegressionCoefficients* regression = nullptr;
  // Methods 2 and 10 without a regression: the cells keep their values and are not post-processed.
  bool keepCells = false;
  // Every valid station value of the record is equal: this value (the missing marker when none).
  bool allEqual = false;
  double allEqualValue = 0;
  // The step's zone sums are made row by row.
  bool statistics = false;
};

void meteointerpol::CheckStepDate(const ModelDate& step) const {
  const ModelDate& c = inputs_->currentDate;
  if (step == c) return;
  *logger << "FATAL: " << kRule << "\nerror in date columns of " << ModuleName
          << "\n\nfirst Meteo data set (this is the set from which data is get:\n"
          << step.day << "." << step.month << "." << step.year << " " << step.hour << ". h\n\nbut in " << ModuleName
          << ":\n"
          << c.day << "." << c.month << "." << c.year << " " << c.hour << ". h\n\n"
          << kRule << "\n"
          << "[end-entry]";
  throw 52;
}

void meteointerpol::LogProgress(const ModelDate& step) {
  if (omp_in_parallel()) return;
  const int interval = std::max(ReportInterval, 1);
  const auto hours = static_cast<std::int64_t>(static_cast<double>(step.hour) + HourOffset);
  if (interval != 1 && hours % interval != 0) return;
  *logger << std::setw(20) << ModuleName << " " << step.day << "." << step.month << "." << step.year << " "
          << step.hour << ". h ";
  if (ScenarioUse == 1) *logger << "using scenarios!";
  *logger << "[end-entry]";
}

void meteointerpol::UpdateScenarioDayValues() {
  const ModelDate& date = inputs_->currentDate;
  const auto d = static_cast<double>(date.day);
  const int m = static_cast<int>(date.month);
  if (m < 1 || m > 12) return;
  const int next = m == 12 ? 1 : m + 1;
  const int previous = m == 1 ? 12 : m - 1;
  const auto column = [](int month) { return static_cast<std::size_t>(month + 2); };
  for (int row = 1; row <= ScenarioCount; ++row) {
    auto& r = ScenarioTable[static_cast<std::size_t>(row)];
    if (d > 15) {
      const double L = DaysPerMonth[m];
      r[15] = (d - 15) / L * r[column(next)] + (L - d + 15) / L * r[column(m)];
    } else {
      const double L = DaysPerMonth[previous];
      r[15] = (d + L - 16) / L * r[column(m)] + (16 - d) / L * r[column(previous)];
    }
  }
}

void meteointerpol::UpdateScenarioData() {
  if (ScenarioUse != 1) return;
  if (ScenarioMethod == 5 || ScenarioMethod == 6) {
    int m = static_cast<int>(inputs_->currentDate.month);
    if (m > 12) m = (m - 1) % 12 + 1;
    if (m != ScenarioMonth && m >= 1) {
      ScenarioMonth = m;
      ReadScenarioMonthGrid(m);
    }
    return;
  }
  UpdateScenarioDayValues();
}

double meteointerpol::ScenarioValueAt(long row, long column, double x, double y) const {
  if (ScenarioMethod == 5 || ScenarioMethod == 6) {
    if (scenarioGrid_.Empty() || row < scenarioGrid_.FirstRow() || row > scenarioGrid_.LastRow()) return 0;
    return scenarioGrid_[row][column];
  }
  if (ScenarioCount < 1) return 0;
  double bound = kNoScenarioRow;
  double value = 0;
  for (int k = 1; k <= ScenarioCount; ++k) {
    const auto& r = ScenarioTable[static_cast<std::size_t>(k)];
    const double dx = r[1] - x;
    const double dy = r[2] - y;
    const double d2 = dx * dx + dy * dy;
    // Of rows at equal distance the later one wins.
    if (d2 <= bound) {
      bound = d2;
      value = r[15];
    }
  }
  return value;
}

void meteointerpol::PrepareMethodGrids() {
  if (Method == 7 || Method == 8) {
    InterpolateSplines(0, ResultGrid_);
    if (Method == 8) InterpolateSplines(1, secondSplineGrid_);
  } else if (Method == 9) {
    RestoreCtrlC();
    inputs_->GridList()->ReadCurrentGrid(*this, ResultGrid_);
    ArmCtrlC();
  }
}

void meteointerpol::InterpolateSplines(std::size_t file, Matrix& target) {
  const StationFile& f = inputs_->StationFiles()[file];
  mesh_->TakeValues(f.stationValue, StationNodata);
  splines_->PrepareColumns(mesh_->nodeValue, mesh_->nodeSecondDerivative);
  splines_->InterpolateGrid(mesh_->nodeValue, mesh_->nodeSecondDerivative, target);
}

bool meteointerpol::IsActive(long row, long column, double zone) const {
  if (zone == nodata) return false;
  if (regionGrid_ && (*regionGrid_)[row][column] != ProcessNumber) return false;
  return true;
}

void meteointerpol::InterpolateStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  const ModelDate step{hour, day, month, year};
  CheckStepDate(step);
  ActDate = step;
  LogProgress(step);
  const StepContext context = PrepareStep();
  CellCounts counts;
  meteointerpol* const self = this;
  InterpolateCellsOf({&self, 1}, {&context, 1}, {&counts, 1});
  EndStep(step, counts);
}

void meteointerpol::InterpolateCellsOf(std::span<meteointerpol* const> group, std::span<const StepContext> contexts,
                                       std::span<CellCounts> counts) {
  bool units = false;
  for (const meteointerpol* m : group) units = units || m->HruMode;
  // Every interpolator writes grids and sums of its own: a thread done with the rows of one goes
  // on to the next without waiting for the others.
#pragma omp parallel
  {
    for (std::size_t k = 0; k < group.size(); ++k) group[k]->ShareCellRows(contexts[k], counts[k]);
    if (units) {
#pragma omp barrier
      for (meteointerpol* m : group)
        if (m->HruMode) m->ShareUnitStatisticsRows();
    }
  }
}

void meteointerpol::InterpolateSteps(std::span<meteointerpol* const> interpolators, std::int64_t hour,
                                     std::int64_t day, std::int64_t month, std::int64_t year) {
  const ModelDate step{hour, day, month, year};
  for (std::size_t first = 0; first < interpolators.size();) {
    std::size_t end = first;
    while (end < interpolators.size() && interpolators[end]->SharesStepRegion(step)) ++end;
    if (end - first < 2) {
      interpolators[first]->InterpolateStep(hour, day, month, year);
      ++first;
      continue;
    }
    const std::span<meteointerpol* const> group = interpolators.subspan(first, end - first);
    std::vector<StepContext> contexts;
    contexts.reserve(group.size());
    for (meteointerpol* m : group) {
      m->ActDate = step;
      contexts.push_back(m->PrepareStep());
    }
    std::vector<CellCounts> counts(group.size());
    InterpolateCellsOf(group, contexts, counts);
    // The lines each one would have logged on its own, in the same order.
    for (std::size_t k = 0; k < group.size(); ++k) {
      group[k]->LogProgress(step);
      group[k]->EndStep(step, counts[k]);
    }
    first = end;
  }
}

bool meteointerpol::SharesStepRegion(const ModelDate& step) const {
  // Only a step that logs nothing before its cells and nothing cell by cell: the splines and the
  // grid lists read or build their grids first, the scenario month grids are read at a month's
  // first step, and a date other than the record's stops the run. Such a step goes on its own
  // after the interpolators before it have finished theirs.
  if (WarningsOn != 0 || Method == 7 || Method == 8 || Method == 9) return false;
  if (ScenarioUse == 1 && (ScenarioMethod == 5 || ScenarioMethod == 6)) return false;
  return inputs_ && inputs_->currentDate == step;
}

meteointerpol::StepContext meteointerpol::PrepareStep() {
  UpdateScenarioData();
  PrepareMethodGrids();
  if (!regionGrid_) {
    if (const int index = FindGrid(kRegionGridName, false)) regionGrid_ = (*Store)[index].Data;
  }
  statistics_->BeginStep();

  StepContext context;
  if (!inputs_->StationFiles().empty()) {
    StationFile& first = inputs_->StationFiles()[0];
    if (first.allEqual) {
      context.allEqual = true;
      context.allEqualValue = methods_->Missing();
      for (int k = 1; k <= first.stationCount; ++k) {
        if (first.IsValid(first.stationValue[static_cast<std::size_t>(k)])) {
          context.allEqualValue = first.stationValue[static_cast<std::size_t>(k)];
          break;
        }
      }
      if (first.stationCount >= 1 && first.IsValid(context.allEqualValue)) first.stationValue[1] = context.allEqualValue;
    }
    context.first = geometry_->FrameView(1, ViewOf(first));
    if (inputs_->StationFiles().size() > 1) context.second = geometry_->FrameView(2, ViewOf(inputs_->StationFiles()[1]));
  }
  context.regression = &StepRegression();
  context.keepCells = (Method == 2 || Method == 10) && context.regression->a[1] < -StationNodata;
  // The zone sums are summed per row inside the loop and added in row order after it, so the
  // table does not depend on the thread count. A cell of a response unit takes its master's value,
  // which may lie in any row: then the sums follow once every row has been interpolated.
  context.statistics = HruMode || statistics_->Mode() > 0;
  if (context.statistics) statistics_->PrepareRowSums(domainFirstRow_, domainLastRow_);
  return context;
}

void meteointerpol::ShareCellRows(const StepContext& context, CellCounts& counts) {
  // Whole numbers: the sums do not depend on how the rows are shared among the threads.
  CellCounts own;
#pragma omp for schedule(runtime) nowait
  for (long row = domainFirstRow_; row <= domainLastRow_; ++row) {
    const CellCounts c = InterpolateRow(row, context);
    own.unusable += c.unusable;
    own.below += c.below;
    own.above += c.above;
    own.computed += c.computed;
    if (context.statistics && !HruMode) AddRowToStatistics(row);
  }
#pragma omp atomic
  counts.unusable += own.unusable;
#pragma omp atomic
  counts.below += own.below;
#pragma omp atomic
  counts.above += own.above;
#pragma omp atomic
  counts.computed += own.computed;
}

void meteointerpol::ShareUnitStatisticsRows() {
#pragma omp for schedule(runtime) nowait
  for (long row = domainFirstRow_; row <= domainLastRow_; ++row) AddRowToStatistics(row);
}

void meteointerpol::EndStep(const ModelDate& step, const CellCounts& counts) {
  if (HruMode || statistics_->Mode() > 0) statistics_->CombineRowSums();
  const long unusable = counts.unusable;
  boundedBelow_ += counts.below;
  boundedAbove_ += counts.above;
  boundedComputed_ += counts.computed;
  // One line per date, however many cells (the per-cell lines, with warnings on, name them); not for
  // irrigation amounts, where a day without any value is the rule.
  if (unusable > 0 && ModuleName.find("irrigation_amounts") == std::string::npos) {
    *logger << "WARNING: " << ModuleName << ", " << step.day << "." << step.month << "." << step.year << " "
            << step.hour << ". h: " << unusable
            << " cell(s) without a usable value (no valid station within the search radius, every "
            << "station missing, or a value below -" << StationNodata << "): scaling and limits set their values"
            << "[end-entry]";
  }
  statistics_->EndStep(step.year, step.month, step.day, step.hour);
}

meteointerpol::CellCounts meteointerpol::InterpolateRow(long row, const StepContext& context) {
  const int first_column = Bounds ? std::max(Bounds->First(row), 1) : 1;
  const int last_column = Bounds ? std::min(Bounds->Last(row), ncols) : ncols;
  const double N = StationNodata;
  const double G = nodata;
  const Matrix& frameX = geometry_ ? geometry_->CoordX() : *coordXGrid_;
  const Matrix& frameY = geometry_ ? geometry_->CoordY() : *coordYGrid_;
  const bool lookups = geometry_ && geometry_->HasLookupStations();
  double* result = ResultGrid_[row];
  const double* zone = (*zoneGrid_)[row];
  CellCounts counts;

  for (long j = first_column; j <= last_column; ++j) {
    if (!IsActive(row, j, zone[j]) || (HruMode && (*hruMasterGrid_)[row][j] == G)) {
      result[j] = G;
      continue;
    }
    if (context.keepCells) continue;

    double value;
    bool no_station = false;
    if (context.allEqual && Method != 2 && Method != 9) {
      value = Method == 12 ? methods_->ThiessenLapseRateCell(context.first, (*coordXGrid_)[row][j],
                                                              (*coordYGrid_)[row][j], (*elevation_)[row][j])
                           : context.allEqualValue;
    } else {
      InterpolationMethods::Cell cell;
      cell.x = (*coordXGrid_)[row][j];
      cell.y = (*coordYGrid_)[row][j];
      cell.frameX = frameX[row][j];
      cell.frameY = frameY[row][j];
      cell.elevation = (*elevation_)[row][j];
      if (lookups) cell.lookup = geometry_->Lookup(1, row, j);
      cell.current = result[j];
      if (Method == 8) cell.secondSpline = secondSplineGrid_[row][j];
      const InterpolationMethods::CellResult r =
          methods_->CellValue(cell, context.first, context.second, *context.regression);
      value = r.value;
      no_station = r.noStationInRadius && (Method == 1 || Method == 3 || Method == 11);
    }

    if (no_station && WarningsOn) {
#pragma omp critical
      {
        *logger << (Method == 1 ? "WARNING:  at x=" : "WARNING: at x=") << frameX[row][j] << ", y=" << frameY[row][j]
                << " "
                << "no station within the specified search radius!"
                << "[end-entry]";
      }
    }

    // Every computed cell passes scaling, limits and scenario change, the missing marker and a
    // regression value below -N too: the limits keep such a value from reaching the submodels as
    // water (a precipitation limit of 0 mm turns -N-1 into 0).
    const bool missing = value < -N;
    InterpolationMethods::Limit limit;
    value = methods_->ScaleAndLimitAny(value, limit);
    if (missing) {
      ++counts.unusable;
    } else {
      // The bounds of lines 14 to 17 replace a value without a word: counted for the end of the run.
      ++counts.computed;
      if (limit == InterpolationMethods::Limit::kBelow) {
        ++counts.below;
      } else if (limit == InterpolationMethods::Limit::kAbove) {
        ++counts.above;
      }
    }
    if (ScenarioUse == 1) {
      const double s = ScenarioValueAt(row, j, (*coordXGrid_)[row][j], (*coordYGrid_)[row][j]);
      value = ScenarioMethod == 1 || ScenarioMethod == 6 ? value + s : value * s;
    }
    if (scalingGrid_) value *= (*scalingGrid_)[row][j];
    result[j] = value;
  }
  return counts;
}

void meteointerpol::AddRowToStatistics(long i) {
  const double G = nodata;
  const double N = StationNodata;
  const auto& code_map = zoneCodeMap_;
  statistics_->ClearRowSums(i);
  const int first_column = Bounds ? std::max(Bounds->First(i), 1) : 1;
  const int last_column = Bounds ? std::min(Bounds->Last(i), ncols) : ncols;
  const double* zone = (*zoneGrid_)[i];
  double* result = ResultGrid_[i];
  for (long j = first_column; j <= last_column; ++j) {
    if (!IsActive(i, j, zone[j])) continue;
    if (HruMode && (*hruMasterGrid_)[i][j] == G) {
      // A cell of a response unit takes its master's value (masters are never copied onto).
      const auto unit = static_cast<std::int64_t>((*hruGrid_)[i][j]);
      if (unit >= 1 && unit <= Hrus->Count()) {
        const HruRecord& master = (*Hrus)[unit];
        if (master.row >= resultFirstRow_ && master.row <= resultLastRow_ && master.column >= 1 &&
            master.column <= ncols)
          result[j] = ResultGrid_[master.row][master.column];
      }
    }
    const double value = result[j];
    // A cell without a value has nothing to add to its zone's mean.
    if (value < -N || value == G) continue;
    const int code = static_cast<int>(zone[j]);
    int zone_index = 0;
    if (code_map && code >= 0 && code < static_cast<int>(code_map->size()))
      zone_index = (*code_map)[static_cast<std::size_t>(code)];
    statistics_->AddRowValue(i, static_cast<int>(j), zone_index, value, 1);
  }
}

double meteointerpol::ValueAtPoint(double x, double y, double z) {
  const double N = StationNodata;
  if (ScenarioUse == 1) UpdateScenarioDayValues();

  // The containing cell, clamped to the grid.
  long row = nrows - static_cast<long>((y - yllcorner) / cellsize);
  row = std::clamp(row, 1L, static_cast<long>(std::max(nrows, 1)));
  long column = static_cast<long>((x - xllcorner) / cellsize) + 1;
  column = std::clamp(column, 1L, static_cast<long>(std::max(ncols, 1)));

  double value;
  if (Method == 2 || Method == 10) {
    value = methods_->RegressionValue(StepRegression(), x, y, z);
  } else if (geometry_ && !inputs_->StationFiles().empty()) {
    const auto& files = inputs_->StationFiles();
    const StationView first = geometry_->FrameView(1, ViewOf(files[0]));
    const StationView second = files.size() > 1 ? geometry_->FrameView(2, ViewOf(files[1])) : StationView{};
    value = methods_->PointValue(x, y, z, first, second, StepRegression(), *geometry_, *elevation_, ResultGrid_);
  } else {
    // Method 9 and any other: the current result at the containing cell.
    value = ResultGrid_.Empty() ? -N - 1 : ResultGrid_[row][column];
  }
  if (value < -N) return value;

  value = methods_->ScaleAndLimit(value);
  if (ScenarioUse == 1) {
    const double s = ScenarioValueAt(row, column, x, y);
    value = ScenarioMethod == 1 || ScenarioMethod == 6 ? value + s : value * s;
  }
  return value;
}

void meteointerpol::GetRegressionParameters(int /*index*/, double& zlow, double& zup, double (&intercepts)[4],
                                            double (&slopes)[4]) const {
  if (Method != 2 && Method != 3 && Method != 10 && Method != 11) {
    const double missing = -StationNodata - 1;
    zlow = zup = missing;
    for (int s = 0; s < 4; ++s) intercepts[s] = slopes[s] = missing;
    return;
  }
  const RegressionCoefficients& r = StepRegression();
  zlow = r.zlow;
  zup = r.zup;
  for (int s = 0; s < 4; ++s) {
    intercepts[s] = r.a[s];
    slopes[s] = r.b[s];
  }
}

void meteointerpol::SetRegressionParameters(int /*index*/, const double (&intercepts)[4], const double (&slopes)[4],
                                            double zup) {
  RegressionCoefficients* r = nullptr;
  if ((Method == 2 || Method == 3) && inputs_ && inputs_->Regression()) r = &inputs_->Regression()->coefficients;
  if (Method == 10 || Method == 11) r = &stationRegression_;
  if (!r) return;
  for (int s = 0; s < 4; ++s) {
    r->a[s] = intercepts[s];
    r->b[s] = slopes[s];
  }
  r->zup = zup;
}
