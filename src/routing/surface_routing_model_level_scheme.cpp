// Flow-path method 6: water levels from an implicit scheme over the four faces of every cell.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "framework/block_boundaries.h"
#include "framework/block_shares.h"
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

void surfaceroutingclass::ClassifyLevelSchemeCells() {
  const long stride = ncols + 2;
  const std::size_t cells = static_cast<std::size_t>((nrows + 2) * stride);
  if (LevelCellClass.size() != cells) {
    LevelCellClass.assign(cells, kLevelOutside);
    LevelCellSubbasin.assign(cells, 0);
  }
  const auto rows = static_cast<std::size_t>(nrows + 1);
  if (LevelRowRuns.size() != rows) {
    LevelRowRuns.assign(rows, {});
    LevelRowRivers.assign(rows, {});
    LevelRowChannels.assign(rows, {});
  }
  static constexpr std::uint8_t kOpen[4] = {kLevelOpenN, kLevelOpenE, kLevelOpenS, kLevelOpenW};
  static constexpr int kFace[4] = {1, 3, 5, 7};
  BlockShares shares = RowShares(1, nrows);
#pragma omp parallel
  for (long b = shares.Next(); b >= 0; b = shares.Next()) {
    for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
      std::uint8_t* flags = &LevelCellClass[static_cast<std::size_t>(r * stride)];
      int* subbasin = &LevelCellSubbasin[static_cast<std::size_t>(r * stride)];
      for (long c = 1; c <= ncols; ++c) {
        const bool active = IsActive(r, c);
        std::uint8_t f = active ? kLevelActive : 0;
        if (IsRiverCell(r, c)) f |= kLevelRiver;
        if (IsLandCell(r, c)) f |= kLevelLand;
        for (int k = 0; k < 4; ++k)
          if (!ExcludedNeighbour(r, c, r + kDirectionRow[kFace[k]], c + kDirectionColumn[kFace[k]])) f |= kOpen[k];
        flags[c] = f;
        subbasin[c] = active ? SubbasinOf(r, c) : 0;
      }
      // The row's runs keep their capacity from call to call.
      std::vector<SubbasinRun>& runs = LevelRowRuns[static_cast<std::size_t>(r)];
      std::vector<long>& rivers = LevelRowRivers[static_cast<std::size_t>(r)];
      std::vector<long>& channels = LevelRowChannels[static_cast<std::size_t>(r)];
      runs.clear();
      rivers.clear();
      channels.clear();
      for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
        if (!(flags[c] & kLevelActive)) continue;
        if (flags[c] & kLevelRiver) rivers.push_back(c);
        if (!(flags[c] & kLevelLand)) channels.push_back(c);
        if (runs.empty() || runs.back().subbasin != subbasin[c]) {
          runs.push_back({c, c, subbasin[c]});
        } else {
          runs.back().last = c;
        }
      }
    }
  }
}

double surfaceroutingclass::LevelSchemeRiverInflow(long row, long column, double dt_prev_s) const {
  const auto b = static_cast<std::size_t>(SubbasinOf(row, column));
  const double area = CellSizeXOf(row, column) * CellSizeYOf(row, column);
  if (RiverInflow[b] > 0)
    return ZoneWaterLoss[b] / RiverInflow[b] * std::fabs(Fluxes[row][column][0]) * 1000 * dt_prev_s / area;
  // No river cell of the subbasin received a face flow: its river cells share the loss equally.
  if (RiverCells[b] > 0) return ZoneWaterLoss[b] / RiverCells[b];
  return 0;
}

// Inlined into the sums pass, which runs it for every cell.
[[gnu::always_inline]] inline void surfaceroutingclass::CollectLevelSchemeCell(long row, long column, double dt_prev_s, bool all_cells) {
  const double z = (*Elevation)[row][column];
  const bool river = LevelClass(row, column) & kLevelRiver;
  if (river) {
    (*DirectFlow)[row][column] += LevelSchemeRiverInflow(row, column, dt_prev_s);
  } else if (all_cells) {
    (*DirectFlow)[row][column] = 0;
  }
  double& level = Head[row][column];
  if (level < z) level = z;
  if (river || all_cells) (*SurfaceStorage)[row][column] = std::max(0.0, (level - z) * 1000);
  HeadOld[row][column] = level;
}

