#pragma once

#include <cstdint>
#include <vector>

#include "framework/matrix.h"

// The grids of one aquifer layer that the groundwater solvers read and write. Heads in m above
// datum, conductivities and transmissivities in the units of the input grids (m/s, m2/s), leakage
// in m/s (positive upward from the layer below into this one).
struct AquiferLayer {
  Matrix* head = nullptr;      // h, the iterate, updated in place
  Matrix* head_old = nullptr;  // h_old, head at the start of the sub-step
  Matrix* head_oo = nullptr;   // h_oo, head before the previous sub-step
  Matrix* head_prev = nullptr; // h_prev, head of the previous iteration
  Matrix* trans_x = nullptr;   // T_x, face between (r, c) and (r, c+1)
  Matrix* trans_y = nullptr;   // T_y, face between (r, c) and (r+1, c)
  Matrix* flow_x = nullptr;
  Matrix* flow_y = nullptr;
  Matrix* balance = nullptr;   // mm per sub-step
  Matrix* leakage = nullptr;   // L_k, from layer k+1 into layer k, m/s
  Matrix* top = nullptr;       // upper limit of the layer, m
  const Matrix* thickness = nullptr;  // b, m
  const Matrix* k_x = nullptr;
  const Matrix* k_y = nullptr;
  const Matrix* storage = nullptr;    // S, storage coefficient
  const Matrix* fixed_head = nullptr; // H_fix where not nodata
  const Matrix* fixed_flux = nullptr; // Q where not nodata, m/s
  // What the relaxation sweeps of a sub-step need to know of each cell (row-major from (1, 1)),
  // made by GroundwaterTransmissivity::Prepare: one byte read per cell and sweep instead of the
  // zone, region, glacier, fixed-head, fixed-flux and top grids.
  std::vector<std::uint8_t> sweep_class;
};

// What the solvers share across layers: the model grid, the cells that take part and the sizes of
// the cells. Every pointer is shared and owned elsewhere.
struct AquiferDomain {
  int nrows = 0;
  int ncols = 0;
  double nodata = -9999;
  double cellsize = 0;       // m, used where no cell-size grids are given
  double dt_s = 0;           // sub-step length, s
  double alpha = 1;          // time weighting of the neighbour heads
  int flow_control = 1;      // 3: no lateral flow across zone borders
  int instance = 0;          // region number of the run
  const Matrix* zones = nullptr;       // zone grid (store entry 1)
  const Matrix* regions = nullptr;     // "MPIRegions"; null: every cell is of this instance
  const Matrix* glacier = nullptr;     // glacier fraction, null for none
  const Matrix* cell_dx = nullptr;     // "CellSizeX", only with "RelCellArea"
  const Matrix* cell_dy = nullptr;     // "CellSizeY"
  const Matrix* frozen = nullptr;      // "frozenSoilInGroundwater", m
  const Matrix* thaw_depth = nullptr;  // thaw depth grid, m
  std::vector<AquiferLayer> layers;    // 1..layerCount, entry 0 unused

  bool HasZone(long r, long c) const { return (*zones)[r][c] != nodata; }
  bool InInstance(long r, long c) const { return !regions || (*regions)[r][c] == instance; }
  // Glacier fraction clamped to [0, 1]; 0 without a glacier grid.
  double Glacier(long r, long c) const {
    if (!glacier) return 0;
    const double g = (*glacier)[r][c];
    return g == nodata ? 0 : (g < 0 ? 0 : (g > 1 ? 1 : g));
  }
  // Zone value, this instance and not fully glacierised.
  bool Active(long r, long c) const { return HasZone(r, c) && InInstance(r, c) && Glacier(r, c) < 1; }
  double Dx(long r, long c) const { return cell_dx ? (*cell_dx)[r][c] : cellsize; }
  double Dy(long r, long c) const { return cell_dy ? (*cell_dy)[r][c] : cellsize; }
  // Inside the grid, a zone value, and with flow control 3 the zone of (r, c).
  bool ValidNeighbour(long r, long c, long nr, long nc) const {
    if (nr < 1 || nr > nrows || nc < 1 || nc > ncols || !HasZone(nr, nc)) return false;
    return flow_control != 3 || (*zones)[nr][nc] == (*zones)[r][c];
  }
  static bool Given(const Matrix* grid, long r, long c, double nodata) {
    return grid && (*grid)[r][c] != nodata;
  }
};
