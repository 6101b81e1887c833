#include "subsurface/active_cell_index.h"

#include <algorithm>

void ActiveCellIndex::Build(long first_row, long last_row, const std::function<std::pair<long, long>(long)>& columns,
                            const std::function<int(long, long)>& subbasin_of) {
  first_row_ = first_row;
  const long rows = std::max(last_row - first_row + 1, 0L);
  std::vector<std::vector<Cell>> per_row(static_cast<std::size_t>(rows));
#pragma omp parallel for schedule(runtime)
  for (long r = 0; r < rows; ++r) {
    const long row = first_row + r;
    const auto [first, last] = columns(row);
    std::vector<Cell>& out = per_row[static_cast<std::size_t>(r)];
    for (long col = first; col <= last; ++col) {
      const int i = subbasin_of(row, col);
      if (i >= 0) out.push_back({static_cast<std::int32_t>(row), static_cast<std::int32_t>(col), i});
    }
  }
  cells_.clear();
  row_start_.assign(static_cast<std::size_t>(rows) + 1, 0);
  int highest = 0;
  for (long r = 0; r < rows; ++r) {
    const std::vector<Cell>& row = per_row[static_cast<std::size_t>(r)];
    cells_.insert(cells_.end(), row.begin(), row.end());
    row_start_[static_cast<std::size_t>(r) + 1] = cells_.size();
    for (const Cell& c : row) highest = std::max(highest, c.subbasin);
  }
  by_subbasin_.assign(static_cast<std::size_t>(highest) + 1, {});
  for (const Cell& c : cells_) {
    if (c.subbasin >= 1) by_subbasin_[static_cast<std::size_t>(c.subbasin)].push_back(c);
  }
  by_size_.clear();
  for (int i = 1; i <= highest; ++i) {
    if (!by_subbasin_[static_cast<std::size_t>(i)].empty()) by_size_.push_back(i);
  }
  std::stable_sort(by_size_.begin(), by_size_.end(), [&](int a, int b) {
    return by_subbasin_[static_cast<std::size_t>(a)].size() > by_subbasin_[static_cast<std::size_t>(b)].size();
  });
  built_ = true;
}

std::span<const ActiveCellIndex::Cell> ActiveCellIndex::Row(long row) const {
  const long r = row - first_row_;
  if (r < 0 || static_cast<std::size_t>(r) + 1 >= row_start_.size()) return {};
  const std::size_t begin = row_start_[static_cast<std::size_t>(r)];
  return {cells_.data() + begin, row_start_[static_cast<std::size_t>(r) + 1] - begin};
}

std::span<const ActiveCellIndex::Cell> ActiveCellIndex::OfSubbasin(int i) const {
  if (i < 1 || static_cast<std::size_t>(i) >= by_subbasin_.size()) return {};
  return by_subbasin_[static_cast<std::size_t>(i)];
}
