// Output of the grid store entries by write code: the grids themselves at their units digit, and
// sums, means, minima and maxima over days, months, years, vegetation periods and the run.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "framework/calendar.h"
#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"
#include "framework/row_bounds.h"

namespace {

const char* const kRegionGridName = "MPIRegions";
// From this many cells the rows of a step's aggregation go to the threads (each cell is its own).
constexpr long kParallelCells = 65536;
const char* const kVegetationStartName = "VegetationStart";
const char* const kVegetationStopName = "VegetationStop";
const char* const kVegetationDurationName = "VegetationDuration";

// ---- Calendar of the current step ----

bool EndOfDay(const modelobject& o) { return o.ActDate.hour + static_cast<std::int64_t>(o.min_to_int_end_hours) == 24; }

bool EndOfMonth(const modelobject& o) {
  return EndOfDay(o) &&
         o.ActDate.day == DaysInMonth(static_cast<int>(o.ActDate.month), static_cast<long>(o.ActDate.year));
}

bool EndOfYear(const modelobject& o) { return EndOfDay(o) && o.ActDate.day == 31 && o.ActDate.month == 12; }

bool AtOrAfterEnd(const modelobject& o) { return DateKey(o.ActDate) >= o.EndDateKey; }

// Tens digit 1..8: the period of buffer 1 ends with this step.
bool PeriodEnds(const modelobject& o, int tens) {
  switch (tens) {
    case 1:
    case 5:
      return AtOrAfterEnd(o);
    case 2:
    case 6:
      return EndOfYear(o);
    case 3:
    case 7:
      return EndOfMonth(o);
    case 4:
    case 8:
      return EndOfDay(o);
    default:
      return false;
  }
}

// ---- Output names ----

// A source name split into its directory (up to and including the last '/') and its base (the
// file name up to its first '.').
struct NameParts {
  std::string directory;
  std::string base;
};

NameParts SplitName(const std::string& source) {
  NameParts parts;
  std::string file = source;
  if (const auto slash = source.rfind('/'); slash != std::string::npos) {
    parts.directory = source.substr(0, slash + 1);
    file = source.substr(slash + 1);
  }
  parts.base = file.substr(0, file.find('.'));
  return parts;
}

// source's directory and base followed by suffix.
std::string WithSuffix(const std::string& source, const std::string& suffix) {
  const NameParts parts = SplitName(source);
  return parts.directory + parts.base + suffix;
}

long L(std::int64_t v) { return static_cast<long>(v); }

// Dated name of source for the current date: "<base>_YYYYMMDD.HHH", or with "_NNN" appended when
// the entry was already written under the same date. Moves the entry's repeat counter and date.
std::string DatedName(const modelobject& o, GridEntry& e, const std::string& source) {
  const ModelDate& d = o.ActDate;
  char suffix[128];
  if (e.LastDatedWrite == d) {
    ++e.RepeatCounter;
    std::snprintf(suffix, sizeof suffix, "_%04ld%02ld%02ld.%03ld_%.03ld", L(d.year), L(d.month), L(d.day), L(d.hour),
                  L(e.RepeatCounter));
  } else {
    e.RepeatCounter = 0;
    std::snprintf(suffix, sizeof suffix, "_%04ld%02ld%02ld.%03ld", L(d.year), L(d.month), L(d.day), L(d.hour));
  }
  e.LastDatedWrite = d;
  return WithSuffix(source, suffix);
}

// Name of buffer 1 at the end of the period of tens digit 1..8.
std::string PeriodName(const modelobject& o, const std::string& source, int tens) {
  const ModelDate& d = o.ActDate;
  const long yy = L(d.year % 100);
  const bool mean = tens >= 5;
  char suffix[64];
  switch (tens) {
    case 1:
    case 5:
      std::snprintf(suffix, sizeof suffix, "%s", mean ? ".mit" : ".sum");
      break;
    case 2:
    case 6:
      std::snprintf(suffix, sizeof suffix, "_%02ld00%s", yy, mean ? ".mit" : ".sum");
      break;
    case 3:
    case 7:
      std::snprintf(suffix, sizeof suffix, "_%02ld%02ld%s", yy, L(d.month), mean ? ".mit" : ".sum");
      break;
    default:
      std::snprintf(suffix, sizeof suffix, "_%02ld%02ld.%02ld%s", yy, L(d.month), L(d.day), mean ? "m" : "s");
      break;
  }
  return WithSuffix(source, suffix);
}

// Name of buffer 4 on the vegetation-period write day; the year is taken modulo 100.
std::string VegetationPeriodName(const modelobject& o, const std::string& source, bool mean) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "_%04ld_vegper%s", L(o.ActDate.year % 100), mean ? ".mit" : ".sum");
  return WithSuffix(source, suffix);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> modelobject::GridOutputNames(int write_code, const std::string& itself,
                                                                              const std::string& aggregated) {
  // Period names by tens digit 1..8, as PeriodName writes them.
  static constexpr const char* kPeriods[] = {"",          ".sum",      "_YY00.sum", "_YYMM.sum", "_YYMM.DDs",
                                             ".mit",      "_YY00.mit", "_YYMM.mit", "_YYMM.DDm"};
  std::vector<std::pair<std::string, std::string>> names;
  const int units = write_code % 10;
  const int tens = write_code % 100 / 10;
  const int hundreds = write_code % 1000 / 100;
  const int thousands = write_code % 10000 / 1000;
  if (WritesGridItself(write_code)) {
    names.emplace_back(itself, itself);
    if (units == 2 || units == 5 || units == 6 || units == 7) {
      names.emplace_back(itself, WithSuffix(itself, "_YYYYMMDD.HHH"));
    }
    if (units == 8) names.emplace_back(itself, itself + ".filled");
  }
  if (tens >= 1 && tens <= 8) names.emplace_back(aggregated, WithSuffix(aggregated, kPeriods[tens]));
  if (hundreds == 1 || hundreds == 3) names.emplace_back(aggregated, WithSuffix(aggregated, ".min"));
  if (hundreds == 2 || hundreds == 3) names.emplace_back(aggregated, WithSuffix(aggregated, ".max"));
  if (thousands != 0) {
    names.emplace_back(aggregated, WithSuffix(aggregated, thousands == 2 ? "_00YY_vegper.mit" : "_00YY_vegper.sum"));
  }
  return names;
}

