#pragma once

#include <string>

#include "framework/matrix.h"

// A zone grid written with 0 instead of its nodata value outside the basin: 0 is a subbasin code,
// so those cells belong to the basin, and every other grid holds nodata under them. The grid that
// reports the nodata is not at fault then; this names the zone grid's cells as the cause.
//
// When the zone grid (rows 1..rows, columns 1..columns that it holds) has the code 0 at (row,
// column), returns the cause: "the zone grid <file> holds the subbasin code 0 in <n> cells (...)"
// with the nodata value to write there instead; otherwise an empty text.
std::string ZoneCodeZeroCause(const Matrix& zone, int rows, int columns, long row, long column, double nodata,
                              const std::string& zone_file_name);
