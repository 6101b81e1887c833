// One sub-step of surface routing: direct runoff becomes surface water, moves from cell to cell in
// inner sub-steps of adaptive length, and what reaches the river cells goes into the flow-time zones.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/row_bounds.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"
#include "framework/zonal_statistic.h"
#include "routing/surface_routing_model.h"

namespace {
std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::vector<double> surfaceroutingclass::InputDecayFactors() const {
  // The surface water of a call stays on the surface for one sub-step (what is left goes back to
  // the soil columns): a radioactive tracer decays over the sub-step, not over the whole step.
  const double substep_days = TimeInterval / (Substeps > 0 ? Substeps : 1) / 1440;
  std::vector<double> decay(U(TracerCount) + 1, 1.0);
  for (int k = 1; k <= TracerCount; ++k) {
    const TracerRecord& t = Tracers[k];
    if (t.radioactive == 1 && !AllTracerGridsBorrowed) decay[U(k)] = TracerDecayFactor(substep_days, t.half_time);
  }
  return decay;
}

void surfaceroutingclass::InputPass() {
  const std::vector<double> decay = InputDecayFactors();
  BlockShares shares = RowShares(1, nrows);
#pragma omp parallel
  InputRows(shares, decay);
}

void surfaceroutingclass::InputRows(BlockShares& shares, const std::vector<double>& decay) {
  const bool level_scheme = FlowPathMethod == 6;
  for (long b = shares.Next(); b >= 0; b = shares.Next()) {
    for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) {
      for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
        const bool active = IsActive(r, c);
        if (!level_scheme) {
          CellActive[CellIndex(r, c)] = active;
          CellRiver[CellIndex(r, c)] = active && IsRiverCell(r, c);
        }
        if (!active) continue;
        const double direct_mm = (*DirectFlow)[r][c];
        const double head_before = Head[r][c];
        Head[r][c] = direct_mm / 1000 + (level_scheme ? (*Elevation)[r][c] : 0.0);
        // Added to what the last collection of the previous call marked: the cells' flow paths
        // were made before it.
        if (!level_scheme && Head[r][c] != head_before) LevelMoved[CellIndex(r, c)] = 1;
        HeadOld[r][c] = Head[r][c];
        (*SurfaceStorage)[r][c] = direct_mm;
        for (int k = 1; k <= TracerCount; ++k) {
          Matrix& conc = *ConcQD[U(k)];
          TracerStates[U(k)].Storage[r][c] = conc[r][c] * decay[U(k)];
          (*SiltingTracerStorage[U(k)])[r][c] = 0;
          conc[r][c] = 0;
        }
        (*DirectFlow)[r][c] = 0;
      }
    }
  }
}

