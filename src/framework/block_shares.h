#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// The rows first..last of a pass over a grid, cut into blocks of block_rows rows (block b starts
// at first + b * block_rows; the last block also takes the rows left over, so every block has
// block_rows rows or more unless there are fewer rows than that) and shared among the threads of a parallel region: each thread first
// works through its own contiguous share, the same share in every pass over the same rows, so that
// the rows it wrote in one pass are still in its caches in the next; a thread whose share is done
// takes blocks from the end of the largest share left, so a slow core holds no pass up. Which
// thread does a block is not fixed, so the work of a block must not depend on it.
//
//   #pragma omp parallel
//   for (long b = shares.Next(); b >= 0; b = shares.Next())
//     for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) ...
class BlockShares {
 public:
  BlockShares(long first, long last, long block_rows, int threads);
  long Count() const { return count_; }
  long Top(long block) const { return first_ + block * block_rows_; }
  long Bottom(long block) const { return block + 1 < count_ ? Top(block) + block_rows_ - 1 : last_; }
  // The next block for the calling thread; -1 when none is left.
  long Next() { return Next(omp_get_thread_num()); }
  // Every thread's share as at construction, for the next pass over the same rows; only while no
  // thread takes blocks.
  void Reset();
  long Next(int thread);

 private:
  // [front, back) of a share, front in the low 32 bits: the owner takes the front, others the back.
  struct alignas(64) Share {
    std::atomic<std::uint64_t> range{0};
  };
  static std::uint64_t Pack(std::uint64_t front, std::uint64_t back) { return front | back << 32; }
  static bool Take(Share& share, bool front, long& block);

  long first_, last_, block_rows_, count_;
  std::vector<Share> shares_;
};
