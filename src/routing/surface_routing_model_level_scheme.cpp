// Flow-path method 6: water levels from an implicit scheme over the four faces of every cell.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "framework/row_bounds.h"
#include "routing/surface_routing_model.h"

namespace {

bool Defined(const Matrix* grid, long row, long column, double nodata) {
  return grid && (*grid)[row][column] != nodata;
}

void AtomicMax(std::atomic<double>& target, double value) {
  double current = target.load(std::memory_order_relaxed);
  while (value > current && !target.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

bool surfaceroutingclass::IsLandCell(long row, long column) const {
  return !Defined(RiverWidth, row, column, nodata) || !Defined(RiverDepth, row, column, nodata);
}

bool surfaceroutingclass::ExcludedNeighbour(long row, long column, long nrow, long ncol) const {
  if (nrow < 1 || nrow > nrows || ncol < 1 || ncol > ncols) return true;
  const double zone = (*ZoneGrid)[nrow][ncol];
  if (zone == nodata) return true;
  return FlowControlParameter == 3 && zone != (*ZoneGrid)[row][column];
}

double surfaceroutingclass::FaceValue(long row, long column) const {
  const double m = ManningCoeff[row][column];
  if (IsRiverCell(row, column)) return m;
  return (Head[row][column] - (*Elevation)[row][column]) * m;
}

void surfaceroutingclass::ComputeFaceConductances() {
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
#pragma omp parallel for schedule(runtime)
  for (long r = first; r <= last; ++r) {
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c)) {
        RoughnessX[r][c] = RoughnessY[r][c] = 0;
        continue;
      }
      const double h = Head[r][c];
      double u = FaceValue(r, c);
      const bool east = c < ncols && !ExcludedNeighbour(r, c, r, c + 1);
      const bool south = r < nrows && !ExcludedNeighbour(r, c, r + 1, c);
      double v = east ? FaceValue(r, c + 1) : 0;
      double a = south ? FaceValue(r + 1, c) : 0;
      // Upwind: a dry face takes the value of the wet side the water comes from.
      if (u <= 0 && v > 0 && east && Head[r][c + 1] > h) u = ManningCoeff[r][c] > 0 ? v : 0;
      if (v <= 0 && east && u > 0) v = Head[r][c + 1] < h && ManningCoeff[r][c + 1] > 0 ? u : 0;
      if (a <= 0 && south && u > 0) a = Head[r + 1][c] < h && ManningCoeff[r + 1][c] > 0 ? u : 0;
      RoughnessX[r][c] = u + v > 0 ? 2 * u * v / (u + v) : 0;
      RoughnessY[r][c] = u + a > 0 ? 2 * u * a / (u + a) : 0;
    }
  }
}

surfaceroutingclass::EffectiveLevel surfaceroutingclass::EffectiveNeighbour(long row, long column, long nrow,
                                                                            long ncol) const {
  const double h = Head[row][column];
  const double z = (*Elevation)[row][column];
  if (nrow < 1 || nrow > nrows || ncol < 1 || ncol > ncols) return {h, h - z};
  if (IsRiverCell(nrow, ncol)) return {z, 0};
  const double hn = Head[nrow][ncol];
  const double zn = (*Elevation)[nrow][ncol];
  const double dn = hn - zn;
  if (h < zn) return {h + dn, dn};
  return {std::max(z, hn), z > hn ? 0 : dn};
}

surfaceroutingclass::FaceCoefficients surfaceroutingclass::FacesOf(long row, long column) const {
  FaceCoefficients f;
  const double dx = CellSizeXOf(row, column);
  const double dy = CellSizeYOf(row, column);
  const double west = column > 1 ? RoughnessX[row][column - 1] : 0;
  const double east = column < ncols ? RoughnessX[row][column] : 0;
  const double north = row > 1 ? RoughnessY[row - 1][column] : 0;
  const double south = row < nrows ? RoughnessY[row][column] : 0;
  f.any = west > 0 || east > 0 || north > 0 || south > 0;
  f.n = row > 1 ? dx / dy * RoughnessY[row - 1][column] : RoughnessY[row][column];
  f.e = dy / dx * RoughnessX[row][column];
  f.s = dx / dy * RoughnessY[row][column];
  f.w = column > 1 ? dy / dx * RoughnessX[row][column - 1] : RoughnessX[row][column];
  return f;
}

