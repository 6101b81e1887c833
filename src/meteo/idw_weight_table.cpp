// Inverse distance weights kept per cell between steps.
#include "meteo/idw_weight_table.h"

#include <span>

namespace {

void AppendPositions(const StationView& stations, std::vector<double>& out) {
  for (const std::span<const double> s : {stations.x, stations.y, stations.rotatedX, stations.rotatedY}) {
    for (int i = 1; i <= stations.count; ++i) out.push_back(s[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

bool IdwWeightTable::SameStations(const StationView& stations) const {
  if (stations.count != count_) return false;
  std::vector<double> now;
  now.reserve(positions_.size());
  AppendPositions(stations, now);
  return now == positions_;
}

bool IdwWeightTable::Refresh(const InterpolationMethods& methods, const StationView& stations, const Matrix& frame_x,
                             const Matrix& frame_y, long first_row, long last_row, long columns) {
  if (stations.count < 1 || last_row < first_row || columns < 1) return false;
  for (const Matrix* m : {&frame_x, &frame_y}) {
    if (m->Empty() || m->FirstRow() > first_row || m->LastRow() < last_row || m->LastColumn() < columns) return false;
  }
  const auto count = static_cast<std::size_t>(stations.count);
  const std::size_t cells = static_cast<std::size_t>(last_row - first_row + 1) * static_cast<std::size_t>(columns);
  if (cells * count > kMostWeights) return false;
  if (first_row == firstRow_ && last_row == lastRow_ && columns == columns_ && SameStations(stations)) return true;

  count_ = stations.count;
  firstRow_ = first_row;
  lastRow_ = last_row;
  columns_ = columns;
  positions_.clear();
  AppendPositions(stations, positions_);
  weights_.assign(cells * count, 0.0);
  // Each cell writes only its own weights: the rows may be shared among threads.
#pragma omp parallel for schedule(runtime)
  for (long row = first_row; row <= last_row; ++row) {
    for (long j = 1; j <= columns; ++j) {
      double* w = weights_.data() + (static_cast<std::size_t>(row - first_row) * static_cast<std::size_t>(columns) +
                                     static_cast<std::size_t>(j - 1)) *
                                        count;
      methods.IdwWeights(stations, frame_x[row][j], frame_y[row][j], std::span<double>(w, count));
    }
  }
  return true;
}
