// The checks of the state grids and stacks a warm start reads back: a value that no run can leave
// there is refused before the first step, naming the file, the cell and the layer, instead of
// running the whole period from it (a nan water content made the soil solver give up in every
// step without naming any file).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/storage_content_file.h"
#include "framework/submodel_frame.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A fault for a value that a storage or any state value may not hold; layer -1 when it is fine.
// round_off: how far below 0 a storage may stand.
teilmodellklasse::StateFault RangeFault(double value, teilmodellklasse::StateRange range, int layer,
                                        double round_off) {
  const bool not_negative = range == teilmodellklasse::StateRange::kNotNegative;
  if (std::isfinite(value) && (!not_negative || value >= -round_off)) return {};
  return {layer, value, not_negative ? 0.0 : -kInfinity, kInfinity, ""};
}

}  // namespace

bool teilmodellklasse::InDomain(long row, long column) const {
  return ZoneGrid && row >= ZoneGrid->FirstRow() && row <= ZoneGrid->LastRow() && (*ZoneGrid)[row][column] != nodata;
}

void teilmodellklasse::CheckStateCells(const std::string& file_name, const std::string& quantity, long first,
                                       long last, const std::function<StateFault(long row, long column)>& check,
                                       bool stack) {
  if (last < first) return;
  // The first faulty column of each row (0: none), found on the threads, then the first row.
  std::vector<long> faulty(static_cast<std::size_t>(last - first + 1), 0);
  std::vector<StateFault> faults(faulty.size());
#pragma omp parallel for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      const StateFault fault = check(i, j);
      if (fault.layer < 0) continue;
      faulty[static_cast<std::size_t>(i - first)] = j;
      faults[static_cast<std::size_t>(i - first)] = fault;
      break;
    }
  }
  for (std::size_t r = 0; r < faulty.size(); ++r) {
    if (faulty[r] == 0) continue;
    const StateFault& f = faults[r];
    std::string path = file_name;
    PrependPath(InitialStateDirectory, path);
    *logger << "FATAL: error in the state file " << path << " (" << quantity << ") read by " << ModuleName
            << " for a continued run: row " << first + static_cast<long>(r) << ", column " << faulty[r];
    if (stack) *logger << ", layer " << f.layer;
    *logger << " holds " << f.value << ", ";
    if (!std::isfinite(f.value)) {
      *logger << "which is no finite number";
    } else if (f.low == 0 && f.high == kInfinity) {
      *logger << "which is negative: no storage can hold it";
    } else {
      *logger << "outside " << f.limits << " [" << f.low << ", " << f.high << "]";
    }
    *logger << "[end-entry]";
    throw StorageContentFile::kMismatchCode;
  }
}

void teilmodellklasse::CheckStateGrid(const std::string& file_name, const Matrix& grid, StateRange range,
                                      const std::string& quantity, const CellFilter& cells) {
  if (grid.Empty()) return;
  const auto checked = [&](long i, long j) { return cells ? cells(i, j) : InDomain(i, j); };
  double largest = 0;
  if (range == StateRange::kNotNegative) {
#pragma omp parallel for schedule(runtime) reduction(max : largest)
    for (long i = grid.FirstRow(); i <= grid.LastRow(); ++i) {
      for (long j = 1; j <= ncols; ++j) {
        if (checked(i, j) && std::isfinite(grid[i][j])) largest = std::max(largest, std::fabs(grid[i][j]));
      }
    }
  }
  const double round_off = StorageContentFile::RoundOffBelowZero(largest);
  CheckStateCells(file_name, quantity, grid.FirstRow(), grid.LastRow(), [&](long i, long j) {
    return checked(i, j) ? RangeFault(grid[i][j], range, 0, round_off) : StateFault{};
  }, false);
}

void teilmodellklasse::CheckStateStack(const std::string& file_name, const Matrix3D& stack, int first_level,
                                       int last_level, StateRange range, const std::string& quantity,
                                       const CellFilter& cells) {
  if (stack.Empty()) return;
  const auto checked = [&](long i, long j) { return cells ? cells(i, j) : InDomain(i, j); };
  double largest = 0;
  if (range == StateRange::kNotNegative) {
#pragma omp parallel for schedule(runtime) reduction(max : largest)
    for (long i = stack.FirstLevel(); i <= stack.LastLevel(); ++i) {
      for (long j = 1; j <= ncols; ++j) {
        if (!checked(i, j)) continue;
        const double* values = stack[i][j];
        for (int k = first_level; k <= last_level; ++k) {
          if (std::isfinite(values[k])) largest = std::max(largest, std::fabs(values[k]));
        }
      }
    }
  }
  const double round_off = StorageContentFile::RoundOffBelowZero(largest);
  CheckStateCells(file_name, quantity, stack.FirstLevel(), stack.LastLevel(), [&](long i, long j) {
    if (!checked(i, j)) return StateFault{};
    const double* values = stack[i][j];
    for (int k = first_level; k <= last_level; ++k) {
      const StateFault fault = RangeFault(values[k], range, k, round_off);
      if (fault.layer >= 0) return fault;
    }
    return StateFault{};
  }, true);
}

void teilmodellklasse::CheckStateEntry(int index, StateRange range, const std::string& quantity) {
  if (!Store || index < 1 || index >= GridStore::kRefusedIndex) return;
  const GridEntry& e = (*Store)[index];
  if (e.ReadCode < 1 || !e.Data) return;
  // A standard grid may leave a cell of the domain at the nodata value (fill code 0): no value there.
  const Matrix& grid = *e.Data;
  CheckStateGrid(e.FileName.value_or(""), grid, range, quantity,
                 [&](long i, long j) { return InDomain(i, j) && grid[i][j] != nodata; });
}
