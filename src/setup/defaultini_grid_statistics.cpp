// Statistics tables of the standard grids: one zonal table per grid that names a statfile,
// written at the end of every model step.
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
  for (const auto& statistics : grid_statistics_) {
    const Matrix* grid = (*Store)[statistics->index].Data;
    if (!grid || !zone_grid_) continue;
    zonalstatistic& writer = *statistics->writer;
    for (long i = 1; i <= nrows; ++i) {
      const double* zone = (*zone_grid_)[i];
      const double* row = (*grid)[i];
      for (long j = row_bounds_.First(i); j <= row_bounds_.Last(i); ++j) {
        if (zone[j] == nodata) continue;
        // A grid cell without a value has nothing to add to its zone's mean.
        if (row[j] == nodata) continue;
        const int code = static_cast<int>(zone[j]);
        const int zone_index = code >= 0 && code <= highest_code ? zone_code_map_[static_cast<std::size_t>(code)] : 0;
        writer.AddValue(static_cast<int>(i), static_cast<int>(j), zone_index, row[j], 1.0);
      }
    }
  }
}

void defaultini::EndGridStatistics(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  for (const auto& statistics : grid_statistics_) statistics->writer->EndStep(year, month, day, hour);
}

void defaultini::FlushGridStatistics() {
  for (const auto& statistics : grid_statistics_) statistics->writer->FlushBuffer();
}
