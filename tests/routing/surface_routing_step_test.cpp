#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "surface_routing_world.h"

namespace surface_routing_step_test {

namespace {

// The surface water left on a cell comes back as direct runoff in the next sub-step (the
// unsaturated zone hands "SurfStorSiltingUp" back), plus rain [mm]. Returns the rain added [mm
// summed over cells].
double Rain(SurfaceRoutingWorld& w, double rain_mm) {
  double added = 0;
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c) {
      if (w.zone_grid[r][c] == SurfaceRoutingWorld::N) continue;
      const bool river = w.river_depth[r][c] > 0 && w.river_width[r][c] > 0;
      w.directflow[r][c] = (river ? 0 : w.surface_storage[r][c]) + rain_mm;
      added += rain_mm;
    }
  return added;
}

double RiverInflow(const SurfaceRoutingWorld& w) {
  double sum = 0;
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c)
      if (w.river_depth[r][c] > 0 && w.river_width[r][c] > 0) sum += w.directflow[r][c];
  return sum;
}

double SurfaceWater(const SurfaceRoutingWorld& w) {
  double sum = 0;
  for (long r = 1; r <= w.rows; ++r)
    for (long c = 1; c <= w.columns; ++c)
      if (w.zone_grid[r][c] != SurfaceRoutingWorld::N) sum += w.surface_storage[r][c];
  return sum;
}

// Kinematic wave on a plane under constant rain (Woolhiser and Liggett 1967): at equilibrium the
// outflow equals the rain on the plane and each cell carries the equilibrium depth of its
// downstream edge, h(x) = (i x / (kS sqrt(S)))^(3/5). Reference from
// tests/fixtures/surface_routing/make_reference.py. Sub-steps of 10 s so that the rain arrives
// almost continuously; the depth at the start of a sub-step (after the rain) is what drives the
// outflow, so that is compared.
TEST(SurfaceRoutingStep, KinematicWaveEquilibriumOnAPlane) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/surface_routing/kinematic_reference.txt");
  double ks = 0, slope = 0, L = 0, rain_ms = 0, outflow_ref = 0, mean_depth = 0;
  int n = 0;
  in >> ks >> slope >> L >> n >> rain_ms >> outflow_ref >> mean_depth;
  std::vector<double> depth_ref(static_cast<std::size_t>(n));
  for (double& d : depth_ref) in >> d;
  ASSERT_TRUE(in);

  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_kinematic");
  SurfaceRoutingWorld w(1, n + 1, "kinematic");
  for (long c = 1; c <= n + 1; ++c) w.elevation[1][c] = (n + 1 - c) * slope * L;
  w.River(1, n + 1);
  const int substeps = 360;  // 10 s
  auto sr = w.Ready(capture, substeps);
  ASSERT_TRUE(sr);
  const double rain_mm = rain_ms * 10 * 1000;
  double inflow = 0;
  for (int call = 0; call < 6 * substeps; ++call) {
    Rain(w, rain_mm);
    sr->RunStep(1, 1, 1, 2021);
    inflow = RiverInflow(w);
  }
  EXPECT_EQ(sr->SubStepLength, 10.0);
  // Outflow per sub-step over the plane and the river cell, mm over one cell.
  EXPECT_NEAR(inflow, rain_mm * (n + 1), 1e-6 * rain_mm * (n + 1));
  EXPECT_NEAR(outflow_ref, rain_ms * n * L, 1e-12);
  for (int j = 1; j <= n; ++j) {
    const double start_depth = w.surface_storage[1][j] / 1000 + rain_mm / 1000;
    EXPECT_NEAR(start_depth, depth_ref[static_cast<std::size_t>(j - 1)], 1e-3 * depth_ref[static_cast<std::size_t>(j - 1)])
        << "cell " << j;
  }
}

