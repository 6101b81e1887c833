#include "subsurface/anderson_mixing.h"

#include <cmath>
#include <cstddef>

void AndersonMixing::Resize(int n) {
  const std::size_t size = static_cast<std::size_t>(n) + 2;
  for (int k = 0; k < kDepth; ++k) {
    if (dx_[k].size() < size) dx_[k].resize(size);
    if (df_[k].size() < size) df_[k].resize(size);
  }
  if (x_prev_.size() < size) x_prev_.resize(size);
  if (f_prev_.size() < size) f_prev_.resize(size);
  Restart();
}

void AndersonMixing::Restart() {
  stored_ = 0;
  oldest_ = 0;
  has_prev_ = false;
}

void AndersonMixing::Next(std::vector<double>& x, const std::vector<double>& g, int n) {
  if (has_prev_) {
    const int slot = stored_ < kDepth ? stored_ : oldest_;
    if (stored_ < kDepth) {
      ++stored_;
    } else {
      oldest_ = (oldest_ + 1) % kDepth;
    }
    for (int j = 1; j <= n; ++j) {
      const double f = g[j] - x[j];
      dx_[slot][j] = x[j] - x_prev_[j];
      df_[slot][j] = f - f_prev_[j];
    }
  }
  for (int j = 1; j <= n; ++j) {
    x_prev_[j] = x[j];
    f_prev_[j] = g[j] - x[j];
  }
  has_prev_ = true;

  // Least squares min |f - DF gamma| by its normal equations (at most kDepth unknowns), the slots
  // in their order of storage: the same inputs give the same iterate bit for bit.
  const int m = stored_;
  double gamma[kDepth] = {};
  bool solved = m > 0;
  if (solved) {
    double a[kDepth][kDepth] = {};
    double b[kDepth] = {};
    double trace = 0;
    for (int r = 0; r < m; ++r) {
      for (int s = r; s < m; ++s) {
        double sum = 0;
        for (int j = 1; j <= n; ++j) sum += df_[r][j] * df_[s][j];
        a[r][s] = a[s][r] = sum;
      }
      double sum = 0;
      for (int j = 1; j <= n; ++j) sum += df_[r][j] * f_prev_[j];
      b[r] = sum;
      trace += a[r][r];
    }
    // A little Tikhonov damping keeps nearly parallel differences from blowing the step up.
    for (int r = 0; r < m; ++r) a[r][r] += 1e-10 * trace;
    for (int r = 0; r < m && solved; ++r) {
      if (!(a[r][r] > 0)) {
        solved = false;
        break;
      }
      for (int s = r + 1; s < m; ++s) {
        const double factor = a[s][r] / a[r][r];
        for (int t = r; t < m; ++t) a[s][t] -= factor * a[r][t];
        b[s] -= factor * b[r];
      }
    }
    for (int r = m - 1; r >= 0 && solved; --r) {
      double sum = b[r];
      for (int t = r + 1; t < m; ++t) sum -= a[r][t] * gamma[t];
      gamma[r] = sum / a[r][r];
      if (!std::isfinite(gamma[r])) solved = false;
    }
  }
  if (!solved) {
    // No usable history (the first step, or differences that carry nothing): the damped step, and
    // the differences start afresh from this iterate.
    stored_ = 0;
    oldest_ = 0;
    for (int j = 1; j <= n; ++j) x[j] += 0.5 * f_prev_[j];
    return;
  }
  for (int j = 1; j <= n; ++j) {
    double next = x[j] + f_prev_[j];
    for (int r = 0; r < m; ++r) next -= (dx_[r][j] + df_[r][j]) * gamma[r];
    x[j] = next;
  }
}
