// Bicubic spline interpolation from the station mesh onto the model grid.
#include "meteo/splines.h"

#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "meteo/anisotropy_frame.h"

namespace {

// A slope above this at an end of a spline makes that end natural.
constexpr double kNaturalEnd = 9.9e29;

}  // namespace

TSplines::TSplines(DiagnosticsLog* log, const Matrix& node_x, const Matrix& node_y, const Matrix& cell_x,
                   const Matrix& cell_y, long nodes_per_column, double lowest_x, double lowest_y, double /*spacing_x*/,
                   double spacing_y, double node_nodata, double origin_x, double origin_y, double cell_size,
                   long column_count, long grid_rows, long grid_cols, double grid_nodata, double angle,
                   int refinement, int /*extra_points*/, const Matrix* zone_grid)
    : log_(log),
      nodeX(node_x),
      nodeY(node_y),
      cellX(cell_x),
      cellY(cell_y),
      zoneGrid(zone_grid),
      nodesPerColumn(nodes_per_column),
      columnCount(column_count),
      spacingY(spacing_y),
      nodeNodata(node_nodata),
      originX(origin_x),
      originY(origin_y),
      splineCellSize(cell_size / std::max(refinement, 1)),
      gridRows(grid_rows),
      gridCols(grid_cols),
      gridNodata(grid_nodata) {
  const long P = nodesPerColumn;
  const long C = columnCount;
  // 1. Extent of the mesh: the first and last column in x, the bottom and top row in y.
  xmin = xmax = lowest_x;
  ymin = ymax = lowest_y;
  if (P >= 1 && C >= 1) {
    xmin = nodeX[1][1];
    xmax = nodeX[1][C];
    ymin = nodeY[P][1];
    ymax = nodeY[1][1];
    for (long j = 1; j <= P; ++j) {
      xmin = std::min(xmin, nodeX[j][1]);
      xmax = std::max(xmax, nodeX[j][C]);
    }
    for (long c = 1; c <= C; ++c) {
      ymin = std::min(ymin, nodeY[P][c]);
      ymax = std::max(ymax, nodeY[1][c]);
    }
  }
  // 2. The spline grid.
  splineRows = static_cast<long>(std::trunc((ymax - ymin) / splineCellSize + 0.49999)) + 1;
  splineCols = static_cast<long>(std::trunc((xmax - xmin) / splineCellSize + 0.49999)) + 1;
  // 3. to 5. The window around the domain and the cells needed in it.
  ComputeGridWindow();
  if (windowFirstRow <= windowLastRow) {
    windowValue = Matrix(windowFirstRow, windowLastRow, windowLastCol);
    windowValue.Fill(gridNodata);
    neededCell.assign(
        static_cast<std::size_t>(windowLastRow - windowFirstRow + 1) * (windowLastCol - windowFirstCol + 1), 0);
  }
  MarkNeededCells();
  // 6. Stage matrices and work arrays.
  columnValue = Matrix(1, splineRows + 2, C + 2);
  columnY = Matrix(1, splineRows + 2, C + 2);
  columnX = Matrix(1, splineRows + 2, C + 2);
  const std::size_t work = static_cast<std::size_t>(std::max(P, C)) + 2;
  workX.assign(work, 0);
  workY.assign(work, 0);
  workY2.assign(work, 0);
  workU.assign(work, 0);
  sinAngle = std::sin(angle);
  cosAngle = std::cos(angle);
  double lx = lowest_x;
  double ly = lowest_y;
  RotatePoint(lx, ly, angle);
  lowestY = ly;
}

void TSplines::RotatePoint(double& x, double& y, double turn) const {
  double fx, fy;
  AnisotropyFrame(originX, originY, turn).Rotate(x, y, fx, fy);
  x = fx;
  y = fy;
}

bool TSplines::SplineCell(double cx, double cy, long& row, long& col) const {
  const double di = std::trunc((cy - ymin) / splineCellSize + 0.4999);
  const double dj = std::trunc((cx - xmin) / splineCellSize) + 1;
  const double r = static_cast<double>(splineRows) - di;
  if (!(r >= 1 && r <= static_cast<double>(splineRows) && dj >= 1 && dj <= static_cast<double>(splineCols)))
    return false;
  row = static_cast<long>(r);
  col = static_cast<long>(dj);
  return true;
}

bool TSplines::InDomain(long row, long col) const {
  if (row < cellX.FirstRow() || row > cellX.LastRow() || row < cellY.FirstRow() || row > cellY.LastRow()) return false;
  if (col > cellX.LastColumn() || col > cellY.LastColumn()) return false;
  const double limit = gridNodata + 0.01;
  if (zoneGrid) {
    if (row < zoneGrid->FirstRow() || row > zoneGrid->LastRow() || col > zoneGrid->LastColumn()) return false;
    if (!((*zoneGrid)[row][col] > limit)) return false;
  }
  return cellX[row][col] > limit && cellY[row][col] > limit;
}

