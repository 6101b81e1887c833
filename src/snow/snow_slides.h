#pragma once

#include "framework/matrix.h"
#include "framework/row_bounds.h"

// Snow slides: part of the snow of steep cells moves to the neighbours of the same zone, in the
// order of rising elevation, so that snow a neighbour cannot hold travels on in the same step.
// The pass depends on the order of the cells and runs on one thread.
namespace snow {

// A snow pack held in three grids of snow water equivalent, mm.
struct PackGrids {
  Matrix* solid = nullptr;
  Matrix* liquid = nullptr;
  Matrix* total = nullptr;
  bool Exists() const { return total != nullptr; }
};

// Everything the slide pass reads and writes. Rows 1..nrows, columns 1..ncols.
struct SlideGrids {
  long nrows = 0, ncols = 0;
  double nodata = -9999;
  const Matrix* zones = nullptr;    // zone grid: nodata outside the domain
  const RowBounds* bounds = nullptr;
  const Matrix* slope = nullptr;    // "slope_angle", degrees
  const Matrix* shares[4] = {};     // "slidefraction1".."slidefraction4": north, west, east, south
  const Matrix* max_deposition = nullptr;  // mm a cell takes up from slides in one step
  const Matrix* order_row = nullptr;       // "elev_order_row"
  const Matrix* order_col = nullptr;       // "elev_order_col"
  Matrix* input_mass = nullptr;   // snow mobilised in the cell, mm
  Matrix* mobile_mass = nullptr;  // snow passing through or resting in the cell, mm
  Matrix* deposition = nullptr;   // snow deposited in the cell, mm
  PackGrids pack;                 // the cell's own pack
  PackGrids glacier_pack;         // the pack on the glacierized part (may not exist)
  const Matrix* glacier_fraction = nullptr;  // glacierized fraction of the cell (may not exist)
};

// The largest deposition from slides, mm per step, of a cell of slope_deg degrees:
// max_factor * (1 - slope / max_slope), negative above max_slope; 0 when max_slope is 0.
double MaxDepositionAt(double slope_deg, double max_slope_deg, double max_factor);

// Writes into order_row/order_col, at the k-th domain cell in row-major order, the row and column
// of the k-th domain cell by rising elevation (equal elevations keep their row-major order);
// nodata outside the domain. zones and elevation cover rows 1..nrows.
void BuildElevationOrder(const Matrix& zones, const Matrix& elevation, long nrows, long ncols, double nodata,
                         Matrix& order_row, Matrix& order_col);

// One slide pass: reset of the three slide grids, the traversal in elevation order, and the
// deposition of what arrived (deposition + mobile mass) into the packs. min_slope_deg: slope from
// which snow slides; mass_fraction: share of the pack that slides. The snow of the domain, each
// pack weighted with its share of the cell, is conserved.
void SlideSnow(const SlideGrids& g, double min_slope_deg, double mass_fraction);

}  // namespace snow