void surfaceroutingclass::CollectLevelScheme(double dt_prev_s, bool all_cells, bool rivers_only) {
  BlockShares shares = RowShares(1, nrows);
#pragma omp parallel
  for (long b = shares.Next(); b >= 0; b = shares.Next()) {
    for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
      if (rivers_only) {
        for (const long c : LevelRowRivers[static_cast<std::size_t>(r)])
          CollectLevelSchemeCell(r, c, dt_prev_s, all_cells);
        continue;
      }
      for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c)
        if (LevelClass(r, c) & kLevelActive) CollectLevelSchemeCell(r, c, dt_prev_s, all_cells);
    }
  }
}

void surfaceroutingclass::SumLevelWater(bool after_flow, double dt_prev_s, std::vector<double>& water,
                                        bool collect_others, bool all_cells) {
  const long stride = ncols + 2;
  BlockShares shares = RowShares(1, nrows);
#pragma omp parallel
  for (long b = shares.Next(); b >= 0; b = shares.Next()) {
    for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
      const std::uint8_t* flags = &LevelCellClass[static_cast<std::size_t>(r * stride)];
      for (SubbasinRun& run : LevelRowRuns[static_cast<std::size_t>(r)]) {
        double depth_sum = 0;
        double inflow = 0;
        double river_cells = 0;
        for (long c = run.first; c <= run.last; ++c) {
          if (!(flags[c] & kLevelActive)) continue;
          const double depth = Head[r][c] - (*Elevation)[r][c];
          if (!after_flow) {
            depth_sum += depth;
            continue;
          }
          depth_sum += std::max(depth, 0.0);
          if (flags[c] & kLevelRiver) {
            river_cells += 1;
            inflow += Fluxes[r][c][0] * 1000 * dt_prev_s / (CellSizeXOf(r, c) * CellSizeYOf(r, c));
          } else if (collect_others) {
            CollectLevelSchemeCell(r, c, dt_prev_s, all_cells);
          }
        }
        run.water = depth_sum;
        run.inflow = inflow;
        run.river_cells = river_cells;
      }
    }
  }
  const double start = omp_get_wtime();
  for (long r = 1; r <= nrows; ++r) {
    for (const SubbasinRun& run : LevelRowRuns[static_cast<std::size_t>(r)]) {
      const auto b = static_cast<std::size_t>(run.subbasin);
      water[b] += run.water;
      if (!after_flow) continue;
      RiverCells[b] += run.river_cells;
      RiverInflow[b] += run.inflow;
    }
  }
  SerialSeconds += omp_get_wtime() - start;
}

void surfaceroutingclass::EnsureLevelClasses() {
  if (LevelCellClass.size() != static_cast<std::size_t>((nrows + 2) * (ncols + 2))) ClassifyLevelSchemeCells();
}

void surfaceroutingclass::FaceConductanceRow(long r) {
  const auto face_value = [&](long row, long c, std::uint8_t flags) {
    const double m = ManningCoeff[row][c];
    if (flags & kLevelRiver) return m;
    return (Head[row][c] - (*Elevation)[row][c]) * m;
  };
  for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
    const std::uint8_t flags = LevelClass(r, c);
    if (!(flags & kLevelActive)) {
      RoughnessX[r][c] = RoughnessY[r][c] = 0;
      continue;
    }
    const double h = Head[r][c];
    double u = face_value(r, c, flags);
    const bool east = c < ncols && (flags & kLevelOpenE);
    const bool south = r < nrows && (flags & kLevelOpenS);
    double v = east ? face_value(r, c + 1, LevelClass(r, c + 1)) : 0;
    double a = south ? face_value(r + 1, c, LevelClass(r + 1, c)) : 0;
    // Upwind: a dry face takes the value of the wet side the water comes from.
    if (u <= 0 && v > 0 && east && Head[r][c + 1] > h) u = ManningCoeff[r][c] > 0 ? v : 0;
    if (v <= 0 && east && u > 0) v = Head[r][c + 1] < h && ManningCoeff[r][c + 1] > 0 ? u : 0;
    if (a <= 0 && south && u > 0) a = Head[r + 1][c] < h && ManningCoeff[r + 1][c] > 0 ? u : 0;
    RoughnessX[r][c] = u + v > 0 ? 2 * u * v / (u + v) : 0;
    RoughnessY[r][c] = u + a > 0 ? 2 * u * a / (u + a) : 0;
  }
}

