// Region grids and weights of the regionalised meteorological regressions: every domain cell gets
// up to two other regions found within the transition distance and a weight for its own region
// and each of them, so that the interpolated fields pass smoothly across region borders.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "setup/defaultini.h"
#include "setup/derived_grid_names.h"

namespace {

constexpr const char* kRegionGrid = "regression_regions";
constexpr const char* kRegionGrid2 = "regression_regions2";
constexpr const char* kRegionGrid3 = "regression_regions3";
constexpr const char* kWeightGrid1 = "regression_weights1";
constexpr const char* kWeightGrid2 = "regression_weights2";
constexpr const char* kWeightGrid3 = "regression_weights3";
constexpr const char* kNoFreeGrid = "FATAL: no free grid found in memory (at position ";
constexpr double kSmallestTransitionDistance = 0.01;  // grid-coordinate units

// A cell of the grid (row, column).
struct Cell {
  long row = 0;
  long column = 0;
};

double Distance(long row, long column, const Cell& other) {
  const double dr = static_cast<double>(row - other.row);
  const double dc = static_cast<double>(column - other.column);
  return std::sqrt(dr * dr + dc * dc);
}

}  // namespace

void defaultini::MakeRegionWeightGrids() {
  region_grid_index_.fill(0);
  region_weight_index_.fill(0);
  region_grids_.fill(nullptr);
  region_weights_.fill(nullptr);
  regions_.clear();
  region_code_map_.clear();
  region_count_ = 0;
  highest_region_code_ = 0;

  int region_index = FindGrid(kRegionGrid, false);
  if (region_index == 0) {
    region_index = FreeEntriesOrFail(1, kNoFreeGrid, ")");
    const std::string zone_file = (*Store)[1].FileName.value_or("");
    Matrix& regions = CreateSetupGrid(region_index, DerivedFileName(zone_file, ".$r1"), kRegionGrid);
    const Matrix& zone = *zone_grid_;
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) regions[i][j] = zone[i][j] != nodata ? 1 : nodata;
    }
  }
  region_grid_index_[1] = region_index;
  region_grids_[1] = (*Store)[region_index].Data;

  OpenControlFileOrFail("FATAL: error opening ");
  FindSection("[region_transition_distance]", true);
  ReadJudgedValue(ControlFile(), &transition_distance_, "transition distance (if or if not using a region grid) ",
                  "[region_transition_distance]", "transition distance", 0);
  CloseControlFileOrFail();

  RankRegions(region_index);
  const int levels = std::min(region_count_, 3);

  const std::string region_file = (*Store)[region_index].FileName.value_or("");
  // Weights of level 1, then the region and weight grids of each further level.
  const int first = FreeEntriesOrFail(2 * std::max(levels, 1) - 1, kNoFreeGrid, ")");
  region_weight_index_[1] = first;
  region_weights_[1] = &CreateSetupGrid(first, DerivedFileName(region_file, ".$w1"), kWeightGrid1);
  const char* region_names[4] = {nullptr, nullptr, kRegionGrid2, kRegionGrid3};
  const char* weight_names[4] = {nullptr, nullptr, kWeightGrid2, kWeightGrid3};
  for (int level = 2; level <= levels; ++level) {
    const int index = first + 2 * level - 3;
    const std::string digit = std::to_string(level);
    region_grid_index_[static_cast<std::size_t>(level)] = index;
    region_grids_[static_cast<std::size_t>(level)] =
        &CreateSetupGrid(index, DerivedFileName(region_file, ".$r" + digit), region_names[level]);
    region_weight_index_[static_cast<std::size_t>(level)] = index + 1;
    region_weights_[static_cast<std::size_t>(level)] =
        &CreateSetupGrid(index + 1, DerivedFileName(region_file, ".$w" + digit), weight_names[level]);
  }

  GenerateRegionWeights();

  WriteGridOnce(region_weight_index_[1]);
  for (int level = 2; level <= levels; ++level) {
    WriteGridOnce(region_grid_index_[static_cast<std::size_t>(level)]);
    WriteGridOnce(region_weight_index_[static_cast<std::size_t>(level)]);
  }
}

