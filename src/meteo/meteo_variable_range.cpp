#include "meteo/meteo_variable_range.h"

#include <array>
#include <cmath>
#include <sstream>

namespace {

using Kind = MeteoVariableRange::Kind;

constexpr double kMinutesPerHour = 60;
constexpr double kDailyStepMinutes = 1440;
// Jennings' envelope of the world's greatest point rainfalls: P (mm) = 422 x D (h)^0.475.
constexpr double kRainEnvelopeMm = 422;
constexpr double kRainEnvelopeExponent = 0.475;
// The solar constant (1361 W/m2) at the earth's nearest point to the sun (+3.4 %), rounded up:
// no surface receives more from the sun, in Wh/m2 per hour.
constexpr double kTopOfAtmosphereWhPerM2Hour = 1410;
// Temperatures in Kelvin: every air temperature of the earth between these (K).
constexpr double kKelvinLowest = 180;
constexpr double kKelvinHighest = 335;
constexpr double kHoursPerDay = 24;
constexpr double kPercent = 100;

struct NamedRange {
  std::string_view name;
  MeteoVariableRange range;
};

const std::array<NamedRange, 9>& Ranges() {
  // The daily humidity and the one of 14 h share their range.
  static const MeteoVariableRange kRelativeHumidity{
      Kind::kRelativeHumidity, "", 0, 1.05, "relative humidity is a fraction from 0 to 1",
      "relative humidity is a fraction from 0 to 1 (a sensor in fog may read a few hundredths above 1)"};
  static const std::array<NamedRange, 9> ranges = {{
      {"temperature",
       {Kind::kTemperature, "degC", -90, 60, "the lowest air temperature ever measured is -89.2 degC (Vostok, 1983)",
        "the highest air temperature ever measured is 56.7 degC (Death Valley, 1913)"}},
      {"precipitation",
       {Kind::kPrecipitation, "mm", 0, 0, "precipitation is never negative",
        "the world's greatest point rainfalls stay below 422 mm x hours^0.475 (Jennings' envelope: 1910 mm in a "
        "day)"}},
      {"air_humidity", kRelativeHumidity},
      {"air_humidity_14", kRelativeHumidity},
      {"sunshine_duration",
       {Kind::kRelativeSunshine, "", 0, 1, "the relative sunshine duration is a fraction from 0 to 1",
        "the relative sunshine duration is the fraction of the hours the sun is above the horizon, 0 to 1"}},
      {"wind_speed",
       {Kind::kWindSpeed, "m/s", 0, 113, "a wind speed is never negative",
        "the strongest gust ever measured is 113 m/s (Barrow Island, 1996)"}},
      {"global_radiation",
       {Kind::kGlobalRadiation, "Wh/m2", 0, 0, "radiation from the sun is never negative",
        "no surface receives more than the sun's radiation at the top of the atmosphere, 1410 Wh/m2 per hour of the "
        "step"}},
      {"vapor_pressure",
       {Kind::kVapourPressure, "hPa", 0, 80, "a vapour pressure is never negative",
        "the saturation vapour pressure of the hottest air ever measured (56.7 degC) is 170 hPa, but no dew point on "
        "earth has reached 36 degC (60 hPa); 80 hPa leaves room"}},
      {"irrigation_amounts",
       {Kind::kIrrigationAmount, "mm", 0, HUGE_VAL, "an irrigation amount is never negative", ""}},
  }};
  return ranges;
}

std::string Number(double value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

}  // namespace

const MeteoVariableRange* MeteoVariableRange::Find(std::string_view name) {
  for (const NamedRange& r : Ranges()) {
    if (r.name == name) return &r.range;
  }
  // The values at 14 h of the Haude method are the same quantity.
  if (name == "vapor_pressure_14") return Find("vapor_pressure");
  return nullptr;
}

double MeteoVariableRange::UpperBound(double step_minutes) const {
  const double hours = (step_minutes > 0 ? step_minutes : kDailyStepMinutes) / kMinutesPerHour;
  switch (kind) {
    case Kind::kPrecipitation:
      return kRainEnvelopeMm * std::pow(hours, kRainEnvelopeExponent);
    case Kind::kGlobalRadiation:
      return kTopOfAtmosphereWhPerM2Hour * hours;
    default:
      return upper;
  }
}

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
  s << text << u << " lies above "
    << Number(kind == Kind::kPrecipitation || kind == Kind::kGlobalRadiation ? std::round(top) : top) << u;
  if (kind == Kind::kPrecipitation || kind == Kind::kGlobalRadiation) {
    s << " in a step of " << Number((step_minutes > 0 ? step_minutes : kDailyStepMinutes) / kMinutesPerHour) << " h";
  }
  s << ": " << upperReason;
  switch (kind) {
    case Kind::kTemperature:
      if (value >= kKelvinLowest && value <= kKelvinHighest) {
        s << ". The values look like Kelvin: write degC (K - 273.15, " << text << " K is "
          << Number(std::round((value - 273.15) * 100) / 100) << " degC)";
      }
      break;
    case Kind::kRelativeHumidity:
      if (value <= kPercent) s << ". The values look like percent: write the fraction (percent / 100)";
      break;
    case Kind::kRelativeSunshine:
      if (value <= kHoursPerDay) {
        s << ". The values look like hours of sunshine: write the relative duration (hours of sunshine / hours of "
             "the day the sun is above the horizon)";
      } else if (value <= kPercent) {
        s << ". The values look like percent: write the fraction (percent / 100)";
      }
      break;
    case Kind::kWindSpeed:
      s << ". The values may be in km/h or knots: write m/s (km/h / 3.6)";
      break;
    case Kind::kGlobalRadiation:
      s << ". The values may be in J/m2 or kJ/m2: write Wh/m2 in the step (kJ/m2 / 3.6)";
      break;
    case Kind::kVapourPressure:
      s << ". The values look like Pa: write hPa (Pa / 100)";
      break;
    default:
      break;
  }
  return s.str();
}

std::string TemperatureLapseRateFault(double rate_per_m, double steepest) {
  const double kSteepest = steepest;
  if (std::fabs(rate_per_m) <= kSteepest) return "";
  std::ostringstream s;
  s << Number(rate_per_m) << " degC per m is " << Number(rate_per_m * 100)
    << " degC per 100 m; no basin's temperature changes by more than " << Number(kSteepest * 100)
    << " degC per 100 m of elevation (the dry-adiabatic rate is -0.98 degC per 100 m, the usual -0.65)";
  if (std::fabs(rate_per_m / 100) <= kSteepest) {
    s << ". The rate looks like degC per 100 m: write degC per m (" << Number(rate_per_m / 100) << ")";
  } else {
    s << ": write degC per m (-0.0065)";
  }
  return s.str();
}
