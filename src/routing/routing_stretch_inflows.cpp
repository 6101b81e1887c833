#include <cstdint>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "routing/routing_stretch.h"

namespace {

constexpr std::int64_t kInflowBlockRows = 100000;
constexpr int kDateColumns = 4;  // year, month, day, hour before the value columns

bool RowIsDate(const TimeSeriesTable& table, const ModelDate& date) {
  std::int32_t y = 0, m = 0, d = 0, h = 0;
  table.GetRowDate(y, m, d, h);
  if (y < 1000) y += 1900;
  return y == date.year && m == date.month && d == date.day && h == date.hour;
}

}  // namespace

void routingclass::SetInflow(int i, int number, int mode, const std::string& file_name, int start_row, double value,
                             int column, const ModelDate& start) {
  const int j = i - nOL - nSUMTRIB;
  const auto x = static_cast<std::size_t>(j);
  inflowNumber[x] = number;
  inflowMode[x] = mode;
  if (mode != kExtern) {
    inflowValue[0][x] = value;
    return;
  }

  inflowColumn[x] = column;
  FileClaims::ClaimInput(file_name, file_name, "routing_model", "", ControlFilePath(), *logger);
  TimeSeriesTable& table = *inflowTables[x];
  // A block of rows of about 100000 rows of the columns the inflow needs.
  const int header_lines =
      table.Open(file_name, kInflowBlockRows * (8 * (static_cast<std::int64_t>(column) + ntr) + 16));
  if (table.State() == TimeSeriesTable::kCannotOpen) {
    *logger << "FATAL: error opening " << file_name << " for inflow " << j << "[end-entry]";
    throw kInflowFileError;
  }
  auto search_error = [&](std::int64_t reached) {
    *logger << "FATAL: error searching in " << file_name << " for row " << start_row
            << "\nactual reached row: " << static_cast<long>(reached) << "[end-entry]";
    throw kInflowSearchError;
  };
  if (table.State() == TimeSeriesTable::kUnreadable) search_error(header_lines);

  // Rows before the start row are passed over; then the search for the start date begins.
  std::int64_t counter = header_lines;
  while (counter < static_cast<std::int64_t>(start_row) - 1) {
    table.NextRow();
    if (table.State() == TimeSeriesTable::kEndOfData || table.State() == TimeSeriesTable::kUnreadable) {
      search_error(counter);
    }
    ++counter;
  }
  while (!RowIsDate(table, start)) {
    table.NextRow();
    if (table.State() == TimeSeriesTable::kEndOfData || table.State() == TimeSeriesTable::kUnreadable) {
      *logger << "FATAL: starting date " << static_cast<long>(start.day) << "." << static_cast<long>(start.month) << "."
              << static_cast<long>(start.year) << ", " << static_cast<long>(start.hour) << ". h in " << file_name
              << " not found ("
              << "search started at row " << start_row << ")"
              << "[end-entry]";
      throw kInflowSearchError;
    }
  }
  if (table.ColumnCount() < column + ntr - kDateColumns) {
    *logger << "FATAL: there is not the required number of columns in " << file_name << " for reading ZL[" << j
            << "] and the follwoing " << ntr << " tracer values starting from column " << column << "[end-entry]";
    throw kInflowSearchError;
  }
  for (int k = 0; k <= ntr; ++k) {
    inflowValue[static_cast<std::size_t>(k)][x] = table.GetValue(column + k - kDateColumns - 1);
  }
}
