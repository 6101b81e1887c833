#pragma once

#include <string>

#include "framework/matrix.h"
#include "meteo/station_view.h"

class DiagnosticsLog;

// Whether the stations of one station file can reach the active cells of the zone grid, checked
// once at set-up: a file whose stations lie far from the basin (its x and y lines swapped, a
// coordinate system of its own) would give no value at any cell, step after step.
//
// Methods that weight the stations within a search radius (1, 3, 11): a station reaches the basin
// when some active cell lies within the radius, measured as the method measures it (in the
// anisotropy frame, the x distance stretched by the ratio). The other station methods take the
// nearest or surrounding stations at any distance: a station reaches the basin unless it lies
// farther than kFarthestStation_m outside the grid. The bound is set by the slips it is for, not
// by the size of the grid: stations in degrees on a grid in metres, in another projection (another
// UTM zone, Gauss-Krueger against UTM) or with x and y swapped lie hundreds to thousands of km
// away, while the nearest station of a basin in the sparsest networks lies within some 200 km.
//
// No station of the file reaches the basin: FATAL naming the interpolator, the file and the
// distance from the grid to the nearest station, code 49. Some stations do not: one WARNING per
// such station, naming it (its number, its name from line 5 of the file when there is one, and
// its position).
inline constexpr double kFarthestStation_m = 500000;

struct StationReachInput {
  std::string interpolator;  // the interpolator's name
  int method = 0;
  std::string file_name;  // the station file as opened
  int additional_columns = 0;
  StationView stations;            // plain positions in x, y; frame positions in rotatedX, rotatedY
  double radius_m = 0;             // search radius as the method compares it (m)
  double ratio = 1;                // anisotropy ratio: below 1 the frame positions are used
  const Matrix* cell_x = nullptr;  // cell coordinates in the frame of the method (m)
  const Matrix* cell_y = nullptr;
  const Matrix* zone = nullptr;  // the zone grid: active cells are not nodata
  long first_row = 1;
  long last_row = 0;
  int columns = 0;
  double nodata = -9999;
  // Grid rectangle (m): lower left corner, width and height (the distance of a station from the
  // grid is measured from it).
  double xll = 0;
  double yll = 0;
  double width = 0;
  double height = 0;
};

void CheckStationReach(DiagnosticsLog& log, const StationReachInput& in);

// Whether the method weights stations within a search radius.
bool UsesSearchRadius(int method);
