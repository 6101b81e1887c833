#include "framework/block_shares.h"

BlockShares::BlockShares(long first, long last, long block_rows, int threads)
    : first_(first),
      last_(last),
      block_rows_(std::max(block_rows, 1L)),
      count_(last >= first ? std::max((last - first + 1) / block_rows_, 1L) : 0),
      shares_(static_cast<std::size_t>(std::max(threads, 1))) {
  Reset();
}

void BlockShares::Reset() {
  const auto n = static_cast<long>(shares_.size());
  for (long t = 0; t < n; ++t)
    shares_[static_cast<std::size_t>(t)].range.store(
        Pack(static_cast<std::uint64_t>(count_ * t / n), static_cast<std::uint64_t>(count_ * (t + 1) / n)),
        std::memory_order_relaxed);
}

bool BlockShares::Take(Share& share, bool front, long& block) {
  std::uint64_t range = share.range.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint64_t first = range & 0xffffffffu;
    const std::uint64_t end = range >> 32;
    if (first >= end) return false;
    const std::uint64_t taken = front ? Pack(first + 1, end) : Pack(first, end - 1);
    if (share.range.compare_exchange_weak(range, taken, std::memory_order_relaxed)) {
      block = static_cast<long>(front ? first : end - 1);
      return true;
    }
  }
}

long BlockShares::Next(int thread) {
  long block = -1;
  if (thread >= 0 && static_cast<std::size_t>(thread) < shares_.size() &&
      Take(shares_[static_cast<std::size_t>(thread)], true, block))
    return block;
  for (;;) {
    Share* largest = nullptr;
    std::uint64_t most = 0;
    for (Share& share : shares_) {
      const std::uint64_t range = share.range.load(std::memory_order_relaxed);
      const std::uint64_t first = range & 0xffffffffu;
      const std::uint64_t end = range >> 32;
      if (end > first && end - first > most) {
        most = end - first;
        largest = &share;
      }
    }
    if (!largest) return -1;
    if (Take(*largest, false, block)) return block;
  }
}
