// Domain partitioning among the instances of the program. This program always runs one instance,
// of rank 0, which computes every domain cell; the partition grids are made for that instance.
#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "setup/defaultini.h"

namespace {
constexpr const char* kRegionsGrid = "MPIRegions";  // instance number of every domain cell
constexpr const char* kHelperGrid = "MPIHelper";    // run lengths of each row of "MPIRegions"
constexpr const char* kHaloGrid = "MPIHalo";        // instance of a neighbouring cell of another instance
constexpr const char* kRiverGrid = "river_links";
}  // namespace

void defaultini::MakeMPIRegions(std::vector<std::int64_t>& cells_per_instance, std::vector<std::int64_t>& list1,
                                std::vector<std::int64_t>& list2, long& first_row, long& last_row) {
  first_row = 1;
  last_row = nrows;

  const int index = Store->FirstFreeIndex();
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: when trying to create MPI-Regions: no free grid found in memory (at position "
            << GridStore::kRefusedIndex << ")"
            << "[end-entry]";
    throw 12;
  }
  Matrix& regions = OwnedGrid(index);
  regions = matrix(1, nrows, 1, ncols);
  regions.Fill(nodata);
  RegisterGrid(index, "", &regions, nullptr, 1, kRegionsGrid, 0, 1, nrows);
  ++grid_count_;
  Matrix& helper = OwnedGrid(index + 1);
  helper = matrix(1, nrows, 1, ncols);
  RegisterGrid(index + 1, "", &helper, nullptr, 1, kHelperGrid, 0, 1, nrows);
  ++grid_count_;
  Matrix& halo = OwnedGrid(index + 2);
  halo = matrix(1, nrows, 1, ncols);
  halo.Fill(nodata);
  RegisterGrid(index + 2, "", &halo, nullptr, 1, kHaloGrid, 0, 1, nrows);
  ++grid_count_;

  // Domain cells: zone value above nodata; river cells: a "river_links" value above 0.
  const Matrix& zone = *zone_grid_;
  const int river_index = FindGrid(kRiverGrid, false);
  const Matrix* river = river_index > 0 ? (*Store)[river_index].Data : nullptr;
  std::int64_t regular_cells = 0;
  std::int64_t river_cells = 0;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (!(zone[i][j] > nodata)) continue;
      if (river && (*river)[i][j] > 0) {
        ++river_cells;
      } else {
        ++regular_cells;
      }
    }
  }
  *logger << "MPI regular cells: " << static_cast<long long>(regular_cells)
          << "\nMPI river cells: " << static_cast<long long>(river_cells) << "[end-entry]";

  // The last instance takes what earlier ones did not; with one instance that is every cell.
  const int instances = ProcessCount < 1 ? 1 : ProcessCount;
  cells_per_instance.assign(static_cast<std::size_t>(instances), 0);
  cells_per_instance[static_cast<std::size_t>(instances - 1)] = regular_cells + river_cells;
  for (int k = 0; k < instances; ++k) {
    *logger << "MPI num cells: " << static_cast<long long>(cells_per_instance[static_cast<std::size_t>(k)])
            << " for instance: " << k << "[end-entry]";
  }

  // Instances take the cells row by row, beginning with the last; river cells belong to 0.
  int current = instances - 1;
  std::int64_t given = 0;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (!(zone[i][j] > nodata)) continue;
      if (river && (*river)[i][j] > 0) {
        regions[i][j] = 0;
        continue;
      }
      while (current > 0 && given >= cells_per_instance[static_cast<std::size_t>(current)]) {
        --current;
        given = 0;
      }
      regions[i][j] = current;
      ++given;
    }
  }

  // Run lengths of each row: column 0 the leading nodata cells, then (value, length) pairs in
  // columns 2k-1 and 2k for the k-th run, as far as the row holds them.
  for (long i = 1; i <= nrows; ++i) {
    const double* row = regions[i];
    double* out = helper[i];
    long j = 1;
    while (j <= ncols && row[j] == nodata) ++j;
    out[0] = static_cast<double>(j - 1);
    for (long k = 1; j <= ncols; ++k) {
      const double value = row[j];
      long length = 0;
      while (j <= ncols && row[j] == value) {
        ++length;
        ++j;
      }
      if (2 * k <= ncols) {
        out[2 * k - 1] = value;
        out[2 * k] = static_cast<double>(length);
      }
    }
  }

  // Halo: a cell next to a cell of another instance takes that instance's number.
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      const double own = regions[i][j];
      if (own == nodata) continue;
      const long neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 1 || n[0] > nrows || n[1] < 1 || n[1] > ncols) continue;
        const double other = regions[n[0]][n[1]];
        if (other != nodata && other != own) halo[i][j] = other;
      }
    }
  }

  // Cells per instance as assigned.
  std::fill(cells_per_instance.begin(), cells_per_instance.end(), 0);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      const double value = regions[i][j];
      if (!(zone[i][j] > nodata) || value == nodata) continue;
      const auto k = static_cast<std::size_t>(value);
      if (k < cells_per_instance.size()) ++cells_per_instance[k];
    }
  }
  list1.clear();
  list2.clear();
}