namespace {

// ---- Cells of an update ----

bool HoldsCell(const Matrix* m, long row, long last_column) {
  return m && !m->Empty() && row >= m->FirstRow() && row <= m->LastRow() && m->LastColumn() >= last_column;
}

// The cells an update of one entry takes into account: the entry's rows (within the model grid
// and the rows the data hold), in each row the active columns. A cell is a domain cell when the
// zone grid holds a value above nodata there and, with the region check, the "MPIRegions" grid
// holds the process number.
class UpdateCells {
 public:
  UpdateCells(const modelobject& o, const GridEntry& e, const Matrix* regions, bool region_check)
      : o_(o), regions_(region_check ? regions : nullptr) {
    const Matrix& data = *e.Data;
    first_row_ = std::max<long>({static_cast<long>(e.FirstRow), 1L, data.FirstRow()});
    last_row_ = std::min<long>({static_cast<long>(e.LastRow), static_cast<long>(o.nrows), data.LastRow()});
    last_column_ = std::min<long>(o.ncols, data.LastColumn());
    // The buffers were allocated over the entry's rows and the model's columns; a grid of other
    // rows or columns is cut to what all of them hold.
    for (const Matrix* buffer : {&e.Buffer1, &e.Buffer2, &e.Buffer3, &e.Buffer4}) {
      if (buffer->Empty()) continue;
      first_row_ = std::max(first_row_, buffer->FirstRow());
      last_row_ = std::min(last_row_, buffer->LastRow());
      last_column_ = std::min(last_column_, buffer->LastColumn());
    }
    zone_ = o.Store ? (*o.Store)[1].Data : nullptr;
  }

  long FirstRow() const { return first_row_; }
  long LastRow() const { return last_row_; }

  // Calls f(j, domain) for the active columns j of row i.
  template <typename F>
  void ForRow(long i, F&& f) const {
    long first = 1;
    long last = last_column_;
    if (o_.Bounds) {
      first = std::max<long>(o_.Bounds->First(i), 1);
      last = std::min<long>(o_.Bounds->Last(i), last_column_);
    }
    if (first > last) return;
    // Without a zone grid every cell is a domain cell; a row the zone grid lacks has none.
    const double* zone = zone_ ? (HoldsCell(zone_, i, last) ? (*zone_)[i] : nullptr) : nullptr;
    const bool no_zone_grid = zone_ == nullptr;
    const double* regions = regions_ && HoldsCell(regions_, i, last) ? (*regions_)[i] : nullptr;
    const bool region_row_missing = regions_ && !regions;
    const double nodata = o_.nodata;
    const double process = o_.ProcessNumber;
    for (long j = first; j <= last; ++j) {
      bool domain = no_zone_grid || (zone && zone[j] > nodata);
      if (regions) domain = domain && regions[j] == process;
      if (region_row_missing) domain = false;
      f(j, domain);
    }
  }

