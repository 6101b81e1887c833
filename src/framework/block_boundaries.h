#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// A counter per boundary between neighbouring blocks of rows of one pass, for work that needs
// both blocks done up to the boundary: the second block to arrive at a boundary does that work,
// so no thread waits for another, whatever the order the blocks are taken in.
class BlockBoundaries {
 public:
  explicit BlockBoundaries(long blocks)
      : arrived_(new std::atomic<int>[static_cast<std::size_t>(blocks > 0 ? blocks : 1)]) {
    for (long b = 0; b < blocks; ++b) arrived_[b].store(0, std::memory_order_relaxed);
  }
  // Arrival of one of blocks j and j + 1 at their boundary: true for the second, which then sees
  // everything the first wrote before it arrived.
  bool SecondAt(long j) { return arrived_[j].fetch_add(1, std::memory_order_acq_rel) == 1; }

 private:
  std::unique_ptr<std::atomic<int>[]> arrived_;
};
