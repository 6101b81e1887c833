#pragma once

#include <string>
#include <string_view>

// The values a meteorological variable the submodels know can take in the unit they take it in,
// and the unit slips a station file most often holds instead (temperatures in Kelvin, humidity in
// percent, sunshine in hours, a missing-value code the nodata limit does not catch). Station
// values outside the range stop the set-up: a run on them ends with exit 0 and a year no basin can
// have. docs/control-file.md lists every range with its reason.
struct ValueRange;

struct MeteoVariableRange {
  enum class Kind {
    kTemperature,       // degC
    kPrecipitation,     // mm per step
    kRelativeHumidity,  // 0..1
    kRelativeSunshine,  // 0..1
    kWindSpeed,         // m/s
    kGlobalRadiation,   // Wh/m2 per step
    kVapourPressure,    // hPa
    kIrrigationAmount,  // mm per step
  };

  Kind kind;
  std::string_view unit;  // as messages show it ("degC", "mm per step")
  double lower;           // lowest possible value, in unit
  // Highest possible value in unit; for a quantity summed over the step (precipitation, radiation)
  // see UpperBound.
  double upper;
  std::string_view lowerReason;  // why no value lies below lower
  std::string_view upperReason;  // why none lies above the upper bound
  const ValueRange* row;         // the variable's row of the table of units and ranges

  // The range of the variable of an interpolator named name ("temperature", "air_humidity",
  // "air_humidity_14", ...); null for a variable the program has no range for.
  static const MeteoVariableRange* Find(std::string_view name);

  // Highest possible value of one record of step_minutes (m > 0): a fixed bound for a state
  // (temperature, humidity, wind), the world-record envelope of rainfall for precipitation
  // (422 mm x hours^0.475, Jennings 1950), the sun's radiation at the top of the atmosphere over the
  // whole step for global radiation. 0 minutes (a single record) gives the bound of a daily step.
  double UpperBound(double step_minutes) const;

  // The fault of one station value (in unit, after the section's scaling factor), written as it
  // stands in the file (text): empty when the value can be; else the sentence that says what it
  // is not and, where the value shows it, the likely slip ("... looks like Kelvin ...").
  // nodata is the section's nodata limit N (values outside -N .. N count as missing) and section
  // the interpolation section ("[temperature]").
  std::string Fault(double value, std::string_view text, double step_minutes, double nodata,
                    const std::string& section) const;

  // Precipitation: the yearly sum (mm) below which only hyper-arid basins' stations fall (a
  // WARNING), and the smallest amount other than 0 a rain gauge records (mm): a file whose every
  // amount lies below it and sums to less than that year is in metres.
  static const double kLowestYearlyPrecipitationMm;  // the usual low of the row "precipitation, yearly sum"
  static constexpr double kGaugeResolutionMm = 0.1;
  // A temperature lapse rate steeper than this (degC per m, either sign) holds over no basin.
  static const double kSteepestLapseRatePerM;  // the highest of the row "lapse rate" of [temperature]
  // A slope of a regression segment fitted to one record's stations may be steeper (a cold pool
  // between two stations close in elevation), but not ten degrees per 100 m.
  static constexpr double kSteepestFittedSlopePerM = 0.1;
};

// Whether text is written as a missing-value code usually is: a minus and nines, perhaps with
// decimals of nines or zeros ("-99.9", "-999", "-9999.0").
bool LooksLikeMissingCode(std::string_view text);

// The check of a temperature lapse rate (degC per m): empty when it is not steeper than steepest
// (degC per m, the lapse rate of the control file by default); else the sentence of the FATAL
// entry, naming the rate per 100 m when it is one.
std::string TemperatureLapseRateFault(double rate_per_m, double steepest = MeteoVariableRange::kSteepestLapseRatePerM);