// Global surface mass over many sub-steps: the rain put on the surface equals the river inflow
// plus the change of the surface storage, to rounding, for every flow-path method 1 to 5
// (method 5 sends its fixed-formula fluxes unscaled: the cut of a cell's outflow to its storage
// keeps the water from being created).
TEST(SurfaceRoutingStep, SurfaceWaterIsConserved) {
  for (int method = 1; method <= 5; ++method) {
    SCOPED_TRACE(method);
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_mass");
    SurfaceRoutingWorld w(7, 9, "mass");
    Hills(w);
    SurfaceRoutingSection s;
    s.method = method;
    s.min_substep_s = 5;
    s.max_substep_s = 300;
    auto sr = w.Ready(capture, s, 4);
    ASSERT_TRUE(sr);
    double rain = 0, river = 0;
    for (int call = 0; call < 40; ++call) {
      rain += Rain(w, call < 20 ? 3.0 + call % 3 : 0.0);
      sr->RunStep(1, 1, 1, 2021);
      river += RiverInflow(w);
    }
    const double stored = SurfaceWater(w);
    EXPECT_GT(river, 0.1 * rain);
    EXPECT_GT(stored, 0.0) << "the pits hold water";
    EXPECT_NEAR(rain, river + stored, 1e-10 * rain);
  }
}

// No surface water: nothing moves, MaxStableTimeStep is 1e36 and the inner sub-step becomes
// min(T, maximum).
TEST(SurfaceRoutingStep, NoWaterNoFlow) {
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_dry");
  SurfaceRoutingWorld w(4, 4, "dry");
  Hills(w);
  SurfaceRoutingSection s;
  s.max_substep_s = 600;
  auto sr = w.Ready(capture, s);
  ASSERT_TRUE(sr);
  Rain(w, 0);
  sr->RunStep(1, 1, 1, 2021);
  EXPECT_EQ(sr->MaxStableTimeStep(), 1e36);
  EXPECT_EQ(sr->SubStepLength, 600.0);
  EXPECT_EQ(RiverInflow(w), 0.0);
}

// Methods 1 to 5 keep a cell's neighbourhood, slope and flow-path weights from one inner sub-step
// and one call to the next while the terrain and its nine levels stay (methods 1 and 2 look at
// the ground alone, 3 to 5 at the water too). Under rain that comes and goes, and after the ground
// of the flat patch is raised between two calls, what they keep equals what recomputing every
// cell in every inner sub-step gives, to the bit, on a flat patch, in a pit, on the grid's edge and
// corner and on a river cell, and so do the water and the flows of every cell.
// Cells of the hills with a flat patch that the comparisons of kept and recomputed quantities
// look at.
struct TerrainCell {
  const char* what;
  long row, column;
};
constexpr TerrainCell kTerrainCells[] = {
    {"flat", 5, 7}, {"pit", 3, 4}, {"edge", 4, 1}, {"corner", 1, 9}, {"river", 7, 5}};

// The hills with a flat patch, surface routing of the given method ready on them (two sub-steps,
// inner sub-steps of 5 to 120 s).
std::unique_ptr<surfaceroutingclass> ReadyHillsWithFlatPatch(SurfaceRoutingWorld& w, LogCapture& capture,
                                                             int method) {
  Hills(w);
  for (long r = 4; r <= 6; ++r)
    for (long c = 6; c <= 8; ++c) w.elevation[r][c] = 104;  // a flat patch
  SurfaceRoutingSection s;
  s.method = method;
  s.min_substep_s = 5;
  s.max_substep_s = 120;
  return w.Ready(capture, s, 2);
}

// A world and its surface routing, for tests that run two side by side.
struct RoutingRun {
  SurfaceRoutingWorld world;
  std::unique_ptr<surfaceroutingclass> sr;
  RoutingRun(int rows, int columns, const std::string& name) : world(rows, columns, name) {}
};

