// Overland flow of one cell for flow-path methods 1 to 5: steepest descent, flow-path weights,
// velocities and fluxes, and the Courant bound of the inner sub-step.
#include <algorithm>
#include <cmath>

#include "routing/surface_routing_cell.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;
constexpr double kRadiansPerDegree = 0.017453;
constexpr double kMissingDrop = -9999.0;

bool IsDiagonal(int j) { return j % 2 == 0; }

double AspectFromGradient(double a, double b) {
  if (a != 0) return 180.0 - std::atan(b / a) * kDegreesPerRadian + (a / std::fabs(a)) * 90.0;
  return b > 0 ? 180.0 : 0.0;
}

bool UsesSideDirections(int method) { return method == 1 || method == 3; }

}  // namespace

SlopeAspect CellSlopeAspect(const CellNeighbourhood& n, bool river_cell, double cell_size_m) {
  SlopeAspect out;
  if (river_cell) {
    out.kind = kRiverCell;
    return out;
  }
  const double L = cell_size_m;
  out.kind = n.interior ? kInteriorCell : kBorderCell;
  DirectionValues drop{};
  for (int j = 1; j <= 8; ++j) {
    const double distance = IsDiagonal(j) ? 1.414 * L : L;
    drop[j] = (n.interior || n.valid[j]) ? (n.level[0] - n.level[j]) / distance : kMissingDrop;
  }
  int steepest = 1;
  for (int j = 2; j <= 8; ++j)
    if (drop[j] > drop[steepest]) steepest = j;
  out.slope = drop[steepest];
  out.aspect_deg = (steepest - 1) * 45.0;
  // North is not counted: equal drops in N and one other direction keep the first found.
  int ties = 0;
  for (int j = 2; j <= 8; ++j)
    if (drop[j] == out.slope) ++ties;
  if (ties <= 1) return out;
  if (n.interior) {
    const double a = (n.level[3] - n.level[7]) / (2 * L);
    const double b = (n.level[1] - n.level[5]) / (2 * L);
    out.aspect_deg = AspectFromGradient(a, b);
    return out;
  }
  const double h = n.level[0];
  // A missing cardinal neighbour is mirrored through the cell from its opposite neighbour.
  auto cardinal = [&](int j) {
    if (n.valid[j]) return n.level[j];
    const int o = OppositeDirection(j);
    return n.valid[o] ? 2 * h - n.ground[o] : h;
  };
  const double a = (cardinal(3) - cardinal(7)) / (2 * L);
  const double b = (cardinal(1) - cardinal(5)) / (2 * L);
  if (a == 0 && b == 0) {
    out.slope = 0;
  } else {
    out.slope = std::atan(std::sqrt(a * a + b * b)) * kDegreesPerRadian;
  }
  out.aspect_deg = AspectFromGradient(a, b);
  return out;
}

