// Nodata under the active cells of the zone grid in a grid the computation takes values from.
#include "setup/active_cell_coverage.h"

#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/zone_code_zero.h"

void RequireValuesUnderActiveCells(DiagnosticsLog& log, const Matrix& grid, const Matrix& zone, int rows,
                                   int columns, double nodata, const std::string& file_name,
                                   const std::string& data_set_name, const std::string& zone_file_name) {
  if (grid.Empty() || zone.Empty()) return;
  // The scan runs over rows in parallel: the count is a sum and the first cell the smallest
  // (row, column) in reading order, whatever thread met it.
  const long width = static_cast<long>(columns) + 1;
  const long none = (static_cast<long>(rows) + 1) * width;
  long count = 0;
  long first = none;  // row * width + column
#pragma omp parallel for schedule(runtime) reduction(+ : count) reduction(min : first)
  for (long i = 1; i <= rows; ++i) {
    if (i < grid.FirstRow() || i > grid.LastRow() || i < zone.FirstRow() || i > zone.LastRow()) continue;
    const double* zone_row = zone[i];
    const double* row = grid[i];
    for (long j = 1; j <= columns && j <= grid.LastColumn() && j <= zone.LastColumn(); ++j) {
      if (zone_row[j] == nodata) continue;
      // NaN counts as nodata: no computation can use it either.
      if (row[j] != nodata && !std::isnan(row[j])) continue;
      ++count;
      first = std::min(first, i * width + j);
    }
  }
  const long first_row = first / width;
  const long first_column = first % width;
  if (count == 0) return;
  const std::string cause = ZoneCodeZeroCause(zone, rows, columns, first_row, first_column, nodata, zone_file_name);
  log << "FATAL: ";
  if (!cause.empty()) log << cause << ": ";
  log << "the grid " << file_name << " (" << data_set_name << ") holds nodata under " << count
      << (count == 1 ? " active cell" : " active cells") << " of the zone grid " << zone_file_name
      << ", the first at row " << first_row << ", column " << first_column
      << " (rows from the top, columns from the left, from 1)";
  // Values under cells that are not meant to be in the basin would not mend anything.
  if (cause.empty()) {
    log << ": give these cells values in the file"
        << (data_set_name == "[elevation_model]"
                ? " (the elevation model takes no fill code)"
                : ", or read the grid in [standard_grids] or [variable_grids] with fillcode 1 (nearest valid cell) or 2 "
                  "(defaultValue)");
  }
  log << "[end-entry]";
  throw 25;
}
