#include "setup/grid_value_ranges.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/value_range.h"

namespace {

constexpr int kCellsNamed = 5;  // cells a message lists before it gives only their count

struct Cell {
  long row;
  long column;
  double value;
};

// Why elevations lie outside their range, from what they hold.
std::string ElevationSlip(const std::vector<Cell>& named, long count, bool srtm_void, bool one_value,
                          double lowest, double highest, double nodata) {
  std::ostringstream text;
  if (srtm_void) {
    text << kSrtmVoid << " is the value SRTM elevation models give their voids, while the header's nodata_value is "
         << nodata << ": the voids were written with a value other than the header's NODATA_value. Fill the voids, "
         << "or write them as " << nodata << " and fill them before the run (the elevation model takes no fill code)";
  } else if (one_value && count > 1 && lowest < kLowestElevation_m) {
    text << "all of them hold " << named.front().value << ", most likely a nodata value other than the header's "
         << "nodata_value " << nodata << ": write missing cells with the header's nodata value and fill them";
  } else if (const std::string slips = NamedSlips(ValueRangeOf("[elevation_model]", "elevation"), highest);
             highest > kHighestElevation_m && !slips.empty()) {
    text << "the highest is " << highest << ": it " << slips << "; elevations are metres";
  } else {
    text << "elevations are metres above sea level";
  }
  return text.str();
}

}  // namespace

void RequireElevationsInRange(DiagnosticsLog& log, const Matrix& grid, const Matrix& zone, int rows, int columns,
                              double nodata, const std::string& file_name, const std::string& data_set_name) {
  if (grid.Empty() || zone.Empty()) return;
  const auto outside = [&](long i, long j) {
    const double v = grid[i][j];
    if (zone[i][j] == nodata || v == nodata || std::isnan(v)) return false;
    return !(v >= kLowestElevation_m && v <= kHighestElevation_m);
  };
  // An elevation model in range, as nearly every one is, is told in a parallel scan; the cells of
  // the message are gathered in reading order below.
  bool any_outside = false;
#pragma omp parallel for schedule(runtime) reduction(|| : any_outside)
  for (long i = 1; i <= rows; ++i) {
    if (i < grid.FirstRow() || i > grid.LastRow() || i < zone.FirstRow() || i > zone.LastRow()) continue;
    for (long j = 1; j <= columns && j <= grid.LastColumn() && j <= zone.LastColumn(); ++j) {
      any_outside = any_outside || outside(i, j);
    }
  }
  if (!any_outside) return;
  std::vector<Cell> named;
  long count = 0;
  bool srtm_void = false;
  bool one_value = true;
  double lowest = 0;
  double highest = 0;
  for (long i = 1; i <= rows; ++i) {
    if (i < grid.FirstRow() || i > grid.LastRow() || i < zone.FirstRow() || i > zone.LastRow()) continue;
    for (long j = 1; j <= columns && j <= grid.LastColumn() && j <= zone.LastColumn(); ++j) {
      if (!outside(i, j)) continue;
      const double v = grid[i][j];
      if (count == 0) {
        lowest = highest = v;
      } else {
        one_value = one_value && v == named.front().value;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
      srtm_void = srtm_void || v == kSrtmVoid;
      if (count < kCellsNamed) named.push_back({i, j, v});
      ++count;
    }
  }
  if (count == 0) return;
  log << "FATAL: the elevation model " << file_name << " (" << data_set_name << ") holds " << count
      << (count == 1 ? " value" : " values") << " outside " << kLowestElevation_m << " .. " << kHighestElevation_m
      << " m under active cells of the zone grid (rows from the top, columns from the left, from 1):";
  for (const Cell& c : named) log << " row " << c.row << ", column " << c.column << ": " << c.value << ";";
  if (count > kCellsNamed) log << " and " << count - kCellsNamed << " more;";
  log << " " << ElevationSlip(named, count, srtm_void, one_value, lowest, highest, nodata) << "[end-entry]";
  throw 22;
}

bool LooksGeographic(int columns, int rows, double xll, double yll, double cell_size) {
  if (!(cell_size < 1)) return false;
  const double east = xll + columns * cell_size;
  const double north = yll + rows * cell_size;
  return xll >= -180 && east <= 180 && yll >= -90 && north <= 90;
}

void RequireProjectedGrid(DiagnosticsLog& log, const std::string& file_name, int columns, int rows, double xll,
                          double yll, double cell_size) {
  if (!LooksGeographic(columns, rows, xll, yll, cell_size)) {
    // Cells below a metre in metres: most likely a cell size in km.
    const RangeVerdict verdict = JudgeValue(ValueRangeOf("[zone_grid]", "cellsize"), cell_size);
    if (verdict.level == RangeLevel::kUsual) return;
    const bool fatal = verdict.level == RangeLevel::kImpossible;
    log << (fatal ? "FATAL: " : "WARNING: ") << "the zone grid " << file_name << ": " << verdict.text
        << "[end-entry]";
    if (fatal) throw 22;
    return;
  }
  const bool degrees = cell_size < kSmallestProjectedCell_m;
  log << (degrees ? "FATAL: " : "WARNING: ") << "the zone grid " << file_name << " looks geographic: its cell size "
      << cell_size << " and its extent, x " << xll << " .. " << xll + columns * cell_size << " and y " << yll
      << " .. " << yll + rows * cell_size
      << ", lie within the longitudes -180 .. 180 and latitudes -90 .. 90 of a grid in degrees. Grid coordinates "
         "are metres of a projected system (UTM, Gauss-Krueger, ...): cell areas, slopes and distances are computed "
         "from them in m";
  if (degrees) {
    log << "; project the grids, and the station coordinates, into one such system" << "[end-entry]";
    throw 22;
  }
  log << "; a grid in metres of a local system with cells of " << cell_size << " m is possible, check it"
      << "[end-entry]";
}