double surfaceroutingclass::HeadSweep(double dt_s) {
  std::atomic<double> largest{0.0};
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  // Rows of one parity at a time: a row reads only rows of the other parity, which stand still
  // meanwhile, so the result does not depend on how rows are shared among threads.
  for (long parity = 0; parity <= 1; ++parity) {
#pragma omp parallel
    {
      double thread_largest = 0;
#pragma omp for schedule(runtime)
      for (long r = first; r <= last; ++r) {
        if ((r - first) % 2 != parity) continue;
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
          if (!IsActive(r, c)) continue;
          if (IsRiverCell(r, c)) {
            Head[r][c] = HeadOld[r][c] = (*Elevation)[r][c];
            continue;
          }
          if (!IsLandCell(r, c)) continue;
          const FaceCoefficients f = FacesOf(r, c);
          if (!f.any) continue;
          const double dx = CellSizeXOf(r, c);
          const double dy = CellSizeYOf(r, c);
          const double ln = EffectiveNeighbour(r, c, r - 1, c).level;
          const double le = EffectiveNeighbour(r, c, r, c + 1).level;
          const double ls = EffectiveNeighbour(r, c, r + 1, c).level;
          const double lw = EffectiveNeighbour(r, c, r, c - 1).level;
          const double storage = dx * dy / dt_s;
          const double h_new = (ln * f.n + le * f.e + ls * f.s + lw * f.w + storage * HeadOld[r][c]) /
                               (f.n + f.e + f.s + f.w + storage);
          thread_largest = std::max(thread_largest, std::fabs(h_new - Head[r][c]));
          Head[r][c] = h_new;
        }
      }
      AtomicMax(largest, thread_largest);
    }
  }
  return largest.load();
}

void surfaceroutingclass::UpdateFlowState() {
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
#pragma omp parallel for schedule(runtime)
  for (long r = first; r <= last; ++r) {
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c) || !IsLandCell(r, c)) continue;
      double* v = Velocity[r][c];
      double* q = Fluxes[r][c];
      for (int k = 0; k <= 8; ++k) v[k] = q[k] = 0;
      const FaceCoefficients f = FacesOf(r, c);
      if (!f.any) continue;
      const double dx = CellSizeXOf(r, c);
      const double dy = CellSizeYOf(r, c);
      const double h = Head[r][c];
      const double d = h - (*Elevation)[r][c];
      const EffectiveLevel n = EffectiveNeighbour(r, c, r - 1, c);
      const EffectiveLevel e = EffectiveNeighbour(r, c, r, c + 1);
      const EffectiveLevel s = EffectiveNeighbour(r, c, r + 1, c);
      const EffectiveLevel w = EffectiveNeighbour(r, c, r, c - 1);
      q[1] = f.n * dx * (n.level - h) / dy;
      q[3] = f.e * dy * (h - e.level) / dx;
      q[5] = f.s * dx * (h - s.level) / dy;
      q[7] = f.w * dy * (w.level - h) / dx;
      const auto velocity = [&](double flux, double coefficient, bool inside, double depth, double width) {
        const double m = (depth + d) / 2;
        return coefficient > 0 && inside && m != 0 ? flux / (m * width) : 0.0;
      };
      v[1] = velocity(q[1], f.n, r > 1, n.depth, dx);
      v[3] = velocity(q[3], f.e, c < ncols, e.depth, dy);
      v[5] = velocity(q[5], f.s, r < nrows, s.depth, dx);
      v[7] = velocity(q[7], f.w, c > 1, w.depth, dy);
      const auto magnitude = [](const double* x) {
        const double ns = 0.5 * (std::fabs(x[1]) + std::fabs(x[5]));
        const double ew = 0.5 * (std::fabs(x[3]) + std::fabs(x[7]));
        return std::sqrt(ns * ns + ew * ew);
      };
      v[0] = magnitude(v);
      q[0] = magnitude(q);
    }
  }
  // Cells with both river grids defined take the flows through their faces from the land cells
  // around them; values of other such cells are not read, as they change in this same pass.
#pragma omp parallel for schedule(runtime)
  for (long r = first; r <= last; ++r) {
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c) || IsLandCell(r, c)) continue;
      double* v = Velocity[r][c];
      double* q = Fluxes[r][c];
      for (int k = 0; k <= 8; ++k) v[k] = q[k] = 0;
      static constexpr int kFaces[4] = {1, 3, 5, 7};
      for (const int j : kFaces) {
        const long nr = r + kDirectionRow[j];
        const long nc = c + kDirectionColumn[j];
        if (ExcludedNeighbour(r, c, nr, nc) || !IsLandCell(nr, nc)) continue;
        const int opposite = OppositeDirection(j);
        const double flux = Fluxes[nr][nc][opposite];
        q[j] = flux == nodata ? 0 : flux;
        v[j] = Velocity[nr][nc][opposite];
      }
      const double ns = std::fabs(q[1]) + std::fabs(q[5]);
      const double ew = std::fabs(q[3]) + std::fabs(q[7]);
      q[0] = std::sqrt(ns * ns + ew * ew);
      const double vns = std::fabs(v[1]) + std::fabs(v[5]);
      const double vew = std::fabs(v[3]) + std::fabs(v[7]);
      v[0] = std::sqrt(vns * vns + vew * vew);
    }
  }
}
