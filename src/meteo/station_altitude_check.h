#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"
#include "meteo/station_view.h"

class DiagnosticsLog;

// Whether the altitudes of the stations of one station file (its line 2) agree with the elevation
// model where the stations stand, checked once at set-up. An altitude in feet, or the altitude of
// another station, moves the values of the methods that correct by elevation by hundreds of metres
// of lapse rate, and the run would go on without a word.
//
// A station inside the grid is compared with the elevation model over its own cell and the eight
// cells around it (the cells that hold no elevation left out): within a cell the ground lies
// between its neighbours' heights, so the station's altitude may lie anywhere in their range and
// kAltitudeMargin beyond it (a summit station above cells that average its slopes). An altitude
// further off is a mismatch. Stations outside the grid, or whose cells hold no elevation, are not
// checked.
struct StationAltitudeInput {
  std::string interpolator;           // the interpolator's name
  std::string file_name;              // the station file as opened
  StationView stations;               // x, y (m) and altitude (m) of stations 1..count
  const Matrix* elevation = nullptr;  // the elevation model (m), rows 1..rows, columns 1..columns
  long rows = 0;
  long columns = 0;
  double xll = 0;  // lower left corner of the grid (m)
  double yll = 0;
  double cellsize = 0;  // m
  double nodata = -9999;
};

// Metres by which a station's altitude may lie outside the range of the elevation model around it.
inline constexpr double kAltitudeMargin = 300;

struct StationAltitudeMismatch {
  int station = 0;  // 1..count
  long row = 0;     // its cell (row 1 is the northern row)
  long column = 0;
  double altitude = 0;  // m, from the station file
  double cell = 0;      // m, the elevation model at its cell (nodata when only neighbours hold one)
  double lowest = 0;    // m, the range of the elevation model over the cell and its neighbours
  double highest = 0;
  // Whether the altitude fits the elevation model mirrored north to south, or east to west.
  bool fits_flipped_north_south = false;
  bool fits_flipped_east_west = false;
};

// The stations of the file whose altitude lies more than kAltitudeMargin outside the range of the
// elevation model around them.
std::vector<StationAltitudeMismatch> FindStationAltitudeMismatches(const StationAltitudeInput& in);

// One WARNING for the file naming every mismatch with both values, when there are any.
void WarnOfStationAltitudes(DiagnosticsLog& log, const StationAltitudeInput& in);
