#pragma once

#include <string>
#include <vector>

#include "framework/grid_entry.h"

// The table of grids of one run. Components publish their grids under data-set names and find
// the grids of others by name. Index 0 is never used, 1..999 hold grids, 1000 is refused.
//
// Searches by name look at every entry 1..999 and pass over free entries, so a released entry
// never hides the grids registered after it.
class GridStore {
 public:
  static constexpr int kSize = 1001;
  static constexpr int kRefusedIndex = 1000;

  GridStore() : entries_(kSize) {}

  GridEntry& operator[](int index) { return entries_.at(static_cast<std::size_t>(index)); }
  const GridEntry& operator[](int index) const { return entries_.at(static_cast<std::size_t>(index)); }

  // First entry without a data-set name; kRefusedIndex when 1..999 are all taken.
  int FirstFreeIndex() const;
  // First entry with a file name and the data-set name name (and with data unless data_optional); 0 if none.
  int Find(const std::string& name, bool data_optional) const;
  // First entry with the data-set name name, with or without data; 0 if none.
  int IndexOf(const std::string& name) const;

 private:
  std::vector<GridEntry> entries_;
};
