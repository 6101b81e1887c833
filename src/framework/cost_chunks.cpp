#include "framework/cost_chunks.h"

#include <algorithm>
#include <numeric>

void CostChunks::Resize(std::size_t items) {
  cost_.assign(items, 1.0);
  chunks_.clear();
}

void CostChunks::Cut(int threads) {
  chunks_.clear();
  const std::size_t n = cost_.size();
  if (n == 0) return;
  if (threads <= 1) {
    chunks_.emplace_back(0, n);
    return;
  }
  const double total = std::accumulate(cost_.begin(), cost_.end(), 0.0);
  const double target = total / (static_cast<double>(threads) * kChunksPerThread);
  std::vector<double> chunk_cost;
  std::size_t begin = 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // An item dearer than a run starts a run of its own.
    if (i > begin && cost_[i] >= target) {
      chunks_.emplace_back(begin, i);
      chunk_cost.push_back(sum);
      begin = i;
      sum = 0;
    }
    sum += cost_[i];
    if (sum >= target || i + 1 == n) {
      chunks_.emplace_back(begin, i + 1);
      chunk_cost.push_back(sum);
      begin = i + 1;
      sum = 0;
    }
  }
  std::vector<std::size_t> order(chunks_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return chunk_cost[a] > chunk_cost[b]; });
  std::vector<std::pair<std::size_t, std::size_t>> sorted(chunks_.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = chunks_[order[k]];
  chunks_.swap(sorted);
}
