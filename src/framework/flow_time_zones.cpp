#include "framework/flow_time_zones.h"

#include <algorithm>
#include <cmath>

void FlowTimeZoneArray::Allocate(int tracers, const std::vector<double>& maxzeit) {
  const int subbasins = maxzeit.empty() ? 0 : static_cast<int>(maxzeit.size()) - 1;
  zones_.assign(static_cast<std::size_t>(std::max(tracers, 0)) + 1, {});
  for (auto& per_tracer : zones_) {
    per_tracer.assign(static_cast<std::size_t>(subbasins) + 1, {});
    for (int i = 1; i <= subbasins; ++i) {
      const int last = std::max(1, static_cast<int>(maxzeit[static_cast<std::size_t>(i)]));
      per_tracer[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(last) + 1, ZoneFZT{});
    }
  }
}

void FlowTimeZoneArray::Advance() {
  for (auto& per_tracer : zones_) {
    for (std::size_t i = 1; i < per_tracer.size(); ++i) {
      std::vector<ZoneFZT>& z = per_tracer[i];
      const std::size_t last = z.size() - 1;
      for (std::size_t k = 1; k < last; ++k) {
        z[k].n = z[k + 1].n;
        z[k].sx = z[k + 1].sx;
        z[k].RelCellSum = z[k + 1].RelCellSum;
      }
      z[last].n = 0;
      z[last].sx = 0;
      z[last].RelCellSum = 0;
    }
  }
}

void FlowTimeZoneArray::Add(int tracer, int subbasin, int zone, double sx, double n, double rel_cell_sum) {
  std::vector<ZoneFZT>& z = zones_[static_cast<std::size_t>(tracer)][static_cast<std::size_t>(subbasin)];
  const int k = std::clamp(zone, 1, static_cast<int>(z.size()) - 1);
  z[static_cast<std::size_t>(k)].sx += sx;
  z[static_cast<std::size_t>(k)].n += n;
  z[static_cast<std::size_t>(k)].RelCellSum += rel_cell_sum;
}

int FlowTimeZoneArray::ZoneOfFlowTime(double seconds, double step_min, bool& non_positive) {
  non_positive = !(seconds > 0);
  if (non_positive) return 1;
  const double steps = std::ceil(seconds / 60 / step_min);
  return steps < 1 ? 1 : static_cast<int>(steps);
}