void surfaceroutingclass::RunStep(std::int64_t, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  StepDay = day;
  StepMonth = month;
  StepYear = year;
  const bool level_scheme = FlowPathMethod == 6;
  SerialSeconds = 0;
  std::fill(WaterBefore.begin(), WaterBefore.end(), 0.0);
  std::fill(WaterAfter.begin(), WaterAfter.end(), 0.0);
  std::fill(RiverInflow.begin(), RiverInflow.end(), 0.0);
  std::fill(RiverCells.begin(), RiverCells.end(), 0.0);
  if (!level_scheme) {
    FlowPathStep();
    return;
  }
  InputPass();
  ClassifyLevelSchemeCells();

  // Method 6 from here on.
  const double T = TimeInterval / Substeps * 60;
  double t = 0;
  double dt = MinSubStep;
  double dt_prev = MinSubStep;
  int n = 0;
  int forced = 0;
  int fit = 0;
  double stable_s = 1e36;  // Courant bound of the first inner sub-step's velocities
  // Without tracers, nothing reads the velocities between the first and the last inner sub-step,
  // nor the water between the sums after the flow and the collection.
  const bool no_tracers_level_scheme = TracerCount == 0;
  while (t < T - MinSubStep / 2) {
    // Later inner sub-steps start from the water after the flow of the previous one: the
    // collection only lifts levels below the ground to the ground, which max(depth, 0) already
    // counted as 0, so those sums were carried over.
    if (n == 0) SumLevelWater(false, 0, WaterBefore);
    double change = HeadSweep(dt, true);
    for (int sweeps = 0; change > 0.0001 && sweeps < 999; ++sweeps) change = HeadSweep(dt);
    // The first inner sub-step feeds the Courant search and the last one is what others see.
    // Without tracers the first one searches the velocities as it makes them instead of writing
    // them for every cell.
    if (n == 0 && no_tracers_level_scheme) {
      stable_s = UpdateFlowStateStableStep();
    } else {
      UpdateFlowState(TracerCount > 0 || !(t + dt < T - MinSubStep / 2));
    }
    if (n == 0) {
      const InnerSubSteps chosen =
          ChooseInnerSubStep(T, no_tracers_level_scheme ? stable_s : MaxStableTimeStep(), MinSubStep, MaxSubStep);
      dt = chosen.length_s;
      fit = chosen.fit;
      if (no_tracers_level_scheme && !(t + dt < T - MinSubStep / 2)) UpdateFlowState(true);
    }
    if (n == forced) forced = static_cast<int>(std::floor(n + fit / (T / MaxSubStep)));
    SubStepLength = dt;
    // Only the last inner sub-step leaves surface storage and velocities behind for others to
    // read; the tracers read them in every one. Without tracers, the cells other than river cells
    // are collected in the pass that sums them; the river cells take their share of the loss after.
    const bool all_cells = TracerCount > 0 || !(t + dt < T - MinSubStep / 2);
    SumLevelWater(true, dt_prev, WaterAfter, no_tracers_level_scheme, all_cells);
    for (int b = 1; b <= ZoneCount; ++b)
      ZoneWaterLoss[U(b)] = std::max(0.0, (WaterBefore[U(b)] - WaterAfter[U(b)]) * 1000);
    ++n;
    if (no_tracers_level_scheme) {
      CollectLevelScheme(dt_prev, all_cells, true);
    } else {
      LevelSchemeTracers(dt_prev);
      CollectLevelScheme(dt_prev, all_cells, false);
    }
    t += dt;
    dt_prev = dt;
    WaterBefore.swap(WaterAfter);
    std::fill(WaterAfter.begin(), WaterAfter.end(), 0.0);
    std::fill(RiverInflow.begin(), RiverInflow.end(), 0.0);
    std::fill(RiverCells.begin(), RiverCells.end(), 0.0);
  }
  std::fill(WaterBefore.begin(), WaterBefore.end(), 0.0);
  ZonePass();
}

void surfaceroutingclass::FlowPathStep() {
  // Methods 1 to 5: one parallel region for the whole step, since waking sleeping threads for
  // every pass of every inner sub-step costs more than many of the passes. The threads keep the
  // sub-step clock each for itself (the same numbers in every thread); the Courant bound is a
  // minimum, which does not depend on the order of the cells.
  const std::vector<double> decay = InputDecayFactors();
  PrepareFlowPathCells();
  BlockShares input_shares = RowShares(1, nrows);
  zonalstatistic* storage_table = PrepareZonePass();
  BlockShares zone_shares = RowShares(1, nrows);
  double stable_s = 1e36;
  // Single rows: a pass of an inner sub-step is short, and a last block of four rows kept the other
  // threads waiting at the end of every pass.
  BlockShares pass_shares[2] = {BlockShares(1, nrows, 1, omp_get_max_threads()),
                                BlockShares(1, nrows, 1, omp_get_max_threads())};
  int flowing_cells[2] = {0, 0};
#pragma omp parallel
  {
    InputRows(input_shares, decay);
#pragma omp barrier
    FlowPathSubSteps(stable_s, pass_shares, flowing_cells);
    ZoneRows(zone_shares, storage_table);
  }
  CombineZoneRows(storage_table);
}