void surfaceroutingclass::ComputeFaceConductances() {
  EnsureLevelClasses();
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
#pragma omp parallel for schedule(runtime)
  for (long r = first; r <= last; ++r) FaceConductanceRow(r);
}

// Forced inline into the cell loops: both are asked four times per cell and pass.
[[gnu::always_inline]] inline surfaceroutingclass::EffectiveLevel surfaceroutingclass::EffectiveNeighbour(
    long row, long column, long nrow, long ncol) const {
  const double h = Head[row][column];
  const double z = (*Elevation)[row][column];
  const std::uint8_t flags = LevelClass(nrow, ncol);
  if (flags & kLevelOutside) return {h, h - z};
  if (flags & kLevelRiver) return {z, 0};
  const double hn = Head[nrow][ncol];
  const double zn = (*Elevation)[nrow][ncol];
  const double dn = hn - zn;
  if (h < zn) return {h + dn, dn};
  return {std::max(z, hn), z > hn ? 0 : dn};
}

[[gnu::always_inline]] inline surfaceroutingclass::FaceCoefficients surfaceroutingclass::FacesOf(
    long row, long column, double dx, double dy) const {
  FaceCoefficients f;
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

double surfaceroutingclass::HeadSweep(double dt_s, bool conductances) {
  EnsureLevelClasses();
  std::atomic<double> largest{0.0};
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const Matrix* size_x = CellSizeX;
  const Matrix* size_y = CellSizeY;
  // Largest level change of one row; cells of the row see the new levels of the cells west of them.
  const auto sweep_row = [&](long r) {
    double row_largest = 0;
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      const std::uint8_t flags = LevelClass(r, c);
      if (!(flags & kLevelActive)) continue;
      if (flags & kLevelRiver) {
        Head[r][c] = HeadOld[r][c] = (*Elevation)[r][c];
        continue;
      }
      if (!(flags & kLevelLand)) continue;
      const double dx = size_x ? (*size_x)[r][c] : cellsize;
      const double dy = size_y ? (*size_y)[r][c] : cellsize;
      const FaceCoefficients f = FacesOf(r, c, dx, dy);
      if (!f.any) continue;
      const double ln = EffectiveNeighbour(r, c, r - 1, c).level;
      const double le = EffectiveNeighbour(r, c, r, c + 1).level;
      const double ls = EffectiveNeighbour(r, c, r + 1, c).level;
      const double lw = EffectiveNeighbour(r, c, r, c - 1).level;
      const double storage = dx * dy / dt_s;
      const double h_new = (ln * f.n + le * f.e + ls * f.s + lw * f.w + storage * HeadOld[r][c]) /
                           (f.n + f.e + f.s + f.w + storage);
      row_largest = std::max(row_largest, std::fabs(h_new - Head[r][c]));
      Head[r][c] = h_new;
    }
    return row_largest;
  };
  // Rows are updated by colour: first the even rows (counted from the first row), reading the odd
  // rows' levels of the previous sweep, then the odd rows, reading the even rows' new levels. So the
  // result does not depend on how rows are shared among threads. Both colours are done in one
  // pass over blocks of rows: an odd row follows as soon as the even rows on both sides are done,
  // while its rows are still in the cache. Each thread sweeps its own share of the blocks first,
  // the same rows as in the other passes over the cells, and then helps with what is left of the
  // others' shares (see BlockShares). A block starts with an even row; its last row, when odd,
  // needs the first row of the next block, and whichever of the two blocks gets there second
  // sweeps it (a counter per boundary), so no thread waits for another.
  //
  // Face conductances made in the same pass: row k's read the levels of rows k and k + 1 before
  // either is swept, and the sweep of row r reads those of rows r - 1 and r. A block makes those of
  // its rows just before their even row is swept, and those of the row above it (the previous
  // block's last row, swept only after this block's first row) before its first row.
  BlockShares shares = RowShares(first, last);
  const long blocks = shares.Count();
  const auto odd = [&](long r) { return (r - first) % 2 == 1; };
  BlockBoundaries boundaries(blocks);
  // The second of blocks j and j + 1 to get to their boundary sweeps block j's odd last row.
  const auto arrive = [&](long j, double& thread_largest) {
    if (!boundaries.SecondAt(j)) return;
    thread_largest = std::max(thread_largest, sweep_row(shares.Bottom(j)));
  };
#pragma omp parallel
  {
    double thread_largest = 0;
    for (long b = shares.Next(); b >= 0; b = shares.Next()) {
      const long top = shares.Top(b);
      const long bottom = shares.Bottom(b);
      for (long r = top; r <= bottom; r += 2) {
        if (conductances) {
          if (r > first) FaceConductanceRow(r - 1);
          FaceConductanceRow(r);
        }
        thread_largest = std::max(thread_largest, sweep_row(r));
        if (r > top) {
          thread_largest = std::max(thread_largest, sweep_row(r - 1));
        } else if (b > 0) {
          arrive(b - 1, thread_largest);
        }
      }
      if (!odd(bottom)) continue;
      if (b + 1 < blocks) {
        arrive(b, thread_largest);
      } else {
        if (conductances) FaceConductanceRow(bottom);
        thread_largest = std::max(thread_largest, sweep_row(bottom));
      }
    }
    AtomicMax(largest, thread_largest);
  }
  return largest.load();
}

