// Zone and region ranking: the zone table, zone code map and row bounds of the model domain, and
// the region table of a grid of regression regions.
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "setup/defaultini.h"

namespace {

// Code of a cell value: its integer part, or -1 for a value that no code can hold (NaN, infinite
// or far out of range), so that every use of the code stays within the code map.
int CellCode(double value) {
  const double code = std::trunc(value);
  if (!(code >= -1.0 && code <= defaultini::kMaxZoneCode + 1.0)) return -1;
  return static_cast<int>(code);
}

}  // namespace

void defaultini::RankZones(GridStore* store, const Matrix* weights, int columns, int rows, double nodata_value) {
  if (ProcessNumber != 0) return;
  DoRankZones(store, weights, columns, rows, nodata_value);
}

void defaultini::DoRankZones(GridStore* store, const Matrix* weights, int columns, int rows, double nodata_value) {
  const GridEntry& entry = (*store)[1];
  const std::string file_name = entry.FileName.value_or("");
  *logger << "ranking zones from " << file_name << " for " << ModuleName << "[end-entry]";
  const Matrix& zone = *entry.Data;

  row_bounds_.first.assign(static_cast<std::size_t>(rows) + 1, 0);
  row_bounds_.last.assign(static_cast<std::size_t>(rows) + 1, -1);
  zone_count_ = 0;
  highest_zone_code_ = 0;

  // First pass: row bounds and the codes present. A NaN differs from nodata and so is a domain
  // cell, whose code is then invalid.
  std::vector<bool> present(static_cast<std::size_t>(kMaxZoneCode) + 1, false);
  for (long i = 1; i <= rows; ++i) {
    const double* row = zone[i];
    for (long j = 1; j <= columns; ++j) {
      if (row[j] == nodata_value) continue;
      if (row_bounds_.first[i] == 0) row_bounds_.first[i] = static_cast<int>(j);
      row_bounds_.last[i] = static_cast<int>(j);
      const int code = CellCode(row[j]);
      if (code < 0 || code > kMaxZoneCode) {
        *logger << "FATAL: invalid zone code in " << file_name << "!\n (codes has to be between 0 and " << kMaxZoneCode
                << ")!"
                << "[end-entry]";
        throw 3;
      }
      if (present[static_cast<std::size_t>(code)]) continue;
      present[static_cast<std::size_t>(code)] = true;
      if (++zone_count_ > kMaxZones) {
        *logger << "FATAL: too much zones in " << file_name << ", (max. " << kMaxZones << ")!"
                << "[end-entry]";
        throw 4;
      }
      if (code > highest_zone_code_) highest_zone_code_ = code;
    }
  }

  // Zones in ascending code order; the map takes each code to its table index.
  zones_.assign(static_cast<std::size_t>(zone_count_) + 1, ZoneRecord{});
  zone_code_map_.assign(static_cast<std::size_t>(highest_zone_code_) + 1, 0);
  int n = 0;
  for (int code = 0; code <= highest_zone_code_; ++code) {
    if (!present[static_cast<std::size_t>(code)]) continue;
    zone_code_map_[static_cast<std::size_t>(code)] = ++n;
    zones_[static_cast<std::size_t>(n)].zone_code = code;
  }

  // Second pass: cells and area sums (cell weights; 1 per cell without a weight grid).
  const bool weighted = weights && !weights->Empty() && weights->FirstRow() <= 1 && weights->LastRow() >= rows &&
                        weights->LastColumn() >= columns;
  for (long i = 1; i <= rows; ++i) {
    const double* row = zone[i];
    for (long j = 1; j <= columns; ++j) {
      if (row[j] == nodata_value) continue;
      ZoneRecord& z = zones_[static_cast<std::size_t>(zone_code_map_[static_cast<std::size_t>(CellCode(row[j]))])];
      const double weight = weighted ? (*weights)[i][j] : 1.0;
      z.cell_count += 1;
      z.area_sum += weight;
      z.weight_sum += weight;
    }
  }

  double total = 0;
  for (int k = 1; k <= zone_count_; ++k) total += zones_[static_cast<std::size_t>(k)].area_sum;
  if (zone_count_ == 0 || total == 0) {
    *logger << "FATAL: all cells in the zone grid " << file_name << " are NODATA!"
            << "[end-entry]";
    throw 7;
  }
  for (int k = 1; k <= zone_count_; ++k) {
    ZoneRecord& z = zones_[static_cast<std::size_t>(k)];
    z.area_fraction = z.area_sum / total;
  }
  zones_[0].area_fraction = total * cellsize * cellsize / 1000000.0;  // km2
}

void defaultini::RankRegions(int index) {
  if (ProcessNumber != 0) return;
  const GridEntry& entry = (*Store)[index];
  const std::string file_name = entry.FileName.value_or("");
  *logger << "ranking regions from " << file_name << " for " << ModuleName << "[end-entry]";
  if (!entry.Data || !zone_grid_) {
    *logger << "FATAL: the region grid " << file_name << " has no data"
            << "[end-entry]";
    throw 33;
  }
  const Matrix& regions = *entry.Data;
  const Matrix& zone = *zone_grid_;

  region_limit_ = kMaxRegions;
  region_count_ = 0;
  highest_region_code_ = 0;
  std::vector<bool> present(static_cast<std::size_t>(kMaxZoneCode) + 1, false);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (zone[i][j] == nodata) continue;
      const int code = CellCode(regions[i][j]);
      if (code < 1 || code > kMaxZoneCode) {
        *logger << "FATAL: invalid region code in " << file_name << "!\n (codes has to be between 1 and "
                << kMaxZoneCode << ")!\n"
                << "[end-entry]";
        throw 3;
      }
      if (present[static_cast<std::size_t>(code)]) continue;
      present[static_cast<std::size_t>(code)] = true;
      if (++region_count_ > region_limit_) {
        *logger << "FATAL: too much zones in " << file_name << ", (max. " << region_limit_ << ")!\n"
                << "[end-entry]";
        throw 4;
      }
      if (code > highest_region_code_) highest_region_code_ = code;
    }
  }

  region_code_map_.assign(static_cast<std::size_t>(highest_region_code_) + 1, 0);
  regions_.assign(static_cast<std::size_t>(region_count_) + 1, RegionRecord{});
  int m = 0;
  for (int code = 1; code <= highest_region_code_; ++code) {
    if (present[static_cast<std::size_t>(code)]) region_code_map_[static_cast<std::size_t>(code)] = ++m;
  }

  // Sums of row and column numbers per region, then the centroids.
  std::vector<std::int64_t> row_sums(regions_.size(), 0);
  std::vector<std::int64_t> column_sums(regions_.size(), 0);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (zone[i][j] == nodata || regions[i][j] == nodata) continue;
      const auto k = static_cast<std::size_t>(region_code_map_[static_cast<std::size_t>(CellCode(regions[i][j]))]);
      row_sums[k] += i;
      column_sums[k] += j;
      regions_[k].cell_count += 1;
    }
  }
  for (std::size_t k = 1; k < regions_.size(); ++k) {
    RegionRecord& r = regions_[k];
    r.row_mean = static_cast<double>(row_sums[k]) / r.cell_count;
    r.column_mean = static_cast<double>(column_sums[k]) / r.cell_count;
    r.row = static_cast<std::int32_t>(r.row_mean);
    r.column = static_cast<std::int32_t>(r.column_mean);
  }
}
