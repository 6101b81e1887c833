#include "framework/cost_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cost_chunks_test {

namespace {

// The runs cover every item exactly once, go out heaviest first, each holds about 1 / (16 x
// threads) of the cost, and an item dearer than that is a run of its own: even costs, one column
// that cost a thousand times its neighbours (as a halved soil step does), a dear stretch at the
// end of the items (the last rows handed out), one thread, fewer items than runs, none.
TEST(CostChunks, RunsOfEqualCostHeaviestFirst) {
  struct Case {
    const char* what;
    std::size_t items;
    int threads;
    std::vector<std::pair<std::size_t, double>> dear;  // item, cost (others 1)
    long runs;                                          // expected number of runs
  };
  const Case cases[] = {
      {"even", 1024, 8, {}, 128},
      {"one dear column", 1024, 8, {{500, 1000.0}}, 0},
      {"dear end", 1024, 8, {{1020, 50.0}, {1021, 50.0}, {1022, 50.0}, {1023, 50.0}}, 0},
      {"one thread", 1024, 1, {{7, 90.0}}, 1},
      {"few items", 5, 8, {}, 5},
      {"none", 0, 8, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CostChunks chunks;
    chunks.Resize(k.items);
    std::vector<double> cost(k.items, 1.0);
    for (const auto& [item, c] : k.dear) {
      chunks.Record(item, c);
      cost[item] = c;
    }
    chunks.Cut(k.threads);
    if (k.runs > 0 || k.items == 0) {
      EXPECT_EQ(chunks.Count(), k.runs);
    }
    std::vector<int> seen(k.items, 0);
    double total = 0;
    for (double c : cost) total += c;
    const double target = total / (k.threads * CostChunks::kChunksPerThread);
    double previous = 1e300;
    for (long r = 0; r < chunks.Count(); ++r) {
      ASSERT_LT(chunks.Begin(r), chunks.End(r));
      double run = 0;
      for (std::size_t i = chunks.Begin(r); i < chunks.End(r); ++i) {
        ++seen[i];
        run += cost[i];
      }
      EXPECT_LE(run, previous) << "run " << r;
      previous = run;
      if (k.threads > 1 && chunks.End(r) - chunks.Begin(r) > 1) {
        EXPECT_LT(run, 2 * target) << "run " << r;
      }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    for (const auto& [item, c] : k.dear) {
      if (k.threads == 1 || c < target) continue;
      // The dear item is a run of its own, and the first one out.
      EXPECT_EQ(chunks.Begin(0) + 1, chunks.End(0));
      bool alone = false;
      for (long r = 0; r < chunks.Count(); ++r) alone = alone || (chunks.Begin(r) == item && chunks.End(r) == item + 1);
      EXPECT_TRUE(alone) << item;
    }
  }
}

}  // namespace

}  // namespace cost_chunks_test
