#pragma once

#include <string>

#include "framework/matrix.h"
#include "framework/value_range.h"

class DiagnosticsLog;

// Values of the model's grids that no basin can hold, and grid geometries that cannot be metres.

// Elevation of a cell in m: from below the Dead Sea shore (-430 m) to above Mount Everest (8849 m),
// the row "elevation" of the range table, whose slips (feet, dm, cm) the message names.
inline const double kLowestElevation_m = ValueRangeOf("[elevation_model]", "elevation").lowest;
inline const double kHighestElevation_m = ValueRangeOf("[elevation_model]", "elevation").highest;
// The value SRTM elevation models give their voids.
inline constexpr double kSrtmVoid = -32768;

// Looks at the cells of grid (an elevation model, m) where the zone grid is not nodata, rows
// 1..rows and columns 1..columns; nodata cells there are another check's concern. Values outside
// kLowestElevation_m .. kHighestElevation_m stop the run with a FATAL entry naming the grid (file
// and data-set name), the number of such cells, the first few with their values and the likely
// slip (SRTM voids or another nodata value than the header's, feet, centimetres), code 22.
void RequireElevationsInRange(DiagnosticsLog& log, const Matrix& grid, const Matrix& zone, int rows, int columns,
                              double nodata, const std::string& file_name, const std::string& data_set_name);

// A cell size below this (m) is no grid of a hydrological model in metres: a grid of degrees.
inline constexpr double kSmallestProjectedCell_m = 0.1;

// True when a grid of columns x rows cells of cell_size with its lower-left corner at xll, yll
// lies wholly within longitudes -180 .. 180 and latitudes -90 .. 90 with cells smaller than 1:
// then its coordinates are most likely degrees.
bool LooksGeographic(int columns, int rows, double xll, double yll, double cell_size);

// Checks the geometry of the model grid, read from the zone grid file_name: a grid that looks
// geographic with cells below kSmallestProjectedCell_m stops the run with a FATAL entry naming
// the file and what was seen, code 22; with larger cells it gets one WARNING. A grid in metres
// with cells below the usual range of the cell size (the range table) gets one WARNING naming
// the reading in km.
void RequireProjectedGrid(DiagnosticsLog& log, const std::string& file_name, int columns, int rows, double xll,
                          double yll, double cell_size);
