#include "meteo/station_altitude_check.h"

#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/value_range.h"

namespace {

// The range of the elevation model over the cell (row, column) and its eight neighbours; false
// when none of them holds an elevation.
bool ReliefAround(const StationAltitudeInput& in, long row, long column, double& lowest, double& highest) {
  const Matrix& dem = *in.elevation;
  const long first_row = std::max(1L, dem.FirstRow());
  const long last_row = std::min(in.rows, dem.LastRow());
  const long last_column = std::min(in.columns, dem.LastColumn());
  bool any = false;
  for (long i = std::max(row - 1, first_row); i <= std::min(row + 1, last_row); ++i) {
    for (long j = std::max(column - 1, 1L); j <= std::min(column + 1, last_column); ++j) {
      const double z = dem[i][j];
      if (z == in.nodata || !std::isfinite(z)) continue;
      lowest = any ? std::min(lowest, z) : z;
      highest = any ? std::max(highest, z) : z;
      any = true;
    }
  }
  return any;
}

// Whether the altitude fits the elevation model around (row, column).
bool FitsAround(const StationAltitudeInput& in, long row, long column, double altitude) {
  double lowest = 0;
  double highest = 0;
  return ReliefAround(in, row, column, lowest, highest) && altitude >= lowest - kAltitudeMargin &&
         altitude <= highest + kAltitudeMargin;
}

}  // namespace

std::vector<StationAltitudeMismatch> FindStationAltitudeMismatches(const StationAltitudeInput& in) {
  std::vector<StationAltitudeMismatch> found;
  if (!in.elevation || in.cellsize <= 0 || in.rows < 1 || in.columns < 1) return found;
  const Matrix& dem = *in.elevation;
  const long first_row = std::max(1L, dem.FirstRow());
  const long last_row = std::min(in.rows, dem.LastRow());
  const long last_column = std::min(in.columns, dem.LastColumn());
  for (int k = 1; k <= in.stations.count; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const double x = in.stations.x[s];
    const double y = in.stations.y[s];
    const double altitude = in.stations.altitude[s];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(altitude)) continue;
    const double column_from_west = std::floor((x - in.xll) / in.cellsize);
    const double row_from_south = std::floor((y - in.yll) / in.cellsize);
    if (column_from_west < 0 || column_from_west >= static_cast<double>(in.columns) || row_from_south < 0 ||
        row_from_south >= static_cast<double>(in.rows)) {
      continue;  // outside the grid
    }
    const long column = static_cast<long>(column_from_west) + 1;
    const long row = in.rows - static_cast<long>(row_from_south);
    double lowest = 0;
    double highest = 0;
    if (!ReliefAround(in, row, column, lowest, highest)) continue;
    if (altitude >= lowest - kAltitudeMargin && altitude <= highest + kAltitudeMargin) continue;
    const double cell = row >= first_row && row <= last_row && column <= last_column ? dem[row][column] : in.nodata;
    StationAltitudeMismatch m{k, row, column, altitude, cell, lowest, highest};
    m.fits_flipped_north_south = FitsAround(in, in.rows + 1 - row, column, altitude);
    m.fits_flipped_east_west = FitsAround(in, row, in.columns + 1 - column, altitude);
    found.push_back(m);
  }
  return found;
}

void WarnOfStationAltitudes(DiagnosticsLog& log, const StationAltitudeInput& in) {
  const std::vector<StationAltitudeMismatch> found = FindStationAltitudeMismatches(in);
  if (found.empty()) return;
  // The foot of the elevation row's slips in the table of units and ranges.
  const double kMetresPerFoot = ValueRangeOf("[elevation_model]", "elevation").slips[0].factor;
  bool dem_in_feet = true;
  log << "WARNING: station altitudes in line 2 of " << in.file_name << " (" << in.interpolator
      << ") disagree with the elevation model by more than " << kAltitudeMargin
      << " m beyond the relief around the station:";
  for (const StationAltitudeMismatch& m : found) {
    log << "\n  station " << m.station << ": altitude " << m.altitude << " m, the elevation model "
        << (m.cell == in.nodata
                ? std::string("around its cell")
                : "at its cell (row " + std::to_string(m.row) + ", column " + std::to_string(m.column) + ")")
        << " " << (m.cell == in.nodata ? m.lowest : m.cell) << " m (" << m.lowest << " .. " << m.highest
        << " m over the cell and its neighbours)";
    const double feet = m.altitude * kMetresPerFoot;
    if (feet >= m.lowest - kAltitudeMargin && feet <= m.highest + kAltitudeMargin) {
      log << "; read as feet it would be " << feet << " m";
    }
    // The other side of the same slip: the station in metres, the elevation model in feet.
    const bool dem_fits = m.altitude >= m.lowest * kMetresPerFoot - kAltitudeMargin &&
                          m.altitude <= m.highest * kMetresPerFoot + kAltitudeMargin;
    if (dem_fits) log << "; the elevation model read as feet would be " << m.lowest * kMetresPerFoot << " .. "
                      << m.highest * kMetresPerFoot << " m there";
    dem_in_feet = dem_in_feet && dem_fits;
  }
  log << "\nMethods that correct by elevation move these stations' values by the lapse rate over the difference. ";
  const auto all = [&](bool StationAltitudeMismatch::*fits) {
    return std::all_of(found.begin(), found.end(), [&](const StationAltitudeMismatch& m) { return m.*fits; });
  };
  // The stations agree with the grid mirrored: its rows (or columns) stand in the wrong order.
  const bool flipped_rows = all(&StationAltitudeMismatch::fits_flipped_north_south);
  const bool flipped_columns = !flipped_rows && all(&StationAltitudeMismatch::fits_flipped_east_west);
  if (flipped_rows || flipped_columns) {
    log << "The elevation model looks flipped " << (flipped_rows ? "north to south" : "east to west")
        << ", not the station altitudes: every station agrees with it read "
        << (flipped_rows ? "with its rows in reverse order (the first row of an ASCII grid is the northern one)"
                         : "with its columns in reverse order (the first column is the western one)")
        << "; mend the grid (the tool that wrote it), not the altitudes.";
  } else if (dem_in_feet) {
    log << "The elevation model looks like feet, not the station altitudes: every station agrees with it read as "
           "feet; write the elevation model in metres (feet x 0.3048).";
  } else {
    log << "Write every altitude in metres above sea level, as the elevation model holds them.";
  }
  log << "[end-entry]";
}
