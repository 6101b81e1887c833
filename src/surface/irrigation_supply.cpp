#include "surface/irrigation_supply.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace {

// mm over km2 per step of dt minutes -> m3/s.
double ToM3s(double mm, double area_km2, double dt_min) { return mm * area_km2 / (dt_min * 0.06); }

// Number of subbasins below k; a target outside 1..n ends the way, a cycle is cut after n steps.
int StepsToOutlet(int k, const std::vector<int>& downstream, int n) {
  int steps = 0;
  for (int d = k;; ++steps) {
    d = static_cast<std::size_t>(d) < downstream.size() ? downstream[static_cast<std::size_t>(d)] : 0;
    if (d < 1 || d > n || steps >= n) break;
  }
  return steps;
}

}  // namespace

void LowerRiverflow(riverflow_table& river, double m3s, double dt_min) {
  river.flowm3s -= m3s;
  river.flow_mm[0] = river.area > 0 ? river.flowm3s / river.area * dt_min * 0.06 : 0.0;
  if (river.flow_mm[0] < 0 || river.flowm3s < 0) {
    river.flow_mm[0] = 0;
    river.flowm3s = 0;
  }
}

SurfaceWaterShares ShareSurfaceWater(const IrrigationDemand& demand, std::vector<double>& river_available,
                                     std::vector<double>& reservoir_available, const std::vector<int>& downstream,
                                     RiverflowTable* riverflow, double dt_min) {
  const int n = static_cast<int>(std::min({demand.size(), river_available.size(), reservoir_available.size()})) - 1;
  const auto size = static_cast<std::size_t>(std::max(n, 0)) + 1;
  SurfaceWaterShares s;
  s.demand.assign(size, 0.0);
  s.reservoir.assign(size, 0.0);
  s.river.assign(size, 0.0);
  s.fraction.assign(size, 1.0);
  s.share.assign(size, 1.0);
  if (n < 1) return s;
  const double total_area_km2 = demand[0].area_fraction;
  auto fraction_of = [&](int k) { return demand[static_cast<std::size_t>(k)].area_fraction; };
  auto below = [&](int k) {
    return static_cast<std::size_t>(k) < downstream.size() ? downstream[static_cast<std::size_t>(k)] : 0;
  };

  for (int k = 1; k <= n; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const ZoneRecord& z = demand[kk];
    s.demand[kk] = z.weight_sum > 0 ? z.cell_count / z.weight_sum : 0.0;
    const double in_reservoirs = reservoir_available[kk];
    s.reservoir[kk] = in_reservoirs > 0 ? std::min(s.demand[kk], in_reservoirs) : 0.0;
  }

  // Upstream first: a subbasin comes after every subbasin that drains into it.
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 1);
  std::vector<int> steps(size, 0);
  for (int k = 1; k <= n; ++k) steps[static_cast<std::size_t>(k)] = StepsToOutlet(k, downstream, n);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return steps[static_cast<std::size_t>(a)] > steps[static_cast<std::size_t>(b)];
  });

  for (int k : order) {
    const auto kk = static_cast<std::size_t>(k);
    const double rest = s.demand[kk] - s.reservoir[kk];
    const double taken = std::max(0.0, std::min(river_available[kk], rest));
    s.river[kk] = taken;
    if (rest > 1e-8) s.fraction[kk] = std::min(1.0, std::max(0.0, river_available[kk]) / rest);
    if (taken <= 0) continue;
    const double m3s = ToM3s(taken, total_area_km2 * fraction_of(k), dt_min);
    auto lower = [&](int x) {
      if (!riverflow || static_cast<std::size_t>(x) >= riverflow->size()) return;
      riverflow_table& r = (*riverflow)[static_cast<std::size_t>(x)];
      if (r.stretch != 0) LowerRiverflow(r, m3s, dt_min);
    };
    lower(k);
    int hops = 0;
    for (int w = below(k); w >= 1 && w <= n && hops < n; w = below(w), ++hops) {
      const auto ww = static_cast<std::size_t>(w);
      if (fraction_of(w) > 0) {
        river_available[ww] = std::max(0.0, river_available[ww] - taken * fraction_of(k) / fraction_of(w));
      }
      lower(w);
    }
  }

  for (int k = 1; k <= n; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double rest = std::max(0.0, s.demand[kk] - s.reservoir[kk]);
    if (s.demand[kk] > 0) s.share[kk] = std::min(1.0, (s.reservoir[kk] + s.fraction[kk] * rest) / s.demand[kk]);
    river_available[kk] = s.fraction[kk];
    reservoir_available[kk] = s.reservoir[kk];
  }
  return s;
}
