#include "framework/flow_time_zones.h"

#include "framework/diagnostics_log.h"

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

namespace {
constexpr int kNoCellsCode = 6;         // a subbasin without cells in the flow-time grid
constexpr int kEmptyFirstZoneCode = 61;  // a subbasin whose first flow-time zone is empty
}  // namespace

void DistributeFlowTimeShares(FlowTimeZoneArray& qd, FlowTimeZoneArray& qi, const std::vector<double>& maxzeit,
                              const std::vector<int>& codes, int tracers, std::FILE* out, DiagnosticsLog& log,
                              const std::string& grid_file) {
  const auto U = [](int i) { return static_cast<std::size_t>(i); };
  const int n = static_cast<int>(codes.size()) - 1;
  for (int m = 1; m <= n; ++m) {
    const int zones = static_cast<int>(maxzeit[U(m)]);
    const int code = codes[U(m)];
    if (out) std::fprintf(out, "TG\t%4d\t(%3d\tZonen):", code, zones);
    double s = 0;
    if (zones >= 1) {
      for (int z = 1; z <= zones; ++z) s += qd.Zones(0, m)[U(z)].n;
    }
    if (zones < 1 || s == 0) {
      if (out) std::fflush(out);
      log << "FATAL: all cells in " << grid_file << ", subbasin " << code << " are NODATA!" << "[end-entry]";
      throw kNoCellsCode;
    }
    for (int z = 1; z <= zones; ++z) {
      const double rel = qd.Zones(0, m)[U(z)].n / s;
      for (FlowTimeZoneArray* a : {&qd, &qi}) {
        a->Zones(0, m)[U(z)].rel = rel;
        a->Zones(0, m)[U(z)].zonenwert = z;
      }
      if (out) std::fprintf(out, "\t%5.3f", rel);
      if (z == 1 && !(rel > 0)) {
        if (out) std::fflush(out);
        log << "FATAL: in flow-travel-time grid: the first time zone of subbasin " << m << " has no cells!"
                << "[end-entry]";
        throw kEmptyFirstZoneCode;
      }
      qd.Zones(0, m)[U(z)].n = 0;
      for (int t = 1; t <= tracers; ++t) {
        for (FlowTimeZoneArray* a : {&qd, &qi}) {
          a->Zones(t, m)[U(z)].zonenwert = z;
          a->Zones(t, m)[U(z)].rel = 0;
        }
      }
    }
    if (out) std::fprintf(out, "\n");
  }

  // The weights of the cells still on their way: zone z starts with those of zones z..maxzeit.
  for (int m = 1; m <= n; ++m) {
    const int zones = static_cast<int>(maxzeit[U(m)]);
    for (FlowTimeZoneArray* a : {&qd, &qi}) {
      std::vector<ZoneFZT>& z = a->Zones(0, m);
      for (int k = zones - 1; k >= 1; --k) {
        z[U(k)].n += z[U(k + 1)].n;
        z[U(k)].RelCellSum += z[U(k + 1)].RelCellSum;
      }
    }
  }
}
