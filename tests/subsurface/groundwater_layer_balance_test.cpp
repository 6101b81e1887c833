// The cell balance of a lower layer after one sub-step of either solver, at hourly and daily
// steps, confined or below its top: the storage coefficient the solver takes is the one the
// balance books (the layer's own, never layer 1's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "groundwater_solver_grid.h"
#include "subsurface/groundwater_solvers.h"

namespace groundwater_layer_balance_test {

namespace {

struct BalanceCase {
  const char* what;
  int method;           // 1 relaxation, 2 row solver
  bool self_estimate;   // relaxation factor per cell
  double dt_s;
  double top_2;         // top of layer 2, m; the heads lie between -3 and -5 m
};

class LowerLayerBalance : public ::testing::TestWithParam<BalanceCase> {};

// 6 x 8 cells of 100 m; layer 1 stores 0.38 (the soil columns' drainable pores), layer 2 0.05; a
// head gradient along the rows and a leakage from layer 2 up into layer 1 in one corner.
TEST_P(LowerLayerBalance, ClosesAfterOneSubstep) {
  const BalanceCase& p = GetParam();
  constexpr int kRows = 6, kColumns = 8;
  constexpr double kCell_m = 100;
  SolverGrid g(kRows, kColumns, 2, kCell_m, p.dt_s);
  g.SetLayer(1, 2e-4, 10, 10, 0.38, 0);
  g.SetLayer(2, 5e-5, 20, p.top_2, 0.05, 0);
  AquiferLayer& L = g.Layer(2);
  for (long r = 1; r <= kRows; ++r) {
    for (long c = 1; c <= kColumns; ++c) {
      for (Matrix* h : {L.head, L.head_old, L.head_oo, L.head_prev}) (*h)[r][c] = -3 - 2.0 * (c - 1) / (kColumns - 1);
    }
  }
  (*g.Layer(1).leakage)[1][1] = 1e-8;  // m/s out of layer 2
  GroundwaterTransmissivity::Prepare(g.d, 2);
  if (p.method == 1) {
    int sweeps = 0;
    double change = 0;
    do {
      change = GroundwaterRelaxationSolver::Iterate(g.d, 2, 1, p.self_estimate).max_change;
    } while (++sweeps < 100000 && change > 1e-12);
  } else {
    GroundwaterRowSolver::Solve(g.d, 2);
  }
  const Matrix& h = *L.head;
  const Matrix& tx = *L.trans_x;
  const Matrix& ty = *L.trans_y;
  double largest_mm = 0, storage_change_mm = 0;
  for (long r = 1; r <= kRows; ++r) {
    for (long c = 1; c <= kColumns; ++c) {
      double in_m = -(*g.Layer(1).leakage)[r][c] * p.dt_s;  // per unit area
      if (r >= 2) in_m += (h[r - 1][c] - h[r][c]) * ty[r - 1][c] * p.dt_s / (kCell_m * kCell_m);
      if (r < kRows) in_m += (h[r + 1][c] - h[r][c]) * ty[r][c] * p.dt_s / (kCell_m * kCell_m);
      if (c >= 2) in_m += (h[r][c - 1] - h[r][c]) * tx[r][c - 1] * p.dt_s / (kCell_m * kCell_m);
      if (c < kColumns) in_m += (h[r][c + 1] - h[r][c]) * tx[r][c] * p.dt_s / (kCell_m * kCell_m);
      const double stored_m = (h[r][c] - (*L.head_old)[r][c]) * 0.05;
      largest_mm = std::max(largest_mm, std::fabs(stored_m - in_m) * 1000);
      storage_change_mm += std::fabs(stored_m) * 1000;
    }
  }
  EXPECT_GT(storage_change_mm, 1) << "the layer moves water";
  if (p.method == 1) {
    EXPECT_LT(largest_mm, 1e-6);
  } else {
    // The row solver takes the rows above and below at their old heads: its cell balances close
    // only to the change of those heads, which grows with the step (not the storage coefficient).
    EXPECT_LT(largest_mm, p.dt_s == 3600 ? 0.05 : 5.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    GroundwaterSolvers, LowerLayerBalance,
    ::testing::Values(BalanceCase{"relaxation_daily_below_top", 1, false, 86400, 0},
                      BalanceCase{"relaxation_hourly_below_top", 1, false, 3600, 0},
                      BalanceCase{"self_estimated_daily_below_top", 1, true, 86400, 0},
                      BalanceCase{"relaxation_daily_confined", 1, false, 86400, -10},
                      BalanceCase{"rows_daily_below_top", 2, false, 86400, 0},
                      BalanceCase{"rows_hourly_below_top", 2, false, 3600, 0}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.what); });

}  // namespace

}  // namespace groundwater_layer_balance_test
