#pragma once

#include <string>

#include "framework/matrix.h"

class DiagnosticsLog;

// A grid that gives every cell of the basin a value it is computed with (elevation, soil type,
// land use, ponding storage, ...) must hold one under every active cell of the zone grid: a
// nodata value there would enter the computation as a number (-9999 m of elevation).
//
// Looks at rows 1..rows, columns 1..columns of grid where the zone grid is not nodata. A nodata
// cell there stops the run with a FATAL entry naming the grid (file and data-set name), the
// number of such cells and the first of them (row from the top, column from the left, both from
// 1), code 25 (as a hole that fill code 1 cannot fill). Rows absent from either grid are passed
// over. Grids read with fill code 1 or 2 were filled by the reader, which logs the count.
void RequireValuesUnderActiveCells(DiagnosticsLog& log, const Matrix& grid, const Matrix& zone, int rows,
                                   int columns, double nodata, const std::string& file_name,
                                   const std::string& data_set_name, const std::string& zone_file_name);
