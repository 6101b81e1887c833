// Surface routing on the grids, one cell at a time: plan curvature at set-up, the flow of methods 1
// to 5 (neighbourhood, weights, velocities, fluxes), the collection of a cell's inflow and outflow,
// and the Courant bound of the inner sub-step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "framework/diagnostics_log.h"
#include "framework/landuse_record.h"
#include "framework/row_bounds.h"
#include "framework/tracer_record.h"
#include "routing/surface_routing_model.h"

void surfaceroutingclass::FillFromNeighbours(long row, long column, Matrix& grid) const {
  static constexpr int kOrder[8] = {2, 3, 4, 5, 6, 7, 8, 1};  // NE, E, SE, S, SW, W, NW, N
  double sum = 0;
  int count = 0;
  for (const int j : kOrder) {
    const long r = row + kDirectionRow[j];
    const long c = column + kDirectionColumn[j];
    if (r < 1 || r > nrows || c < 1 || c > ncols) continue;
    if (grid[r][c] == nodata) continue;
    sum += grid[r][c];
    ++count;
  }
  if (count > 0) grid[row][column] = sum / count;
}

void surfaceroutingclass::ComputePlanCurvature(Matrix& curvature) const {
  const Matrix& z = *Elevation;
  const double L = cellsize;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  if (first == 1)
    for (long c = 0; c <= ncols; ++c) curvature[1][c] = nodata;
  if (last == nrows)
    for (long c = 0; c <= ncols; ++c) curvature[nrows][c] = nodata;
  for (long r = std::max(first, 2L); r <= std::min(last, static_cast<long>(nrows) - 1); ++r) {
    curvature[r][1] = nodata;
    curvature[r][ncols] = nodata;
    for (long c = 2; c <= ncols - 1; ++c) {
      bool missing = false;
      for (long dr = -1; dr <= 1; ++dr)
        for (long dc = -1; dc <= 1; ++dc) missing = missing || z[r + dr][c + dc] == nodata;
      if (missing) {
        curvature[r][c] = nodata;
        continue;
      }
      const double zc = z[r][c];
      const double g = (z[r][c + 1] - z[r][c - 1]) / (2 * L);
      const double h = (z[r - 1][c] - z[r + 1][c]) / (2 * L);
      if (g == 0 && h == 0) {
        curvature[r][c] = 0;
        continue;
      }
      const double d = ((z[r][c - 1] + z[r][c + 1]) / 2 - zc) / (L * L);
      const double e = ((z[r - 1][c] + z[r + 1][c]) / 2 - zc) / (L * L);
      const double f = (z[r + 1][c - 1] - z[r - 1][c - 1] + z[r - 1][c + 1] - z[r + 1][c + 1]) / (4 * L * L);
      curvature[r][c] = 2 * (e * g * g + d * h * h - f * g * h) / (g * g + h * h);
    }
  }
  for (long r = first; r <= last; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if (z[r][c] == nodata) continue;
      if (MPIRegions && (*MPIRegions)[r][c] != ProcessNumber) continue;
      if (curvature[r][c] == nodata) FillFromNeighbours(r, c, curvature);
    }
  }
}

double surfaceroutingclass::FlowResistance(long row, long column, int landuse, int cultivation, double v, double h,
                                           double c, double r) const {
  if (landuse <= 0) return 0;
  return ::FlowResistance(ResistanceParametersOf(row, column, landuse, cultivation), ResistanceSettings(), v, h, c, r);
}

FlowResistanceParameters surfaceroutingclass::ResistanceParametersOf(long row, long column, int landuse,
                                                                     int cultivation) const {
  FlowResistanceParameters p;
  if (landuse <= 0) return p;
  const LanduseRecord& record = (*Landuse)[static_cast<std::size_t>(landuse)];
  p.cultivation = cultivation;
  p.k_st = record.GetSRKST();
  // Only the tilled soil's resistance reads the roughness coefficients.
  if (cultivation == 1) {
    record.GetSRRoughCoeff1(p.coeff1[0], p.coeff1[1], p.coeff1[2]);
    record.GetSRRoughCoeff2(p.coeff2[0], p.coeff2[1], p.coeff2[2]);
  }
  if (cultivation == 2) {
    int layer = 1;
    LanduseOf(row, column, &layer);
    p.stem_diameter_m = record.StemDiameterAt(*logger, static_cast<int>(StepDay), static_cast<int>(StepMonth),
                                              static_cast<int>(StepYear), layer, (*Elevation)[row][column],
                                              static_cast<int>(row), static_cast<int>(column));
    p.crop_dist_x_m = record.GetSRCropDistX();
    p.crop_dist_y_m = record.GetSRCropDistY();
    p.c_wr = record.GetSRCWR();
  }
  return p;
}

