#include "framework/block_shares.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

namespace block_shares_test {

namespace {

// Every block is handed out exactly once, whatever the number of threads, and the rows of the
// blocks cover first..last without gaps (the last block takes the rows left over); cases with fewer
// blocks than threads, fewer rows than a block and no rows at all.
TEST(BlockShares, EveryBlockOnceAndTheRowsCovered) {
  struct Case {
    long first, last, block_rows;
    int threads;
    long blocks;
  };
  const Case cases[] = {
      {1, 1000, 16, 8, 62}, {1, 1000, 16, 1, 62}, {3, 50, 16, 4, 3},
      {1, 5, 16, 8, 1},     {1, 0, 16, 4, 0},     {1, 97, 4, 3, 24},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.first) + ".." + std::to_string(k.last) + " in " + std::to_string(k.block_rows) +
                 " at " + std::to_string(k.threads));
    BlockShares shares(k.first, k.last, k.block_rows, k.threads);
    ASSERT_EQ(shares.Count(), k.blocks);
    std::vector<int> taken(static_cast<std::size_t>(k.blocks), 0);
    std::vector<int> row_seen(static_cast<std::size_t>(k.last + 2), 0);
#pragma omp parallel num_threads(k.threads)
    for (long b = shares.Next(); b >= 0; b = shares.Next()) {
#pragma omp atomic
      ++taken[static_cast<std::size_t>(b)];
      for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
#pragma omp atomic
        ++row_seen[static_cast<std::size_t>(r)];
      }
    }
    for (long b = 0; b < k.blocks; ++b) EXPECT_EQ(taken[static_cast<std::size_t>(b)], 1) << b;
    for (long r = k.first; r <= k.last; ++r) EXPECT_EQ(row_seen[static_cast<std::size_t>(r)], 1) << r;
    for (long b = 0; b < k.blocks; ++b)
      EXPECT_GE(shares.Bottom(b) - shares.Top(b) + 1, std::min(k.block_rows, k.last - k.first + 1)) << b;
  }
}

// A thread works through its own contiguous share first, in order, and only then takes the last
// block of the largest share left; with no blocks left, -1.
TEST(BlockShares, OwnShareFirstThenTheEndOfTheLargest) {
  BlockShares shares(1, 160, 16, 3);  // 10 blocks: shares 0..2, 3..5, 6..9
  EXPECT_EQ(shares.Next(1), 3);
  EXPECT_EQ(shares.Next(1), 4);
  EXPECT_EQ(shares.Next(1), 5);
  EXPECT_EQ(shares.Next(1), 9);  // share 2 (6..9) is the largest left
  EXPECT_EQ(shares.Next(0), 0);
  EXPECT_EQ(shares.Next(2), 6);
  EXPECT_EQ(shares.Next(1), 2);  // shares 0 (1..2) and 2 (7..8) are as large: the first
  EXPECT_EQ(shares.Next(1), 8);
  EXPECT_EQ(shares.Next(0), 1);
  EXPECT_EQ(shares.Next(0), 7);
  EXPECT_EQ(shares.Next(0), -1);
  EXPECT_EQ(shares.Next(2), -1);
  EXPECT_EQ(shares.Top(9), 145);
  EXPECT_EQ(shares.Bottom(9), 160);
}

// Reset gives every thread its share as at construction, whether the pass before was drained or
// left half done.
TEST(BlockShares, ResetRestoresTheSharesOfConstruction) {
  BlockShares shares(1, 160, 16, 3);
  EXPECT_EQ(shares.Next(1), 3);
  EXPECT_EQ(shares.Next(1), 4);
  shares.Reset();
  EXPECT_EQ(shares.Next(1), 3);
  for (long b = shares.Next(0); b >= 0; b = shares.Next(0)) {
  }
  shares.Reset();
  EXPECT_EQ(shares.Next(0), 0);
  EXPECT_EQ(shares.Next(2), 6);
  EXPECT_EQ(shares.Next(1), 3);
}

// Many passes in one region, two sets of shares taking turns: the master restores the set the
// pass before finished while the threads work through the other, and a barrier ends every pass.
// Every pass hands out every row exactly once.
TEST(BlockShares, TwoSetsTakingTurnsHandOutEveryRowOncePerPass) {
  constexpr int kPasses = 60;
  constexpr long kRows = 97;
  BlockShares sets[2] = {BlockShares(1, kRows, 1, 4), BlockShares(1, kRows, 1, 4)};
  std::vector<int> seen(static_cast<std::size_t>(kPasses * (kRows + 1)), 0);
#pragma omp parallel num_threads(4)
  for (int pass = 0; pass < kPasses; ++pass) {
    BlockShares& shares = sets[pass & 1];
#pragma omp master
    sets[(pass + 1) & 1].Reset();
    for (long b = shares.Next(); b >= 0; b = shares.Next()) {
      for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
#pragma omp atomic
        ++seen[static_cast<std::size_t>(pass * (kRows + 1) + r)];
      }
    }
#pragma omp barrier
  }
  for (int pass = 0; pass < kPasses; ++pass) {
    for (long r = 1; r <= kRows; ++r) {
      ASSERT_EQ(seen[static_cast<std::size_t>(pass * (kRows + 1) + r)], 1) << pass << ", " << r;
    }
  }
}

}  // namespace

}  // namespace block_shares_test