 private:
  const modelobject& o_;
  const Matrix* regions_;
  const Matrix* zone_ = nullptr;
  long first_row_ = 0;
  long last_row_ = -1;
  long last_column_ = 0;
};

// Sets buffer to value in domain cells and to nodata in the other cells of the update.
void ResetBuffer(const UpdateCells& cells, Matrix& buffer, double value, double nodata) {
  for (long i = cells.FirstRow(); i <= cells.LastRow(); ++i) {
    double* b = buffer[i];
    cells.ForRow(i, [&](long j, bool domain) { b[j] = domain ? value : nodata; });
  }
}

// Data of the vegetation grid name; code 33 when it is missing or holds no data.
Matrix* VegetationGrid(modelobject& o, const std::string& name, const std::string& output_name) {
  const int index = o.GridIndex(name);
  Matrix* data = (*o.Store)[index].Data;
  if (!data) {
    *o.logger << "FATAL: " << name << " holds no data, but it is needed for the vegetation-period output of "
              << output_name << " in " << o.ModuleName << "[end-entry]";
    throw 33;
  }
  return data;
}

// What one update does to its entry's rows, decided on the calling thread before the rows are
// visited: the passes over a row only read and write that row, so all of them run in one visit.
struct RowPlan {
  GridEntry* entry;
  UpdateCells cells;
  int aggregate_only;
  bool copy_stack;
  bool min_max;
  bool first_update;
  bool vegetation;
  // Whether the rows have anything to do (else only the files are written).
  bool rows;
  // An earlier entry of the same update holds the same data: its rows are finished first.
  bool barrier_before;
};

// The aggregation of one row of an entry: level 1 of a stack into the grid, the sum, the minimum
// and maximum, and the vegetation-period sum.
void UpdateRow(const RowPlan& p, long i, long ncols, double nodata) {
  GridEntry& e = *p.entry;
  Matrix& data = *e.Data;
  const UpdateCells& cells = p.cells;
  if (p.copy_stack) {
    const Matrix3D& stack = *e.StackData;
    if (i >= stack.FirstLevel() && i <= stack.LastLevel()) {
      const Matrix& row_cells = stack[i];
      double* d = data[i];
      cells.ForRow(i, [&](long j, bool domain) {
        if (domain && j >= row_cells.FirstRow() && j <= row_cells.LastRow() && row_cells.LastColumn() >= 1) {
          d[j] = row_cells[j][1];
        }
      });
    }
  }
  const double* d = data[i];
  if (e.TensDigit != 0) {
    double* sum = e.Buffer1[i];
    cells.ForRow(i, [&](long j, bool domain) { sum[j] = domain ? sum[j] + d[j] : nodata; });
  }
  if (p.min_max) {
    double* lo = e.Buffer2Flag ? e.Buffer2[i] : nullptr;
    double* hi = e.Buffer3Flag ? e.Buffer3[i] : nullptr;
    cells.ForRow(i, [&](long j, bool domain) {
      if (p.first_update) {
        if (lo) lo[j] = domain ? d[j] : nodata;
        if (hi) hi[j] = domain ? d[j] : nodata;
      } else if (domain) {
        if (lo && d[j] < lo[j]) lo[j] = d[j];
        if (hi && d[j] > hi[j]) hi[j] = d[j];
      }
    });
  }
  if (p.vegetation) {
    const Matrix& start = *e.VegetationStartGrid;
    const Matrix& stop = *e.VegetationStopGrid;
    if (HoldsCell(&start, i, ncols) && HoldsCell(&stop, i, ncols)) {
      const double* in_start = start[i];
      const double* in_stop = stop[i];
      double* sum = e.Buffer4[i];
      cells.ForRow(i, [&](long j, bool domain) {
        if (domain && in_start[j] >= 0 && in_stop[j] <= 0 && d[j] != nodata) sum[j] += d[j];
      });
    }
  }
}

// The files of one entry after its rows are aggregated: the vegetation-period sum or mean, the grid
// itself by its units digit, minimum and maximum at the end, the period sum or mean of buffer 1.
void FinishEntry(modelobject& o, GridEntry& e, const UpdateCells& cells, bool aggregate_only) {
  const long first_row = cells.FirstRow();
  const long last_row = cells.LastRow();
  Matrix& data = *e.Data;
  const bool writer = o.ProcessNumber == 0;
  if (e.ThousandsDigit != 0) {
    const Matrix& duration = *e.VegetationDurationGrid;
    if (e.VegetationWriteMark == 1) {
      e.VegetationWriteMark = 0;
      const bool mean = e.ThousandsDigit == 2;
      const std::string name = VegetationPeriodName(o, e.BufferFileName4, mean);
      if (mean) {
        // The mean is written from a copy, so that the buffer keeps the sum until its reset day.
        Matrix means = e.Buffer4;
        for (long i = first_row; i <= last_row; ++i) {
          double* m = means[i];
          const double* steps = HoldsCell(&duration, i, o.ncols) ? duration[i] : nullptr;
          // A period of no steps (or a duration of o.nodata) has no mean.
          cells.ForRow(i, [&](long j, bool domain) {
            if (domain) m[j] = steps && steps[j] > 0 ? m[j] / steps[j] : o.nodata;
          });
        }
        if (writer) o.WriteGridL(name, means, o.WriteAsciiGrids, o.WriteDoubleGrids);
      } else if (writer) {
        o.WriteGridL(name, e.Buffer4, o.WriteAsciiGrids, o.WriteDoubleGrids);
      }
    }
    if (e.VegetationResetMark == 1) {
      ResetBuffer(cells, e.Buffer4, 0.0, o.nodata);
      e.VegetationResetMark = 0;
    }
  }

  // The grid itself.
  const bool at_end = AtOrAfterEnd(o);
  const std::string first_name = e.FirstFileName.value_or(e.FileName.value_or(""));
  bool due = false;
  switch (e.WriteMode) {
    case 1:
    case 2:
    case 8:
      due = true;
      break;
    case 3:
      due = at_end;
      break;
    case 4:
    case 5:
      due = EndOfDay(o);
      break;
    case 6:
      due = EndOfMonth(o);
      break;
    case 7:
      due = EndOfYear(o);
      break;
    default:
      break;
  }
  if (due && writer) {
    std::string name = first_name;
    if (e.WriteMode == 2 || e.WriteMode == 5 || e.WriteMode == 6 || e.WriteMode == 7) {
      name = DatedName(o, e, first_name);
    } else if (e.WriteMode == 8) {
      name = first_name + ".filled";
    }
    o.ExactTextValues = e.State;
    o.WriteGrid(name, data, o.WriteAsciiGrids, o.WriteDoubleGrids);
    if (at_end && name != first_name) o.WriteGrid(first_name, data, o.WriteAsciiGrids, o.WriteDoubleGrids);
    o.ExactTextValues = false;
  }

  if (aggregate_only) return;

  if (at_end && writer) {
    if (e.Buffer2Flag) {
      o.WriteGridL(WithSuffix(e.BufferFileName2, ".min"), e.Buffer2, o.WriteAsciiGrids, o.WriteDoubleGrids);
    }
    if (e.Buffer3Flag) {
      o.WriteGridL(WithSuffix(e.BufferFileName3, ".max"), e.Buffer3, o.WriteAsciiGrids, o.WriteDoubleGrids);
    }
  }

  if (e.TensDigit != 0 && PeriodEnds(o, e.TensDigit)) {
    if (e.TensDigit >= 5) {
      const double count = e.AggregationCount;
      for (long i = first_row; i <= last_row; ++i) {
        double* sum = e.Buffer1[i];
        cells.ForRow(i, [&](long j, bool domain) {
          if (domain) sum[j] /= count;
        });
      }
    }
    if (writer) {
      o.WriteGridL(PeriodName(o, e.BufferFileName1, e.TensDigit), e.Buffer1, o.WriteAsciiGrids, o.WriteDoubleGrids);
    }
    e.AggregationCount = 0;
    for (long i = first_row; i <= last_row; ++i) {
      double* sum = e.Buffer1[i];
      cells.ForRow(i, [&](long j, bool domain) {
        if (domain) sum[j] = 0;
      });
    }
  }
}

}  // namespace

