// Snow slides in the order of rising elevation.
#include "snow/snow_slides.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace snow {

namespace {

// Neighbours in the order snow is handed to them: north, west, east, south.
constexpr long kRowStep[4] = {-1, 0, 0, 1};
constexpr long kColStep[4] = {0, -1, 1, 0};

bool InDomain(const SlideGrids& g, long i, long j) {
  return i >= 1 && i <= g.nrows && j >= 1 && j <= g.ncols && (*g.zones)[i][j] != g.nodata;
}

// The pack of cell (i, j) loses the share fraction of its total; liquid and solid keep their ratio.
void LoseShare(const PackGrids& p, long i, long j, double fraction) {
  double& total = (*p.total)[i][j];
  double& liquid = (*p.liquid)[i][j];
  const double remaining = total - fraction * total;
  liquid = liquid / total * remaining;
  (*p.solid)[i][j] = remaining - liquid;
  total = remaining;
}

// The pack of cell (i, j) gains added mm; an empty pack gains it as solid snow.
void Gain(const PackGrids& p, long i, long j, double added) {
  double& total = (*p.total)[i][j];
  double& liquid = (*p.liquid)[i][j];
  if (total <= 0) {
    liquid = 0;
    total = added;
    (*p.solid)[i][j] = added;
    return;
  }
  const double grown = total + added;
  liquid = liquid / total * grown;
  (*p.solid)[i][j] = grown - liquid;
  total = grown;
}

double GlacierShare(const SlideGrids& g, long i, long j) {
  if (!g.glacier_fraction || !g.glacier_pack.Exists()) return 0;
  return std::clamp((*g.glacier_fraction)[i][j], 0.0, 1.0);
}

void TreatCell(const SlideGrids& g, long r, long c, double min_slope_deg, double mass_fraction) {
  const double w = GlacierShare(g, r, c);
  const double zone = (*g.zones)[r][c];
  double share[4] = {};
  double sum = 0;
  for (int k = 0; k < 4; ++k) {
    const long ni = r + kRowStep[k];
    const long nj = c + kColStep[k];
    // Slides stop at the edge of the domain and at zone boundaries.
    if (!InDomain(g, ni, nj) || (*g.zones)[ni][nj] != zone) continue;
    share[k] = (*g.shares[k])[r][c];
    sum += share[k];
  }
  if (sum > 0) {
    for (double& s : share) s /= sum;
  }

  double& input = (*g.input_mass)[r][c];
  const double total = (*g.pack.total)[r][c];
  const bool glacier_snow = g.glacier_pack.Exists() && (*g.glacier_pack.total)[r][c] > 0;
  if ((total <= 0 && !glacier_snow) || (*g.slope)[r][c] < min_slope_deg) {
    input = 0;
  } else {
    input = 0;
    if (w < 1 && total > 0) {
      input = total * mass_fraction * (1 - w);
      LoseShare(g.pack, r, c, mass_fraction);
    }
    if (glacier_snow && w > 0) {
      input += (*g.glacier_pack.total)[r][c] * mass_fraction * w;
      LoseShare(g.glacier_pack, r, c, mass_fraction);
    }
  }

  double& mobile = (*g.mobile_mass)[r][c];
  mobile += input;
  if (sum <= 0) return;  // nowhere to go: the snow rests in the cell
  const double moving = mobile;
  mobile = 0;
  for (int k = 0; k < 4; ++k) {
    const double sent = moving * share[k];
    if (sent <= 0) continue;
    const long ni = r + kRowStep[k];
    const long nj = c + kColStep[k];
    double& deposited = (*g.deposition)[ni][nj];
    deposited += sent;
    // A capacity below 0 (slopes steeper than the deposition limit) takes nothing: it would draw
    // snow the neighbour may not have and leave it a negative pack.
    const double capacity = std::max(0.0, (*g.max_deposition)[ni][nj]);
    if (deposited > capacity) {
      (*g.mobile_mass)[ni][nj] += deposited - capacity;
      deposited = capacity;
    }
  }
}

}  // namespace

double MaxDepositionAt(double slope_deg, double max_slope_deg, double max_factor) {
  if (max_slope_deg == 0) return 0;
  return max_factor * (1 - slope_deg / max_slope_deg);
}

void BuildElevationOrder(const Matrix& zones, const Matrix& elevation, long nrows, long ncols, double nodata,
                         Matrix& order_row, Matrix& order_col) {
  struct Cell {
    long row, col;
    double elevation;
  };
  std::vector<Cell> cells;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (zones[i][j] != nodata) cells.push_back({i, j, elevation[i][j]});
    }
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.elevation < b.elevation; });
  std::size_t k = 0;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (zones[i][j] == nodata) {
        order_row[i][j] = nodata;
        order_col[i][j] = nodata;
      } else {
        order_row[i][j] = static_cast<double>(cells[k].row);
        order_col[i][j] = static_cast<double>(cells[k].col);
        ++k;
      }
    }
  }
}

void SlideSnow(const SlideGrids& g, double min_slope_deg, double mass_fraction) {
  for (long i = 1; i <= g.nrows; ++i) {
    for (long j = g.bounds->First(i); j <= g.bounds->Last(i); ++j) {
      const double value = (*g.zones)[i][j] == g.nodata ? g.nodata : 0.0;
      (*g.deposition)[i][j] = value;
      (*g.input_mass)[i][j] = value;
      (*g.mobile_mass)[i][j] = value;
    }
  }
  for (long i = 1; i <= g.nrows; ++i) {
    for (long j = 1; j <= g.ncols; ++j) {
      if ((*g.zones)[i][j] == g.nodata) continue;
      const auto r = static_cast<long>((*g.order_row)[i][j]);
      const auto c = static_cast<long>((*g.order_col)[i][j]);
      if (!InDomain(g, r, c)) continue;  // an order grid that names no domain cell
      TreatCell(g, r, c, min_slope_deg, mass_fraction);
    }
  }
  for (long i = 1; i <= g.nrows; ++i) {
    for (long j = g.bounds->First(i); j <= g.bounds->Last(i); ++j) {
      if ((*g.zones)[i][j] == g.nodata) continue;
      const double w = GlacierShare(g, i, j);
      const double arrived = (*g.deposition)[i][j] + (*g.mobile_mass)[i][j];
      if (w < 1) Gain(g.pack, i, j, arrived);
      if (w > 0) Gain(g.glacier_pack, i, j, arrived);
    }
  }
}

}  // namespace snow
