#include <vector>

#include "framework/value_range.h"
#include "framework/value_range_rows.h"

// The table of every value's unit and ranges. Bounds are physical: "lowest .. highest" holds what
// any basin on earth can hold (records, definitions), the usual range what nearly every basin
// holds. Slips are the units users most often write instead, as found in real set-ups. The rows
// stand in files by topic (value_range_rows_*.cpp), each a plain array: the deduction guide of
// std::array takes one template argument a row, and compilers bound how many a fold expression
// may hold.

std::span<const ValueRange> AllValueRanges() {
  // Joined on first use; the topics' arrays are constant-initialized, so readers that look rows up
  // while other files' statics are initialized find them.
  static const std::vector<ValueRange> rows = [] {
    std::vector<ValueRange> all;
    for (const std::span<const ValueRange> topic :
         {value_rows::SetUpAndStationRows(), value_rows::MeteoAndSurfaceRows(), value_rows::SnowGlacierAndLakeRows(),
          value_rows::SoilRows(), value_rows::RoutingAndGridRows()}) {
      all.insert(all.end(), topic.begin(), topic.end());
    }
    return all;
  }();
  return rows;
}