TEST(SurfaceRoutingStep, KeptFlowPathsEqualRecomputedOnes) {
  for (int method = 1; method <= 5; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_kept");
    RoutingRun kept(7, 9, "kept_" + std::to_string(method)), recomputed(7, 9, "recomputed_" + std::to_string(method));
    for (RoutingRun* run : {&kept, &recomputed}) {
      run->sr = ReadyHillsWithFlatPatch(run->world, capture, method);
      ASSERT_TRUE(run->sr);
    }
    recomputed.sr->RecomputeFlowPaths = true;
    for (int call = 0; call < 8; ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      for (RoutingRun* run : {&kept, &recomputed}) {
        if (call == 5) run->world.elevation[5][7] += 0.5;
        Rain(run->world, call % 4 < 2 ? 6.0 + call : 0.0);
        run->sr->RunStep(1, 1, 1, 2021);
      }
      for (const TerrainCell& cell : kTerrainCells) {
        SCOPED_TRACE(cell.what);
        const long r = cell.row, c = cell.column;
        for (int k = 0; k <= 8; ++k) {
          EXPECT_EQ(kept.sr->Weights[r][c][k], recomputed.sr->Weights[r][c][k]) << "weight " << k;
          EXPECT_EQ(kept.sr->Fluxes[r][c][k], recomputed.sr->Fluxes[r][c][k]) << "flux " << k;
        }
        for (int k = 0; k <= 9; ++k)
          EXPECT_EQ(kept.sr->Velocity[r][c][k], recomputed.sr->Velocity[r][c][k]) << "velocity " << k;
      }
      for (long r = 1; r <= 7; ++r)
        for (long c = 1; c <= 9; ++c) {
          EXPECT_EQ(kept.world.surface_storage[r][c], recomputed.world.surface_storage[r][c]) << r << " " << c;
          EXPECT_EQ(kept.world.directflow[r][c], recomputed.world.directflow[r][c]) << r << " " << c;
        }
    }
    // The water moved in every method: the comparison saw levels change.
    EXPECT_GT(RiverInflow(kept.world), 0.0);
  }
}

// The ground is compared with what the cells kept in blocks of the grid, by the threads: a cell
// raised in the second block of a long grid (7 x 5000: row 6, column 3000) is seen there as well,
// at four threads, and its flows and the water of every cell equal those of a run that recomputes
// every cell.
TEST(SurfaceRoutingStep, RaisedGroundFarDownALongGridIsSeen) {
  const int threads_before = omp_get_max_threads();
  omp_set_num_threads(4);
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_long");
  RoutingRun kept(7, 5000, "long_kept"), recomputed(7, 5000, "long_recomputed");
  for (RoutingRun* run : {&kept, &recomputed}) {
    Hills(run->world);
    SurfaceRoutingSection s;
    s.method = 1;
    s.min_substep_s = 30;
    s.max_substep_s = 600;
    run->sr = run->world.Ready(capture, s);
    ASSERT_TRUE(run->sr);
  }
  recomputed.sr->RecomputeFlowPaths = true;
  constexpr long kRow = 6, kColumn = 3000;
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    for (RoutingRun* run : {&kept, &recomputed}) {
      if (call == 1) run->world.elevation[kRow][kColumn] += 3;
      Rain(run->world, 5.0);
      run->sr->RunStep(1, 1, 1, 2021);
    }
    for (long c = kColumn - 1; c <= kColumn + 1; ++c) {
      for (int k = 0; k <= 8; ++k) {
        ASSERT_EQ(kept.sr->Weights[kRow][c][k], recomputed.sr->Weights[kRow][c][k]) << c << ", weight " << k;
        ASSERT_EQ(kept.sr->Fluxes[kRow][c][k], recomputed.sr->Fluxes[kRow][c][k]) << c << ", flux " << k;
      }
    }
    for (long r = 1; r <= 7; ++r)
      for (long c = 1; c <= 5000; ++c)
        ASSERT_EQ(kept.world.surface_storage[r][c], recomputed.world.surface_storage[r][c]) << r << " " << c;
  }
  omp_set_num_threads(threads_before);
}