void surfaceroutingclass::FlowPathSubSteps(double& stable_s, BlockShares (&pass_shares)[2], int (&flowing_cells)[2]) {
  const double T = TimeInterval / Substeps * 60;
  double t = 0;
  double dt = MinSubStep;
  int n = 0;
  int forced = 0;
  int fit = 0;
  // Every pass of every inner sub-step gives each thread the same rows (its home share, the rows
  // it wrote in the pass before and in the input pass), so that they are still in its caches; a
  // thread done with its share takes blocks of the others'. Handing the rows out one by one
  // instead moved most of the routing's grids from core to core at every pass. Two sets of shares
  // take turns: while the threads work through one, the master restores the other, which the
  // pass before has finished (the barrier at its end).
  int pass = 0;
  const auto active = [this](long r, long c) { return CellActive[CellIndex(r, c)] != 0; };
  const auto rows = [&](const auto& row_work) {
    BlockShares& shares = pass_shares[pass & 1];
#pragma omp master
    pass_shares[(pass + 1) & 1].Reset();
    ++pass;
    for (long b = shares.Next(); b >= 0; b = shares.Next())
      for (long r = shares.Top(b); r <= shares.Bottom(b); ++r) row_work(r);
  };
  // A cell's flow reads the levels of its neighbours and writes its own weights, velocities and
  // fluxes; the outflow limit reads only the cell's own fluxes and storage, so it follows the flow
  // cell by cell once the inner sub-step's length is known. The collection reads the neighbours'
  // fluxes (and tracer storage), its application writes the cell's storage and level: without
  // tracers the two go cell by cell as well.
  while (t < T - MinSubStep / 2) {
    if (n == 0) {
      // stable_s is shared by the threads of the enclosing region: each thread keeps its own
      // minimum and merges it once. The minimum does not depend on the order of the merges.
      double thread_stable_s = 1e36;
      rows([&](long r) {
        DirectionValues w{}, v{};
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
          if (!active(r, c)) continue;
          CellSkipped[CellIndex(r, c)] = 0;
          CellFlow(r, c, n, forced);
          std::memcpy(w.data(), Weights[r][c], sizeof w);
          std::memcpy(v.data(), Velocity[r][c], sizeof v);
          thread_stable_s = std::min(thread_stable_s, CellStableTimeStep(w, v, cellsize, false));
        }
      });
#pragma omp critical(flumo_surface_routing_stable_step)
      stable_s = std::min(stable_s, thread_stable_s);
#pragma omp barrier
      const InnerSubSteps chosen = ChooseInnerSubStep(T, stable_s, MinSubStep, MaxSubStep);
      dt = chosen.length_s;
      fit = chosen.fit;
      rows([&](long r) {
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c)
          if (active(r, c)) LimitCellOutflow(r, c, dt);
      });
    } else {
      int thread_flowing = 0;
      rows([&](long r) {
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
          if (!active(r, c)) continue;
          // A dry cell that sent and received nothing in the last inner sub-step, whose flow paths
          // stand, would write what it holds.
          const bool skipped = IdleCellStays(r, c);
          CellSkipped[CellIndex(r, c)] = skipped;
          if (skipped) continue;
          if (!CellRiver[CellIndex(r, c)]) ++thread_flowing;
          CellFlow(r, c, n, forced);
          LimitCellOutflow(r, c, dt);
        }
      });
      if (thread_flowing > 0) {
#pragma omp atomic update
        flowing_cells[n & 1] += thread_flowing;
      }
    }
#pragma omp barrier
    // Every land cell skipped: none sent in the last inner sub-step (a sender is not idle after
    // its collection), so the river cells, which never send, receive nothing in this one, and its
    // collection leaves every level, storage and flux as it was. The next inner sub-steps would
    // find the same cells idle and repeat it: after this collection the call's routing is done.
    // Each thread reads the count here, between the barriers; the master then clears the other
    // count, which every thread read before the last barrier of the sub-step before.
    const bool nothing_moves = n >= 1 && flowing_cells[n & 1] == 0;
#pragma omp master
    flowing_cells[(n + 1) & 1] = 0;
    if (n == forced) forced = static_cast<int>(std::floor(n + fit / (T / MaxSubStep)));
    ++n;
    if (TracerCount == 0) {
      rows([&](long r) {
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
          if (!active(r, c)) continue;
          if (CellSkipped[CellIndex(r, c)] && !NeighbourSends(r, c)) {
            // Nothing comes in and nothing was there: the collection would leave the cell as it is.
            LevelMoved[CellIndex(r, c)] = 0;
            continue;
          }
          CollectCell(r, c, dt);
          ApplyCollection(r, c);
        }
      });
    } else {
      rows([&](long r) {
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c)
          if (active(r, c)) CollectCell(r, c, dt);
      });
#pragma omp barrier
      rows([&](long r) {
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c)
          if (active(r, c)) ApplyCollection(r, c);
      });
    }
#pragma omp barrier
    t += dt;
    if (nothing_moves) break;
  }
#pragma omp master
  {
    if (n > 0) SubStepLength = dt;
    InnerSubStepsRun = n;
  }
}

void surfaceroutingclass::ZonePass() {
  zonalstatistic* storage_table = PrepareZonePass();
  BlockShares shares = RowShares(1, nrows);
#pragma omp parallel
  ZoneRows(shares, storage_table);
  CombineZoneRows(storage_table);
}

