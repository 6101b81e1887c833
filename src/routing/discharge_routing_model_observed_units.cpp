// The unit of the observed discharge, judged once at the end of a run by the table of units and
// ranges: a gauge whose observed mean is a thousand times the simulated one is most likely in l/s,
// one far below it in mm/h or mm a day (the depth over the gauge's catchment). Over a small
// catchment those depths are of the size of m3/s: named when their reading meets the simulated
// mean closely and the reading as m3/s does not.
#include "framework/diagnostics_log.h"
#include "framework/value_range.h"
#include "routing/discharge_routing_model.h"

namespace {

constexpr double kMillimetresPerHourToM3s = 1 / 3.6;   // 1 mm/h over 1 km2, m3/s
constexpr double kMillimetresPerDayToM3s = 1 / 86.4;   // 1 mm a day over 1 km2, m3/s

// The row with the factors of the depth units set for a catchment of area_km2.
ValueRange ForCatchment(const ValueRange& table_row, double area_km2) {
  ValueRange row = table_row;
  for (UnitSlip& slip : row.slips) {
    if (slip.unit == "mm/h") slip.factor = area_km2 * kMillimetresPerHourToM3s;
    if (slip.unit == "mm a day") slip.factor = area_km2 * kMillimetresPerDayToM3s;
  }
  return row;
}

}  // namespace

void abflussmodellklasse::WarnObservedUnits() const {
  const auto now = static_cast<std::size_t>(kCurrentRow);
  if (outputUnit != 1 || fitSumsLinear.size() <= now) return;  // compared in m3/s only
  const ValueRange& table_row = ValueRangeOf("observed discharge", "observed mean over simulated mean");
  const ValueRange& small_row =
      ValueRangeOf("observed discharge", "observed mean over simulated mean, small catchment");
  for (int i = 1; i <= Subbasins.count; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (u >= gaugeColumn.size() || gaugeColumn[u] <= 0 || u >= fitSumsLinear[now].size()) continue;
    const FitSums& f = fitSumsLinear[now][u];
    if (!(f.observed_count > 0)) continue;
    const double observed = f.observed_sum / f.observed_count;
    const double simulated = (f.deviation_sum + f.observed_sum) / f.observed_count;
    if (!(simulated > 0)) continue;
    // The catchment the simulated discharge is computed over, km2 (as SimulatedValue converts).
    double area_km2 = Abfrel[0][0] * Abfrel[0][u];
    if (RoutingTarget[2][u] > 0 && Abfrel[1][u] > 0) area_km2 /= Abfrel[1][u];
    const double ratio = observed / simulated;
    ValueRange row = ForCatchment(table_row, area_km2);
    if (JudgeValue(row, ratio).level == RangeLevel::kUsual) {
      row = ForCatchment(small_row, area_km2);
      if (JudgeValue(row, ratio).level == RangeLevel::kUsual || NamedSlips(row, ratio).empty()) continue;
    }
    *logger << "WARNING: the observed discharge of subbasin " << Subbasins.zones[u].zone_code << " (column "
            << gaugeColumn[u] << " of " << observedFileName << ") averages " << observed << " over the "
            << f.observed_count << " compared steps against " << simulated << " m3/s simulated, " << ratio
            << " times as much (usually " << row.usualLow << " .. " << row.usualHigh << ")";
    const char* joint = ": the values look like ";
    for (const UnitSlip& slip : row.slips) {
      const double reading = ratio * slip.factor;  // observed over simulated when read in slip's unit
      if (slip.unit.empty() || reading < row.fitLow || reading > row.fitHigh) continue;
      *logger << joint << std::string(slip.unit) << " (" << observed << " " << std::string(slip.unit) << " = "
              << reading * simulated << " m3/s)";
      joint = " or ";
    }
    *logger << "; the efficiency compares them as m3/s"
            << "[end-entry]";
  }
}
