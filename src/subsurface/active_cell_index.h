#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

// The active cells of one instance of the soil model in row-major order, each with its subbasin
// (zone index; 0: an active cell whose zone code ranks to no subbasin), the cells of each row,
// and the cells of each subbasin (again in row-major order). The step walks these lists instead of
// testing every grid cell; they are built once, since the row bounds, the ranked zone grid and the
// grid of regions they come from stay fixed for the run.
class ActiveCellIndex {
 public:
  struct Cell {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::int32_t subbasin = 0;
  };

  // Rows first_row..last_row; columns(row) gives the first and last column of a row to look at;
  // subbasin_of(row, column) is -1 for a cell that is not active, else its subbasin (0 or more).
  // Both are called from several threads at once: they only read.
  void Build(long first_row, long last_row, const std::function<std::pair<long, long>(long)>& columns,
             const std::function<int(long, long)>& subbasin_of);

  bool Built() const { return built_; }
  // The active cells of a row (none outside the rows built).
  std::span<const Cell> Row(long row) const;
  // The cells of subbasin i >= 1 (none for a subbasin without cells); SubbasinSlots() - 1 is the
  // highest subbasin with a list.
  std::span<const Cell> OfSubbasin(int i) const;
  int SubbasinSlots() const { return static_cast<int>(by_subbasin_.size()); }
  // The subbasins 1.. that have cells, those with the most cells first (for handing them out to
  // threads: the largest starts first).
  const std::vector<int>& SubbasinsBySize() const { return by_size_; }
  std::size_t Size() const { return cells_.size(); }

 private:
  bool built_ = false;
  long first_row_ = 1;
  std::vector<Cell> cells_;                     // row-major
  std::vector<std::size_t> row_start_;          // cells of row r: row_start_[r - first_row_] ..
  std::vector<std::vector<Cell>> by_subbasin_;  // [i]: cells of subbasin i, row-major
  std::vector<int> by_size_;
};
