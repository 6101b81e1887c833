#pragma once

#include <cstddef>
#include <vector>

#include "framework/matrix.h"
#include "meteo/interpolation_methods.h"
#include "meteo/station_view.h"

// The inverse distance weights of every cell of an interpolator's rows, kept while the stations
// stand where they stood. A weight depends only on where the cell and the station lie, so the
// cell loop of a step reads it instead of computing distances, roots and powers anew; the values
// of the step still decide which stations count. A new station set (other positions or another
// count) computes the weights again at the next step.
class IdwWeightTable {
 public:
  // Above this many weights (cells times stations) nothing is kept: each step computes them.
  static constexpr std::size_t kMostWeights = std::size_t{8} << 20;  // 64 MiB of doubles

  // Makes the table fit the stations: computes the weights of rows first_row..last_row and
  // columns 1..columns at the frame coordinates (m) when the positions differ from the kept ones.
  // False when the table is too large to keep (then CellWeights is not to be used).
  bool Refresh(const InterpolationMethods& methods, const StationView& stations, const Matrix& frame_x,
               const Matrix& frame_y, long first_row, long last_row, long columns);
  // The weights of stations 1..count at a cell of the refreshed rows (index 0 for station 1).
  const double* CellWeights(long row, long column) const {
    return weights_.data() +
           (static_cast<std::size_t>(row - firstRow_) * static_cast<std::size_t>(columns_) +
            static_cast<std::size_t>(column - 1)) *
               static_cast<std::size_t>(count_);
  }

 private:
  bool SameStations(const StationView& stations) const;

  std::vector<double> weights_;
  // What the weights were computed for.
  std::vector<double> positions_;  // x, y, rotated x, rotated y of stations 1..count
  int count_ = -1;
  long firstRow_ = 0;
  long lastRow_ = -1;
  long columns_ = 0;
};