void defaultini::GenerateRegionWeights() {
  if (ProcessNumber != 0) return;
  *logger << "generating region weight grids"
          << "[end-entry]";

  if (transition_distance_ <= 0) transition_distance_ = kSmallestTransitionDistance;
  const double m = transition_distance_ / cellsize;  // transition distance in cells
  const long reach = static_cast<long>(m);
  const int n = region_count_;

  Matrix& regions = *region_grids_[1];
  Matrix& weights1 = *region_weights_[1];
  Matrix* regions2 = region_grids_[2];
  Matrix* weights2 = region_weights_[2];
  Matrix* regions3 = region_grids_[3];
  Matrix* weights3 = region_weights_[3];
  const Matrix& zone = *zone_grid_;

  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (!(zone[i][j] > nodata)) regions[i][j] = nodata;
    }
  }

  for (long i = 1; i <= nrows; ++i) {
    for (long j = row_bounds_.First(i); j <= row_bounds_.Last(i); ++j) {
      if (j < 1) continue;
      if (!(zone[i][j] > nodata)) {
        weights1[i][j] = nodata;
        for (Matrix* g : {regions2, weights2, regions3, weights3}) {
          if (g) (*g)[i][j] = nodata;
        }
        continue;
      }
      double weight1 = 1;
      double weight2 = 0;
      double weight3 = 0;
      double r2 = 0;
      double r3 = 0;
      if (n >= 2) {
        const double own = regions[i][j];
        // Distances in whole cells to the nearest cells of the second and third region.
        double w1 = m;
        double w2 = m;
        double w3 = m;
        Cell p2;
        Cell p3;
        for (long k = std::max(1L, i - reach); k <= std::min<long>(nrows, i + reach); ++k) {
          const double dk = static_cast<double>(i - k);
          const long half_width = static_cast<long>(std::sqrt(m * m - dk * dk));
          for (long l = std::max(1L, j - half_width); l <= std::min<long>(ncols, j + half_width); ++l) {
            const double code = regions[k][l];
            if (code == own || !(code > nodata)) continue;
            const double dl = static_cast<double>(j - l);
            const double d = std::floor(std::sqrt(dl * dl + dk * dk));
            if (r2 == 0) r2 = code;
            if (code == r2) {
              if (w1 >= d) {
                w1 = d;
                w2 = d;
                p2 = {k, l};
              }
              continue;
            }
            if (r3 == 0) r3 = code;
            if (code == r3) {
              if (w3 >= d) {
                w3 = d;
                p3 = {k, l};
              }
            } else if (w3 > w2) {
              // A third region closer than the farther of the two found replaces it.
              if (w3 > d) {
                r3 = code;
                w3 = d;
                p3 = {k, l};
              }
            } else if (w2 > d) {
              r2 = code;
              w2 = d;
              p2 = {k, l};
            }
          }
        }

        const double x = w1 / (2 * m) + 0.5;
        if (n == 2) {
          if (x > 1) {
            weight1 = 1;
          } else if (x < 0.5) {
            weight1 = 0.5;
          } else {
            weight1 = x;
          }
          weight2 = 1 - weight1;
        } else {
          weight1 = x > 1 ? 1 : std::max(x, 0.5);
          if (r3 > 0) {
            // Inverse-distance blend of the own region and the two others.
            const double f = Distance(i, j, p2);
            const double g = Distance(i, j, p3);
            const double a = m - std::min(f, g);
            const double b = f + m;
            const double e = g + m;
            const double ia = a > 0 ? 1 / a : 1;
            const double ib = b > 0 ? 1 / b : 1;
            const double ie = e > 0 ? 1 / e : 1;
            const double s = std::min({a > 0 ? a : 1, b > 0 ? b : 1, e > 0 ? e : 1});
            const double offset = (0.9 - 0.5 * std::cos(s / m * 1.5707963)) / (2 * m);
            const double wa = std::max(ia - offset, 0.0);
            const double wb = std::max(ib - offset, 0.0);
            const double we = std::max(ie - offset, 0.0);
            const double sum = wa + wb + we;
            if (sum > 0) {
              weight1 = wa / sum;
              weight2 = wb / sum;
            } else {
              weight1 = 1;
              weight2 = 0;
            }
            if (weight1 + weight2 > 1) weight2 = 1 - weight1;
            weight3 = 1 - (weight1 + weight2);
          } else {
            weight3 = 0;
            weight2 = r2 > 0 ? 1 - weight1 : 0;
          }
        }
      }
      weights1[i][j] = weight1;
      if (weights2) (*weights2)[i][j] = weight2;
      if (weights3) (*weights3)[i][j] = weight3;
      if (regions2) (*regions2)[i][j] = r2;
      if (regions3) (*regions3)[i][j] = r3;
    }
    *logger << ".";
  }
  *logger << "[end-entry]";
}