FlowResistanceSettings surfaceroutingclass::ResistanceSettings() const {
  FlowResistanceSettings s;
  s.anl_tolerance_m = AnlTolerance;
  s.anl_limit = AnlLimit;
  s.min_crop_depth_m = MinCropDepth;
  return s;
}

CellNeighbourhood surfaceroutingclass::NeighbourhoodOf(long row, long column) const {
  CellNeighbourhood n;
  n.interior = row > 1 && row < nrows && column > 1 && column < ncols;
  for (int j = 0; j <= 8; ++j) {
    const long r = row + kDirectionRow[j];
    const long c = column + kDirectionColumn[j];
    if (r < 1 || r > nrows || c < 1 || c > ncols) {
      n.interior = false;
      continue;
    }
    const double zone = (*ZoneGrid)[r][c];
    n.present[j] = zone != nodata;
    n.valid[j] = zone > 0;
    if (j > 0 && !n.valid[j]) n.interior = false;
    n.ground[j] = (*Elevation)[r][c];
    n.level[j] = LevelOf(r, c, j == 0 || n.valid[j]);
  }
  return n;
}

CellNeighbourhood surfaceroutingclass::OutflowNeighbourhoodOf(long row, long column, const double* weights) const {
  // What the velocity iteration reads: the cell's ground and level, and the levels of every
  // direction with a share of the outflow and of its opposite direction. The rest stays 0.
  CellNeighbourhood n;
  n.ground[0] = (*Elevation)[row][column];
  n.level[0] = LevelOf(row, column, true);
  const auto take = [&](int j) {
    const long r = row + kDirectionRow[j];
    const long c = column + kDirectionColumn[j];
    if (r < 1 || r > nrows || c < 1 || c > ncols) return;
    n.level[j] = LevelOf(r, c, (*ZoneGrid)[r][c] > 0);
  };
  for (int j = 1; j <= 8; ++j) {
    if (!(weights[j] > 0)) continue;
    take(j);
    take(OppositeDirection(j));
  }
  return n;
}

std::uint8_t surfaceroutingclass::PresentNeighbours(long row, long column) const {
  std::uint8_t mask = 0;
  for (int j = 1; j <= 8; ++j) {
    const long r = row + kDirectionRow[j];
    const long c = column + kDirectionColumn[j];
    if (r < 1 || r > nrows || c < 1 || c > ncols || (*ZoneGrid)[r][c] == nodata) continue;
    mask = static_cast<std::uint8_t>(mask | 1u << (j - 1));
  }
  return mask;
}

