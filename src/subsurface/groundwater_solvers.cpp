// Interface transmissivities and the two solution methods of the groundwater layers.
#include "subsurface/groundwater_solvers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <omp.h>

#include "framework/block_boundaries.h"
#include "framework/block_shares.h"

namespace {

constexpr double kFullThicknessMargin_m = 0.01;
constexpr double kConfinedChangeDivisor = 5;

double ValueOr(const Matrix* grid, long r, long c, double nodata, double fallback) {
  if (!grid) return fallback;
  const double v = (*grid)[r][c];
  return v == nodata ? fallback : v;
}

}  // namespace

double LeakageSource(const AquiferDomain& d, int k, long r, long c) {
  const int n = static_cast<int>(d.layers.size()) - 1;
  double source = 0;
  if (k < n) source += (*d.layers[static_cast<std::size_t>(k)].leakage)[r][c];
  if (k > 1) source -= (*d.layers[static_cast<std::size_t>(k - 1)].leakage)[r][c];
  return source;
}

double GroundwaterTransmissivity::EffectiveThickness(const AquiferDomain& d, int k, long r, long c) {
  const double b = (*d.layers[static_cast<std::size_t>(k)].thickness)[r][c];
  if (k != 1) return b;
  if (d.frozen) {
    const double f = (*d.frozen)[r][c];
    return f > d.nodata ? std::max(0.0, b - f) : b;
  }
  if (d.thaw_depth) {
    const double t = (*d.thaw_depth)[r][c];
    return t > d.nodata ? std::min(b, -t) : b;
  }
  return b;
}

double GroundwaterTransmissivity::CellTransmissivity(const AquiferDomain& d, int k, long r, long c,
                                                     const Matrix& conductivity, bool neighbour) {
  if (d.Glacier(r, c) > 0) return 0;
  const AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
  const double kc = conductivity[r][c];
  if (kc == d.nodata) return 0;
  const double h = (*L.head)[r][c];
  const double top = (*L.top)[r][c];
  const bool full = neighbour ? h >= top + kFullThicknessMargin_m : h > top + kFullThicknessMargin_m;
  const double s = full ? (*L.thickness)[r][c] : h - top + EffectiveThickness(d, k, r, c);
  // A negative saturated thickness would turn the flow against the head gradient.
  return std::max(0.0, kc * s);
}

std::uint8_t SweepClass::Of(const AquiferDomain& d, int k, long r, long c) {
  if (!d.Active(r, c)) return kSkip;
  const AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
  std::uint8_t f = 0;
  if (AquiferDomain::Given(L.fixed_head, r, c, d.nodata)) f |= kFixedHead;
  if (AquiferDomain::Given(L.fixed_flux, r, c, d.nodata)) f |= kFixedFlux;
  const double top = (*L.top)[r][c];
  const double h_old = (*L.head_old)[r][c];
  if (top <= h_old) f |= kConfined;
  return f;
}

void SweepClass::Fill(const AquiferDomain& d, int k, long r, std::uint8_t* row) {
  for (long c = 1; c <= d.ncols; ++c) row[c - 1] = Of(d, k, r, c);
}

void GroundwaterTransmissivity::Prepare(AquiferDomain& d, int k) {
  AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
  L.sweep_class.resize(static_cast<std::size_t>(d.nrows) * static_cast<std::size_t>(d.ncols));
  Matrix& tx = *L.trans_x;
  Matrix& ty = *L.trans_y;
  // Harmonic mean of the two sides of a face with the wetting rule; (nr, nc) is the neighbour.
  auto face = [&](long r, long c, long nr, long nc, const Matrix& kgrid) {
    double t1 = CellTransmissivity(d, k, r, c, kgrid, false);
    double t2 = 0;
    const bool valid = d.ValidNeighbour(r, c, nr, nc) && d.Glacier(nr, nc) < 1;
    if (valid) t2 = CellTransmissivity(d, k, nr, nc, kgrid, true);
    const double h = (*L.head)[r][c];
    const double hn = (*L.head)[nr][nc];
    const double kc = kgrid[r][c];
    const double kn = kgrid[nr][nc];
    if (t1 <= 0 && t2 > 0 && hn > h && kc != d.nodata && kc > 0 && d.Glacier(r, c) == 0) t1 = t2;
    if (valid && t2 <= 0 && t1 > 0 && h > hn && kn != d.nodata && kn > 0 && d.Glacier(nr, nc) == 0) t2 = t1;
    return t1 + t2 > 0 ? 2 * t1 * t2 / (t1 + t2) : 0.0;
  };
#pragma omp parallel for schedule(runtime)
  for (long r = 1; r <= d.nrows; ++r) {
    SweepClass::Fill(d, k, r, &L.sweep_class[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(d.ncols)]);
    for (long c = 1; c <= d.ncols; ++c) {
      if (!d.Active(r, c)) {
        tx[r][c] = ty[r][c] = 0;
        continue;
      }
      tx[r][c] = c < d.ncols ? face(r, c, r, c + 1, *L.k_x) : 0.0;
      ty[r][c] = r < d.nrows ? face(r, c, r + 1, c, *L.k_y) : 0.0;
    }
  }
}

