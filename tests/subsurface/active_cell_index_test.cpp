// The active cells of the soil model listed once by row and by subbasin: the lists hold exactly
// the active cells, each row's in column order and each subbasin's in row-major order.
#include "subsurface/active_cell_index.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <utility>
#include <vector>

namespace active_cell_index_test {

namespace {

using Cell = ActiveCellIndex::Cell;

// A grid of 4 rows and 5 columns: -1 not active, else the subbasin (0: active without one).
constexpr int kGrid[4][5] = {
    {-1, 2, 1, 2, -1},
    {1, 1, 0, 2, 2},
    {-1, -1, -1, -1, -1},
    {3, -1, 2, 1, -1},
};

ActiveCellIndex BuildFromGrid(long first_row, long last_row, int threads) {
  ActiveCellIndex index;
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  // Row 4 is looked at from column 2 on only (its bounds), so its subbasin-3 cell is left out.
  index.Build(
      first_row, last_row, [](long row) { return std::pair<long, long>(row == 4 ? 2 : 1, 5); },
      [](long row, long col) { return kGrid[row - 1][col - 1]; });
  omp_set_num_threads(before);
  return index;
}

std::vector<std::pair<int, int>> Places(std::span<const Cell> cells) {
  std::vector<std::pair<int, int>> out;
  for (const Cell& c : cells) out.emplace_back(c.row, c.column);
  return out;
}

TEST(ActiveCellIndex, RowsAndSubbasinsInRowMajorOrder) {
  for (const int threads : {1, 3}) {
    const ActiveCellIndex index = BuildFromGrid(1, 4, threads);
    ASSERT_TRUE(index.Built());
    EXPECT_EQ(index.Size(), 10u) << threads;
    EXPECT_EQ(Places(index.Row(1)), (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {1, 4}}));
    EXPECT_EQ(Places(index.Row(2)), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}));
    EXPECT_TRUE(index.Row(3).empty());
    EXPECT_EQ(Places(index.Row(4)), (std::vector<std::pair<int, int>>{{4, 3}, {4, 4}}));
    EXPECT_EQ(index.Row(2)[2].subbasin, 0) << "an active cell without subbasin stays in its row";
    EXPECT_EQ(Places(index.OfSubbasin(1)), (std::vector<std::pair<int, int>>{{1, 3}, {2, 1}, {2, 2}, {4, 4}}));
    EXPECT_EQ(Places(index.OfSubbasin(2)), (std::vector<std::pair<int, int>>{{1, 2}, {1, 4}, {2, 4}, {2, 5}, {4, 3}}));
    EXPECT_TRUE(index.OfSubbasin(3).empty()) << "outside its row's columns";
    EXPECT_TRUE(index.OfSubbasin(0).empty());
    EXPECT_EQ(index.SubbasinsBySize(), (std::vector<int>{2, 1}));
  }
}

TEST(ActiveCellIndex, RowsOutsideTheBuiltRangeHaveNoCells) {
  const ActiveCellIndex index = BuildFromGrid(2, 3, 2);
  EXPECT_TRUE(index.Row(1).empty());
  EXPECT_TRUE(index.Row(4).empty());
  EXPECT_EQ(index.Row(2).size(), 5u);
  EXPECT_EQ(Places(index.OfSubbasin(2)), (std::vector<std::pair<int, int>>{{2, 4}, {2, 5}}));
  EXPECT_EQ(index.SubbasinSlots(), 3);
  EXPECT_FALSE(ActiveCellIndex().Built());
  EXPECT_TRUE(ActiveCellIndex().Row(1).empty());
}

}  // namespace

}  // namespace active_cell_index_test
