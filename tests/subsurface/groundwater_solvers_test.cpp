// The groundwater solvers against analytic solutions (reference values computed independently by
// tests/fixtures/groundwater/make_reference.py), and their edge cases.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "groundwater_solver_grid.h"
#include "subsurface/groundwater_solvers.h"

namespace groundwater_solvers_test {

namespace {

// Sweeps layer k until the largest change is at most tolerance; returns the sweeps made.
int Relax(const AquiferDomain& d, int k, double omega, double tolerance, int max_sweeps) {
  int sweeps = 0;
  double change = 0;
  do {
    change = GroundwaterRelaxationSolver::Iterate(d, k, omega, false).max_change;
    ++sweeps;
  } while (change > tolerance && sweeps < max_sweeps);
  return sweeps;
}

// A sub-step of layer k: transmissivities from the heads, then the solver of method 1 or 2.
void Substep(SolverGrid& g, int k, int method, double omega = 1.5) {
  GroundwaterTransmissivity::Prepare(g.d, k);
  if (method == 1) {
    Relax(g.d, k, omega, 1e-11, 100000);
  } else {
    GroundwaterRowSolver::Solve(g.d, k);
  }
  g.NextSubstep(k);
}

class LinearConfinedFlow : public ::testing::TestWithParam<int> {};

// Steady confined flow between two fixed heads is linear in x. Both methods, 3 x 21 cells.
TEST_P(LinearConfinedFlow, IsLinearBetweenFixedHeads) {
  SolverGrid g(3, 21, 1, 10, 1e9);
  g.SetLayer(1, 1e-4, 10, 0, 1e-4, 7);
  Matrix& fixed = g.Mutable(g.Layer(1).fixed_head);
  for (long r = 1; r <= 3; ++r) {
    fixed[r][1] = 10;
    fixed[r][21] = 5;
  }
  for (int s = 0; s < 10; ++s) Substep(g, 1, GetParam(), 1.8);
  for (long r = 1; r <= 3; ++r) {
    for (long c = 1; c <= 21; ++c) {
      EXPECT_NEAR((*g.Layer(1).head)[r][c], 10 - 5.0 * (c - 1) / 20, 1e-6) << "row " << r << ", column " << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GroundwaterSolvers, LinearConfinedFlow, ::testing::Values(1, 2));

// Theis: transient drawdown of a well pumping 0.01 m3/s from a confined aquifer (T = 0.01 m2/s,
// S = 0.01) after 2 hours, at 30, 50 and 80 m. The five-point scheme with 10 m cells and 30 s
// steps stays within 3 % of the analytic drawdown there.
TEST(GroundwaterSolvers, RelaxationFollowsTheisDrawdown) {
  const auto ref = GroundwaterReference();
  SolverGrid g(61, 61, 1, 10, 30);
  g.SetLayer(1, 1e-3, 10, 0, 1e-2, 50);
  g.Mutable(g.Layer(1).fixed_flux)[31][31] = -1e-2 / 100;  // m/s over the well cell
  for (int s = 0; s < 240; ++s) Substep(g, 1, 1);
  for (int cells : {3, 5, 8}) {
    const double expected = ref.at("theis_" + std::to_string(cells));
    const double drawdown = 50 - (*g.Layer(1).head)[31][31 + cells];
    EXPECT_NEAR(drawdown, expected, 0.03 * expected) << cells << " cells from the well";
    EXPECT_NEAR(50 - (*g.Layer(1).head)[31 - cells][31], drawdown, 1e-9) << "radial symmetry";
  }
}

// Thiem: steady drawdown difference between 30 m and 100 m from the well, heads fixed on the border
// 300 m away; within 3 %.
TEST(GroundwaterSolvers, RelaxationFollowsThiemSteadyDrawdown) {
  const auto ref = GroundwaterReference();
  SolverGrid g(61, 61, 1, 10, 1e12);
  g.SetLayer(1, 1e-3, 10, 0, 1e-4, 50);
  g.Mutable(g.Layer(1).fixed_flux)[31][31] = -1e-2 / 100;
  Matrix& fixed = g.Mutable(g.Layer(1).fixed_head);
  for (long i = 1; i <= 61; ++i) fixed[1][i] = fixed[61][i] = fixed[i][1] = fixed[i][61] = 50;
  Substep(g, 1, 1, 1.9);
  const Matrix& h = *g.Layer(1).head;
  const double difference = h[31][41] - h[31][34];
  EXPECT_NEAR(difference, ref.at("thiem_3_10"), 0.03 * ref.at("thiem_3_10"));
}

// Dupuit: unconfined steady flow between two rivers (10 m and 6 m above the base, 500 m apart,
// K = 1e-4 m/s), without and with recharge of 1e-8 m/s, after 60 sub-steps of `method` (relaxation
// factor omega); within 2 cm. Without recharge h^2 is linear in x (checked when linear_check).
void ExpectDupuitUnconfinedFlow(int method, double omega, bool linear_check) {
  const auto ref = GroundwaterReference();
  for (const char* name : {"dupuit", "dupuit_recharge"}) {
    SolverGrid g(1, 51, 1, 10, 1e12);
    g.SetLayer(1, 1e-4, 20, 20, 0.2, 8);
    Matrix& fixed = g.Mutable(g.Layer(1).fixed_head);
    fixed[1][1] = 10;
    fixed[1][51] = 6;
    if (std::string(name) == "dupuit_recharge") g.Mutable(g.Layer(1).fixed_flux).Fill(1e-8);
    for (int s = 0; s < 60; ++s) Substep(g, 1, method, omega);
    for (int x : {100, 250, 400}) {
      const double expected = ref.at(std::string(name) + "_" + std::to_string(x));
      EXPECT_NEAR((*g.Layer(1).head)[1][x / 10 + 1], expected, 0.02) << name << " at x = " << x << " m";
    }
    if (linear_check && std::string(name) == "dupuit") {
      const Matrix& h = *g.Layer(1).head;
      EXPECT_NEAR(h[1][26] * h[1][26], (h[1][1] * h[1][1] + h[1][51] * h[1][51]) / 2, 0.05);
    }
  }
}

TEST(GroundwaterSolvers, RelaxationFollowsDupuitUnconfinedFlow) { ExpectDupuitUnconfinedFlow(1, 1.8, true); }

// The row solver on the same cases: sub-steps long enough to be steady, the transmissivities
// following the heads from sub-step to sub-step.
TEST(GroundwaterSolvers, RowSolverFollowsDupuitUnconfinedFlow) { ExpectDupuitUnconfinedFlow(2, 1.5, false); }

// A confined strip with fixed heads of 30 m at both ends, every cell at 26 m at the start (the
// fixed cells too): after one daily sub-step the heads are symmetric about the middle, in both
// methods, and the two methods agree. Each segment of the row solver must see both fixed heads,
// not the start head of the one it meets at its east end.
TEST(GroundwaterSolvers, StripBetweenEqualFixedHeadsStaysSymmetric) {
  constexpr int kCells = 15;
  std::vector<double> relaxed;
  for (int method : {1, 2}) {
    SolverGrid g(1, kCells, 1, 10, 86400);
    g.SetLayer(1, 1e-4, 10, 0, 0.05, 26);
    Matrix& fixed = g.Mutable(g.Layer(1).fixed_head);
    fixed[1][1] = fixed[1][kCells] = 30;
    GroundwaterTransmissivity::Prepare(g.d, 1);
    if (method == 1) {
      Relax(g.d, 1, 1.5, 1e-13, 100000);
    } else {
      GroundwaterRowSolver::Solve(g.d, 1);
    }
    const Matrix& h = *g.Layer(1).head;
    EXPECT_EQ(h[1][1], 30) << "method " << method;
    EXPECT_EQ(h[1][kCells], 30) << "method " << method;
    for (long c = 1; c <= kCells; ++c) {
      EXPECT_NEAR(h[1][c], h[1][kCells + 1 - c], 1e-9) << "method " << method << ", column " << c;
      EXPECT_GT(h[1][c], 26) << "method " << method << ", column " << c;
      EXPECT_LE(h[1][c], 30) << "method " << method << ", column " << c;
      if (method == 1) {
        relaxed.push_back(h[1][c]);
      } else {
        EXPECT_NEAR(h[1][c], relaxed[static_cast<std::size_t>(c - 1)], 1e-9) << "column " << c;
      }
    }
    EXPECT_LT(h[1][kCells / 2 + 1], h[1][kCells / 2]) << "the middle is the lowest";
  }
}

// A fixed head holds whatever its neighbours do, in both methods; the relaxation also sets its
// old heads.
TEST(GroundwaterSolvers, FixedHeadHolds) {
  for (int method : {1, 2}) {
    SolverGrid g(5, 5, 1, 10, 3600);
    g.SetLayer(1, 1e-4, 10, 0, 1e-3, 20);
    g.Mutable(g.Layer(1).fixed_head)[3][3] = 12.5;
    GroundwaterTransmissivity::Prepare(g.d, 1);
    if (method == 1) {
      Relax(g.d, 1, 1, 1e-10, 1000);
      EXPECT_EQ((*g.Layer(1).head_old)[3][3], 12.5);
      EXPECT_EQ((*g.Layer(1).head_oo)[3][3], 12.5);
    } else {
      GroundwaterRowSolver::Solve(g.d, 1);
    }
    EXPECT_EQ((*g.Layer(1).head)[3][3], 12.5) << "method " << method;
    EXPECT_LT((*g.Layer(1).head)[3][4], 20) << "the fixed head draws its neighbour down";
    EXPECT_GT((*g.Layer(1).head)[3][4], 12.5);
  }
}

// A layer without active cells changes nothing and converges at once.
TEST(GroundwaterSolvers, EmptyLayerConvergesAtOnce) {
  SolverGrid g(3, 3, 1, 10, 3600);
  g.d.zones = &g.Grid(SolverGrid::N);
  EXPECT_EQ(GroundwaterRelaxationSolver::Iterate(g.d, 1, 1, false).max_change, 0);
  EXPECT_EQ(GroundwaterRowSolver::Solve(g.d, 1), 0);
}

// The red-black sweep gives the same heads, bit for bit, at 1 and 4 threads.
TEST(GroundwaterSolvers, RelaxationDoesNotDependOnThreads) {
  auto run = [](int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    SolverGrid g(40, 37, 1, 10, 600);
    g.SetLayer(1, 1e-3, 10, 0, 1e-3, 50);
    g.Mutable(g.Layer(1).fixed_flux)[20][11] = -1e-4;
    g.Mutable(g.Layer(1).fixed_head)[5][30] = 52;
    for (int s = 0; s < 5; ++s) {
      GroundwaterTransmissivity::Prepare(g.d, 1);
      for (int i = 0; i < 7; ++i) GroundwaterRelaxationSolver::Iterate(g.d, 1, 1.7, false);
      g.NextSubstep(1);
    }
    omp_set_num_threads(before);
    return *g.Layer(1).head;
  };
  const Matrix one = run(1);
  const Matrix four = run(4);
  for (long r = 1; r <= 40; ++r)
    for (long c = 1; c <= 37; ++c) ASSERT_EQ(one[r][c], four[r][c]) << r << ", " << c;
}

// Sweeps at one thread and at more on an irregular grid: inactive cells, a partly and a fully
// glacierised cell, zones closed to each other, cells of other sizes, a fixed head, partly
// unconfined heads, time weighting and, for the second layer, leakage. Fewer rows than threads
// leave threads without rows; a few more give blocks of one or two rows.
struct ThreadCase {
  int rows;
  int threads;
  bool self_estimate;
};

class RelaxationThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(RelaxationThreads, GiveTheHeadsOfOneThread) {
  const ThreadCase p = GetParam();
  struct Result {
    std::vector<double> heads;
    std::vector<double> changes;
    std::vector<long> omega_cells;
    std::vector<double> mean_omegas;
  };
  auto run = [&](int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    SolverGrid g(p.rows, 23, 2, 10, 600);
    g.d.alpha = 0.7;
    g.d.flow_control = 3;
    for (int k : {1, 2}) g.SetLayer(k, k == 1 ? 1e-3 : 2e-4, 10, k == 1 ? 40 : 20, k == 1 ? 0.2 : 1e-3, 45);
    Matrix& zones = g.Grid(1);
    Matrix& glacier = g.Grid(0);
    Matrix& dx = g.Grid(10);
    Matrix& dy = g.Grid(10);
    for (long r = 1; r <= p.rows; ++r) {
      zones[r][7] = SolverGrid::N;
      for (long c = 15; c <= 23; ++c) zones[r][c] = 2;
      for (long c = 1; c <= 23; ++c) {
        dx[r][c] = 10 + 0.1 * c;
        dy[r][c] = 10 - 0.05 * r;
        for (int k : {1, 2}) {
          for (Matrix* h : {g.Layer(k).head, g.Layer(k).head_old, g.Layer(k).head_oo, g.Layer(k).head_prev}) {
            (*h)[r][c] = 45 - 0.4 * c + 0.3 * std::sin(static_cast<double>(r));  // layer 1 partly unconfined
          }
        }
        (*g.Layer(1).leakage)[r][c] = 1e-7 * std::cos(0.3 * static_cast<double>(r * c));
      }
    }
    glacier[1][3] = 0.5;
    glacier[p.rows][4] = 1;
    g.d.zones = &zones;
    g.d.glacier = &glacier;
    g.d.cell_dx = &dx;
    g.d.cell_dy = &dy;
    g.Mutable(g.Layer(1).fixed_head)[1][1] = 47;
    g.Mutable(g.Layer(2).fixed_flux)[p.rows][20] = -1e-4;
    Result result;
    for (int s = 0; s < 3; ++s) {
      for (int k : {1, 2}) {
        GroundwaterTransmissivity::Prepare(g.d, k);
        for (int i = 0; i < 6; ++i) {
          const auto sweep = GroundwaterRelaxationSolver::Iterate(g.d, k, 1.6, p.self_estimate);
          result.changes.push_back(sweep.max_change);
          result.omega_cells.push_back(sweep.omega_cells);
          result.mean_omegas.push_back(sweep.MeanOmega());
        }
        g.NextSubstep(k);
      }
    }
    for (int k : {1, 2}) {
      for (long r = 1; r <= p.rows; ++r) {
        for (long c = 1; c <= 23; ++c) result.heads.push_back((*g.Layer(k).head)[r][c]);
      }
    }
    omp_set_num_threads(before);
    return result;
  };
  const Result one = run(1);
  const Result more = run(p.threads);
  ASSERT_EQ(one.heads.size(), more.heads.size());
  for (std::size_t i = 0; i < one.heads.size(); ++i) ASSERT_EQ(one.heads[i], more.heads[i]) << "value " << i;
  EXPECT_EQ(one.changes, more.changes) << "largest changes of the sweeps";
  EXPECT_EQ(one.omega_cells, more.omega_cells);
  EXPECT_EQ(one.mean_omegas, more.mean_omegas) << "mean relaxation factors, summed in grid order";
  EXPECT_GT(one.changes.front(), 0);
}

INSTANTIATE_TEST_SUITE_P(GroundwaterSolvers, RelaxationThreads,
                         ::testing::Values(ThreadCase{31, 2, false}, ThreadCase{31, 3, true}, ThreadCase{31, 8, false},
                                           ThreadCase{5, 8, true}, ThreadCase{11, 8, false}, ThreadCase{17, 8, true},
                                           ThreadCase{2, 2, false}, ThreadCase{1, 3, true},
                                           ThreadCase{47, 2, true}, ThreadCase{100, 8, false},
                                           ThreadCase{100, 3, true}),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) {
                           return std::to_string(info.param.rows) + "Rows" + std::to_string(info.param.threads) +
                                  "Threads" + (info.param.self_estimate ? "SelfEstimated" : "Fixed");
                         });

// A sweep over many blocks of rows equals a plain red-black sweep: first every cell with r + c even,
// then every cell with r + c odd, each from the implicit five-point balance of a confined cell,
// (S dx dy / dt (h_old - h) + sum T (h_n - h) + q dx dy) = 0 with the neighbours' current heads,
// over-relaxed by 1.5. Uniform 10 m cells, T = 1e-3 m2/s, S = 1e-3, 600 s, a well and a bump.
TEST(GroundwaterSolvers, RelaxationSweepIsTheTwoColourSweep) {
  constexpr long kRows = 70, kCols = 9;
  constexpr double kT = 1e-3, kS = 1e-3, kDt = 600, kCell = 10, kOmega = 1.5;
  std::vector<std::vector<double>> h(kRows + 2, std::vector<double>(kCols + 2, 0.0));
  for (int threads : {1, 4}) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    SolverGrid g(kRows, kCols, 1, kCell, kDt);
    g.SetLayer(1, kT / 10, 10, 0, kS, 20);
    g.Mutable(g.Layer(1).fixed_flux)[40][5] = -1e-4;
    for (long r = 1; r <= kRows; ++r) {
      for (long c = 1; c <= kCols; ++c) {
        const double start = 20 + 0.01 * static_cast<double>((r * 7 + c * 3) % 11);
        (*g.Layer(1).head)[r][c] = start;
        if (threads == 1) h[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = start;
      }
    }
    GroundwaterTransmissivity::Prepare(g.d, 1);
    for (int s = 0; s < 3; ++s) GroundwaterRelaxationSolver::Iterate(g.d, 1, kOmega, false);
    omp_set_num_threads(before);
    if (threads == 1) {
      const auto old = [](long, long) { return 20.0; };
      for (int s = 0; s < 3; ++s) {
        for (int colour = 0; colour < 2; ++colour) {
          for (long r = 1; r <= kRows; ++r) {
            for (long c = 1; c <= kCols; ++c) {
              if ((r + c) % 2 != colour) continue;
              double conductance = 0, flow = 0;
              for (auto [nr, nc] : {std::pair{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}}) {
                if (nr < 1 || nr > kRows || nc < 1 || nc > kCols) continue;
                conductance += kT;
                flow += kT * h[static_cast<std::size_t>(nr)][static_cast<std::size_t>(nc)];
              }
              const double q = r == 40 && c == 5 ? -1e-4 : 0.0;
              const double storage = kS * kCell * kCell / kDt;
              const double solved = (storage * old(r, c) + flow + q * kCell * kCell) / (storage + conductance);
              double& cell = h[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
              cell += kOmega * (solved - cell);
            }
          }
        }
      }
    }
    for (long r = 1; r <= kRows; ++r) {
      for (long c = 1; c <= kCols; ++c) {
        ASSERT_NEAR((*g.Layer(1).head)[r][c], h[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], 1e-11)
            << threads << " threads, row " << r << ", column " << c;
      }
    }
  }
}

// With self-estimated relaxation the first sweep of a sub-step uses 1 in every cell.
TEST(GroundwaterSolvers, SelfEstimatedRelaxationStartsAtOne) {
  SolverGrid g(4, 4, 1, 10, 600);
  g.SetLayer(1, 1e-3, 10, 0, 1e-3, 50);
  g.Mutable(g.Layer(1).fixed_flux)[2][2] = -1e-4;
  GroundwaterTransmissivity::Prepare(g.d, 1);
  const auto first = GroundwaterRelaxationSolver::Iterate(g.d, 1, 0, true);
  EXPECT_EQ(first.omega_cells, 16);
  EXPECT_DOUBLE_EQ(first.MeanOmega(), 1.0);
  const auto second = GroundwaterRelaxationSolver::Iterate(g.d, 1, 0, true);
  EXPECT_GE(second.MeanOmega(), 1.0);
  EXPECT_LE(second.MeanOmega(), 2.0);
}

// Interface transmissivities: the cases of a face between cell (1, 1) and its east neighbour.
struct FaceCase {
  const char* what;
  double head_west, head_east;  // m; top 0, thickness 10, conductivity 1e-4 m/s
  double glacier_east;
  double zone_east;
  int flow_control;
  double expected;  // T_x(1, 1), m2/s
};

class InterfaceTransmissivity : public ::testing::TestWithParam<FaceCase> {};

TEST_P(InterfaceTransmissivity, OfTheFace) {
  const FaceCase& p = GetParam();
  SolverGrid g(1, 2, 1, 10, 600);
  g.SetLayer(1, 1e-4, 10, 0, 0.1, 0);
  (*g.Layer(1).head)[1][1] = p.head_west;
  (*g.Layer(1).head)[1][2] = p.head_east;
  Matrix& glacier = g.Grid(0);
  glacier[1][2] = p.glacier_east;
  g.d.glacier = &glacier;
  Matrix& zones = g.Grid(1);
  zones[1][2] = p.zone_east;
  g.d.zones = &zones;
  g.d.flow_control = p.flow_control;
  GroundwaterTransmissivity::Prepare(g.d, 1);
  EXPECT_NEAR((*g.Layer(1).trans_x)[1][1], p.expected, 1e-15) << p.what;
}

INSTANTIATE_TEST_SUITE_P(
    GroundwaterSolvers, InterfaceTransmissivity,
    ::testing::Values(FaceCase{"both confined: full thickness", 5, 5, 0, 1, 1, 1e-3},
                      FaceCase{"unconfined: harmonic mean of the saturated thicknesses", -4, -8, 0, 1, 1,
                               2 * 6e-4 * 2e-4 / 8e-4},
                      FaceCase{"dry cell next to a higher wet one takes its transmissivity", -12, -5, 0, 1, 1, 5e-4},
                      FaceCase{"dry cell next to a lower wet one stays dry", -12, -15, 0, 1, 1, 0},
                      FaceCase{"glacier neighbour blocks the face", 5, 5, 1, 1, 1, 0},
                      FaceCase{"partly glacierised neighbour has no own transmissivity", 5, 6, 0.5, 1, 1, 0},
                      FaceCase{"flow control 3 closes zone borders", 5, 5, 0, 2, 3, 0},
                      FaceCase{"other flow controls let flow cross them", 5, 5, 0, 2, 1, 1e-3}));

}  // namespace

}  // namespace groundwater_solvers_test
