#include "framework/zone_code_zero.h"

#include <algorithm>
#include <sstream>

std::string ZoneCodeZeroCause(const Matrix& zone, int rows, int columns, long row, long column, double nodata,
                              const std::string& zone_file_name) {
  const auto held = [&](long i, long j) {
    return !zone.Empty() && i >= zone.FirstRow() && i <= zone.LastRow() && i >= 1 && i <= rows && j >= 1 &&
           j <= std::min<long>(columns, zone.LastColumn());
  };
  if (!held(row, column) || zone[row][column] != 0.0) return {};
  long count = 0;
  for (long i = std::max<long>(1, zone.FirstRow()); i <= std::min<long>(rows, zone.LastRow()); ++i) {
    const double* values = zone[i];
    for (long j = 1; j <= std::min<long>(columns, zone.LastColumn()); ++j) count += values[j] == 0.0 ? 1 : 0;
  }
  std::ostringstream text;
  text << "the zone grid " << zone_file_name << " holds the subbasin code 0 in " << count
       << (count == 1 ? " cell" : " cells") << ", this one among them: 0 is a subbasin code, not nodata, so these cells"
       << " belong to the basin, and the other grids hold nodata under them. Write the zone grid's nodata value ("
       << nodata << ") in its cells outside the basin";
  return text.str();
}