void TSplines::ComputeGridWindow() {
  windowFirstRow = splineRows;
  windowLastRow = 1;
  windowFirstCol = splineCols;
  windowLastCol = 1;
  bool any = false;
  for (long i = 1; i <= gridRows; ++i) {
    for (long j = 1; j <= gridCols; ++j) {
      long r, c;
      if (!InDomain(i, j) || !SplineCell(cellX[i][j], cellY[i][j], r, c)) continue;
      any = true;
      windowFirstRow = std::min(windowFirstRow, r);
      windowLastRow = std::max(windowLastRow, r);
      windowFirstCol = std::min(windowFirstCol, c);
      windowLastCol = std::max(windowLastCol, c);
    }
  }
  if (!any) {
    windowFirstRow = windowFirstCol = 1;
    windowLastRow = windowLastCol = 0;
    return;
  }
  if (windowFirstRow > 1) --windowFirstRow;
  if (windowLastRow < splineRows) ++windowLastRow;
  if (windowFirstCol > 1) --windowFirstCol;
  if (windowLastCol < splineCols) ++windowLastCol;
}

void TSplines::MarkNeededCells() {
  const long width = windowLastCol - windowFirstCol + 1;
  for (long i = 1; i <= gridRows; ++i) {
    for (long j = 1; j <= gridCols; ++j) {
      long r, c;
      if (!InDomain(i, j) || !SplineCell(cellX[i][j], cellY[i][j], r, c) || !InWindow(r, c)) continue;
      neededCell[static_cast<std::size_t>((r - windowFirstRow) * width + (c - windowFirstCol))] = 1;
    }
  }
}

void TSplines::EqualAbscissae(double x1, long i1, double x2, long i2) const {
  *log_ << "FATAL: The two input coordinates " << x1 << " (index " << i1 << ") \nand " << x2 << " (index " << i2
        << ") for the 1-D-Splineevaluation are the same!\n"
        << "[end-entry]";
  throw 82;
}

