#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/matrix.h"
#include "framework/value_range.h"

class DiagnosticsLog;

// The values of the grids a user gives ([standard_grids], [variable_grids]) judged by the rows of
// section "grids" of the table of units and ranges, under their data-set names.

// The row that judges the cells of a grid of data-set name: "gw_k_x_2" takes "gw_k_x_<k>",
// "leaf_area_index1" "leaf_area_index<k>"; nullptr for a grid without a row (codes, states the
// model writes itself, names it does not know).
const ValueRange* GridValueRangeOf(std::string_view data_set_name);

// A grid as set-up holds it: the cells of rows 1..rows and columns 1..columns under a cell of
// the zone grid that is not nodata are judged; nodata cells are no values.
struct JudgedGrid {
  const Matrix* grid = nullptr;
  const Matrix* zone = nullptr;
  int rows = 0;
  int columns = 0;
  double nodata = 0;
  std::string file_name;
  std::string data_set_name;
  // Created with readcode = 0: every cell holds default_value, which the message names.
  bool created = false;
  double default_value = 0;
  // The elevation model (m a.s.l.), for the fixed heads of the groundwater model; may be null.
  const Matrix* ground = nullptr;
  // The zone grid's cell size, m (0: unknown), for the river widths.
  double cell_size_m = 0;
  // The depth of the soil column of a cell (row, column), m, or NaN where unknown; for the drains.
  std::function<double(long, long)> column_depth_m;
};

// Judges the grid by its row. A value outside what any basin holds stops the run with a FATAL
// entry naming the file, the data-set name, the count of such cells and the first (row, column)
// with its value and the likely unit slip, code 22; values that are only unusual give ONE
// WARNING for the grid with their count and the first. Grids whose bound follows from other
// inputs (a fixed head against the ground, a drain against the soil column, a river against its
// cell) get one WARNING
// more where they stray from it. A grid without a row is passed over.
void RequireGridValuesInRange(DiagnosticsLog& log, const JudgedGrid& g);
