#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// The blocks of one pass over a grid, handed to the threads in order as they become free, with a
// counter per boundary between neighbouring blocks for work that needs both of them: the second
// block to arrive at a boundary does that work, so no thread waits for another. Blocks are handed
// out in increasing order, so every block before the last one taken has begun. The counters hold
// for blocks handed out in any order (a pass may take its blocks from BlockShares instead).
class OrderedBlocks {
 public:
  explicit OrderedBlocks(long count)
      : count_(count), arrived_(new std::atomic<int>[static_cast<std::size_t>(count > 0 ? count : 1)]) {
    for (long b = 0; b < count_; ++b) arrived_[b].store(0, std::memory_order_relaxed);
  }
  long Count() const { return count_; }
  // The next block to work on; Count() or more when none is left.
  long Next() { return next_.fetch_add(1); }
  // Arrival of one of blocks j and j + 1 at their boundary: true for the second, which then sees
  // everything the first wrote before it arrived.
  bool SecondAt(long j) { return arrived_[j].fetch_add(1, std::memory_order_acq_rel) == 1; }

 private:
  long count_;
  std::unique_ptr<std::atomic<int>[]> arrived_;
  std::atomic<long> next_{0};
};