void surfaceroutingclass::UpdateFlowState(bool all_cells) { FlowStatePass(all_cells, false); }

double surfaceroutingclass::UpdateFlowStateStableStep() { return FlowStatePass(false, true); }

double surfaceroutingclass::LandFaceFlux(long row, long column, int j) const {
  const double dx = CellSizeX ? (*CellSizeX)[row][column] : cellsize;
  const double dy = CellSizeY ? (*CellSizeY)[row][column] : cellsize;
  const FaceCoefficients f = FacesOf(row, column, dx, dy);
  if (!f.any) return 0;
  const double h = Head[row][column];
  const long nr = row + kDirectionRow[j];
  const long nc = column + kDirectionColumn[j];
  const double level = EffectiveNeighbour(row, column, nr, nc).level;
  switch (j) {
    case 1:
      return f.n * dx * (level - h) / dy;
    case 3:
      return f.e * dy * (h - level) / dx;
    case 5:
      return f.s * dx * (h - level) / dy;
    default:
      return f.w * dy * (level - h) / dx;
  }
}

double surfaceroutingclass::FlowStatePass(bool all_cells, bool courant) {
  EnsureLevelClasses();
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const Matrix* size_x = CellSizeX;
  const Matrix* size_y = CellSizeY;
  // Fastest face velocity [m/s]: the shortest time to cross a cell is cellsize over it, as
  // division rounds monotonically (NaN is passed over, as in the search).
  double fastest = 0;
  const auto faster = [](double& top, double v) {
    const double a = std::fabs(v);
    if (a > top) top = a;
  };
  BlockShares shares = RowShares(first, last);
  BlockShares channel_shares = RowShares(first, last);
#pragma omp parallel
  {
    double thread_fastest = 0;
    // The land cells: written only in a full call; the Courant search reads their velocities as
    // they are made. Between, only the cells that are not land need the flows through their
    // faces, and they make them below from the levels.
    if (all_cells || courant) {
      for (long b = shares.Next(); b >= 0; b = shares.Next()) {
        for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
          for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
            const std::uint8_t flags = LevelClass(r, c);
            if (!(flags & kLevelActive) || !(flags & kLevelLand)) continue;
            double* v = Velocity[r][c];
            double* q = Fluxes[r][c];
            const double dx = size_x ? (*size_x)[r][c] : cellsize;
            const double dy = size_y ? (*size_y)[r][c] : cellsize;
            const FaceCoefficients f = FacesOf(r, c, dx, dy);
            if (!f.any) {
              if (!all_cells) continue;
              for (int k = 0; k <= 8; ++k) q[k] = v[k] = 0;
              continue;
            }
            const double h = Head[r][c];
            const double d = h - (*Elevation)[r][c];
            const EffectiveLevel n = EffectiveNeighbour(r, c, r - 1, c);
            const EffectiveLevel e = EffectiveNeighbour(r, c, r, c + 1);
            const EffectiveLevel s = EffectiveNeighbour(r, c, r + 1, c);
            const EffectiveLevel w = EffectiveNeighbour(r, c, r, c - 1);
            const auto velocity = [&](double flux, double coefficient, bool inside, double depth, double width) {
              const double m = (depth + d) / 2;
              return coefficient > 0 && inside && m != 0 ? flux / (m * width) : 0.0;
            };
            // The same flows as LandFaceFlux.
            const double qn = f.n * dx * (n.level - h) / dy;
            const double qe = f.e * dy * (h - e.level) / dx;
            const double qs = f.s * dx * (h - s.level) / dy;
            const double qw = f.w * dy * (w.level - h) / dx;
            const double vn = velocity(qn, f.n, r > 1, n.depth, dx);
            const double ve = velocity(qe, f.e, c < ncols, e.depth, dy);
            const double vs = velocity(qs, f.s, r < nrows, s.depth, dx);
            const double vw = velocity(qw, f.w, c > 1, w.depth, dy);
            if (courant) {
              faster(thread_fastest, vn);
              faster(thread_fastest, ve);
              faster(thread_fastest, vs);
              faster(thread_fastest, vw);
            }
            if (!all_cells) continue;
            const auto magnitude = [](double north, double east, double south, double west) {
              const double ns = 0.5 * (std::fabs(north) + std::fabs(south));
              const double ew = 0.5 * (std::fabs(east) + std::fabs(west));
              return std::sqrt(ns * ns + ew * ew);
            };
            // Every level is written once, in order, so that the stacks stream through the cache.
            const double row_v[9] = {magnitude(vn, ve, vs, vw), vn, 0, ve, 0, vs, 0, vw, 0};
            const double row_q[9] = {magnitude(qn, qe, qs, qw), qn, 0, qe, 0, qs, 0, qw, 0};
            std::copy(row_v, row_v + 9, v);
            std::copy(row_q, row_q + 9, q);
          }
        }
      }
    }