namespace {

// One relaxation sweep of layer k: the grids, the constants and the update of the cells of one
// colour in one row. Red cells have r + c even, black cells r + c odd.
class RelaxationSweep {
 public:
  // What one thread gathers. The largest change of confined cells is kept undivided and divided
  // once at the end: division by a positive constant keeps the order of the values, so the result
  // equals the largest of the divided changes bit for bit.
  struct Partial {
    double unconfined = 0;  // largest |change| of unconfined cells, m
    double confined = 0;    // largest |change| of confined cells, before the division, m
    double omega_sum = 0;
    long omega_cells = 0;
  };

  RelaxationSweep(const AquiferDomain& d, int k, double omega, bool self_estimate, const std::uint8_t* classes)
      : d_(d),
        L_(d.layers[static_cast<std::size_t>(k)]),
        classes_(classes),
        leak_below_(k < static_cast<int>(d.layers.size()) - 1 ? d.layers[static_cast<std::size_t>(k)].leakage
                                                               : nullptr),
        leak_above_(k > 1 ? d.layers[static_cast<std::size_t>(k - 1)].leakage : nullptr),
        omega_(omega),
        self_estimate_(self_estimate) {}

  // The cells of one colour in row r. The same arithmetic as the per-cell definitions
  // (AquiferDomain::Active, Dx, Dy, LeakageSource) on row pointers taken once per row.
  void Row(long r, int colour, Partial& p) const {
    const AquiferDomain& d = d_;
    const AquiferLayer& L = L_;
    const double nodata = d.nodata;
    const double a = d.alpha;
    const double dt = d.dt_s;
    const long ncols = d.ncols;
    const bool north = r >= 2;
    const bool south = r < d.nrows;
    const auto row = [](const Matrix* m, long i) -> const double* { return m ? (*m)[i] : nullptr; };
    const std::uint8_t* cls = classes_ + (r - 1) * ncols;  // column c at cls[c - 1]
    const double* fixed_head = row(L.fixed_head, r);
    const double* fixed_flux = row(L.fixed_flux, r);
    const double* cell_dx = row(d.cell_dx, r);
    const double* cell_dy = row(d.cell_dy, r);
    const double* storage = row(L.storage, r);
    const double* leak_below = row(leak_below_, r);
    const double* leak_above = row(leak_above_, r);
    const double* tx = (*L.trans_x)[r];
    const double* ty = (*L.trans_y)[r];
    const double* ty_north = north ? (*L.trans_y)[r - 1] : nullptr;
    double* h = (*L.head)[r];
    double* h_old = (*L.head_old)[r];
    double* h_oo = (*L.head_oo)[r];
    double* h_prev = (*L.head_prev)[r];
    const double* h_north = north ? (*L.head)[r - 1] : nullptr;
    const double* h_old_north = north ? (*L.head_old)[r - 1] : nullptr;
    const double* h_south = south ? (*L.head)[r + 1] : nullptr;
    const double* h_old_south = south ? (*L.head_old)[r + 1] : nullptr;
    // Uniform cells: the ratios of every cell, computed as in the cell.
    const double uniform_x_by_y = d.cellsize / d.cellsize;
    for (long c = 1 + ((r + 1 + colour) % 2); c <= ncols; c += 2) {
      const std::uint8_t cell = cls[c - 1];
      if (cell & SweepClass::kSkip) continue;
      if (cell & SweepClass::kFixedHead) {
        h[c] = h_old[c] = h_oo[c] = fixed_head[c];
        continue;
      }
      const double hc = h[c];
      const double ho = h_old[c];
      const double hN = north ? a * h_north[c] + (1 - a) * h_old_north[c] : hc;
      const double hS = south ? a * h_south[c] + (1 - a) * h_old_south[c] : hc;
      const double hW = c >= 2 ? a * h[c - 1] + (1 - a) * h_old[c - 1] : hc;
      const double hE = c < ncols ? a * h[c + 1] + (1 - a) * h_old[c + 1] : hc;
      const double dx = cell_dx ? cell_dx[c] : d.cellsize;
      const double dy = cell_dy ? cell_dy[c] : d.cellsize;
      const bool uniform = !cell_dx && !cell_dy;
      const double x_by_y = uniform ? uniform_x_by_y : dx / dy;
      const double y_by_x = uniform ? uniform_x_by_y : dy / dx;
      const double cN = north ? x_by_y * ty_north[c] : 0;
      const double cS = x_by_y * ty[c];
      const double cE = y_by_x * tx[c];
      const double cW = c >= 2 ? y_by_x * tx[c - 1] : 0;
      const double sum_c = cN + cS + cE + cW;
      // The layer's own storage coefficient, confined or not: the one the row solver and the
      // cell balance take. Layer 1's (the soil columns' drainable pore space) under a lower layer
      // that fell below its top moved other water than the balance booked.
      const double s = storage && storage[c] != nodata ? storage[c] : 0.0;
      double leakage = 0;
      if (leak_below) leakage += leak_below[c];
      if (leak_above) leakage -= leak_above[c];
      double source = s / dt * ho + leakage;
      source += (cell & SweepClass::kFixedFlux) ? fixed_flux[c] : 0.0;
      const double denominator = a * sum_c + s * dx * dy / dt;
      if (!(denominator > 0)) continue;
      const double h_new =
          (source * dx * dy + cN * hN + cE * hE + cS * hS + cW * hW - (1 - a) * ho * sum_c) / denominator;
      const double delta = h_new - hc;
      if (cell & SweepClass::kConfined) {
        p.confined = std::max(p.confined, std::fabs(delta));
      } else {
        p.unconfined = std::max(p.unconfined, std::fabs(delta));
      }
      if (!self_estimate_) {
        h[c] = omega_ == 1 ? h_new : hc + omega_ * delta;
        continue;
      }
      const double previous_step = hc - h_prev[c];
      double w = previous_step == 0 ? 1 : 1 + delta / previous_step;
      if (w <= 0) w = 1;
      w = std::min(w, 2.0);
      h_prev[c] = hc;
      h[c] = hc + w * delta;
      p.omega_sum += w;
      ++p.omega_cells;
    }
  }