void surfaceroutingclass::PrepareFlowPathCells() {
  const std::size_t cells = static_cast<std::size_t>(nrows + 2) * static_cast<std::size_t>(ncols + 2);
  if (FlowPathKept.size() != cells) FlowPathKept.assign(cells, FlowPathCell{});
  // Cells the flow pass does not reach (another process's) keep the fluxes they have: they may send.
  if (CellSends.size() != cells) CellSends.assign(cells, 1);
  if (CellIdle.size() != cells) CellIdle.assign(cells, 0);
  if (CellSkipped.size() != cells) CellSkipped.assign(cells, 0);
  if (LevelMoved.size() != cells) LevelMoved.assign(cells, 0);
  if (CellActive.size() != cells) CellActive.assign(cells, 0);
  if (CellRiver.size() != cells) CellRiver.assign(cells, 0);
  // What the flow paths are made of besides the water: while none of it changed since the last
  // call, what the cells kept stands. The grids are compared bit by bit (a grid may hold NaN).
  bool changed = !FlowPathTerrainKept || RecomputeFlowPaths;
  const Matrix* grids[] = {ZoneGrid, Elevation, PlanCurvature, RiverDepth, RiverWidth};
  constexpr long kGrids = static_cast<long>(std::size(grids));
  if (FlowPathTerrain.size() != std::size(grids)) FlowPathTerrain.assign(std::size(grids), {});
  // A grid of another size is taken whole (a matrix's copy is made by the threads: the first call
  // takes 10 MB of fresh pages on a 500 x 500 grid); the others are compared by the threads in
  // blocks, each block that differs taken again (the comparison alone, every step, was the larger
  // part of the routing's serial time).
  for (std::size_t g = 0; g < std::size(grids); ++g) {
    Matrix& kept = FlowPathTerrain[g];
    const std::size_t size = grids[g] ? grids[g]->Size() : 0;
    if (kept.Size() == size) continue;
    kept = grids[g] ? Matrix(*grids[g]) : Matrix();
    changed = true;
  }
  constexpr long kBlockValues = 1L << 15;
  long blocks_per_grid = 0;
  for (const Matrix* grid : grids) {
    if (grid)
      blocks_per_grid = std::max(blocks_per_grid, static_cast<long>((grid->Size() + kBlockValues - 1) / kBlockValues));
  }
  bool differs = false;
#pragma omp parallel for schedule(static) reduction(|| : differs) if (blocks_per_grid > 1)
  for (long b = 0; b < kGrids * blocks_per_grid; ++b) {
    const Matrix* grid = grids[b / blocks_per_grid];
    if (!grid) continue;
    const std::size_t begin = static_cast<std::size_t>(b % blocks_per_grid * kBlockValues);
    const std::size_t end = std::min(grid->Size(), begin + static_cast<std::size_t>(kBlockValues));
    if (begin >= end) continue;
    double* kept = FlowPathTerrain[static_cast<std::size_t>(b / blocks_per_grid)].Data();
    if (std::memcmp(kept + begin, grid->Data() + begin, (end - begin) * sizeof(double)) == 0) continue;
    std::copy(grid->Data() + begin, grid->Data() + end, kept + begin);
    differs = true;
  }
  FlowPathTerrainFresh = changed || differs;
  FlowPathTerrainKept = true;
}

void surfaceroutingclass::CellFlow(long row, long column, int substep_count, int forced_step) {
  double* weights = Weights[row][column];
  double* velocity = Velocity[row][column];
  double* flux = Fluxes[row][column];
  FlowPathCell& kept = FlowPathKept[CellIndex(row, column)];
  if (substep_count == 0 && FlowPathTerrainFresh) kept.present = PresentNeighbours(row, column);
  if (CellRiver[CellIndex(row, column)]) {
    for (int j = 0; j <= 8; ++j) flux[j] = velocity[j] = 0;
    return;
  }
  // A cell keeps its steepest descent and flow-path weights while the terrain and its nine levels
  // stay (methods 1 and 2: the terrain alone): they are what a recomputation would give. Only the
  // count of stable directions follows the sub-step (the weights are their own predecessors).
  if ((substep_count == 0 && FlowPathTerrainFresh) || RecomputeFlowPaths || NeighbourhoodMoved(row, column)) {
    const CellNeighbourhood n = NeighbourhoodOf(row, column);
    const SlopeAspect sa = CellSlopeAspect(n, false, cellsize);
    DirectionValues previous{};
    std::copy(weights, weights + 9, previous.begin());
    const FlowPathResult fp =
        FlowPathWeights(n, sa, FlowPathMethod, (*PlanCurvature)[row][column], previous, substep_count);
    std::copy(fp.weights.begin(), fp.weights.end(), weights);
    kept.main_direction = static_cast<std::int8_t>(fp.main_direction);
    kept.kind = static_cast<std::int8_t>(fp.kind);
    CellVelocities(row, column, substep_count, forced_step, &n);
    return;
  }
  int stable = 0;
  if (substep_count >= 1)
    for (int j = 1; j <= 8; ++j)
      if (std::fabs(weights[j] - weights[j]) <= 0.01) ++stable;
  weights[0] = stable;
  CellVelocities(row, column, substep_count, forced_step, nullptr);
}

void surfaceroutingclass::CellVelocities(long row, long column, int substep_count, int forced_step,
                                         const CellNeighbourhood* neighbourhood) {
  const double* weights = Weights[row][column];
  double* velocity = Velocity[row][column];
  double* flux = Fluxes[row][column];
  const FlowPathCell& kept = FlowPathKept[CellIndex(row, column)];
  const int main_direction = kept.main_direction;
  velocity[0] = main_direction;
  velocity[9] = (*Elevation)[row][column] + (*SurfaceStorage)[row][column] / 1000;
  const bool recompute = weights[0] < 8 || substep_count == 0 || substep_count == forced_step || FlowPathMethod == 5;
  if (recompute) {
    if (!(Head[row][column] > 0)) {
      // A dry cell sends nothing in any direction.
      for (int j = 1; j <= 8; ++j) velocity[j] = 0;
      for (int j = 0; j <= 8; ++j) flux[j] = 0;
      return;
    }
    if (neighbourhood) {
      WetCellOutflow(row, column, *neighbourhood);
    } else {
      WetCellOutflow(row, column, OutflowNeighbourhoodOf(row, column, weights));
    }
  }
  if (main_direction > 0) flux[0] = flux[main_direction];
}