#pragma omp barrier
    // Cells with both river grids defined take the flows through their faces from the land cells
    // around them; values of other such cells are not read, as they change in this same pass.
    // Land cells outside the active cells keep the flows and velocities they hold.
    static constexpr int kFaces[4] = {1, 3, 5, 7};
    static constexpr std::uint8_t kOpen[4] = {kLevelOpenN, kLevelOpenE, kLevelOpenS, kLevelOpenW};
    for (long b = channel_shares.Next(); b >= 0; b = channel_shares.Next()) {
      for (long r = channel_shares.Top(b); r <= channel_shares.Bottom(b); ++r) {
        for (const long c : LevelRowChannels[static_cast<std::size_t>(r)]) {
          const std::uint8_t flags = LevelClass(r, c);
          double* v = Velocity[r][c];
          double* q = Fluxes[r][c];
          for (int k = 0; k <= 8; ++k) q[k] = 0;
          if (all_cells)
            for (int k = 0; k <= 8; ++k) v[k] = 0;
          for (int k = 0; k < 4; ++k) {
            const int j = kFaces[k];
            const long nr = r + kDirectionRow[j];
            const long nc = c + kDirectionColumn[j];
            const std::uint8_t neighbour = LevelClass(nr, nc);
            if (!(flags & kOpen[k]) || !(neighbour & kLevelLand)) continue;
            const int opposite = OppositeDirection(j);
            const bool made = all_cells || !(neighbour & kLevelActive);
            const double flux = made ? Fluxes[nr][nc][opposite] : LandFaceFlux(nr, nc, opposite);
            q[j] = flux == nodata ? 0 : flux;
            if (all_cells) v[j] = Velocity[nr][nc][opposite];
            if (courant && !(neighbour & kLevelActive)) faster(thread_fastest, Velocity[nr][nc][opposite]);
          }
          const double ns = std::fabs(q[1]) + std::fabs(q[5]);
          const double ew = std::fabs(q[3]) + std::fabs(q[7]);
          q[0] = std::sqrt(ns * ns + ew * ew);
          if (!all_cells) continue;
          const double vns = std::fabs(v[1]) + std::fabs(v[5]);
          const double vew = std::fabs(v[3]) + std::fabs(v[7]);
          v[0] = std::sqrt(vns * vns + vew * vew);
        }
      }
    }
#pragma omp critical(surface_routing_fastest)
    fastest = std::max(fastest, thread_fastest);
  }
  return fastest > 0 ? std::min(1e36, cellsize / fastest) : 1e36;
}