void modelobject::UpdateOutputGrids(int index, int region_check, int aggregate_only) {
  UpdateOutputEntries(std::span<const int>(&index, 1), region_check, aggregate_only);
}

void modelobject::UpdateOutputGridList(std::span<const int> indices) { UpdateOutputEntries(indices, 1, 0); }

void modelobject::UpdateOutputEntries(std::span<const int> indices, int region_check, int aggregate_only) {
  if (!Store) return;
  std::vector<RowPlan> plans;
  plans.reserve(indices.size());
  long cells_in_rows = 0;
  // A fault found while planning (a vegetation grid without data) ends the run after the entries
  // planned before it are updated and written, as one call per entry would have left them.
  int fault = 0;
  try {
    for (const int index : indices) {
      if (index < 1 || index > GridStore::kRefusedIndex) continue;
      GridEntry& e = (*Store)[index];
      if ((e.WriteMode == 0 && e.TensDigit == 0 && e.ThousandsDigit == 0 && e.Buffer2Flag == 0 && e.Buffer3Flag == 0) ||
          !e.Data) {
        continue;
      }
      if (!OutputGridsLookedUp) {
        OutputGridsLookedUp = true;
        if (const int regions = FindGrid(kRegionGridName, false)) MPIRegionsGrid = (*Store)[regions].Data;
      }
      e.AggregationCount += 1;
      const bool min_max = e.Buffer2Flag != 0 || e.Buffer3Flag != 0;
      // A grid kept as a stack shows its level 1, unless its owner fills the plane itself.
      const bool copy_stack =
          e.StackData && !e.StackData->Empty() && e.OwnerAggregates == 0 && (e.TensDigit != 0 || min_max);
      if (e.ThousandsDigit != 0 && (!e.VegetationStartGrid || !e.VegetationStopGrid || !e.VegetationDurationGrid)) {
        const std::string first_name = e.FirstFileName.value_or("");
        std::string suffix = "1";
        if (const auto layer = first_name.find("_Layer_"); layer != std::string::npos) {
          const std::string rest = first_name.substr(layer + 7);
          suffix = rest.substr(0, rest.find('.'));
        }
        e.VegetationStartGrid = VegetationGrid(*this, kVegetationStartName + suffix, first_name);
        e.VegetationStopGrid = VegetationGrid(*this, kVegetationStopName + suffix, first_name);
        e.VegetationDurationGrid = VegetationGrid(*this, kVegetationDurationName + suffix, first_name);
      }
      const bool rows = copy_stack || e.TensDigit != 0 || min_max || e.ThousandsDigit != 0;
      bool shares_data = false;
      for (const RowPlan& p : plans) shares_data = shares_data || (p.rows && p.entry->Data == e.Data);
      plans.push_back(RowPlan{&e, UpdateCells(*this, e, MPIRegionsGrid, region_check != 0), aggregate_only, copy_stack,
                              min_max, e.BuffersStarted == 0, e.ThousandsDigit != 0, rows, rows && shares_data});
      if (min_max) e.BuffersStarted = 1;
      const RowPlan& p = plans.back();
      if (p.rows) {
        cells_in_rows += (p.cells.LastRow() - p.cells.FirstRow() + 1) * static_cast<long>(ncols);
      }
    }
  } catch (int code) {
    fault = code;
  }

  // One parallel region for the rows of every entry: each entry's rows are shared out without a
  // barrier after them, since the entries write buffers of their own.
  const long columns = ncols;
  const double no_value = nodata;
  if (cells_in_rows > 0) {
#pragma omp parallel if (cells_in_rows >= kParallelCells)
    for (const RowPlan& p : plans) {
      if (!p.rows) continue;
      if (p.barrier_before) {
#pragma omp barrier
      }
#pragma omp for schedule(runtime) nowait
      for (long i = p.cells.FirstRow(); i <= p.cells.LastRow(); ++i) UpdateRow(p, i, columns, no_value);
    }
  }

  for (const RowPlan& p : plans) FinishEntry(*this, *p.entry, p.cells, p.aggregate_only != 0);
  if (fault != 0) throw fault;
}

void modelobject::WriteGridAtInterval(int index) {
  if (index < 1 || index > GridStore::kRefusedIndex || !Store) return;
  GridEntry& e = (*Store)[index];
  if ((e.WriteMode == 0 && e.TensDigit == 0) || !e.StackData || ProcessNumber != 0) return;
  bool due = false;
  switch (e.WriteMode) {
    case 1:
    case 2:
      due = true;
      break;
    case 3:
      due = AtOrAfterEnd(*this);
      break;
    case 4:
    case 5:
      due = EndOfDay(*this);
      break;
    default:
      break;
  }
  if (!due) return;
  const std::string file_name = e.FileName.value_or("");
  const std::string name = e.WriteMode == 2 || e.WriteMode == 5 ? DatedName(*this, e, file_name) : file_name;
  ExactTextValues = e.State;
  WriteStack(name, *e.StackData, e.Levels, WriteAsciiGrids, WriteDoubleGrids);
  if (AtOrAfterEnd(*this) && name != file_name) {
    WriteStack(file_name, *e.StackData, e.Levels, WriteAsciiGrids, WriteDoubleGrids);
  }
  ExactTextValues = false;
}