zonalstatistic* surfaceroutingclass::PrepareZonePass() {
  zonalstatistic* storage_table = StatTables[kStatStorage].get();
  if (ZonePassRows.size() != static_cast<std::size_t>(nrows + 1)) ZonePassRows.assign(static_cast<std::size_t>(nrows + 1), {});
  if (storage_table) storage_table->PrepareRowSums(1, nrows);
  return storage_table;
}

void surfaceroutingclass::ZoneRows(BlockShares& shares, zonalstatistic* storage_table) {
  const double s = Substeps;
  const bool flow_time_zones = !zoneFZT_QD.Empty();
  const std::size_t per_run = 6 * (U(TracerCount) + 1);
  {
    // The open run's sums stay with the thread until the run ends: rows' small sum arrays lie
    // next to each other on the heap, and adding to them cell by cell from several threads would
    // make the threads take cache lines from each other.
    std::vector<double> open_run(per_run);
    for (long block = shares.Next(); block >= 0; block = shares.Next()) {
      for (long r = shares.Top(block); r <= shares.Bottom(block); ++r) {
        ZonePassRow& row = ZonePassRows[static_cast<std::size_t>(r)];
        row.keys.clear();
        row.sums.clear();
        // The last key's run is open until the next key or the end of the row.
        const auto close_run = [&] {
          if (!row.keys.empty()) row.sums.insert(row.sums.end(), open_run.begin(), open_run.end());
        };
        if (storage_table) storage_table->ClearRowSums(r);
        for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
          if (!IsActive(r, c)) continue;
          const int b = SubbasinOf(r, c);
          const int zone = FlowTimes ? static_cast<int>((*FlowTimes)[r][c]) : 1;
          const double w = CellWeight(r, c);
          const bool river = IsRiverCell(r, c);
          const double direct = (*DirectFlow)[r][c];
          const double inter = (*InterflowGrid)[r][c];
          for (int k = 1; k <= TracerCount; ++k) {
            (*SiltingTracerStorage[U(k)])[r][c] = TracerStates[U(k)].Storage[r][c];
            TracerStates[U(k)].Storage[r][c] = 0;
            if (river) {
              Matrix& conc = *ConcQD[U(k)];
              conc[r][c] = direct > 0 ? conc[r][c] / direct : 0;
            }
          }
          if (storage_table) storage_table->AddRowValue(r, static_cast<int>(c), b, (*SurfaceStorage)[r][c], 1);
          if (b < 1 || !flow_time_zones) continue;
          const std::pair<int, int> key{b, std::max(zone, 1)};
          if (row.keys.empty() || row.keys.back() != key) {
            close_run();
            row.keys.push_back(key);
            std::fill(open_run.begin(), open_run.end(), 0.0);
          }
          double* p = open_run.data();
          p[0] += river ? w * direct * s : 0.0;
          p[1] += 1;
          p[2] += w;
          p[3] += w * inter * s;
          p[4] += 1;
          p[5] += w;
          // Flow-weighted for every tracer: the zone's tracer value (sx over RelCellSum) is then the
          // concentration of the water it holds, as the zones of the unsaturated zone.
          for (int k = 1; k <= TracerCount; ++k) {
            double* q = p + 6 * U(k);
            const double qd = (*ConcQD[U(k)])[r][c];
            const double qi = (*ConcQI[U(k)])[r][c];
            q[0] += river ? w * qd * direct : 0.0;
            q[1] += direct;
            q[2] += w * direct;
            q[3] += w * qi * inter;
            q[4] += inter;
            q[5] += w * inter;
          }
        }
        close_run();
      }
    }
  }
}

void surfaceroutingclass::CombineZoneRows(zonalstatistic* storage_table) {
  const std::size_t per_run = 6 * (U(TracerCount) + 1);
  const double start = omp_get_wtime();
  if (storage_table) storage_table->CombineRowSums();
  for (long r = 1; r <= nrows; ++r) {
    const ZonePassRow& row = ZonePassRows[static_cast<std::size_t>(r)];
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const auto [b, z] = row.keys[i];
      const double* p = row.sums.data() + i * per_run;
      for (int k = 0; k <= TracerCount; ++k, p += 6) {
        zoneFZT_QD.Add(k, b, z, p[0], p[1], p[2]);
        zoneFZT_QI.Add(k, b, z, p[3], p[4], p[5]);
      }
    }
  }
  SerialSeconds += omp_get_wtime() - start;
}