FlowPathResult FlowPathWeights(const CellNeighbourhood& n, const SlopeAspect& sa, int method, double plan_curvature,
                               const DirectionValues& previous, int substep_count) {
  FlowPathResult out;
  out.kind = sa.kind;
  if (sa.kind == kRiverCell) {
    out.weights = previous;
    return out;
  }
  DirectionValues& w = out.weights;
  bool use_drop_rule = !(sa.kind == kInteriorCell && sa.slope != 0);
  if (!use_drop_rule) {
    double aspect = sa.aspect_deg;
    if (aspect > 337.5) aspect -= 360.0;
    const int s = static_cast<int>(std::floor((22.5 + aspect) / 45.0));
    const int main = s + 1;
    w[main] = 1;
    out.main_direction = main;
    if (UsesSideDirections(method)) {
      const double delta = aspect - 45.0 * s;
      const double a = delta * kRadiansPerDegree;
      const double b = (45.0 - std::fabs(delta)) * kRadiansPerDegree;
      double main_share = std::cos(a);
      double ccw_share = std::fabs((delta > 0 ? std::cos(b) : std::sin(b)) * std::cos(a));
      double cw_share = std::fabs((delta > 0 ? std::sin(b) : std::cos(b)) * std::cos(a));
      for (double* share : {&main_share, &ccw_share, &cw_share})
        if (*share < 0.0001) *share = 0;
      const double sum = main_share + ccw_share + cw_share;
      const int ccw = s == 0 ? 8 : s;
      const int cw = s == 7 ? 1 : s + 2;
      w[main] = main_share / sum;
      if (plan_curvature <= 0) {
        w[ccw] = ccw_share / sum;
        w[cw] = cw_share / sum;
      }
    }
    double sum = 0;
    for (int j = 1; j <= 8; ++j) {
      if (w[j] > 0 && n.level[0] - n.level[j] < 0) w[j] = 0;
      sum += w[j];
    }
    if (sum == 0) {
      out.kind = kBorderCell;
      use_drop_rule = true;
    } else {
      for (int j = 1; j <= 8; ++j) w[j] /= sum;
    }
  }
  if (use_drop_rule) {
    w.fill(0);
    int steepest = 0;
    double sum = 0;
    for (int j = 1; j <= 8; ++j) {
      if (!n.present[j]) continue;
      const double drop = n.level[0] - n.level[j];
      if (drop > 0.00001) w[j] = IsDiagonal(j) ? drop / 1.4142135 : drop;
      sum += w[j];
      if (w[j] > 0 && (steepest == 0 || w[j] > w[steepest])) steepest = j;
    }
    if (UsesSideDirections(method)) {
      if (sum > 0)
        for (int j = 1; j <= 8; ++j) w[j] /= sum;
    } else {
      w.fill(0);
      if (steepest > 0) w[steepest] = 1;
    }
    out.main_direction = steepest;
  }
  w[0] = 0;
  if (substep_count >= 1) {
    int stable = 0;
    for (int j = 1; j <= 8; ++j)
      if (std::fabs(w[j] - previous[j]) <= 0.01) ++stable;
    w[0] = stable;
  }
  return out;
}

namespace {

// Velocity [m/s] from the Strickler law, iterated between the last two estimates; h follows the
// mean of them through the flux limit.
struct VelocityIteration {
  double vb = 0, vm = 0, h = 0, k = 0;
};

// Shear stress [N/m2] of flow h [m] deep on a slope r * r under a resistance ratio k / k_st; the
// ratio of a land use without crops or tillage is 1, whose power is 1.
double ShearStress(double h, double r, double ratio) {
  return 9815 * h * r * r * (ratio == 1.0 ? 1.0 : std::pow(ratio, 1.5));
}

VelocityIteration IterateVelocity(double start, double qmax, double lj, double depth_factor, double r,
                                  const CellOutflowSettings& s, const ResistanceOfCell& resistance) {
  VelocityIteration it;
  double va = start;
  it.vb = start;
  it.vm = start;
  it.h = qmax / (it.vm * lj) * depth_factor;
  it.k = resistance(it.vm, it.h, r);
  for (int count = 0; (count == 0 || std::fabs(va - it.vb) > s.velocity_tolerance_ms) && count < s.velocity_limit;
       ++count) {
    // The first step is taken at the start itself ((start + start) / 2 is start): its depth and
    // resistance are those held.
    if (count > 0) {
      it.vm = (va + it.vb) / 2;
      it.h = qmax / (it.vm * lj) * depth_factor;
      it.k = resistance(it.vm, it.h, r);
    }
    va = it.vb;
    it.vb = r * it.k * std::pow(it.h, 0.66667);
  }
  return it;
}

}  // namespace

