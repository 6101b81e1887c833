#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The items 0..n-1 of a pass whose cost varies from item to item and stays alike from one pass
// to the next (the soil columns of a sub-step: a column whose internal step is halved or split
// costs many times its neighbours, and does so again in the next sub-step), cut into runs of
// consecutive items of about equal cost by what the last pass recorded, for a loop that hands the
// runs to the threads one at a time:
//
//   chunks.Cut(omp_get_max_threads());
//   #pragma omp parallel for schedule(dynamic, 1)
//   for (long k = 0; k < chunks.Count(); ++k)
//     for (std::size_t i = chunks.Begin(k); i < chunks.End(k); ++i) { ...; chunks.Record(i, cost); }
//
// Rows as the unit left a row of expensive columns, or the last rows handed out, to one thread
// while the others waited. The runs go out heaviest first (a single item dearer than a run is a
// run of its own), so the light ones fill the gaps at the end. Which thread does an item is not
// fixed: its work must not depend on it.
class CostChunks {
 public:
  // Chunks per thread: enough that the last to finish keeps the others waiting little.
  static constexpr int kChunksPerThread = 16;

  // n items, each of cost 1 until a pass records another.
  void Resize(std::size_t items);
  std::size_t Items() const { return cost_.size(); }
  // The cost of an item in the pass that just ran (any positive measure of its work); each item
  // from one thread only.
  void Record(std::size_t item, double cost) { cost_[item] = cost; }
  // Serial, between passes.
  void Cut(int threads);
  long Count() const { return static_cast<long>(chunks_.size()); }
  std::size_t Begin(long chunk) const { return chunks_[static_cast<std::size_t>(chunk)].first; }
  std::size_t End(long chunk) const { return chunks_[static_cast<std::size_t>(chunk)].second; }

 private:
  std::vector<double> cost_;
  std::vector<std::pair<std::size_t, std::size_t>> chunks_;  // [begin, end), heaviest first
};
