#pragma once

#include <vector>

// Anderson mixing (type II, depth kDepth) of a fixed-point iteration x -> G(x) over vectors indexed
// 1..n: the next iterate combines the last few iterates and their residuals f = G(x) - x so that the
// residual, linearised over them, is least in the 2-norm. Where the map is smooth it converges in
// a few passes where the running mean of the iterates needs tens; it forgets its history whenever
// the residual grows (Restart). Work arrays are sized once; nothing is allocated per call.
class AndersonMixing {
 public:
  static constexpr int kDepth = 3;
  // Sizes the work arrays for indices 0..n; allocates only when they grow.
  void Resize(int n);
  // Forgets every earlier iterate: the next step is the damped one.
  void Restart();
  // Replaces x (1..n) by the next iterate, given g = G(x). Without a history the step is
  // x + (g - x) / 2.
  void Next(std::vector<double>& x, const std::vector<double>& g, int n);
  // Iterates held (0..kDepth).
  int Stored() const { return stored_; }

 private:
  std::vector<double> dx_[kDepth], df_[kDepth];  // differences of successive iterates and residuals
  std::vector<double> x_prev_, f_prev_;
  int stored_ = 0;      // differences held
  int oldest_ = 0;      // slot the next difference overwrites once all are held
  bool has_prev_ = false;
};