void surfaceroutingclass::WetCellOutflow(long row, long column, const CellNeighbourhood& n) {
  const double* weights = Weights[row][column];
  double* velocity = Velocity[row][column];
  double* flux = Fluxes[row][column];
  const FlowPathCell& kept = FlowPathKept[CellIndex(row, column)];
  const double depth_m = Head[row][column];
  {
    int layer = 1;
    const int landuse = LanduseOf(row, column, &layer);
    const LanduseRecord* record = landuse > 0 ? &(*Landuse)[static_cast<std::size_t>(landuse)] : nullptr;
    const int cultivation = record ? record->GetSRCultivation() : 0;
    double residue = 0.5;
    if (record && (cultivation == 1 || cultivation == 2)) {
      residue = record->ResidueCoverageAt(*logger, static_cast<int>(StepDay), static_cast<int>(StepMonth),
                                          static_cast<int>(StepYear), layer, (*Elevation)[row][column],
                                          static_cast<int>(row), static_cast<int>(column));
    }
    CellOutflowSettings s;
    s.method = FlowPathMethod;
    s.cell_size_m = cellsize;
    s.dt_min_s = MinSubStep;
    s.dt_max_s = MaxSubStep;
    s.velocity_tolerance_ms = VelocityTolerance;
    s.velocity_limit = VelocityLimit;
    s.concentration_factor = ConcentrationFactor;
    // The land use's values are looked up once per cell, not once per step of the iteration.
    const FlowResistanceParameters parameters = ResistanceParametersOf(row, column, landuse, cultivation);
    const FlowResistanceSettings settings = ResistanceSettings();
    const auto resistance = [&](double vm, double h, double r) {
      return landuse > 0 ? ::FlowResistance(parameters, settings, vm, h, residue, r) : 0.0;
    };
    const double k_st = record ? record->GetSRKST() : 0;
    DirectionValues w, v, q;
    // Copies of a known size, which the compiler keeps inline.
    std::memcpy(w.data(), weights, sizeof w);
    std::memcpy(v.data(), velocity, sizeof v);
    CellOutflow(n, kept.kind, depth_m, w, s, k_st, (*CriticalShear)[row][column], resistance, v, q);
    std::memcpy(velocity + 1, v.data() + 1, sizeof v - sizeof v[0]);
    std::memcpy(flux, q.data(), sizeof q);
  }
}

void surfaceroutingclass::LimitCellOutflow(long row, long column, double dt_s) {
  // A cell never sends more than it holds: its outflows are cut together before any neighbour
  // counts them as inflow, so that no water is created.
  double* flux = Fluxes[row][column];
  double out = 0;
  bool sends = false;
  for (int j = 1; j <= 8; ++j) {
    if (flux[j] > 0) out += flux[j];
    sends = sends || flux[j] != 0;
  }
  // Fluxes of 0 stay 0 below, and none turns 0 unless the storage is 0 (then nothing is sent).
  const double out_mm = out * dt_s * 1000 / (cellsize * cellsize);
  const double stored_mm = std::max(0.0, (*SurfaceStorage)[row][column]);
  if (out_mm > stored_mm) {
    const double share = stored_mm / out_mm;
    for (int j = 0; j <= 8; ++j)
      if (flux[j] > 0) flux[j] *= share;
  }
  CellSends[CellIndex(row, column)] = sends;
}