 private:
  const AquiferDomain& d_;
  const AquiferLayer& L_;
  const std::uint8_t* classes_;
  const Matrix* leak_below_;  // L_k, null for the lowest layer
  const Matrix* leak_above_;  // L_(k-1), null for layer 1
  const double omega_;
  const bool self_estimate_;
};

constexpr int kRed = 0;
constexpr int kBlack = 1;
constexpr long kBlockRows = 4;

}  // namespace

GroundwaterRelaxationSolver::Sweep GroundwaterRelaxationSolver::Iterate(const AquiferDomain& d, int k, double omega,
                                                                        bool self_estimate) {
  const AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
  const std::size_t cells = static_cast<std::size_t>(d.nrows) * static_cast<std::size_t>(d.ncols);
  std::vector<std::uint8_t> own_classes;
  if (L.sweep_class.size() != cells) {
    own_classes.resize(cells);
#pragma omp parallel for schedule(runtime)
    for (long r = 1; r <= d.nrows; ++r)
      SweepClass::Fill(d, k, r, &own_classes[static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(d.ncols)]);
  }
  const RelaxationSweep sweep(d, k, omega, self_estimate,
                              own_classes.empty() ? L.sweep_class.data() : own_classes.data());
  // One pass over the grid instead of one per colour. The rows are cut into blocks of up to 4 rows
  // (small blocks leave little to wait for at the end of a sweep), two or more per thread (the
  // last one takes the rows left over), that the threads share: each thread first does its own
  // contiguous share, the same rows in every sweep, so the rows stay in its caches from sweep to
  // sweep; then it takes blocks from the end of the largest share left, so a slower core does
  // fewer blocks. A block walks its rows once: red of row r, then black of row r - 1, whose red
  // neighbours (rows r - 2 to r) are new by then, while the black cells that red row r reads (rows
  // r - 1 to r + 1) are still old. Black of a block's last row and of the next block's first row
  // need the reds of both blocks: whichever of the two blocks gets there second does those two
  // rows (a counter per boundary), so no thread waits. The heads are those of sweeping all red
  // cells and then all black cells, whatever the blocks and their order. Every block but a single
  // one has at least two rows: a block hands over its boundary after its second red row.
  const long threads = std::max(1, omp_get_max_threads());
  BlockShares shares(1, d.nrows, std::clamp(static_cast<long>(d.nrows) / (2 * threads), 2L, kBlockRows),
                     static_cast<int>(threads));
  const long blocks = shares.Count();
  // What each row gathers for each colour, summed in row order after the pass, so that the mean
  // relaxation factor does not depend on the threads either. Gathered locally first: neighbouring
  // entries share a cache line.
  std::vector<RelaxationSweep::Partial> row_partial(2 * static_cast<std::size_t>(d.nrows + 1));
  const auto sweep_row = [&](long r, int colour) {
    RelaxationSweep::Partial p;
    sweep.Row(r, colour, p);
    row_partial[2 * static_cast<std::size_t>(r) + static_cast<std::size_t>(colour)] = p;
  };
  BlockBoundaries boundaries(blocks);
  // The second of the two blocks at boundary j (between blocks j and j + 1) sweeps its black rows.
  const auto arrive = [&](long j) {
    if (!boundaries.SecondAt(j)) return;
    sweep_row(shares.Bottom(j), kBlack);
    sweep_row(shares.Bottom(j) + 1, kBlack);
  };
#pragma omp parallel
  {
    for (long b = shares.Next(); b >= 0; b = shares.Next()) {
      const long first = shares.Top(b);
      const long last = shares.Bottom(b);
      const bool previous = b > 0;
      for (long r = first; r <= last; ++r) {
        sweep_row(r, kRed);
        if (previous && r == first + 1) arrive(b - 1);
        if (r - 1 >= first + (previous ? 1 : 0)) sweep_row(r - 1, kBlack);
      }
      if (b + 1 < blocks) {
        arrive(b);
      } else {
        sweep_row(last, kBlack);
      }
    }
  }
  double unconfined = 0;
  double confined = 0;
  double omega_sum = 0;
  long omega_cells = 0;
  for (const RelaxationSweep::Partial& p : row_partial) {
    unconfined = std::max(unconfined, p.unconfined);
    confined = std::max(confined, p.confined);
    omega_sum += p.omega_sum;
    omega_cells += p.omega_cells;
  }
  const double max_change = std::max(unconfined, confined / kConfinedChangeDivisor);
  return Sweep{max_change, omega_sum, omega_cells};
}

