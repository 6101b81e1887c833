#include "meteo/meteo_variable_range.h"

#include "framework/value_range.h"

#include <array>
#include <cmath>
#include <sstream>

namespace {

constexpr double kMinutesPerHour = 60;
constexpr double kDailyStepMinutes = 1440;

using Kind = MeteoVariableRange::Kind;

struct NamedRange {
  std::string_view name;
  MeteoVariableRange range;
};

// The variable's row of the table of units and ranges, with the kind the station check needs and
// why nothing lies below its lowest value.
MeteoVariableRange FromTable(std::string_view name, Kind kind, std::string_view lower_reason) {
  const ValueRange& row = ValueRangeOf("station files", name);
  return MeteoVariableRange{kind, row.unit, row.lowest, row.highest, lower_reason, row.why, &row};
}

const std::array<NamedRange, 9>& Ranges() {
  // The daily humidity and the one of 14 h share their range.
  constexpr std::string_view kHumidity = "relative humidity is a fraction from 0 to 1";
  static const std::array<NamedRange, 9> ranges = {{
      {"temperature", FromTable("temperature", Kind::kTemperature,
                                "the lowest air temperature ever measured is -89.2 degC (Vostok, 1983)")},
      {"precipitation", FromTable("precipitation", Kind::kPrecipitation, "precipitation is never negative")},
      {"air_humidity", FromTable("air_humidity", Kind::kRelativeHumidity, kHumidity)},
      {"air_humidity_14", FromTable("air_humidity", Kind::kRelativeHumidity, kHumidity)},
      {"sunshine_duration", FromTable("sunshine_duration", Kind::kRelativeSunshine,
                                      "the relative sunshine duration is a fraction from 0 to 1")},
      {"wind_speed", FromTable("wind_speed", Kind::kWindSpeed, "a wind speed is never negative")},
      {"global_radiation",
       FromTable("global_radiation", Kind::kGlobalRadiation, "radiation from the sun is never negative")},
      {"vapor_pressure", FromTable("vapor_pressure", Kind::kVapourPressure, "a vapour pressure is never negative")},
      {"irrigation_amounts",
       FromTable("irrigation_amounts", Kind::kIrrigationAmount, "an irrigation amount is never negative")},
  }};
  return ranges;
}

std::string Number(double value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

}  // namespace

const double MeteoVariableRange::kLowestYearlyPrecipitationMm =
    ValueRangeOf("station files", "precipitation, yearly sum").usualLow;
const double MeteoVariableRange::kSteepestLapseRatePerM = ValueRangeOf("[temperature]", "lapse rate").highest;

const MeteoVariableRange* MeteoVariableRange::Find(std::string_view name) {
  for (const NamedRange& r : Ranges()) {
    if (r.name == name) return &r.range;
  }
  // The values at 14 h of the Haude method are the same quantity.
  if (name == "vapor_pressure_14") return Find("vapor_pressure");
  return nullptr;
}

double MeteoVariableRange::UpperBound(double step_minutes) const { return ScaledBound(*row, upper, step_minutes); }

bool LooksLikeMissingCode(std::string_view text) {
  if (text.size() < 3 || text[0] != '-') return false;
  std::size_t k = 1;
  std::size_t nines = 0;
  for (; k < text.size() && text[k] == '9'; ++k) ++nines;
  if (nines < 2) return false;
  if (k == text.size()) return true;
  if (text[k] != '.') return false;
  const char decimal = k + 1 < text.size() ? text[k + 1] : '0';
  if (decimal != '9' && decimal != '0') return false;
  for (++k; k < text.size(); ++k) {
    if (text[k] != decimal) return false;
  }
  return true;
}

std::string MeteoVariableRange::Fault(double value, std::string_view text, double step_minutes, double nodata,
                                      const std::string& section) const {
  const double top = UpperBound(step_minutes);
  const std::string u = unit.empty() ? std::string() : " " + std::string(unit);
  std::ostringstream s;
  if (value < lower) {
    s << text << u << " lies below " << Number(lower) << u << ": " << lowerReason;
    if (LooksLikeMissingCode(text)) {
      s << ". " << text << " looks like a missing-value code, but with the nodata limit " << Number(nodata) << " of "
        << section << " (line 8) only values outside -" << Number(nodata) << " .. " << Number(nodata)
        << " count as missing, so it is read as a value: write missing values outside that range (-9999), or set "
           "the limit below "
        << Number(std::fabs(value));
    }
    return s.str();
  }
  if (value <= top) return "";
  // The bounds that grow with the step in whole units.
  const bool scaled = row->scaling != StepScaling::kNone;
  s << text << u << " lies above " << Number(scaled ? std::round(top) : top) << u;
  if (scaled) {
    s << " in a step of " << Number((step_minutes > 0 ? step_minutes : kDailyStepMinutes) / kMinutesPerHour) << " h";
  }
  s << ": " << upperReason;
  if (const std::string slips = NamedSlips(*row, value, step_minutes, text); !slips.empty()) {
    s << ". The value " << slips << ": write " << (unit.empty() ? "the fraction" : std::string(unit));
  }
  return s.str();
}

std::string TemperatureLapseRateFault(double rate_per_m, double steepest) {
  if (std::fabs(rate_per_m) <= steepest) return "";
  const ValueRange& row = ValueRangeOf("[temperature]", "lapse rate");
  std::ostringstream s;
  s << Number(rate_per_m) << " degC per m is " << Number(rate_per_m * 100)
    << " degC per 100 m; no basin's temperature changes by more than " << Number(steepest * 100)
    << " degC per 100 m of elevation (the dry-adiabatic rate is -0.98 degC per 100 m, the usual -0.65)";
  if (const std::string slips = NamedSlips(row, rate_per_m); !slips.empty()) {
    s << ". The rate " << slips << ": write degC per m";
  } else {
    s << ": write degC per m (-0.0065)";
  }
  return s.str();
}
