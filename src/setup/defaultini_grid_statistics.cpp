// Statistics tables of the standard grids: one zonal table per grid that names a statfile,
// written at the end of every model step.
#include <algorithm>
#include <cstring>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/zonal_statistic.h"
#include "setup/defaultini.h"

namespace {
constexpr int kPrecision = 5;  // decimals of the table values
}  // namespace

defaultini::GridStatistics::~GridStatistics() = default;

void defaultini::InitGridStatistics() {
  for (int index = 2; index <= grid_count_ + 2; ++index) {
    GridEntry& e = (*Store)[index];
    if (e.StatFile.empty()) continue;
    if (zones_.empty()) MemoryError(1);
    auto statistics = std::make_unique<GridStatistics>();
    statistics->index = index;
    // The writer accumulates into its own copy of the zone table.
    statistics->zones.resize(zones_.size());
    for (std::size_t k = 0; k < zones_.size(); ++k) {
      ZoneRecord& copy = statistics->zones[k];
      copy.zone_code = zones_[k].zone_code;
      copy.area_fraction = zones_[k].area_fraction;
      copy.weight_sum = zones_[k].weight_sum;
    }
    const std::vector<int> output_list(settings_.OutputListCodes.begin() + (settings_.OutputListCodes.empty() ? 0 : 1),
                                       settings_.OutputListCodes.end());
    // Only a line of [standard_grids] names a statistics file (refused there if it leaves the
    // output folder).
    if (e.StatCode > 1000) ClaimOutputFile(e.StatFile, "standard_grids", e.StatFile, {});
    int code = 0;
    statistics->writer = std::make_unique<zonalstatistic>(
        code, logger, RelCellArea, nrows, ncols, std::span<ZoneRecord>(statistics->zones), zone_count_, e.StatCode,
        kPrecision, e.StatFile, DefaultOutputDirectory, output_list);
    if (code != 0) throw code;
    e.ZoneRecordCopy = statistics->zones.data();
    e.StatisticsWriter = statistics->writer.get();
    e.ZoneGrid = zone_grid_;
    e.ZoneCodeMap = zone_code_map_.data();
    zonalstatistic& writer = *statistics->writer;
    grid_statistics_.push_back(std::move(statistics));
    writer.WriteHeader(e.DataSetName.value_or(""), "(default)", registry_, registry_capacity_);
  }
}

void defaultini::BeginGridStatistics() {
  for (const auto& statistics : grid_statistics_) statistics->writer->BeginStep();
}

void defaultini::AddGridStatistics() {
  const int highest_code = static_cast<int>(zone_code_map_.size()) - 1;
  const auto columns = static_cast<std::size_t>(std::max(ncols, 0));
  const auto summed_of = [&](const GridStatistics& statistics) {
    const Matrix* grid = (*Store)[statistics.index].Data;
    return grid && zone_grid_ && statistics.writer->Mode() > 0 ? grid : nullptr;
  };
  bool any = false;
  for (const auto& statistics : grid_statistics_) {
    if (!summed_of(*statistics)) continue;
    any = true;
    statistics->writer->PrepareRowSums(1, nrows);
    // The zone grid and the cell weights stay as they are for the run: a row's sums change only
    // with the grid's own values.
    if (statistics->row_summed.size() != static_cast<std::size_t>(std::max(nrows, 0)) + 1) {
      statistics->row_summed.assign(static_cast<std::size_t>(std::max(nrows, 0)) + 1, 0);
      statistics->summed_cells =
          std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(std::max(nrows, 0)) * columns);
    }
  }
  // One parallel region for every grid: each grid's rows write its own row sums, so no barrier
  // separates the grids; the sums are added in row order afterwards.
#pragma omp parallel if (any)
  for (const auto& statistics : grid_statistics_) {
    const Matrix* grid = summed_of(*statistics);
    if (!grid) continue;
    zonalstatistic& writer = *statistics->writer;
    double* const summed = statistics->summed_cells.get();
    std::vector<char>& row_summed = statistics->row_summed;
#pragma omp for schedule(runtime) nowait
    for (long i = 1; i <= nrows; ++i) {
      const double* zone = (*zone_grid_)[i];
      const double* row = (*grid)[i];
      const long first = std::max(row_bounds_.First(i), 1);
      const long last = std::min(row_bounds_.Last(i), ncols);
      double* copy = summed + static_cast<std::size_t>(i - 1) * columns - 1;  // columns 1..ncols
      if (row_summed[static_cast<std::size_t>(i)] && first <= last &&
          std::memcmp(copy + first, row + first, static_cast<std::size_t>(last - first + 1) * sizeof(double)) == 0)
        continue;
      if (row_summed[static_cast<std::size_t>(i)] && first > last) continue;
      writer.ClearRowSums(i);
      for (long j = first; j <= last; ++j) {
        if (zone[j] == nodata) continue;
        // A grid cell without a value has nothing to add to its zone's mean.
        if (row[j] == nodata) continue;
        const int code = static_cast<int>(zone[j]);
        const int zone_index = code >= 0 && code <= highest_code ? zone_code_map_[static_cast<std::size_t>(code)] : 0;
        writer.AddRowValue(i, static_cast<int>(j), zone_index, row[j], 1.0);
      }
      if (first <= last) std::copy(row + first, row + last + 1, copy + first);
      row_summed[static_cast<std::size_t>(i)] = 1;
    }
  }
  for (const auto& statistics : grid_statistics_) {
    if (summed_of(*statistics)) statistics->writer->CombineRowSums();
  }
}

void defaultini::EndGridStatistics(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  for (const auto& statistics : grid_statistics_) statistics->writer->EndStep(year, month, day, hour);
}

void defaultini::FlushGridStatistics() {
  for (const auto& statistics : grid_statistics_) statistics->writer->FlushBuffer();
}
