// Tracers of flow-path method 6. The surface water of every cell carries one concentration per
// tracer (the submodel's own tracer storage grid); in each inner sub-step the water that leaves a
// land cell through its faces carries the cell's concentration at the start of the sub-step, the
// water that stays mixes with what comes in from the land cells around it, and the water that
// reaches the river cells of a subbasin (pooled per subbasin, as the water loss it is shared by)
// enters "_CONC_QD_<k>_" as a load, mm x concentration, which the zone pass turns back into the
// concentration of the river inflow.
#include <algorithm>
#include <cmath>

#include "framework/row_bounds.h"
#include "routing/surface_routing_cell.h"
#include "routing/surface_routing_model.h"

namespace {

std::size_t U(long i) { return static_cast<std::size_t>(i); }

constexpr int kFaces[4] = {1, 3, 5, 7};  // N, E, S, W

// Outflow [m3/s] of a land cell through face f from its signed face flux q (positive toward the
// east and the south).
double OutThroughFace(double q, int f) { return f == 3 || f == 5 ? std::max(q, 0.0) : std::max(-q, 0.0); }

}  // namespace

double SurfaceTracerMix(double water, double out, double c, double in_water, double in_load) {
  const double retained = std::max(water - out, 0.0);
  const double total = retained + in_water;
  return total > 0 ? (c * retained + in_load) / total : c;
}

surfaceroutingclass::FaceExchange surfaceroutingclass::LevelSchemeFaceExchange(long row, long column, double dt_s,
                                                                               int tracer, double* load_in) const {
  FaceExchange x;
  double load = 0;
  const double* own = Fluxes[row][column];
  const bool land = IsLandCell(row, column);
  for (const int f : kFaces) {
    if (land) x.out_mm += OutThroughFace(own[f], f) * dt_s;
    const long r = row + kDirectionRow[f];
    const long c = column + kDirectionColumn[f];
    if (ExcludedNeighbour(row, column, r, c) || !IsActive(r, c) || !IsLandCell(r, c)) continue;
    const double in = OutThroughFace(Fluxes[r][c][OppositeDirection(f)], OppositeDirection(f)) * dt_s;
    x.in_mm += in;
    if (tracer > 0) load += in * TracerStates[U(tracer)].Storage[r][c];
  }
  const double to_mm = 1000 / (CellSizeXOf(row, column) * CellSizeYOf(row, column));
  x.in_mm *= to_mm;
  x.out_mm *= to_mm;
  if (load_in) *load_in = load * to_mm;
  return x;
}

void surfaceroutingclass::LevelSchemeTracers(double dt_s) {
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const std::size_t width = U(ZoneCount) + 1;
  const std::size_t size = (U(TracerCount) + 1) * width;
  RiverTracerLoad.assign(size, 0.0);
  RiverTracerWater.assign(size, 0.0);
  SubbasinTracerMean.assign(size, 0.0);
  std::vector<double> water(width, 0.0);
  // The surface water of a cell at the start of the sub-step [mm] (a river cell's own direct
  // runoff included: the sweeps have already set its level to the ground).
  const auto start_water = [&](long r, long c) { return std::max((*SurfaceStorage)[r][c], 0.0); };
  // Per subbasin, on the calling thread in row order: the water and load that enter its river
  // cells (through their faces and their own water), and the mean concentration of its surface
  // water for a subbasin whose loss reached its rivers without any face flow.
  for (long r = first; r <= last; ++r) {
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c)) continue;
      const int b = SubbasinOf(r, c);
      if (b < 1 || b > ZoneCount) continue;
      const double w_mm = start_water(r, c);
      water[U(b)] += w_mm;
      const bool river = IsRiverCell(r, c);
      for (int k = 1; k <= TracerCount; ++k) {
        const double conc = TracerStates[U(k)].Storage[r][c];
        const std::size_t i = U(k) * width + U(b);
        SubbasinTracerMean[i] += w_mm * conc;
        if (!river) continue;
        double load = 0;
        const FaceExchange x = LevelSchemeFaceExchange(r, c, dt_s, k, &load);
        RiverTracerLoad[i] += load + w_mm * conc;
        RiverTracerWater[i] += x.in_mm + w_mm;
      }
    }
  }
  for (int k = 1; k <= TracerCount; ++k)
    for (std::size_t b = 1; b < width; ++b) {
      const std::size_t i = U(k) * width + b;
      SubbasinTracerMean[i] = water[b] > 0 ? SubbasinTracerMean[i] / water[b] : 0.0;
    }

  // Land cells mix into the flux grids (the neighbours' concentrations stay those of the start of
  // the sub-step); river cells book the load of what they receive in this sub-step.
#pragma omp parallel for schedule(runtime)
  for (long r = first; r <= last; ++r) {
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c)) continue;
      if (IsRiverCell(r, c)) {
        const int b = SubbasinOf(r, c);
        const double inflow_mm = b >= 1 && b <= ZoneCount ? LevelSchemeRiverInflow(r, c, dt_s) : 0.0;
        for (int k = 1; k <= TracerCount; ++k) {
          TracerGridState& t = TracerStates[U(k)];
          t.Flux[r][c] = 0;
          if (!(inflow_mm > 0)) continue;
          const std::size_t i = U(k) * width + U(b);
          const double conc =
              RiverTracerWater[i] > 0 ? RiverTracerLoad[i] / RiverTracerWater[i] : SubbasinTracerMean[i];
          (*ConcQD[U(k)])[r][c] += conc * inflow_mm;
        }
        continue;
      }
      if (!IsLandCell(r, c)) {
        for (int k = 1; k <= TracerCount; ++k) TracerStates[U(k)].Flux[r][c] = TracerStates[U(k)].Storage[r][c];
        continue;
      }
      const double w_mm = start_water(r, c);
      for (int k = 1; k <= TracerCount; ++k) {
        TracerGridState& t = TracerStates[U(k)];
        double load = 0;
        const FaceExchange x = LevelSchemeFaceExchange(r, c, dt_s, k, &load);
        t.Flux[r][c] = SurfaceTracerMix(w_mm, x.out_mm, t.Storage[r][c], x.in_mm, load);
      }
    }
  }
#pragma omp parallel for schedule(runtime)
  for (long r = first; r <= last; ++r)
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActive(r, c)) continue;
      for (int k = 1; k <= TracerCount; ++k) TracerStates[U(k)].Storage[r][c] = TracerStates[U(k)].Flux[r][c];
    }
}
