#include "framework/output_registry.h"

#include <algorithm>

OutputRegistry::OutputRegistry(int entries) : entries_(static_cast<std::size_t>(std::max(entries, 0))) {}

int OutputRegistry::FirstFree(int size) const {
  const int limit = std::min(size, Entries());
  for (int i = 0; i < limit; ++i) {
    if (entries_[static_cast<std::size_t>(i)].IsFree()) return i;
  }
  return -1;
}

bool OutputRegistry::IsFree(int index, int size) const {
  return index >= 0 && index < std::min(size, Entries()) && entries_[static_cast<std::size_t>(index)].IsFree();
}