void surfaceroutingclass::CollectCell(long row, long column, double dt_s) {
  double q_in = 0;
  for (int k = 1; k <= TracerCount; ++k) TracerStates[static_cast<std::size_t>(k)].Flux[row][column] = 0;
  const std::size_t index = CellIndex(row, column);
  const unsigned present = FlowPathKept[index].present;
  // The flux rows above, of and below the cell ([column][direction]).
  const Matrix* rows[3] = {&Fluxes[row - 1], &Fluxes[row], &Fluxes[row + 1]};
  // Without a neighbour that sends anything the inflow is 0 (fluxes are never negative).
  const bool inflow = TracerCount > 0 || NeighbourSends(row, column);
  for (int j = 1; j <= 8 && inflow; ++j) {
    if (!(present >> (j - 1) & 1u)) continue;
    const long r = row + kDirectionRow[j];
    const long c = column + kDirectionColumn[j];
    const double from = (*rows[kDirectionRow[j] + 1])[c][OppositeDirection(j)];
    q_in += from;
    for (int k = 1; k <= TracerCount; ++k) {
      TracerGridState& t = TracerStates[static_cast<std::size_t>(k)];
      t.Flux[row][column] += from * t.Storage[r][c];
    }
  }
  for (int k = 1; k <= TracerCount; ++k) TracerStates[static_cast<std::size_t>(k)].Flux[row][column] *= 1000 * dt_s;
  const double* own = (*rows[1])[column];
  double out = 0;
  if (CellSends[index])
    for (int j = 1; j <= 8; ++j)
      if (own[j] > 0) out += own[j];
  (*QIn)[row][column] = q_in * dt_s;
  (*QOut)[row][column] = out * dt_s;
}

void surfaceroutingclass::ApplyCollection(long row, long column) {
  const double area = cellsize * cellsize;
  const double q_in = (*QIn)[row][column] * 1000 / area;
  double q_out = (*QOut)[row][column] * 1000 / area;
  const double s = (*SurfaceStorage)[row][column];
  for (int k = 1; k <= TracerCount; ++k) {
    TracerGridState& t = TracerStates[static_cast<std::size_t>(k)];
    const double c = t.Storage[row][column];
    t.Storage[row][column] = t.Flux[row][column] / area - c * q_out + s * c;
  }
  double s_new = s + q_in - q_out;
  if (s_new < 0) {
    q_out += s_new;
    s_new = 0;
  }
  (*QIn)[row][column] = q_in;
  (*QOut)[row][column] = q_out;
  (*SurfaceStorage)[row][column] = s_new;
  for (int k = 1; k <= TracerCount; ++k) {
    TracerGridState& t = TracerStates[static_cast<std::size_t>(k)];
    t.Storage[row][column] = s_new > 0 ? t.Storage[row][column] / s_new : 0;
  }
  const double head_before = Head[row][column];
  const bool river = CellRiver[CellIndex(row, column)];
  // A land cell that held, received and sent nothing, with its velocities and fluxes 0 and its
  // weights stable: the next inner sub-step's flow would write what it holds (see IdleCellStays).
  bool idle = TracerCount == 0 && !river && s == 0 && s_new == 0 && q_in == 0 && q_out == 0;
  if (idle) {
    const double* weights = Weights[row][column];
    const double* velocity = Velocity[row][column];
    const double* flux = Fluxes[row][column];
    idle = weights[0] == 8 && flux[0] == 0;
    for (int j = 1; j <= 8 && idle; ++j) idle = velocity[j] == 0 && flux[j] == 0;
  }
  CellIdle[CellIndex(row, column)] = idle;
  if (river) {
    (*DirectFlow)[row][column] += s_new;
    for (int k = 1; k <= TracerCount; ++k) {
      TracerGridState& t = TracerStates[static_cast<std::size_t>(k)];
      (*ConcQD[static_cast<std::size_t>(k)])[row][column] += t.Storage[row][column] * s_new;
      t.Storage[row][column] = 0;
    }
    (*SurfaceStorage)[row][column] = 0;
    Head[row][column] = 0;
  } else {
    (*DirectFlow)[row][column] = 0;
    for (int k = 1; k <= TracerCount; ++k) (*ConcQD[static_cast<std::size_t>(k)])[row][column] = 0;
    Head[row][column] = s_new / 1000;
  }
  LevelMoved[CellIndex(row, column)] = Head[row][column] != head_before;
}

double surfaceroutingclass::MaxStableTimeStep() const {
  // The shortest time of any cell: a minimum does not depend on the order, so the rows are shared
  // among threads.
  double result = 1e36;
  const bool level_scheme = FlowPathMethod == 6;
#pragma omp parallel for schedule(runtime) reduction(min : result)
  for (long r = 1; r <= nrows; ++r) {
    DirectionValues w{}, v{};
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c)) continue;
      // Method 6 does not look at the weights.
      if (!level_scheme) std::copy(Weights[r][c], Weights[r][c] + 9, w.begin());
      std::copy(Velocity[r][c], Velocity[r][c] + 9, v.begin());
      result = std::min(result, CellStableTimeStep(w, v, cellsize, level_scheme));
    }
  }
  return result;
}
