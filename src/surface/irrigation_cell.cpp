#include "surface/irrigation_cell.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr double kMinutesPerDay = 1440.0;

// Fills the root zone from its moisture up to the upper threshold, spread over a day: mm per step.
// A soil already above the threshold asks for nothing (never a negative amount).
double FillUp(const IrrigationSoilState& soil, double dt_min) {
  return std::max(0.0, (soil.high - soil.sb) * soil.root_depth_m * 1000.0 * dt_min / kMinutesPerDay);
}

// Demand-controlled rules: a start fills up, an event going on keeps its rate (sub-daily steps,
// until the upper threshold), otherwise nothing.
double OnDemand(bool start, double previous_mm, const IrrigationSoilState& soil, double dt_min) {
  if (start) return previous_mm == 0 ? FillUp(soil, dt_min) : previous_mm;
  if (dt_min < kMinutesPerDay && soil.sb < soil.high) return previous_mm;
  return 0.0;
}

}  // namespace

double IrrigationAmountByRule(const IrrigationRule& rule, double previous_mm, const IrrigationSoilState& soil,
                              double dt_min, std::int64_t month, std::int64_t day) {
  switch (rule.method) {
    case IrrigationRule::kEtRatioDemand:
      return OnDemand(rule.MinETRratio > soil.etr_etp, previous_mm, soil, dt_min);
    case IrrigationRule::kSuctionDemand:
      return OnDemand(soil.sb < soil.low, previous_mm, soil, dt_min);
    case IrrigationRule::kDateTable:
    case IrrigationRule::kSchedule:
      for (int d = 1; d <= rule.tabcnt; ++d) {
        const auto i = static_cast<std::size_t>(d);
        if (i >= rule.months.size() || i >= rule.days.size() || i >= rule.amounts.size()) break;
        if (rule.months[i] == month && rule.days[i] == day) return rule.amounts[i] * dt_min / kMinutesPerDay;
      }
      return 0.0;
    default:
      return rule.method >= 5 ? previous_mm : 0.0;
  }
}