// Once an inner sub-step finds every land cell idle (dry, nothing in or out), the call's inner
// sub-steps end after its collection: the ones left would repeat it. The grids equal those of a
// run that recomputes every cell in every inner sub-step (it never ends early), at 1 and 8
// threads, methods 2 and 3, on the slope: dry calls (the first, and after wet ones whose water
// the soil took back) end early, wet calls with water moving run to their end.
TEST(SurfaceRoutingStep, InnerSubStepsEndWhenNothingMoves) {
  // Rain of each call [mm], the land's water left over coming back with it; kDry: no rain, and
  // what was left went into the soil.
  constexpr double kDry = -1;
  const std::vector<double> rain_mm = {kDry, 0.2, 6.0, kDry, 0.0, kDry};
  for (int threads : {1, 8}) {
    for (int method : {2, 3}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, method " + std::to_string(method));
      omp_set_num_threads(threads);
      LogCapture capture;
      ScopedTestCwd cwd("surface_routing_idle");
      RoutingRun ending(9, 8, "ending_" + std::to_string(method)),
          recomputed(9, 8, "recomputed_" + std::to_string(method));
      for (RoutingRun* run : {&ending, &recomputed}) {
        Slope(run->world);
        SurfaceRoutingSection s;
        s.method = method;
        s.min_substep_s = 60;
        s.max_substep_s = 600;
        run->sr = run->world.Ready(capture, s);
        ASSERT_TRUE(run->sr);
      }
      recomputed.sr->RecomputeFlowPaths = true;
      int ended_early = 0, ran_through = 0;
      double river_inflow_mm = 0;
      for (std::size_t call = 0; call < rain_mm.size(); ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        for (RoutingRun* run : {&ending, &recomputed}) {
          if (rain_mm[call] == kDry) {
            run->world.directflow.Fill(0);
          } else {
            Rain(run->world, rain_mm[call]);
          }
          run->sr->RunStep(1, 1, 1, 2021);
        }
        if (rain_mm[call] == kDry) {
          EXPECT_LT(ending.sr->InnerSubStepsRun, recomputed.sr->InnerSubStepsRun);
        }
        river_inflow_mm += RiverInflow(ending.world);
        const int full = recomputed.sr->InnerSubStepsRun;
        EXPECT_LE(ending.sr->InnerSubStepsRun, full);
        if (ending.sr->InnerSubStepsRun < full) ++ended_early;
        if (ending.sr->InnerSubStepsRun == full) ++ran_through;
        EXPECT_EQ(ending.sr->SubStepLength, recomputed.sr->SubStepLength);
        for (long r = 1; r <= 9; ++r)
          for (long c = 1; c <= 8; ++c) {
            EXPECT_EQ(ending.world.surface_storage[r][c], recomputed.world.surface_storage[r][c]) << r << " " << c;
            EXPECT_EQ(ending.world.directflow[r][c], recomputed.world.directflow[r][c]) << r << " " << c;
            EXPECT_EQ(ending.sr->Head[r][c], recomputed.sr->Head[r][c]) << r << " " << c;
            for (int k = 0; k <= 8; ++k) {
              EXPECT_EQ(ending.sr->Fluxes[r][c][k], recomputed.sr->Fluxes[r][c][k]) << "flux " << k;
              EXPECT_EQ(ending.sr->Velocity[r][c][k], recomputed.sr->Velocity[r][c][k]) << "velocity " << k;
            }
          }
      }
      EXPECT_GT(ended_early, 0);
      EXPECT_GT(ran_through, 0);
      // Water moved: the comparison saw levels change.
      EXPECT_GT(river_inflow_mm, 0.0);
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// The velocity iteration of a cell whose flow paths stand reads only part of its neighbourhood:
// the levels of the directions with a share of the outflow and of their opposites, and the cell's
// own ground and level. Those equal the whole neighbourhood's after the water moved and after a
// change of the ground, for every method's weights (a flat patch, a pit, a grid edge and corner,
// a river cell).
TEST(SurfaceRoutingStep, OutflowNeighbourhoodEqualsTheWholeOne) {
  for (int method = 1; method <= 5; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_outflow_neighbourhood");
    SurfaceRoutingWorld world(7, 9, "outflow_" + std::to_string(method));
    auto sr = ReadyHillsWithFlatPatch(world, capture, method);
    ASSERT_TRUE(sr);
    int compared = 0;
    for (int call = 0; call < 3; ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      if (call == 2) world.elevation[3][4] -= 0.5;  // the pit deepens
      Rain(world, 8.0);
      sr->RunStep(1, 1, 1, 2021);
      for (const TerrainCell& cell : kTerrainCells) {
        SCOPED_TRACE(cell.what);
        const long r = cell.row, c = cell.column;
        const double* weights = sr->Weights[r][c];
        const CellNeighbourhood whole = sr->NeighbourhoodOf(r, c);
        const CellNeighbourhood part = sr->OutflowNeighbourhoodOf(r, c, weights);
        EXPECT_EQ(part.ground[0], whole.ground[0]);
        EXPECT_EQ(part.level[0], whole.level[0]);
        for (int j = 1; j <= 8; ++j) {
          if (!(weights[j] > 0)) continue;
          EXPECT_EQ(part.level[j], whole.level[j]) << "direction " << j;
          EXPECT_EQ(part.level[OppositeDirection(j)], whole.level[OppositeDirection(j)]) << "opposite of " << j;
          ++compared;
        }
      }
    }
    EXPECT_GT(compared, 0);
  }
}

// Method 6 on a small depression fully under water: the levels settle flat, at the mean ground
// plus the volume spread over the area, and no water is lost or made (the implicit sweeps stop at
// a level change of 0.1 mm, hence the tolerances).
TEST(SurfaceRoutingStep, LevelSchemeFillsADepressionFlat) {
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_depression");
  SurfaceRoutingWorld w(5, 5, "depression");
  double ground = 0;
  for (long r = 1; r <= 5; ++r)
    for (long c = 1; c <= 5; ++c) {
      w.elevation[r][c] = 0.02 * ((r - 3) * (r - 3) + (c - 3) * (c - 3));
      ground += w.elevation[r][c];
    }
  SurfaceRoutingSection s;
  s.method = 6;
  s.min_substep_s = 60;
  s.max_substep_s = 600;
  auto sr = w.Ready(capture, s);
  ASSERT_TRUE(sr);
  double water = Rain(w, 200);  // 0.2 m on every cell, more than the depth of the bowl
  for (int call = 0; call < 24; ++call) {
    sr->RunStep(1, 1, 1, 2021);
    Rain(w, 0);
  }
  const double level = (ground + water / 1000) / 25;
  double total = 0;
  for (long r = 1; r <= 5; ++r)
    for (long c = 1; c <= 5; ++c) {
      EXPECT_NEAR(w.elevation[r][c] + w.surface_storage[r][c] / 1000, level, 2e-3) << r << "," << c;
      total += w.surface_storage[r][c];
    }
  EXPECT_NEAR(total, water, 2e-3 * water);
}

// Flow control parameter 3: the level scheme moves no water across subbasin borders.
TEST(SurfaceRoutingStep, LevelSchemeKeepsSubbasinsApart) {
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_borders");
  SurfaceRoutingWorld w(3, 6, "borders");
  for (long r = 1; r <= 3; ++r)
    for (long c = 1; c <= 6; ++c) {
      w.zone_grid[r][c] = c <= 3 ? 1 : 2;
      w.elevation[r][c] = 10 - c;  // falls toward subbasin 2
    }
  w.SetZones(2);
  SurfaceRoutingSection s;
  s.flow_control = 3;
  s.method = 6;
  auto sr = w.Ready(capture, s);
  ASSERT_TRUE(sr);
  Rain(w, 50);
  for (long r = 1; r <= 3; ++r)
    for (long c = 4; c <= 6; ++c) w.directflow[r][c] = 0;
  sr->RunStep(1, 1, 1, 2021);
  for (long r = 1; r <= 3; ++r) {
    for (long c = 4; c <= 6; ++c) EXPECT_EQ(w.surface_storage[r][c], 0.0) << r << "," << c;
    EXPECT_EQ(sr->RoughnessX[r][3], 0.0);
  }
  double left = 0;
  for (long r = 1; r <= 3; ++r)
    for (long c = 1; c <= 3; ++c) left += w.surface_storage[r][c];
  EXPECT_NEAR(left, 9 * 50.0, 1e-3 * 450);
}

// Method 6's first inner sub-step searches the fastest face velocity as it makes the velocities,
// without writing them: the bound is the one MaxStableTimeStep finds after a full call on the same
// levels, and the river cells get the same face flows (also from the call between the first and
// the last inner sub-step, which makes only theirs). Cases: water moving on hills (an uphill
// face gives negative velocities), on planes tilted toward each of the four faces (the fastest
// flow crosses that face), and a dry surface (nothing moves: 1e36).
TEST(SurfaceRoutingStep, LevelSchemeSearchesTheCourantBoundAsItMakesTheVelocities) {
  struct Case {
    const char* terrain;
    double rain_mm;
    double (*elevation)(long r, long c);  // nullptr: the hills
  };
  const Case cases[] = {
      {"hills", 12, nullptr},
      {"falls east", 12, [](long r, long c) { return 100 - 0.3 * c + 0.01 * r; }},
      {"falls west", 12, [](long r, long c) { return 100 + 0.3 * c + 0.01 * r; }},
      {"falls north", 12, [](long r, long c) { return 100 + 0.3 * r + 0.01 * c; }},
      {"falls south", 12, [](long r, long c) { return 100 - 0.3 * r + 0.01 * c; }},
      {"dry hills", 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.terrain);
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_courant");
    SurfaceRoutingWorld w(9, 8, "courant");
    Hills(w);
    if (k.elevation)
      for (long r = 1; r <= 9; ++r)
        for (long c = 1; c <= 8; ++c) w.elevation[r][c] = k.elevation(r, c);
    SurfaceRoutingSection s;
    s.method = 6;
    auto sr = w.Ready(capture, s);
    ASSERT_TRUE(sr);
    Rain(w, k.rain_mm);
    sr->RunStep(1, 1, 1, 2021);
    // The sweeps of a further inner sub-step from the levels the step left.
    double change = sr->HeadSweep(10, true);
    while (change > 0.0001) change = sr->HeadSweep(10);
    // Between the first and the last inner sub-step only the river cells' flows are made.
    sr->UpdateFlowState(false);
    std::vector<double> between;
    for (long c = 1; c <= 8; ++c)
      for (int j = 0; j <= 8; ++j) between.push_back(sr->Fluxes[9][c][j]);
    const double folded = sr->UpdateFlowStateStableStep();
    std::vector<double> river_fluxes;
    for (long c = 1; c <= 8; ++c)
      for (int j = 0; j <= 8; ++j) river_fluxes.push_back(sr->Fluxes[9][c][j]);
    EXPECT_EQ(between, river_fluxes);
    sr->UpdateFlowState(true);
    EXPECT_EQ(folded, sr->MaxStableTimeStep());
    if (k.rain_mm > 0) {
      EXPECT_LT(folded, 1e36);
    } else {
      EXPECT_EQ(folded, 1e36);
    }
    for (long c = 1; c <= 8; ++c)
      for (int j = 0; j <= 8; ++j) EXPECT_EQ(sr->Fluxes[9][c][j], river_fluxes[static_cast<std::size_t>((c - 1) * 9 + j)]);
  }
}

// When the first inner sub-step is also the last (the Courant bound is longer than the sub-step),
// its velocities are what others see: every moving land cell has them after the step.
TEST(SurfaceRoutingStep, LevelSchemeSingleInnerSubStepLeavesItsVelocities) {
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_single_inner");
  SurfaceRoutingWorld w(9, 8, "single_inner");
  Hills(w);
  SurfaceRoutingSection s;
  s.method = 6;
  s.min_substep_s = 3600;
  s.max_substep_s = 3600;
  auto sr = w.Ready(capture, s);
  ASSERT_TRUE(sr);
  Rain(w, 20);
  sr->RunStep(1, 1, 1, 2021);
  EXPECT_EQ(sr->SubStepLength, 3600.0);
  int moving = 0;
  for (long r = 1; r < 9; ++r)
    for (long c = 1; c <= 8; ++c)
      if (sr->Velocity[r][c][0] > 0) ++moving;
  EXPECT_GT(moving, 40);
}

struct Snapshot {
  std::vector<double> values;
  bool operator==(const Snapshot&) const = default;
};

Snapshot RunWithThreads(int method, int threads, int rows = 12) {
  omp_set_num_threads(threads);
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_threads");
  SurfaceRoutingWorld w(rows, 10, "threads_" + std::to_string(method) + "_" + std::to_string(threads) + "_" +
                                      std::to_string(rows));
  Hills(w);
  SurfaceRoutingSection s;
  s.method = method;
  s.min_substep_s = 10;
  s.max_substep_s = 300;
  auto sr = w.Ready(capture, s, 2);
  EXPECT_TRUE(sr);
  if (!sr) return {};
  Snapshot out;
  for (int call = 0; call < 6; ++call) {
    Rain(w, call < 3 ? 8.0 : 0.0);
    sr->RunStep(1, 1, 1, 2021);
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) {
        out.values.push_back(w.surface_storage[r][c]);
        out.values.push_back(w.directflow[r][c]);
        out.values.push_back(sr->Head[r][c]);
        for (int k = 0; k <= 9; ++k) out.values.push_back(sr->Velocity[r][c][k]);
        for (int k = 0; k <= 8; ++k) out.values.push_back(sr->Fluxes[r][c][k]);
      }
    // The flow-time zones the zone pass filled.
    EXPECT_GT(sr->zoneFZT_QD.Subbasins(), 0);
    for (const FlowTimeZoneArray* zones : {&sr->zoneFZT_QD, &sr->zoneFZT_QI})
      for (int b = 1; b <= zones->Subbasins(); ++b)
        for (const ZoneFZT& z : zones->Zones(0, b)) out.values.insert(out.values.end(), {z.n, z.sx, z.RelCellSum});
  }
  omp_set_num_threads(omp_get_num_procs());
  return out;
}

// The same sub-steps at 1, 4 and 8 threads give identical grids and flow-time zones, for the
// cell-by-cell flow of methods 1 to 5 (with the flow paths kept from sub-step to sub-step and the
// levels moved on rows of other threads) and for the level sweeps of method 6 (rows of one parity
// at a time; the largest level change is combined atomically). Method 6 also on 53 rows, so that
// the sweeps' row blocks meet between threads.
TEST(SurfaceRoutingStep, OneFourAndEightThreadsGiveIdenticalGrids) {
  for (const auto& [method, rows] : {std::pair{1, 12}, {2, 12}, {3, 12}, {6, 12}, {6, 53}}) {
    SCOPED_TRACE(std::to_string(method) + " on " + std::to_string(rows) + " rows");
    const Snapshot one = RunWithThreads(method, 1, rows);
    for (int threads : {4, 8}) {
      SCOPED_TRACE(threads);
      const Snapshot many = RunWithThreads(method, threads, rows);
      ASSERT_EQ(one.values.size(), many.values.size());
      EXPECT_TRUE(one == many);
    }
  }
}

}  // namespace

}  // namespace surface_routing_step_test
