#pragma once

#include <vector>

#include "framework/matrix.h"

class DiagnosticsLog;

// Bicubic spline interpolation of station values given on a mesh (see StationMesh) onto the model
// grid, in two stages: a natural cubic spline along every mesh column over y gives the values at
// the rows of a spline grid of the model cell size; along every such row a natural cubic spline
// over the columns' x positions gives the values in the cells. The spline grid is evaluated only
// in a window around the domain and there only where a model cell falls. No extrapolation: cells
// outside the mesh get the grid's nodata value.
//
// Coordinates are those of the anisotropy frame (m). Node matrices have rows 1..nodesPerColumn
// (row 1 the top of a column) and columns 1..columnCount.
class TSplines {
 public:
  // A node value or second derivative not above kNodeNodata + 0.01 is missing.
  static constexpr double kNodeNodata = -9999;

  // node_x, node_y: node coordinates; cell_x, cell_y: cell coordinates of the model grid in the
  // frame (nodata outside the domain); lowest_x, lowest_y: the lowest node of the first column;
  // origin: lower-left corner of the model grid; angle: of the frame, radians; zone_grid (may be
  // null): a cell belongs to the domain when its value is above grid_nodata + 0.01. The references
  // must outlive the object.
  TSplines(DiagnosticsLog* log, const Matrix& node_x, const Matrix& node_y, const Matrix& cell_x, const Matrix& cell_y,
           long nodes_per_column, double lowest_x, double lowest_y, double spacing_x, double spacing_y,
           double node_nodata, double origin_x, double origin_y, double cell_size, long column_count, long grid_rows,
           long grid_cols, double grid_nodata, double angle, int refinement, int extra_points,
           const Matrix* zone_grid);

  // Turns (x, y) about the grid origin by -angle (the rule of the anisotropy frame).
  void RotatePoint(double& x, double& y, double angle) const;
  // Second derivatives y2[lo..hi] of the cubic spline through (x[i], y[i]), i = lo..hi; a slope
  // above 9.9e29 at an end makes it natural. The abscissae may run either way. Two equal
  // abscissae stop the run with code 82.
  void SecondDerivatives(double slope_start, double slope_end, const double* x, const double* y, long lo, long hi,
                         double* y2);
  // The spline value at x over xs, ys, y2 [1..n] (entry n + 1 holds a missing value), or missing
  // when x lies outside xs[1] .. xs[n] or a value or derivative of its interval is not above
  // threshold + 0.01. klo and khi carry the interval search over from call to call. Two equal
  // abscissae of the interval stop the run with code 82.
  double Evaluate1D(double x, double threshold, double missing, const double* xs, const double* ys, long& klo,
                    long& khi, const double* y2, long n) const;
  // Second derivatives along every mesh column of the node values (missing nodes split a column
  // into runs; their second derivative is missing).
  void PrepareColumns(const Matrix& values, Matrix& y2);
  // Fills the rows of target that lie in 1..grid rows: the spline value in every domain cell of
  // the window, the grid nodata value elsewhere.
  void InterpolateGrid(const Matrix& values, const Matrix& y2, Matrix& target);

  long SplineRows() const { return splineRows; }
  long SplineCols() const { return splineCols; }
  double Xmin() const { return xmin; }
  double Ymin() const { return ymin; }

 private:
  // Spline row and column of a cell at (cx, cy); false when outside the spline grid.
  bool SplineCell(double cx, double cy, long& row, long& col) const;
  bool InDomain(long row, long col) const;
  void ComputeGridWindow();
  void MarkNeededCells();
  void CopyWindowToGrid(Matrix& target) const;
  bool InWindow(long row, long col) const {
    return row >= windowFirstRow && row <= windowLastRow && col >= windowFirstCol && col <= windowLastCol;
  }
  [[noreturn]] void EqualAbscissae(double x1, long i1, double x2, long i2) const;

  DiagnosticsLog* log_;
  const Matrix& nodeX;
  const Matrix& nodeY;
  const Matrix& cellX;
  const Matrix& cellY;
  const Matrix* zoneGrid;
  long nodesPerColumn;
  long columnCount;
  double spacingY;
  double nodeNodata;
  double originX;
  double originY;
  double splineCellSize;  // m
  long gridRows;
  long gridCols;
  double gridNodata;
  double sinAngle = 0;
  double cosAngle = 1;
  double lowestY = 0;  // turned y of the lowest node of the first column
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  long splineRows = 0;
  long splineCols = 0;
  long windowFirstRow = 0, windowLastRow = -1, windowFirstCol = 0, windowLastCol = -1;
  std::vector<char> neededCell;  // over the window, (row - first row) * width + (col - first col)
  Matrix windowValue;            // rows of the window, columns 0..last window column
  Matrix columnValue;            // spline rows 1..splineRows + 2, mesh columns 1..columnCount + 2
  Matrix columnY;
  Matrix columnX;
  // One-dimensional work arrays, entries 1..max(nodesPerColumn, columnCount) + 1.
  std::vector<double> workX, workY, workY2, workU;
};