void TSplines::SecondDerivatives(double slope_start, double slope_end, const double* x, const double* y, long lo,
                                 long hi, double* y2) {
  if (hi < lo) return;
  for (long i = lo; i < hi; ++i) {
    if (x[i + 1] == x[i]) EqualAbscissae(x[i], i, x[i + 1], i + 1);
  }
  // The mesh sizes the work array; a longer run handed in from outside grows it.
  if (static_cast<long>(workU.size()) <= hi) workU.resize(static_cast<std::size_t>(hi) + 1, 0);
  double* u = workU.data();
  if (hi == lo) {
    y2[lo] = 0;
    return;
  }
  if (slope_start > kNaturalEnd) {
    y2[lo] = 0;
    u[lo] = 0;
  } else {
    y2[lo] = -0.5;
    u[lo] = (3 / (x[lo + 1] - x[lo])) * ((y[lo + 1] - y[lo]) / (x[lo + 1] - x[lo]) - slope_start);
  }
  for (long i = lo + 1; i <= hi - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2;
    y2[i] = (sig - 1) / p;
    u[i] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) / (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  if (slope_end > kNaturalEnd) {
    y2[hi] = 0;
  } else {
    const double un = (3 / (x[hi] - x[hi - 1])) * (slope_end - (y[hi] - y[hi - 1]) / (x[hi] - x[hi - 1]));
    y2[hi] = (un - 0.5 * u[hi - 1]) / (0.5 * y2[hi - 1] + 1);
  }
  for (long k = hi - 1; k >= lo; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

double TSplines::Evaluate1D(double x, double threshold, double missing, const double* xs, const double* ys, long& klo,
                            long& khi, const double* y2, long n) const {
  klo = std::clamp(klo, 0L, std::max(n, 0L));
  while (klo >= 1 && xs[klo] > x) --klo;
  while (klo < n && xs[klo + 1] <= x) ++klo;
  // The last abscissa itself belongs to the last interval.
  if (klo == n && n >= 2 && xs[n] == x) klo = n - 1;
  khi = klo + 1;
  while (khi >= 1 && khi <= n && xs[khi] < x) ++khi;
  const double limit = threshold + 0.01;
  if (klo < 1 || klo > n || khi < 2 || khi > n + 1) return missing;
  if (ys[klo] < limit || ys[khi] < limit || y2[klo] < limit || y2[khi] < limit) return missing;
  const double h = xs[khi] - xs[klo];
  if (h == 0) EqualAbscissae(xs[klo], klo, xs[khi], khi);
  const double A = (xs[khi] - x) / h;
  const double B = (x - xs[klo]) / h;
  return A * ys[klo] + B * ys[khi] + ((A * A * A - A) * y2[klo] + (B * B * B - B) * y2[khi]) * (h * h) / 6;
}

void TSplines::PrepareColumns(const Matrix& values, Matrix& y2) {
  const long P = nodesPerColumn;
  const double limit = nodeNodata + 0.01;
  double* x = workX.data();
  double* y = workY.data();
  double* d2 = workY2.data();
  for (long c = 1; c <= columnCount; ++c) {
    for (long j = 1; j <= P; ++j) {
      x[j] = nodeY[j][c];
      y[j] = values[j][c];
      d2[j] = nodeNodata;
    }
    // Runs of nodes with values, each a spline of its own.
    for (long lo = 1; lo <= P;) {
      if (!(y[lo] > limit)) {
        ++lo;
        continue;
      }
      long hi = lo;
      while (hi + 1 <= P && y[hi + 1] > limit) ++hi;
      SecondDerivatives(1e30, 1e30, x, y, lo, hi, d2);
      lo = hi + 1;
    }
    for (long j = 1; j <= P; ++j) y2[j][c] = d2[j];
  }
}

void TSplines::InterpolateGrid(const Matrix& values, const Matrix& y2, Matrix& target) {
  const long P = nodesPerColumn;
  const long C = columnCount;
  const double limit = nodeNodata + 0.01;
  double* xs = workX.data();
  double* ys = workY.data();
  double* d2 = workY2.data();

  // First stage: along every mesh column, from the bottom up, at the y of every spline row.
  for (long c = 1; c <= C; ++c) {
    for (long k = 1; k <= P; ++k) {
      const long j = P + 1 - k;
      xs[k] = nodeY[j][c] > -9999 ? nodeY[j][c] : lowestY + static_cast<double>(k - 1) * spacingY;
      ys[k] = values[j][c];
      d2[k] = y2[j][c];
    }
    xs[P + 1] = 0;
    ys[P + 1] = nodeNodata;
    d2[P + 1] = nodeNodata;
    long upper = 1;  // the node pair (upper, upper + 1), counted from the top
    long klo = 1, khi = 2;
    for (long r = 1; r <= splineRows; ++r) {
      const double y = ymin + static_cast<double>(splineRows - r) * splineCellSize;
      columnY[r][c] = y;
      if (P >= 2) {
        if (y < nodeY[upper + 1][c] && upper + 1 != P) ++upper;
        const double y1 = nodeY[upper][c];
        const double y2n = nodeY[upper + 1][c];
        const double x1 = nodeX[upper][c];
        const double x2 = nodeX[upper + 1][c];
        columnX[r][c] = y2n != y1 ? x1 + (x2 - x1) * (y - y1) / (y2n - y1) : x1;
      } else {
        columnX[r][c] = P == 1 ? nodeX[1][c] : 0;
      }
      columnValue[r][c] = r >= windowFirstRow && r <= windowLastRow
                              ? Evaluate1D(y, nodeNodata, nodeNodata, xs, ys, klo, khi, d2, P)
                              : nodeNodata;
    }
  }

  // Second stage: along every spline row of the window, over the columns' x positions.
  const long width = windowLastCol - windowFirstCol + 1;
  for (long r = windowFirstRow; r <= windowLastRow; ++r) {
    for (long c = 1; c <= C; ++c) {
      xs[c] = columnX[r][c];
      ys[c] = columnValue[r][c];
      d2[c] = nodeNodata;
    }
    xs[C + 1] = 0;
    ys[C + 1] = nodeNodata;
    d2[C + 1] = nodeNodata;
    for (long lo = 1; lo <= C;) {
      if (!(ys[lo] > limit)) {
        ++lo;
        continue;
      }
      long hi = lo;
      while (hi + 1 <= C && ys[hi + 1] > limit) ++hi;
      SecondDerivatives(1e30, 1e30, xs, ys, lo, hi, d2);
      lo = hi + 1;
    }
    long klo = 1, khi = 2;
    double* out = windowValue[r];
    for (long j = windowFirstCol; j <= windowLastCol; ++j) {
      if (!neededCell[static_cast<std::size_t>((r - windowFirstRow) * width + (j - windowFirstCol))]) {
        out[j] = gridNodata;
        continue;
      }
      // The position of spline column j, where the cells assigned to it begin.
      const double x = xmin + static_cast<double>(j - 1) * splineCellSize;
      out[j] = Evaluate1D(x, nodeNodata, gridNodata, xs, ys, klo, khi, d2, C);
    }
  }
  CopyWindowToGrid(target);
}

void TSplines::CopyWindowToGrid(Matrix& target) const {
  const long first = std::max(target.FirstRow(), 1L);
  const long last = std::min(target.LastRow(), gridRows);
  const long columns = std::min(target.LastColumn(), gridCols);
  for (long i = first; i <= last; ++i) {
    for (long j = 1; j <= columns; ++j) {
      long r, c;
      target[i][j] = InDomain(i, j) && SplineCell(cellX[i][j], cellY[i][j], r, c) && InWindow(r, c)
                         ? windowValue[r][c]
                         : gridNodata;
    }
  }
}
