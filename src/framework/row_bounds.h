#pragma once

#include <vector>

// First and last active column of every grid row of the model domain, rows 1..nrows (entry 0
// unused). A row without a domain cell has first 0 and last -1. Filled by the set-up object.
struct RowBounds {
  std::vector<int> first;
  std::vector<int> last;

  int First(long row) const { return row >= 0 && row < static_cast<long>(first.size()) ? first[row] : 0; }
  int Last(long row) const { return row >= 0 && row < static_cast<long>(last.size()) ? last[row] : -1; }
};
