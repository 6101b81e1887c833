#pragma once

#include "framework/value_range.h"

// What the rows of the table of units and ranges share (the files value_range_rows_*.cpp hold
// the rows by topic; value_range_table.cpp joins them): the unit slips most rows name and the
// rows of a kind that several sections have.

namespace value_rows {

inline constexpr double kInf = __builtin_inf();
inline constexpr double kKelvin = -273.15;
inline constexpr double kFahrenheitFactor = 5.0 / 9.0;
inline constexpr double kFahrenheitOffset = -32 * 5.0 / 9.0;
inline constexpr double kPercent = 0.01;

inline constexpr UnitSlip kKelvinSlip{"K", 1, kKelvin};
inline constexpr UnitSlip kFahrenheitSlip{"degF", kFahrenheitFactor, kFahrenheitOffset};
inline constexpr UnitSlip kPercentSlip{"%", kPercent};
inline constexpr UnitSlip kCentimetreSlip{"cm", 0.01};

// A degree-day factor (C0, C1, the radiation melt factors): per day in every run, so that a factor
// per hour is named in runs of sub-daily steps; 0 switches the melt of its method off.
constexpr ValueRange MeltFactorRange(std::string_view name, std::string_view why,
                                     std::string_view section = "[snow_model]", double usual_high = 15) {
  return ValueRange{.section = section, .name = name, .unit = "mm/(degC day)", .lowest = 0, .highest = 40,
                    .usualLow = 0.8, .usualHigh = usual_high, .why = why,
                    .slips = {UnitSlip{.unit = "mm/(degC h)", .factor = 24, .subDailyOnly = true},
                              UnitSlip{"m/(degC day)", 1000}, UnitSlip{"cm/(degC day)", 10}},
                    .zeroUsual = true};
}
// A suction in m of water (the head below which plants or the irrigation act), judged by its size
// as tables write it with either sign.
constexpr ValueRange SuctionRange(std::string_view section, std::string_view name, bool zero_usual) {
  return ValueRange{.section = section, .name = name, .unit = "m", .lowest = 0, .highest = 100000, .usualLow = 0.1,
                    .usualHigh = 150,
                    .why = "plants take water between field capacity (some m of suction) and the wilting point (150 "
                           "m); air-dry soil holds its water at 1e5 m",
                    .slips = {UnitSlip{"hPa or cm", 0.01}}, .zeroUsual = zero_usual, .fitLow = 0.5, .fitHigh = 100};
}

inline constexpr std::string_view kDegreeDayFactors =
    "degree-day factors of snow are 1 .. 8, of glacier ice up to 20 mm/(degC day)";
inline constexpr std::string_view kRadiationMeltFactors =
    "radiation melt factors are degree-day factors: 1 .. 8 for snow, up to 20 for glacier ice";

// The rows of each topic, in the order of the table.
std::span<const ValueRange> SetUpAndStationRows();
std::span<const ValueRange> MeteoAndSurfaceRows();
std::span<const ValueRange> SnowGlacierAndLakeRows();
std::span<const ValueRange> SoilRows();
std::span<const ValueRange> RoutingAndGridRows();

}  // namespace value_rows