void GroundwaterRowSolver::Tridiagonal(std::vector<double>& a, std::vector<double>& b, std::vector<double>& c,
                                       std::vector<double>& r, int n) {
  for (int i = 1; i < n; ++i) {
    const double m = a[static_cast<std::size_t>(i)] / b[static_cast<std::size_t>(i - 1)];
    b[static_cast<std::size_t>(i)] -= m * c[static_cast<std::size_t>(i - 1)];
    r[static_cast<std::size_t>(i)] -= m * r[static_cast<std::size_t>(i - 1)];
  }
  r[static_cast<std::size_t>(n - 1)] /= b[static_cast<std::size_t>(n - 1)];
  for (int i = n - 2; i >= 0; --i) {
    const auto u = static_cast<std::size_t>(i);
    r[u] = (r[u] - c[u] * r[u + 1]) / b[u];
  }
}

double GroundwaterRowSolver::Solve(const AquiferDomain& d, int k) {
  const AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
  Matrix& h = *L.head;
  const Matrix& h_old = *L.head_old;
  const Matrix& tx = *L.trans_x;
  const Matrix& ty = *L.trans_y;
  const double dt = d.dt_s;
  // Every fixed head first, before any segment reads it: a segment takes the head of a fixed
  // neighbour at either end of the row, and the rows above and below take its old head. Like the
  // relaxation sweep, the fixed cell holds its head over the whole sub-step (old heads included).
  const Matrix* fixed = L.fixed_head;
  if (fixed) {
#pragma omp parallel for schedule(runtime)
    for (long r = 1; r <= d.nrows; ++r) {
      for (long c = 1; c <= d.ncols; ++c) {
        if (!d.Active(r, c) || !AquiferDomain::Given(fixed, r, c, d.nodata)) continue;
        h[r][c] = (*L.head_old)[r][c] = (*L.head_oo)[r][c] = (*fixed)[r][c];
      }
    }
  }
  double max_change = 0;
#pragma omp parallel reduction(max : max_change)
  {
    // Scratch of one thread: sub-, main and super-diagonal, right-hand side, columns of the segment.
    std::vector<double> lower(static_cast<std::size_t>(d.ncols) + 1), diag(lower.size()), upper(lower.size()),
        rhs(lower.size());
    std::vector<long> column(lower.size());
    auto isolated = [&](long r, long c) {
      return tx[r][c] <= 0 && ty[r][c] <= 0 && (c < 2 || tx[r][c - 1] <= 0) && (r < 2 || ty[r - 1][c] <= 0);
    };
    auto member = [&](long r, long c) {
      return d.Active(r, c) && !AquiferDomain::Given(L.fixed_head, r, c, d.nodata) && !isolated(r, c);
    };
#pragma omp for schedule(runtime)
    for (long r = 1; r <= d.nrows; ++r) {
      long c = 1;
      while (c <= d.ncols) {
        if (!d.Active(r, c)) {
          ++c;
          continue;
        }
        if (AquiferDomain::Given(L.fixed_head, r, c, d.nodata)) {  // set above
          ++c;
          continue;
        }
        if (isolated(r, c)) {
          const double s = ValueOr(L.storage, r, c, d.nodata, 0.0);
          const double q = ValueOr(L.fixed_flux, r, c, d.nodata, 0.0) + LeakageSource(d, k, r, c);
          if (s > 0) h[r][c] += q * dt / s;
          ++c;
          continue;
        }
        // One segment: consecutive member cells (of the zone of its first cell with flow control 3).
        const double zone = (*d.zones)[r][c];
        int n = 0;
        while (c <= d.ncols && member(r, c) && (d.flow_control != 3 || (*d.zones)[r][c] == zone)) {
          const auto i = static_cast<std::size_t>(n);
          column[i] = c;
          const double dx = d.Dx(r, c);
          const double dy = d.Dy(r, c);
          const bool west = c >= 2 && d.ValidNeighbour(r, c, r, c - 1) && d.Glacier(r, c - 1) < 1;
          const bool east = c < d.ncols && d.ValidNeighbour(r, c, r, c + 1) && d.Glacier(r, c + 1) < 1;
          const double a = west ? tx[r][c - 1] / d.Dx(r, c - 1) : 0;
          const double e = east ? tx[r][c] / d.Dx(r, c + 1) : 0;
          const double north = r >= 2 && d.ValidNeighbour(r, c, r - 1, c)
                                   ? ty[r - 1][c] / dy * (h_old[r][c] - h_old[r - 1][c]) / d.Dy(r - 1, c)
                                   : 0;
          const double south = r < d.nrows && d.ValidNeighbour(r, c, r + 1, c)
                                   ? ty[r][c] / dy * (h_old[r + 1][c] - h_old[r][c]) / d.Dy(r + 1, c)
                                   : 0;
          const double s = ValueOr(L.storage, r, c, d.nodata, 0.0);
          const double q = ValueOr(L.fixed_flux, r, c, d.nodata, 0.0) + LeakageSource(d, k, r, c);
          lower[i] = a;
          upper[i] = e;
          diag[i] = -dx * s / dt - a - e;
          rhs[i] = (-s * h[r][c] / dt - south + north - q) * dx;
          ++n;
          ++c;
        }
        if (n == 0) {  // a member of another zone than the cell before: starts the next segment
          ++c;
          continue;
        }
        // Neighbours outside the segment keep their heads: their terms move to the right-hand side.
        const long first = column[0];
        const long last = column[static_cast<std::size_t>(n - 1)];
        if (lower[0] != 0) rhs[0] -= lower[0] * h[r][first - 1];
        lower[0] = 0;
        const auto l = static_cast<std::size_t>(n - 1);
        if (upper[l] != 0) rhs[l] -= upper[l] * h[r][last + 1];
        upper[l] = 0;
        bool solvable = true;
        for (int i = 0; i < n; ++i) solvable = solvable && diag[static_cast<std::size_t>(i)] != 0;
        if (!solvable) continue;
        Tridiagonal(lower, diag, upper, rhs, n);
        for (int i = 0; i < n; ++i) {
          const auto u = static_cast<std::size_t>(i);
          if (!std::isfinite(rhs[u])) continue;
          max_change = std::max(max_change, std::fabs(rhs[u] - h[r][column[u]]));
          h[r][column[u]] = rhs[u];
        }
      }
    }
  }
  return max_change;
}
