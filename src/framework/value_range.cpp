#include "framework/value_range.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double kMinutesPerHour = 60;
constexpr double kMinutesPerDay = 1440;
constexpr double kRainEnvelopeExponent = 0.475;

std::string Shown(double value, std::string_view shown) {
  return shown.empty() ? RangeNumber(value) : std::string(shown);
}

double Reading(const UnitSlip& slip, double value, double step_minutes) {
  if (slip.reciprocal) return slip.factor / value;
  const double per_step = slip.perDay ? (step_minutes > 0 ? step_minutes : kMinutesPerDay) / kMinutesPerDay : 1;
  return value * slip.factor * per_step + slip.offset;
}

bool Fits(const ValueRange& row, double reading, double step_minutes) {
  const double low = std::isnan(row.fitLow) ? row.usualLow : row.fitLow;
  const double high = std::isnan(row.fitHigh) ? row.usualHigh : row.fitHigh;
  return reading >= ScaledBound(row, low, step_minutes) && reading <= ScaledBound(row, high, step_minutes);
}

std::string WithUnit(const std::string& number, std::string_view unit) {
  return unit.empty() ? number : number + " " + std::string(unit);
}

}  // namespace

std::string RangeNumber(double value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

const ValueRange& ValueRangeOf(std::string_view section, std::string_view name) {
  for (const ValueRange& row : AllValueRanges()) {
    if (row.section == section && row.name == name) return row;
  }
  throw std::logic_error("no range for " + std::string(name) + " of " + std::string(section));
}

double ScaledBound(const ValueRange& row, double bound, double step_minutes) {
  if (row.scaling == StepScaling::kNone || !std::isfinite(bound)) return bound;
  const double hours = (step_minutes > 0 ? step_minutes : kMinutesPerDay) / kMinutesPerHour;
  return row.scaling == StepScaling::kRainEnvelope ? bound * std::pow(hours, kRainEnvelopeExponent) : bound * hours;
}

std::string NamedSlips(const ValueRange& row, double value, double step_minutes, std::string_view shown) {
  std::string text;
  const bool sub_daily = step_minutes > 0 && step_minutes < kMinutesPerDay;
  for (const UnitSlip& slip : row.slips) {
    if (slip.unit.empty() || (slip.subDailyOnly && !sub_daily)) continue;
    if (slip.reciprocal && value == 0) continue;
    const double reading = Reading(slip, value, step_minutes);
    if (!Fits(row, reading, step_minutes)) continue;
    text += text.empty() ? "looks like " : " or ";
    text += std::string(slip.unit) + " (" + WithUnit(Shown(value, shown), slip.unit) + " = " +
            WithUnit(RangeNumber(reading), row.unit) + ")";
  }
  return text;
}

RangeVerdict JudgeValue(const ValueRange& row, double value, double step_minutes, std::string_view shown) {
  const double lowest = ScaledBound(row, row.lowest, step_minutes);
  const double highest = ScaledBound(row, row.highest, step_minutes);
  const double usual_low = ScaledBound(row, row.usualLow, step_minutes);
  const double usual_high = ScaledBound(row, row.usualHigh, step_minutes);
  // Comparisons written so that a value that is not a number fails them.
  const bool above_lowest = row.lowestExcluded ? value > lowest : value >= lowest;
  const bool possible = above_lowest && value <= highest;
  const bool usual = (value >= usual_low && value <= usual_high) || (row.zeroUsual && value == 0);
  if (possible && usual) return {};
  const bool low = !(value > highest) && !(value > usual_high);
  std::ostringstream text;
  text << row.name << " = " << WithUnit(Shown(value, shown), row.unit);
  if (!possible) {
    if (std::isnan(value)) {
      text << " is not a number";
    } else if (low) {
      text << (row.lowestExcluded ? " is not above " : " lies below ") << WithUnit(RangeNumber(lowest), row.unit);
    } else {
      text << " lies above " << WithUnit(RangeNumber(highest), row.unit);
    }
  } else {
    text << " lies " << (low ? "below" : "above") << " the usual "
         << WithUnit(RangeNumber(low ? usual_low : usual_high), row.unit);
  }
  if (row.scaling != StepScaling::kNone) {
    text << " in a step of " << RangeNumber((step_minutes > 0 ? step_minutes : kMinutesPerDay) / kMinutesPerHour)
         << " h";
  }
  text << " (" << row.why << ")";
  if (const std::string slips = NamedSlips(row, value, step_minutes, shown); !slips.empty()) {
    text << ": it " << slips;
  }
  if (possible) text << "; the run takes it as " << (row.unit.empty() ? "written" : std::string(row.unit));
  return {possible ? RangeLevel::kUnusual : RangeLevel::kImpossible, text.str()};
}