void CellOutflow(const CellNeighbourhood& n, int kind, double depth_m, const DirectionValues& weights,
                 const CellOutflowSettings& s, double k_st, double critical_shear, const ResistanceOfCell& resistance,
                 DirectionValues& velocities, DirectionValues& fluxes) {
  const double L = s.cell_size_m;
  const double d = depth_m;
  fluxes[0] = 0;
  double last_head_limit = 0;
  // Method 5's power of the depth is the same in every direction.
  const double depth_power = s.method == 5 && d > 0 ? std::pow(d, 0.66667) : 0.0;
  for (int j = 1; j <= 8; ++j) {
    if (!(weights[j] > 0 && d > 0)) {
      velocities[j] = 0;
      fluxes[j] = 0;
      continue;
    }
    if (!(velocities[j] > 0)) velocities[j] = 0.1;
    const double lj = IsDiagonal(j) ? 1.4142135 * L : L;
    const double hc = n.level[0];
    const double hn = n.level[j];
    const double ho = n.level[OppositeDirection(j)];
    const double x = hc - hn;
    const double slope = (kind == kInteriorCell && !(n.ground[0] > hn)) ? (ho - hn) / (2 * lj) : x / lj;
    const double r = slope > 0 ? std::sqrt(slope) : 0.0;
    const double head_limit = x * weights[j] * 2 * L * L / s.dt_max_s;
    const double qmax = std::min(head_limit, L * L * weights[j] * d / s.dt_max_s);
    last_head_limit = head_limit;
    double v = 0;
    double flux = 0;
    if (s.method == 5) {
      v = std::min(lj / (20 * s.dt_min_s), 10 * depth_power * r);
      flux = v * lj * d;
    } else {
      VelocityIteration it = IterateVelocity(velocities[j], qmax, lj, 1.0, r, s, resistance);
      double c = s.concentration_factor;
      // The shear stress decides only where the flow may concentrate (c > 1).
      if (c > 1 && ShearStress(it.h, r, it.k / k_st) >= critical_shear) {
        it = IterateVelocity(it.vb, qmax, lj, c, r, s, resistance);
      } else {
        c = 1;
      }
      double h = it.h;
      v = it.vb;
      if (h / c > d) {
        // The flow cannot be deeper than the water on the cell: iterate v at that depth.
        h = d * c;
        const double h_power = std::pow(h, 0.66667);
        double k = resistance(it.vb, h, r);
        v = r * k * h_power;
        double previous = v;
        for (int count = 0; (count == 0 || std::fabs(v - previous) > s.velocity_tolerance_ms) && count < s.velocity_limit;
             ++count) {
          previous = v;
          k = resistance(v, h, r);
          v = r * k * h_power;
        }
      }
      if (h < 0.0001) {
        h = 0;
        v = 0;
      }
      flux = v * lj * h / c;
    }
    velocities[j] = v;
    fluxes[j] = flux;
    fluxes[0] += flux;
  }
  if (s.method != 5 && fluxes[0] > 0) {
    const double lambda = std::min(last_head_limit, L * L * d / s.dt_max_s) / fluxes[0];
    if (lambda < 1) {
      double total = 0;
      for (int j = 1; j <= 8; ++j) {
        if (fluxes[j] > 0) fluxes[j] *= lambda;
        total += fluxes[j];
      }
      fluxes[0] = total;
    }
  }
}

void FinishCellFluxes(int main_direction, DirectionValues& fluxes) {
  if (main_direction > 0) fluxes[0] = fluxes[main_direction];
}

double CellStableTimeStep(const DirectionValues& weights, const DirectionValues& velocities, double cell_size_m,
                          bool level_scheme) {
  double result = 1e36;
  for (int j = 1; j <= 8; ++j) {
    if (level_scheme) {
      if (velocities[j] != 0) result = std::min(result, std::fabs(cell_size_m / velocities[j]));
    } else if (weights[j] > 0.0001 && velocities[j] > 0.00001) {
      result = std::min(result, cell_size_m / velocities[j]);
    }
  }
  return result;
}

double SubStepBound(double substep_s, double bound_s) {
  const double fit = std::floor(substep_s / bound_s);
  return fit >= 1 ? substep_s / fit : substep_s;
}

InnerSubSteps ChooseInnerSubStep(double substep_s, double stable_s, double dt_min_s, double dt_max_s) {
  InnerSubSteps out;
  out.length_s = substep_s / (std::floor(substep_s / stable_s) + 1);
  if (dt_min_s > out.length_s) {
    out.length_s = dt_min_s;
  } else if (out.length_s > dt_max_s) {
    out.length_s = dt_max_s;
  }
  out.fit = static_cast<int>(std::floor(substep_s / out.length_s)) + 1;
  return out;
}
