#include <array>

#include "framework/value_range.h"

// The table of every value's unit and ranges. Bounds are physical: "lowest .. highest" holds what
// any basin on earth can hold (records, definitions), the usual range what nearly every basin
// holds. Slips are the units users most often write instead, as found in real set-ups.

namespace {

constexpr double kInf = __builtin_inf();
constexpr double kKelvin = -273.15;
constexpr double kFahrenheitFactor = 5.0 / 9.0;
constexpr double kFahrenheitOffset = -32 * 5.0 / 9.0;
constexpr double kPercent = 0.01;

constexpr UnitSlip kKelvinSlip{"K", 1, kKelvin};
constexpr UnitSlip kFahrenheitSlip{"degF", kFahrenheitFactor, kFahrenheitOffset};
constexpr UnitSlip kPercentSlip{"%", kPercent};
constexpr UnitSlip kCentimetreSlip{"cm", 0.01};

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

constexpr std::string_view kDegreeDayFactors =
    "degree-day factors of snow are 1 .. 8, of glacier ice up to 20 mm/(degC day)";
constexpr std::string_view kRadiationMeltFactors =
    "radiation melt factors are degree-day factors: 1 .. 8 for snow, up to 20 for glacier ice";

constexpr std::array kRanges = {
    // [output_interval] lines 2 and 3
    ValueRange{.section = "[output_interval]", .name = "warnings switch", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a switch: 0 off, 1 on"},
    ValueRange{.section = "[output_interval]", .name = "discharge unit", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "0 mm per step, 1 m3/s"},

    // [coordinates]
    ValueRange{.section = "[coordinates]", .name = "latitude", .unit = "degrees north", .lowest = -90, .highest = 90,
               .usualLow = -90, .usualHigh = 90, .why = "latitudes run from -90 (south pole) to 90 (north pole)"},
    ValueRange{.section = "[coordinates]", .name = "longitude", .unit = "degrees east", .lowest = -180,
               .highest = 180, .usualLow = -180, .usualHigh = 180,
               .why = "longitudes run from -180 to 180"},
    // Time zones follow their meridian within about 20 degrees; a basin's longitude 30 degrees
    // or more from it is one of the few wide zones (China) or the latitude in its place.
    ValueRange{.section = "[coordinates]", .name = "longitude from the time zone's meridian", .unit = "degrees",
               .lowest = -360, .highest = 360, .usualLow = -30, .usualHigh = 30,
               .why = "a basin lies within about 20 degrees of its time zone's meridian"},

    // [zone_grid]
    ValueRange{.section = "[zone_grid]", .name = "cellsize", .unit = "m", .lowest = 0.001, .highest = 100000,
               .usualLow = 1, .usualHigh = 100000,
               .why = "grid coordinates are metres of a projected system; cells below 1 m are a plot or a flume",
               .slips = {UnitSlip{"km", 1000}}},
    // [elevation_model]
    ValueRange{.section = "[elevation_model]", .name = "elevation", .unit = "m", .lowest = -450, .highest = 8900,
               .usualLow = -450, .usualHigh = 8900,
               .why = "the Dead Sea shore lies at -430 m, Mount Everest at 8849 m",
               .slips = {UnitSlip{"feet", 0.3048}, UnitSlip{"dm", 0.1}, kCentimetreSlip}},

    // station files: one value of one record, in the unit of the variable after the scaling factor
    ValueRange{.section = "station files", .name = "temperature", .unit = "degC", .lowest = -90, .highest = 60,
               .usualLow = -90, .usualHigh = 60,
               .why = "the highest air temperature ever measured is 56.7 degC (Death Valley, 1913), the lowest -89.2 "
                      "degC (Vostok, 1983)",
               .slips = {kKelvinSlip, kFahrenheitSlip}},
    ValueRange{.section = "station files", .name = "precipitation", .unit = "mm", .lowest = 0, .highest = 422,
               .usualLow = 0, .usualHigh = 422,
               .why = "the world's greatest point rainfalls stay below 422 mm x hours^0.475 (Jennings' envelope, "
                      "1950: 1910 mm in a day)",
               .scaling = StepScaling::kRainEnvelope},
    ValueRange{.section = "station files", .name = "precipitation, yearly sum", .unit = "mm a year", .lowest = 0,
               .highest = 30000, .usualLow = 10, .usualHigh = 5000,
               .why = "the wettest year ever measured brought 26461 mm (Cherrapunji, 1860-61); few basins get more "
                      "than 5000 mm, the driest stations (Atacama) about 1 mm",
               .slips = {UnitSlip{"0.1 mm", 0.1}}},
    ValueRange{.section = "station files", .name = "air_humidity", .unit = "", .lowest = 0, .highest = 1.05,
               .usualLow = 0, .usualHigh = 1.05,
               .why = "relative humidity is a fraction from 0 to 1 (a sensor in fog may read a few hundredths above 1)",
               .slips = {kPercentSlip}},
    ValueRange{.section = "station files", .name = "sunshine_duration", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "the relative sunshine duration is the fraction of the hours the sun is above the horizon",
               .slips = {UnitSlip{"hours of sunshine in a day", 1.0 / 24}, kPercentSlip}},
    ValueRange{.section = "station files", .name = "wind_speed", .unit = "m/s", .lowest = 0, .highest = 113,
               .usualLow = 0, .usualHigh = 113, .why = "the strongest gust ever measured is 113 m/s (Barrow Island, 1996)",
               .slips = {UnitSlip{"km/h", 1 / 3.6}, UnitSlip{"knots", 0.514444}}, .fitLow = 0, .fitHigh = 60},
    ValueRange{.section = "station files", .name = "wind_speed, mean", .unit = "m/s", .lowest = 0, .highest = 113,
               .usualLow = 0, .usualHigh = 10,
               .why = "few stations average more than 10 m/s (exposed summits and coasts)",
               .slips = {UnitSlip{"km/h", 1 / 3.6}, UnitSlip{"knots", 0.514444}}, .fitLow = 0.5, .fitHigh = 10},
    // The strongest step of a series whose mean lies within the usual (judged only then): km/h of
    // a site whose wind averages under 10 km/h keep the mean usual, but their strongest steps read
    // as m/s reach hurricane force.
    ValueRange{.section = "station files", .name = "wind_speed, largest of a calm series", .unit = "m/s",
               .lowest = 0, .highest = 113, .usualLow = 0, .usualHigh = 32.7,
               .why = "a site whose wind averages 10 m/s or less seldom reaches hurricane force (32.7 m/s) in a "
                      "step: in a tropical cyclone, on an exposed summit or coast",
               .slips = {UnitSlip{"km/h", 1 / 3.6}, UnitSlip{"knots", 0.514444}}, .fitLow = 5, .fitHigh = 25},
    ValueRange{.section = "station files", .name = "global_radiation", .unit = "Wh/m2", .lowest = 0,
               .highest = 1410, .usualLow = 0, .usualHigh = 1410,
               .why = "no surface receives more than the sun's radiation at the top of the atmosphere, 1410 Wh/m2 "
                      "per hour of the step",
               .slips = {UnitSlip{"kJ/m2", 1 / 3.6}, UnitSlip{"J/m2", 1 / 3600.0}, UnitSlip{"W/m2", 1}},
               .scaling = StepScaling::kPerHour},
    // In a year's records the sun reaches 500 Wh/m2 in an hour nearly everywhere; a file whose
    // largest value stays below 60 per hour of the step holds another unit.
    ValueRange{.section = "station files", .name = "global_radiation, largest", .unit = "Wh/m2", .lowest = 0,
               .highest = 1410, .usualLow = 60, .usualHigh = 1410,
               .why = "the midday sun gives several hundred Wh/m2 in an hour",
               .slips = {UnitSlip{"MJ/m2", 1e6 / 3600}, UnitSlip{"kWh/m2", 1000}},
               .scaling = StepScaling::kPerHour},
    ValueRange{.section = "station files", .name = "vapor_pressure", .unit = "hPa", .lowest = 0, .highest = 80,
               .usualLow = 0, .usualHigh = 80,
               .why = "no dew point on earth has reached 36 degC (60 hPa); 80 hPa leaves room",
               .slips = {UnitSlip{"Pa", 0.01}}},
    ValueRange{.section = "station files", .name = "irrigation_amounts", .unit = "mm", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = kInf, .why = "an amount is never negative"},
    // The anisotropy ellipse of the interpolation: the slope of its main axis and the ratio of its
    // axes (lines of every interpolation section).
    // Line 6 of an interpolation section: the factor of every value of the input (0.1 for a file in
    // tenths of a mm); 0 gives a run without the variable (a dry test).
    ValueRange{.section = "interpolation sections", .name = "scaling factor", .unit = "", .lowest = 0,
               .highest = kInf, .usualLow = 0.001, .usualHigh = 1000,
               .why = "the factor turns the file's unit into the variable's; a negative one turns rain and "
                      "radiation negative",
               .zeroUsual = true},
    ValueRange{.section = "interpolation sections", .name = "anisotropy direction", .unit = "degrees", .lowest = -90,
               .highest = 90, .usualLow = -90, .usualHigh = 90,
               .why = "the main axis of the anisotropy ellipse is a direction from -90 to 90 degrees"},
    ValueRange{.section = "interpolation sections", .name = "anisotropy ratio", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "the short axis of the anisotropy ellipse over its long axis, above 0 and up to 1 (1: none)",
               .slips = {kPercentSlip}, .lowestExcluded = true},
    ValueRange{.section = "[temperature]", .name = "lapse rate", .unit = "degC per m", .lowest = -0.03,
               .highest = 0.03, .usualLow = -0.03, .usualHigh = 0.03,
               .why = "no basin's temperature changes by more than 3 degC per 100 m of elevation (the dry-adiabatic "
                      "rate is -0.98 degC per 100 m, the usual -0.65)",
               .slips = {UnitSlip{"degC per 100 m", 0.01}}},

    // [evapotranspiration]
    ValueRange{.section = "[evapotranspiration]", .name = "amplitude_fraction_day", .unit = "", .lowest = 0,
               .highest = 1, .usualLow = 0, .usualHigh = 1,
               .why = "the share of the bright day in the temperature amplitude runs from 0 to 1",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[evapotranspiration]", .name = "fraction of diffuse radiation", .unit = "",
               .lowest = 0.05, .highest = 0.5, .usualLow = 0.05, .usualHigh = 0.5,
               .why = "the first coefficient of relative sunshine to relative global radiation, the share of the "
                      "radiation that reaches the ground under a closed cloud cover, lies within 0.05 .. 0.5",
               .slips = {kPercentSlip}},

    // [precipitation_correction]: bounds of judgement (the section's values are refused outside).
    ValueRange{.section = "[precipitation_correction]", .name = "do_it", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a switch: 0 off, 1 on"},
    ValueRange{.section = "[precipitation_correction]", .name = "threshold temperature", .unit = "degC",
               .lowest = -10, .highest = 10, .usualLow = -10, .usualHigh = 10,
               .why = "rain turns to snow within a few degrees of 0 degC", .slips = {kKelvinSlip, kFahrenheitSlip}},
    ValueRange{.section = "[precipitation_correction]", .name = "rain constant", .unit = "", .lowest = 0.5,
               .highest = 3, .usualLow = 0.5, .usualHigh = 3,
               .why = "a correction factor scales a measured amount at most down by half or up three times"},
    ValueRange{.section = "[precipitation_correction]", .name = "rain slope", .unit = "per m/s", .lowest = 0,
               .highest = 0.5, .usualLow = 0, .usualHigh = 0.5,
               .why = "the undercatch grows with the wind by at most half the factor per m/s"},
    ValueRange{.section = "[precipitation_correction]", .name = "snow constant", .unit = "", .lowest = 0.5,
               .highest = 3, .usualLow = 0.5, .usualHigh = 3,
               .why = "a correction factor scales a measured amount at most down by half or up three times"},
    ValueRange{.section = "[precipitation_correction]", .name = "snow slope", .unit = "per m/s", .lowest = 0,
               .highest = 0.5, .usualLow = 0, .usualHigh = 0.5,
               .why = "the undercatch grows with the wind by at most half the factor per m/s"},

    // [irrigation] and [irrigation_table]
    ValueRange{.section = "[irrigation]", .name = "flow control parameter", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a switch: 0 off, 1 on"},
    // The suctions of a demand rule (the irrigation starts at the dry one and ends at the wet one);
    // 0 where the rule's method takes none.
    SuctionRange("[irrigation_table]", "psi_dry", true),
    SuctionRange("[irrigation_table]", "psi_wet", true),
    ValueRange{.section = "[irrigation_table]", .name = "min(ETR/ETP)", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "the share of the potential evapotranspiration below which the irrigation starts runs from 0 "
                      "to 1",
               .slips = {kPercentSlip}},
    // A date's or a scheme's amount: water given on one day.
    ValueRange{.section = "[irrigation_table]", .name = "amount", .unit = "mm per day", .lowest = 0, .highest = 2000,
               .usualLow = 0.5, .usualHigh = 100,
               .why = "an irrigation gives some mm to some tens of mm a day; more than the greatest rain of a day "
                      "(1825 mm) no field holds",
               .slips = {UnitSlip{"m", 1000}}, .zeroUsual = true, .fitLow = 1, .fitHigh = 100},

    // [interception_model]: the bucket of a cell holds this layer times the leaf area index
    ValueRange{.section = "[interception_model]", .name = "water layer per unit of leaf area index", .unit = "mm",
               .lowest = 0, .highest = 10, .usualLow = 0.05, .usualHigh = 1,
               .why = "leaves hold 0.1 .. 0.3 mm of water per unit of leaf area; a layer of 10 mm on every leaf "
                      "would run off it",
               .slips = {UnitSlip{"m", 1000}, UnitSlip{"0.1 mm", 0.1}}, .zeroUsual = true, .fitLow = 0.05,
               .fitHigh = 1},

    // [SiltingUpModel]: per subbasin, the dry days after which the crust counts as a new one
    ValueRange{.section = "[SiltingUpModel]", .name = "minimum rain pause", .unit = "days", .lowest = 0,
               .highest = 3660, .usualLow = 0, .usualHigh = 10,
               .why = "a pause between rains lasts hours to days; one of ten years is no pause",
               .slips = {UnitSlip{"h", 1 / 24.0}}, .fitLow = 0.04, .fitHigh = 10},

    // [radiation_correction]: the temperature correction is k x relative sunshine x ln(radiation
    // factor), a shaded slope under full sun 1.6 k degC colder than the flat
    ValueRange{.section = "[radiation_correction]", .name = "scaling of the temperature correction", .unit = "degC",
               .lowest = 0, .highest = 20, .usualLow = 0, .usualHigh = 5,
               .why = "the air over sunny and shaded slopes differs by a few degC (1 is usual), never by 30; a "
                      "negative scaling would warm the shade"},

    // [region_transition_distance]: 0 and below give sharp borders (0.01 m)
    ValueRange{.section = "[region_transition_distance]", .name = "transition distance", .unit = "m",
               .lowest = -kInf, .highest = 1000000, .usualLow = 10, .usualHigh = 50000,
               .why = "the weights of neighbouring regions change over some hundred m to some km; over 1000 km "
                      "they would never change within a basin",
               .slips = {UnitSlip{"km", 1000}}, .zeroUsual = true, .fitLow = 50, .fitHigh = 20000},

    // [snow_model]
    ValueRange{.section = "[snow_model]", .name = "transzone", .unit = "degC", .lowest = 0, .highest = 20,
               .usualLow = 0, .usualHigh = 6,
               .why = "rain and snow mix within a few degrees around the threshold"},
    ValueRange{.section = "[snow_model]", .name = "T0R", .unit = "degC", .lowest = -20, .highest = 20,
               .usualLow = -5, .usualHigh = 5,
               .why = "snow falls at air temperatures around 0 to 2 degC, never at 20 degC",
               .slips = {kKelvinSlip, kFahrenheitSlip}},
    ValueRange{.section = "[snow_model]", .name = "T0", .unit = "degC", .lowest = -20, .highest = 20,
               .usualLow = -5, .usualHigh = 5, .why = "snow melts at air temperatures around 0 degC",
               .slips = {kKelvinSlip, kFahrenheitSlip}},
    ValueRange{.section = "[snow_model]", .name = "CWH", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 0.3,
               .why = "a snow pack holds liquid water of a few hundredths of its solid storage (0.1 is usual)",
               .slips = {kPercentSlip}},
    // C0 is per day in every run; melt in a step is C0 x (T - T0) x the step's share of the day.
    MeltFactorRange("C0", kDegreeDayFactors),
    ValueRange{.section = "[snow_model]", .name = "CRFR", .unit = "", .lowest = 0, .highest = kInf, .usualLow = 0,
               .usualHigh = 1,
               .why = "refreezing is a share of the radiation melt factor (0.05 .. 0.5 is usual); a negative share "
                      "would melt below the threshold",
               .slips = {kPercentSlip}},
    // C1 + C2 x wind speed takes the place of C0 in the temperature-wind methods. C2's usual range
    // begins at 0, so none of its slips would ever be named.
    MeltFactorRange("C1", kDegreeDayFactors),
    ValueRange{.section = "[snow_model]", .name = "C2", .unit = "mm/(degC day) per m/s", .lowest = 0, .highest = 20,
               .usualLow = 0, .usualHigh = 5,
               .why = "wind adds some tenths of a mm/(degC day) per m/s to the melt factor; at 20 and a gale of "
                      "20 m/s the factor would exceed that of glacier ice twentyfold"},
    ValueRange{.section = "[snow_model]", .name = "z0", .unit = "m", .lowest = 0, .highest = 10,
               .usualLow = 0.0001, .usualHigh = 0.1,
               .why = "the roughness length of a snow surface is 0.0001 .. 0.01 m, of a snow-covered forest up to "
                      "1 m",
               .slips = {kCentimetreSlip, UnitSlip{"mm", 0.001}}, .zeroUsual = true, .fitLow = 0.0001,
               .fitHigh = 0.05},
    MeltFactorRange("RMFMIN", kRadiationMeltFactors),
    MeltFactorRange("RMFMAX", kRadiationMeltFactors),
    ValueRange{.section = "[snow_model]", .name = "ALBsnow_min", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0.2, .usualHigh = 0.95, .why = "an albedo is a fraction from 0 to 1",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[snow_model]", .name = "ALBsnow_max", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0.2, .usualHigh = 0.95, .why = "an albedo is a fraction from 0 to 1",
               .slips = {kPercentSlip}},
    // Snow methods above 4: deposition and slides on steep slopes, the long-wave balance
    ValueRange{.section = "[snow_model]", .name = "maxDepositionSlope", .unit = "degrees", .lowest = 0,
               .highest = 90, .usualLow = 0, .usualHigh = 90,
               .why = "a slope runs from 0 (flat) to 90 degrees (a wall)"},
    ValueRange{.section = "[snow_model]", .name = "maxDepositionFactor", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = kInf, .why = "deposition multiplies the snowfall by a factor above 0",
               .lowestExcluded = true},
    ValueRange{.section = "[snow_model]", .name = "minSlideSlope", .unit = "degrees", .lowest = 0, .highest = 90,
               .usualLow = 0, .usualHigh = 90, .why = "a slope runs from 0 (flat) to 90 degrees (a wall)"},
    ValueRange{.section = "[snow_model]", .name = "slideMassFrac", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a slide moves a share above 0 and up to all of the snow",
               .slips = {kPercentSlip}, .lowestExcluded = true},
    ValueRange{.section = "[snow_model]", .name = "LWINcorr", .unit = "", .lowest = 0, .highest = 3, .usualLow = 0,
               .usualHigh = 3,
               .why = "the incoming long-wave radiation is corrected by a factor above 0 and up to 3",
               .lowestExcluded = true},
    ValueRange{.section = "[snow_model]", .name = "LWOUTcorr", .unit = "", .lowest = 0, .highest = 3, .usualLow = 0,
               .usualHigh = 3,
               .why = "the outgoing long-wave radiation is corrected by a factor above 0 and up to 3",
               .lowestExcluded = true},

    // [ice_firn]: the melt factors of glaciers, per day in every run as those of the snow
    MeltFactorRange("DDFice", kDegreeDayFactors, "[ice_firn]", 20),
    MeltFactorRange("DDFfirn", kDegreeDayFactors, "[ice_firn]", 20),
    MeltFactorRange("DDFsnow", kDegreeDayFactors, "[ice_firn]", 20),
    MeltFactorRange("MF", kDegreeDayFactors, "[ice_firn]", 20),
    ValueRange{.section = "[ice_firn]", .name = "initial outflow of ice, firn or snow melt", .unit = "mm per step",
               .lowest = 0, .highest = kInf, .usualLow = 0, .usualHigh = 1000,
               .why = "an outflow is never negative; a glacier's melt gives some tens of mm a day"},

    // [permafrost]
    ValueRange{.section = "[permafrost]", .name = "Min_Snow_Age_Refreeze", .unit = "days", .lowest = 0,
               .highest = 366, .usualLow = 1, .usualHigh = 200,
               .why = "a count of days of snow cover within a year", .slips = {UnitSlip{"h", 1 / 24.0}},
               .zeroUsual = true},
    ValueRange{.section = "[permafrost]", .name = "Max_SWE_SnowFree", .unit = "mm", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 100,
               .why = "a snow water equivalent is never negative; a cell with more than some tens of mm of snow is "
                      "covered",
               .slips = {UnitSlip{"m", 1000}}, .fitLow = 0.5, .fitHigh = 100},
    // Frozen soil conducts far less than the soil's own ksat: 1e-12 .. 1e-6 m/s.
    ValueRange{.section = "[permafrost]", .name = "reduced k_sat", .unit = "m/s", .lowest = 0, .highest = 0.01,
               .usualLow = 1e-13, .usualHigh = 1e-6,
               .why = "frozen soil conducts as clay or less, 1e-12 .. 1e-7 m/s; nothing frozen conducts like open "
                      "gravel",
               .slips = {UnitSlip{"m/day", 1 / 86400.0}, UnitSlip{"mm/h", 1 / 3.6e6}}, .lowestExcluded = true,
               .fitLow = 1e-13, .fitHigh = 1e-6},

    // [lake_model]
    ValueRange{.section = "[lake_model]", .name = "Albedo_OpenWater", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0.02, .usualHigh = 0.3,
               .why = "an albedo is a fraction from 0 to 1; open water reflects 0.05 .. 0.1",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[lake_model]", .name = "z0_OpenWater", .unit = "m", .lowest = 0, .highest = 1,
               .usualLow = 0.00001, .usualHigh = 0.01,
               .why = "the roughness length of open water is 0.0001 .. 0.001 m; of nothing water-covered 1 m",
               .slips = {kCentimetreSlip, UnitSlip{"mm", 0.001}}, .fitLow = 0.00001, .fitHigh = 0.005},
    // Not written by the user: the flatness every lake's surface must have over its cells.
    ValueRange{.section = "[lake_model]", .name = "level tolerance", .unit = "m", .lowest = 0, .highest = 0.01,
               .usualLow = 0, .usualHigh = 0.01,
               .why = "a lake's surface is flat: the levels of its cells differ by at most 0.01 m"},

    // [unsatzon_model]: one value per subbasin on each line of its parameter block
    ValueRange{.section = "[unsatzon_model]", .name = "kelsqd", .unit = "h", .lowest = 0, .highest = 100000,
               .usualLow = 0.1, .usualHigh = 1000,
               .why = "direct runoff leaves a subbasin within hours to days; a storage constant of more than "
                      "ten years holds it for good (below 0.001 h the storage is taken as 0.001 h)",
               .slips = {UnitSlip{"min", 1 / 60.0}, UnitSlip{"days", 24}}},
    ValueRange{.section = "[unsatzon_model]", .name = "kelsqi", .unit = "h", .lowest = 0, .highest = 100000,
               .usualLow = 0.1, .usualHigh = 5000,
               .why = "interflow leaves a subbasin within hours to months; a storage constant of more than ten years "
                      "holds it for good (below 0.001 h the storage is taken as 0.001 h)",
               .slips = {UnitSlip{"min", 1 / 60.0}, UnitSlip{"days", 24}}},
    ValueRange{.section = "[unsatzon_model]", .name = "channel network density", .unit = "1/m", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = 100,
               .why = "a density is never negative; it scales the interflow of a layer with its thickness and slope"},
    // A negative recession depth is the Parts' own switch: the baseflow keeps QB-Red.Faktor at any depth.
    ValueRange{.section = "[unsatzon_model]", .name = "kelsqlat", .unit = "m", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = 10000,
               .why = "the depth of the groundwater table at which the baseflow falls to 1/e; a negative one keeps "
                      "the baseflow at QB-Red.Faktor at any depth, so no depth is refused"},
    ValueRange{.section = "[unsatzon_model]", .name = "QB-Red.Faktor", .unit = "mm per step", .lowest = 0,
               .highest = 50, .usualLow = 0, .usualHigh = 0.5,
               .why = "the baseflow of a cell whose groundwater table stands at the surface; springs give some mm a "
                      "day, none 50 mm an hour",
               .slips = {UnitSlip{.unit = "mm a day", .factor = 1, .subDailyOnly = true, .perDay = true}},
               .scaling = StepScaling::kPerHour},
    ValueRange{.section = "[unsatzon_model]", .name = "SnowRunoff_fraction", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a share of the water input runs from 0 to 1",
               .slips = {kPercentSlip}},

    // [landuse_table]: every value of the seasonal courses
    ValueRange{.section = "[landuse_table]", .name = "Albedo", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "an albedo is a fraction from 0 to 1", .slips = {kPercentSlip}},
    ValueRange{.section = "[landuse_table]", .name = "LAI", .unit = "m2/m2", .lowest = 0, .highest = 20,
               .usualLow = 0, .usualHigh = 10,
               .why = "the densest canopies measured (conifer stands) reach a leaf area index of about 15",
               .slips = {UnitSlip{"x 10", 0.1}}},
    ValueRange{.section = "[landuse_table]", .name = "VCF", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a cover fraction runs from 0 to 1", .slips = {kPercentSlip}},
    ValueRange{.section = "[landuse_table]", .name = "RootDepth", .unit = "m", .lowest = 0, .highest = 70,
               .usualLow = 0, .usualHigh = 10,
               .why = "the deepest roots found reach 68 m (Boscia albitrunca); few reach below 10 m",
               .slips = {kCentimetreSlip}, .fitLow = 0, .fitHigh = 5},
    ValueRange{.section = "[landuse_table]", .name = "Z0", .unit = "m", .lowest = 0, .highest = 20, .usualLow = 0.0001,
               .usualHigh = 5,
               .why = "a roughness length is about a tenth of the height of the vegetation: 0.001 m for bare soil, "
                      "2 .. 3 m for tall forest; the tallest trees (115 m) give 12 m",
               .slips = {kCentimetreSlip, UnitSlip{"mm", 0.001}}, .fitLow = 0.0001, .fitHigh = 4},
    // The resistances: 0 is a wet surface; a very large one switches the flux off (no upper bound).
    ValueRange{.section = "[landuse_table]", .name = "rsc", .unit = "s/m", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 5000,
               .why = "a resistance is never negative; canopies of open stomata have 30 .. 400 s/m, closed ones some "
                      "thousands"},
    ValueRange{.section = "[landuse_table]", .name = "rs_interception", .unit = "s/m", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 5000,
               .why = "a resistance is never negative; intercepted water evaporates through a few tens of s/m"},
    ValueRange{.section = "[landuse_table]", .name = "rs_evaporation", .unit = "s/m", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 5000,
               .why = "a resistance is never negative; bare soils have 100 .. 1000 s/m, dry crusts some thousands"},
    ValueRange{.section = "[landuse_table]", .name = "TReduWet", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "the water content above which transpiration falls is a share of the pore volume",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[landuse_table]", .name = "IntercepCap", .unit = "mm", .lowest = 0, .highest = 100,
               .usualLow = 0, .usualHigh = 10,
               .why = "leaves hold 0.1 .. 0.3 mm of water per unit of leaf area; the densest canopies (LAI 15) hold "
                      "a few mm",
               .slips = {UnitSlip{"0.1 mm", 0.1}}},

    // The days of the fix points (JulDays) run through the year: a last fix point within the
    // first two weeks is a list of months.
    ValueRange{.section = "[landuse_table]", .name = "JulDays, last", .unit = "day of the year", .lowest = 1,
               .highest = kInf, .usualLow = 60, .usualHigh = kInf,
               .why = "the fix points of a seasonal course run through the year, the last of them late in it",
               .slips = {UnitSlip{"months", 30.5}}, .fitLow = 200, .fitHigh = 366},
    ValueRange{.section = "[landuse_table]", .name = "AltDep", .unit = "days per m", .lowest = -1, .highest = 1,
               .usualLow = -0.1, .usualHigh = 0.1,
               .why = "phenology shifts by some days per 100 m of elevation (0.025 days per m is usual); a day "
                      "per metre would move spring by a year over 400 m",
               .slips = {UnitSlip{"days per 100 m", 0.01}}, .fitLow = -0.1, .fitHigh = 0.1},
    // The root density's shape: weights (1 - h / depth) (RootDist h / depth + 1) over the depth h,
    // which turn negative within the roots below -1.
    ValueRange{.section = "[landuse_table]", .name = "RootDist", .unit = "", .lowest = -1, .highest = 100,
               .usualLow = 0, .usualHigh = 5,
               .why = "below -1 the roots' weights turn negative above the root depth; 0 thins the roots out "
                      "linearly, 1 .. 2 is usual"},
    SuctionRange("[landuse_table]", "HReduDry", false),
    ValueRange{.section = "[landuse_table]", .name = "SoilTillage", .unit = "day of the year", .lowest = 1,
               .highest = 366, .usualLow = 1, .usualHigh = 366, .why = "a day of the year runs from 1 to 366"},
    // The crops' resistance to overland flow (surface routing)
    ValueRange{.section = "[landuse_table]", .name = "SR_StemDiameter", .unit = "m", .lowest = 0, .highest = 5,
               .usualLow = 0.0005, .usualHigh = 0.5,
               .why = "crop stems are some mm thick, tree trunks some dm; none grows 5 m thick",
               .slips = {kCentimetreSlip, UnitSlip{"mm", 0.001}}, .zeroUsual = true, .fitLow = 0.0005,
               .fitHigh = 0.05},
    ValueRange{.section = "[landuse_table]", .name = "SR_ResidCovrg", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "the residues cover a share of the ground from 0 to 1",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[landuse_table]", .name = "SR_CropDistX", .unit = "m", .lowest = 0, .highest = 1000,
               .usualLow = 0.01, .usualHigh = 10,
               .why = "crop rows stand some cm to dm apart, trees some m; the distance divides the drag",
               .slips = {kCentimetreSlip}, .lowestExcluded = true, .fitLow = 0.05, .fitHigh = 2},
    ValueRange{.section = "[landuse_table]", .name = "SR_CropDistY", .unit = "m", .lowest = 0, .highest = 1000,
               .usualLow = 0.01, .usualHigh = 10,
               .why = "plants stand some cm to dm apart in a row, trees some m; the distance divides the drag",
               .slips = {kCentimetreSlip}, .lowestExcluded = true, .fitLow = 0.05, .fitHigh = 2},
    ValueRange{.section = "[landuse_table]", .name = "SR_K_ST", .unit = "m^(1/3)/s", .lowest = 0, .highest = 200,
               .usualLow = 1, .usualHigh = 100,
               .why = "Strickler coefficients of the ground run from about 1 (dense grass) to 100 (smooth concrete); "
                      "the resistance divides by it",
               .slips = {UnitSlip{.unit = "Manning n", .factor = 1, .reciprocal = true}}, .lowestExcluded = true,
               .fitLow = 1, .fitHigh = 100},
    ValueRange{.section = "[landuse_table]", .name = "SR_C_WR", .unit = "", .lowest = 0, .highest = 100,
               .usualLow = 0.3, .usualHigh = 5,
               .why = "the drag coefficient of a stem is about 1 .. 2 (1.5 is usual), a few at low Reynolds numbers"},
    ValueRange{.section = "[landuse_table]", .name = "SR_rough_coeff1", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "no physical range: fitted coefficients of a regression of the residues' friction"},
    ValueRange{.section = "[landuse_table]", .name = "SR_rough_coeff2", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "no physical range: fitted coefficients of a regression of the residues' friction"},
    // [soil_table]: every layer as given
    ValueRange{.section = "[soil_table]", .name = "theta_sat", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0.2, .usualHigh = 0.8,
               .why = "water content at saturation as a fraction of the volume, such as 0.43",
               .slips = {kPercentSlip}, .lowestExcluded = true},
    ValueRange{.section = "[soil_table]", .name = "theta_res", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 0.3, .why = "residual water content as a fraction of the volume",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[soil_table]", .name = "ksat", .unit = "m/s", .lowest = 0, .highest = 1,
               .usualLow = 1e-11, .usualHigh = 1e-3,
               .why = "clean open gravel conducts up to 1 m/s, no porous medium more; coarse sands and macroporous "
                      "topsoils reach 0.001 (Freeze and Cherry, 1979)",
               .slips = {UnitSlip{"m/day", 1 / 86400.0}, UnitSlip{"mm/h", 1 / 3.6e6}, UnitSlip{"cm/s", 0.01}},
               .lowestExcluded = true, .fitLow = 1e-9, .fitHigh = 2e-4},
    ValueRange{.section = "[soil_table]", .name = "alpha", .unit = "1/m", .lowest = 0, .highest = 1000,
               .usualLow = 0.3, .usualHigh = 50,
               .why = "van Genuchten alpha of soils lies between 0.8 (clay) and 14.5 1/m (sand; Carsel and "
                      "Parrish, 1988)",
               .slips = {UnitSlip{"1/cm", 100}}, .lowestExcluded = true},
    ValueRange{.section = "[soil_table]", .name = "thickness", .unit = "m", .lowest = 0, .highest = 1000,
               .usualLow = 0, .usualHigh = 10,
               .why = "a soil profile has thin layers at its top; a horizon of layers above 10 m is a deep vadose zone",
               .slips = {kCentimetreSlip}, .lowestExcluded = true},
    ValueRange{.section = "[soil_table]", .name = "column depth", .unit = "m", .lowest = 0, .highest = 1000,
               .usualLow = 0, .usualHigh = 20,
               .why = "no unsaturated zone reaches 1000 m; deep weathering profiles and dry basins' vadose zones "
                      "reach tens to hundreds",
               .slips = {UnitSlip{"dm", 0.1}, kCentimetreSlip}},
    ValueRange{.section = "[soil_table]", .name = "MacroDepth", .unit = "m", .lowest = 0, .highest = 50,
               .usualLow = 0, .usualHigh = 50, .why = "macropores reach no deeper than 50 m",
               .slips = {kCentimetreSlip}},
    ValueRange{.section = "[soil_table]", .name = "MaxInterflowDepth", .unit = "m", .lowest = 0, .highest = 50,
               .usualLow = 0, .usualHigh = 50, .why = "interflow reaches no deeper than 50 m",
               .slips = {kCentimetreSlip}},
    ValueRange{.section = "[unsatzon_model]", .name = "k_sat of the clay layer", .unit = "m/s", .lowest = 0,
               .highest = 0.01, .usualLow = 0, .usualHigh = 0.01, .why = "no clay conducts like open gravel",
               .slips = {UnitSlip{"m/day", 1 / 86400.0}}, .lowestExcluded = true},

    // [heat_transfer]: the soil heat model's values; the constants of water and ice are bounded
    // near their measured values, a soil's by what soils and peats hold.
    ValueRange{.section = "[heat_transfer]", .name = "dTModLowBoundBase", .unit = "degC", .lowest = -60,
               .highest = 40, .usualLow = -30, .usualHigh = 30,
               .why = "the lower boundary of the soil heat model is near the mean annual air temperature, -30 .. 30 "
                      "degC on land",
               .slips = {kKelvinSlip, kFahrenheitSlip}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModLapseRate", .unit = "degC per m", .lowest = -0.03,
               .highest = 0.03, .usualLow = -0.01, .usualHigh = 0.01,
               .why = "the mean ground temperature falls by less than 1 degC per 100 m of elevation",
               .slips = {UnitSlip{"degC per 100 m", 0.01}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModCDrySoil", .unit = "J/(kg K)", .lowest = 100,
               .highest = 5000, .usualLow = 500, .usualHigh = 2500,
               .why = "dry mineral soils hold 700 .. 900 J/(kg K), dry peat about 1900",
               .slips = {UnitSlip{"kJ/(kg K)", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModRhoDrySoil", .unit = "kg/m3", .lowest = 50,
               .highest = 3000, .usualLow = 100, .usualHigh = 2200,
               .why = "dry bulk densities run from about 100 kg/m3 (peat) to 2000 (compacted mineral soil)",
               .slips = {UnitSlip{"g/cm3", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModLamDrySoil", .unit = "W/(m K)", .lowest = 0.01,
               .highest = 10, .usualLow = 0.03, .usualHigh = 3,
               .why = "dry soils conduct heat with 0.05 .. 0.6 W/(m K), rock up to some W/(m K)"},
    ValueRange{.section = "[heat_transfer]", .name = "dTModKmin", .unit = "m/s", .lowest = 0, .highest = 0.01,
               .usualLow = 1e-16, .usualHigh = 1e-6,
               .why = "frozen soil conducts as clay or less; nothing frozen conducts like open gravel",
               .slips = {UnitSlip{"m/day", 1 / 86400.0}, UnitSlip{"mm/h", 1 / 3.6e6}}, .zeroUsual = true,
               .fitLow = 1e-16, .fitHigh = 1e-6},
    ValueRange{.section = "[heat_transfer]", .name = "dTModLamWat", .unit = "W/(m K)", .lowest = 0.4, .highest = 0.7,
               .usualLow = 0.5, .usualHigh = 0.6, .why = "water conducts heat with 0.56 W/(m K) at 0 degC"},
    ValueRange{.section = "[heat_transfer]", .name = "dTModLamIce", .unit = "W/(m K)", .lowest = 1.5, .highest = 3,
               .usualLow = 2, .usualHigh = 2.6, .why = "ice conducts heat with 2.2 .. 2.4 W/(m K)"},
    ValueRange{.section = "[heat_transfer]", .name = "dTModCWater", .unit = "J/(kg K)", .lowest = 4000,
               .highest = 4300, .usualLow = 4100, .usualHigh = 4250,
               .why = "the heat capacity of water is 4187 J/(kg K)", .slips = {UnitSlip{"kJ/(kg K)", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModCIce20", .unit = "J/(kg K)", .lowest = 1500,
               .highest = 2500, .usualLow = 1800, .usualHigh = 2200,
               .why = "the heat capacity of ice is 1940 J/(kg K) at -20 degC and 2090 at 0 degC",
               .slips = {UnitSlip{"kJ/(kg K)", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModCIce0", .unit = "J/(kg K)", .lowest = 1500,
               .highest = 2500, .usualLow = 1800, .usualHigh = 2200,
               .why = "the heat capacity of ice is 1940 J/(kg K) at -20 degC and 2090 at 0 degC",
               .slips = {UnitSlip{"kJ/(kg K)", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModLatHeat", .unit = "J/kg", .lowest = 300000,
               .highest = 350000, .usualLow = 330000, .usualHigh = 340000,
               .why = "the latent heat of fusion of water is 334000 J/kg", .slips = {UnitSlip{"kJ/kg", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModRhoWater", .unit = "kg/m3", .lowest = 900,
               .highest = 1100, .usualLow = 990, .usualHigh = 1010, .why = "water has a density of 1000 kg/m3",
               .slips = {UnitSlip{"g/cm3", 1000}}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModFactor", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0.5, .usualHigh = 5,
               .why = "the factor of the freezing tables (1.22 is usual) is above 0", .lowestExcluded = true},
    ValueRange{.section = "[heat_transfer]", .name = "dTModSEForStat", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a liquid fraction runs from 0 to 1", .slips = {kPercentSlip}},
    ValueRange{.section = "[heat_transfer]", .name = "dTModShortestStep", .unit = "s", .lowest = 0,
               .highest = 86400, .usualLow = 1, .usualHigh = 3600,
               .why = "a heat sub-step is above 0 and no longer than a day", .slips = {UnitSlip{"min", 60}},
               .lowestExcluded = true},
    ValueRange{.section = "[heat_transfer]", .name = "dTModLongestStep", .unit = "s", .lowest = 0,
               .highest = 86400, .usualLow = 60, .usualHigh = 86400,
               .why = "a heat sub-step is above 0 and no longer than a day", .slips = {UnitSlip{"min", 60}},
               .lowestExcluded = true},
    ValueRange{.section = "[heat_transfer]", .name = "dTModNFactorFreezing", .unit = "", .lowest = 0, .highest = 5,
               .usualLow = 0.1, .usualHigh = 1.5,
               .why = "an n-factor scales the air temperature to the surface's, 0.2 .. 1.2 under snow, forest or "
                      "bare ground"},
    ValueRange{.section = "[heat_transfer]", .name = "dTModNFactorThawing", .unit = "", .lowest = 0, .highest = 5,
               .usualLow = 0.1, .usualHigh = 1.5,
               .why = "an n-factor scales the air temperature to the surface's, 0.2 .. 1.2 under snow, forest or "
                      "bare ground"},

    // [groundwater_flow]: the solver's tolerance, time weighting and relaxation
    ValueRange{.section = "[groundwater_flow]", .name = "maxerror_allowed", .unit = "m", .lowest = 0,
               .highest = 100, .usualLow = 1e-15, .usualHigh = 0.1,
               .why = "the change of a head between sweeps below which the solver stops; a tolerance of a metre "
                      "leaves the heads unsolved",
               .slips = {UnitSlip{"mm", 0.001}, kCentimetreSlip}, .lowestExcluded = true, .fitLow = 1e-9,
               .fitHigh = 0.01},
    ValueRange{.section = "[groundwater_flow]", .name = "alpha", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "the time weighting of the neighbour heads runs from 0 (explicit) to 1 (fully implicit)",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[groundwater_flow]", .name = "sor-parameter", .unit = "", .lowest = -kInf, .highest = 2,
               .usualLow = -kInf, .usualHigh = 2,
               .why = "successive over-relaxation diverges with a factor of 2 or more; 0 or less lets the solver "
                      "estimate it per cell"},

    // [SurfaceRoutingModel]: the iteration tolerances, the inner sub-steps (fitted to whole
    // fractions of the step by the reader), the depth from which crops add roughness
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "A_NL tolerance", .unit = "m", .lowest = 0,
               .highest = 10, .usualLow = 1e-12, .usualHigh = 0.01,
               .why = "the change of a flow depth between iterations below which they stop; a tolerance of metres "
                      "leaves the flow unsolved",
               .slips = {UnitSlip{"mm", 0.001}}, .lowestExcluded = true, .fitLow = 1e-9, .fitHigh = 0.001},
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "velocity tolerance", .unit = "m/s", .lowest = 0,
               .highest = 10, .usualLow = 1e-12, .usualHigh = 0.1,
               .why = "the change of a velocity between iterations below which they stop; overland flow runs at "
                      "some cm/s",
               .lowestExcluded = true},
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "shortest inner sub-step", .unit = "s", .lowest = 0,
               .highest = kInf, .usualLow = 1, .usualHigh = 86400,
               .why = "a sub-step is above 0; the reader fits it to a whole fraction of the step",
               .slips = {UnitSlip{"min", 60}}, .lowestExcluded = true, .fitLow = 10, .fitHigh = 86400},
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "longest inner sub-step", .unit = "s", .lowest = 0,
               .highest = kInf, .usualLow = 1, .usualHigh = kInf,
               .why = "a sub-step is above 0; the reader fits it to a whole fraction of the step",
               .lowestExcluded = true},
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "crop roughness depth", .unit = "m", .lowest = 0,
               .highest = 10, .usualLow = 0, .usualHigh = 0.5,
               .why = "crops add roughness to overland flow some mm to cm deep",
               .slips = {kCentimetreSlip, UnitSlip{"mm", 0.001}}, .fitLow = 0.0005, .fitHigh = 0.2},
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "concentration factor", .unit = "", .lowest = 0,
               .highest = kInf, .usualLow = 0.01, .usualHigh = 100,
               .why = "a factor of the flow's concentration on the cell, never negative (1 is usual)"},

    // [routing_model]
    ValueRange{.section = "[routing_model]", .name = "Mh", .unit = "m^(1/3)/s", .lowest = 1, .highest = 200,
               .usualLow = 5, .usualHigh = 100,
               .why = "Strickler coefficients run from about 5 (dense brush) to 100 (smooth concrete)",
               .slips = {UnitSlip{.unit = "Manning n", .factor = 1, .reciprocal = true}}},
    ValueRange{.section = "[routing_model]", .name = "Mv", .unit = "m^(1/3)/s", .lowest = 1, .highest = 200,
               .usualLow = 5, .usualHigh = 100,
               .why = "Strickler coefficients run from about 5 (dense brush) to 100 (smooth concrete)",
               .slips = {UnitSlip{.unit = "Manning n", .factor = 1, .reciprocal = true}}},
    // The other values of a routing element (OL ... kh = 6, kv = 24, ...); 0 or less takes the default.
    ValueRange{.section = "[routing_model]", .name = "kh", .unit = "h", .lowest = 0, .highest = 100000,
               .usualLow = 0.01, .usualHigh = 500,
               .why = "water passes a stretch's main channel within minutes to days",
               .slips = {UnitSlip{"min", 1 / 60.0}, UnitSlip{"s", 1 / 3600.0}}, .fitLow = 0.01, .fitHigh = 100},
    ValueRange{.section = "[routing_model]", .name = "kv", .unit = "h", .lowest = 0, .highest = 100000,
               .usualLow = 0.01, .usualHigh = 2000,
               .why = "water passes a stretch's flood plains within hours to weeks",
               .slips = {UnitSlip{"min", 1 / 60.0}, UnitSlip{"s", 1 / 3600.0}}, .fitLow = 0.01, .fitHigh = 500},
    ValueRange{.section = "[routing_model]", .name = "Bh", .unit = "m", .lowest = 0, .highest = 50000,
               .usualLow = 0.1, .usualHigh = 5000,
               .why = "the widest river channels (the lower Amazon) are some km wide",
               .slips = {UnitSlip{"km", 1000}}, .fitLow = 0.1, .fitHigh = 3000},
    ValueRange{.section = "[routing_model]", .name = "Bv", .unit = "m", .lowest = 0, .highest = 200000,
               .usualLow = 0.1, .usualHigh = 50000,
               .why = "the widest flood plains are some tens of km wide",
               .slips = {UnitSlip{"km", 1000}}, .fitLow = 1, .fitHigh = 30000},
    ValueRange{.section = "[routing_model]", .name = "Th", .unit = "m", .lowest = 0, .highest = 200,
               .usualLow = 0.05, .usualHigh = 50,
               .why = "the deepest river channels (the lower Congo) are about 200 m deep; bankfull depths are some m",
               .slips = {kCentimetreSlip}, .fitLow = 0.05, .fitHigh = 20},
    ValueRange{.section = "[routing_model]", .name = "I", .unit = "m/m", .lowest = 0, .highest = 10,
               .usualLow = 0.000001, .usualHigh = 0.5,
               .why = "a channel's slope is a height over a length: rivers 0.00001 .. 0.1, torrents up to 0.5",
               .slips = {kPercentSlip, UnitSlip{"per mille", 0.001}}, .fitLow = 0.00001, .fitHigh = 0.1},
    ValueRange{.section = "[routing_model]", .name = "L", .unit = "m", .lowest = 0, .highest = 7000000,
               .usualLow = 10, .usualHigh = 1000000,
               .why = "the longest river (the Nile) runs 6650 km", .slips = {UnitSlip{"km", 1000}}, .fitLow = 100,
               .fitHigh = 300000},
    ValueRange{.section = "[routing_model]", .name = "AE", .unit = "km2", .lowest = 0, .highest = 8000000,
               .usualLow = 0.0001, .usualHigh = 8000000,
               .why = "the largest river basin (the Amazon) drains 7.05 million km2",
               .slips = {UnitSlip{"m2", 1e-6}, UnitSlip{"ha", 0.01}}},
    // An abstraction (AL n = intern|extern threshold fraction maximum unit): threshold and maximum
    // in the unit word's unit (m3/s-like words, l/s, or mm per step), the fraction of the
    // discharge above the threshold taken.
    ValueRange{.section = "[routing_model]", .name = "AL threshold or maximum", .unit = "unit word", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = kInf,
               .why = "a discharge is never negative; its size depends on the river, so no upper bound holds"},
    ValueRange{.section = "[routing_model]", .name = "AL fraction", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "an abstraction takes a share from 0 to 1 of the discharge above its threshold",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[routing_model]", .name = "V0", .unit = "m3", .lowest = 0, .highest = 1e12,
               .usualLow = 1, .usualHigh = 1e12,
               .why = "the largest reservoirs (Kariba) hold 1.8e11 m3; a reservoir of less than 1 m3 is a bucket",
               .slips = {UnitSlip{"hm3", 1e6}, UnitSlip{"1000 m3", 1000}}, .zeroUsual = true},
    // V0 against the largest volume of the reservoir's own table: a start volume of a millionth of
    // what the reservoir holds is one in hm3 or 1000 m3.
    ValueRange{.section = "[routing_model]", .name = "V0 over the table's largest volume", .unit = "", .lowest = 0,
               .highest = kInf, .usualLow = 0.0001, .usualHigh = kInf,
               .why = "a reservoir starts with a share of what its table holds",
               .slips = {UnitSlip{"hm3", 1e6}, UnitSlip{"1000 m3", 1000}}, .zeroUsual = true, .fitLow = 0.0001,
               .fitHigh = 1.5},
    ValueRange{.section = "[abstraction_rule_reservoir]", .name = "volume step", .unit = "m3", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = kInf,
               .why = "the volumes of a storage-outflow table increase from row to row", .lowestExcluded = true},
    // The largest volume of the table released at its largest outflow: a reservoir empties in
    // hours or days, not in seconds.
    ValueRange{.section = "[abstraction_rule_reservoir]", .name = "emptying time", .unit = "h", .lowest = 0,
               .highest = kInf, .usualLow = 0.25, .usualHigh = kInf,
               .why = "the largest outflow of a table empties its largest volume in hours or days",
               .slips = {UnitSlip{"l/s", 1000}}},
    // Observed discharge: its mean over the run against the simulated mean at the gauge. In
    // mm/h and mm a day the reading depends on the gauge's catchment: their factors are set per
    // gauge (area / 3.6 and area / 86.4).
    ValueRange{.section = "observed discharge", .name = "observed mean over simulated mean", .unit = "",
               .lowest = 0, .highest = kInf, .usualLow = 0.05, .usualHigh = 20,
               .why = "a model that runs at all simulates the mean discharge within a factor of a few",
               .slips = {UnitSlip{"l/s", 0.001}, UnitSlip{"mm/h", 1}, UnitSlip{"mm a day", 1}}, .fitLow = 0.2,
               .fitHigh = 5},
    // Over a catchment of some km2 a depth per hour or per day is of the size of the discharge in
    // m3/s, so the row above never names it: judged only where such a reading meets the simulated
    // mean closely and the reading as m3/s does not.
    ValueRange{.section = "observed discharge", .name = "observed mean over simulated mean, small catchment",
               .unit = "", .lowest = 0, .highest = kInf, .usualLow = 0.4, .usualHigh = 2.5,
               .why = "the reading in the unit named meets the simulated mean within a factor of 1.5, the reading "
                      "as m3/s does not",
               .slips = {UnitSlip{"mm/h", 1}, UnitSlip{"mm a day", 1}}, .fitLow = 0.67, .fitHigh = 1.5},

    // grids: the cell values of the grids a user gives in [standard_grids] and [variable_grids],
    // under the data-set name; "<k>" stands for a layer number. Created grids (readcode = 0) are
    // judged by their defaultValue. Nodata cells are no values: they mean "none here".
    ValueRange{.section = "grids", .name = "aquifer_thickness_<k>", .unit = "m", .lowest = 0, .highest = 10000,
               .usualLow = 0.5, .usualHigh = 1000,
               .why = "aquifer layers are some m to some hundred m thick; no aquifer reaches 10 km",
               .slips = {kCentimetreSlip}, .zeroUsual = true, .fitLow = 0.5, .fitHigh = 300},
    ValueRange{.section = "grids", .name = "gw_k_x_<k>", .unit = "m/s", .lowest = 0, .highest = 1,
               .usualLow = 1e-11, .usualHigh = 0.01,
               .why = "clean open gravel conducts up to 1 m/s, no porous medium more; aquifers of gravel and karst "
                      "reach 0.01 (Freeze and Cherry, 1979)",
               .slips = {UnitSlip{"m/day", 1 / 86400.0}, UnitSlip{"cm/s", 0.01}}, .zeroUsual = true,
               .fitLow = 1e-9, .fitHigh = 2e-3},
    ValueRange{.section = "grids", .name = "gw_k_y_<k>", .unit = "m/s", .lowest = 0, .highest = 1,
               .usualLow = 1e-11, .usualHigh = 0.01,
               .why = "clean open gravel conducts up to 1 m/s, no porous medium more; aquifers of gravel and karst "
                      "reach 0.01 (Freeze and Cherry, 1979)",
               .slips = {UnitSlip{"m/day", 1 / 86400.0}, UnitSlip{"cm/s", 0.01}}, .zeroUsual = true,
               .fitLow = 1e-9, .fitHigh = 2e-3},
    ValueRange{.section = "grids", .name = "gw_storage_coeff_<k>", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 1e-6, .usualHigh = 0.5,
               .why = "a storage coefficient is a share of the volume: 1e-5 .. 1e-3 confined, 0.05 .. 0.3 unconfined "
                      "(specific yield)",
               .slips = {kPercentSlip}, .zeroUsual = true, .fitLow = 0.001, .fitHigh = 0.4},
    ValueRange{.section = "grids", .name = "gw_boundary_fix_h_<k>", .unit = "m a.s.l.", .lowest = -450,
               .highest = 8900, .usualLow = -450, .usualHigh = 8900,
               .why = "a head is a level above sea level: the Dead Sea shore lies at -430 m, Mount Everest at 8849 m",
               .slips = {UnitSlip{"feet", 0.3048}, UnitSlip{"dm", 0.1}, kCentimetreSlip}},
    // A fixed head against the ground of its cell (the elevation model): judged by the difference.
    ValueRange{.section = "grids", .name = "gw_boundary_fix_h_<k> over the ground", .unit = "m", .lowest = -kInf,
               .highest = kInf, .usualLow = -200, .usualHigh = 100,
               .why = "the bound follows from the elevation model: groundwater stands some m to some tens of m below "
                      "the ground, artesian heads some m above it; a head far below the ground is most likely a "
                      "depth below it written where a head in m a.s.l. belongs"},
    ValueRange{.section = "grids", .name = "gw_boundary_fix_q_<k>", .unit = "m/s", .lowest = -0.01, .highest = 0.01,
               .usualLow = -1e-5, .usualHigh = 1e-5,
               .why = "a flux per m2 of the cell: recharge is some 1e-9 m/s, a well of 100 l/s in a cell of 100 m "
                      "1e-5 m/s; 0.01 m/s would be 864 m of water a day over the whole cell",
               .slips = {UnitSlip{"mm/day", 1 / 8.64e7}, UnitSlip{"m/day", 1 / 86400.0},
                         UnitSlip{"mm/h", 1 / 3.6e6}},
               .fitLow = -1e-5, .fitHigh = 1e-5},
    ValueRange{.section = "grids", .name = "gw_kolmation_<k>", .unit = "1/s", .lowest = 0, .highest = 1,
               .usualLow = 1e-12, .usualHigh = 1e-3,
               .why = "a leakage coefficient: a head difference of 1 m passes 1e-9 .. 1e-5 m/s through a confining "
                      "layer or a river bed; 1/s would pass a metre a second",
               .slips = {UnitSlip{"1/day", 1 / 86400.0}}, .zeroUsual = true, .fitLow = 1e-10, .fitHigh = 1e-4},
    ValueRange{.section = "grids", .name = "kolmation", .unit = "1/s", .lowest = 0, .highest = 1,
               .usualLow = 1e-12, .usualHigh = 1e-3,
               .why = "a leakage coefficient: a head difference of 1 m passes 1e-9 .. 1e-5 m/s through a river bed; "
                      "1/s would pass a metre a second",
               .slips = {UnitSlip{"1/day", 1 / 86400.0}}, .zeroUsual = true, .fitLow = 1e-10, .fitHigh = 1e-4},
    ValueRange{.section = "grids", .name = "river_depth", .unit = "m", .lowest = 0, .highest = 200,
               .usualLow = 0.05, .usualHigh = 50,
               .why = "the deepest river channels (the lower Congo) are about 200 m deep; bankfull depths are some m",
               .slips = {kCentimetreSlip}, .zeroUsual = true, .fitLow = 0.05, .fitHigh = 20},
    ValueRange{.section = "grids", .name = "river_width", .unit = "m", .lowest = 0, .highest = 50000,
               .usualLow = 0.1, .usualHigh = 5000,
               .why = "the widest river channels (the lower Amazon) are some km wide",
               .slips = {UnitSlip{"km", 1000}, kCentimetreSlip}, .zeroUsual = true, .fitLow = 0.3, .fitHigh = 3000},
    // A river against its cell (the zone grid's cell size): wider than the cell it runs in is a
    // large river on a fine grid, or a width in cm.
    ValueRange{.section = "grids", .name = "river_width over the cell size", .unit = "", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = 1,
               .why = "the bound follows from the zone grid's cell size: a river runs within its cell"},
    // Ponding depth of a cell, on a lake cell the depth from the ground to the lake's level, which
    // lies below the ground of a lake cell higher than the level (the level is one over the lake).
    ValueRange{.section = "grids", .name = "max_ponding_storage", .unit = "m", .lowest = -1700, .highest = 1700,
               .usualLow = 0, .usualHigh = 200,
               .why = "water ponds some mm to dm deep; the deepest lake (Baikal) is 1642 m deep, and a lake's "
                      "level lies at most so far below the ground of one of its cells",
               .slips = {UnitSlip{"mm", 0.001}, kCentimetreSlip}, .fitLow = 0, .fitHigh = 0.5},
    ValueRange{.section = "grids", .name = "drainage_depth", .unit = "m", .lowest = 0, .highest = 50,
               .usualLow = 0.3, .usualHigh = 3,
               .why = "tile drains lie 0.5 .. 2 m below the ground; none lies deeper than a soil column",
               .slips = {kCentimetreSlip}, .zeroUsual = true, .fitLow = 0.3, .fitHigh = 3},
    // The drains against the soil column of the cell's soil type: below its bottom they never run.
    ValueRange{.section = "grids", .name = "drainage_depth over the soil column's depth", .unit = "", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = 1,
               .why = "the bound follows from the soil table: drains below the bottom of the soil column lie in no "
                      "layer and never run"},
    ValueRange{.section = "grids", .name = "drainage_distance", .unit = "m", .lowest = 0, .highest = 10000,
               .usualLow = 2, .usualHigh = 200,
               .why = "tile drains lie 5 .. 50 m apart", .slips = {kCentimetreSlip}, .zeroUsual = true,
               .fitLow = 2, .fitHigh = 100},
    ValueRange{.section = "grids", .name = "clay_depth", .unit = "m", .lowest = 0, .highest = 1000,
               .usualLow = 0, .usualHigh = 20,
               .why = "a depth below the surface of a soil column; no unsaturated zone reaches 1000 m",
               .slips = {kCentimetreSlip}, .fitLow = 0, .fitHigh = 5},
    // 0 or less: the cell's runoff reaches the outlet in the step it is made.
    ValueRange{.section = "grids", .name = "flow_times", .unit = "s", .lowest = -kInf, .highest = 1e8,
               .usualLow = -kInf, .usualHigh = 5e6,
               .why = "water crosses the largest basins within months (5e6 s is 58 days); 1e8 s are three years",
               .slips = {UnitSlip{"ms", 0.001}}, .fitLow = 0, .fitHigh = 5e6},
    // The largest flow time of the grid: water travels some km an hour, so a basin whose largest
    // travel time is below a minute holds hours or minutes.
    ValueRange{.section = "grids", .name = "flow_times, largest", .unit = "s", .lowest = -kInf, .highest = kInf,
               .usualLow = 60, .usualHigh = kInf,
               .why = "water takes minutes to days to the outlet of a subbasin",
               .slips = {UnitSlip{"h", 3600}, UnitSlip{"min", 60}}, .zeroUsual = true, .fitLow = 600,
               .fitHigh = 5e6},
    ValueRange{.section = "grids", .name = "albedo", .unit = "", .lowest = 0, .highest = 1, .usualLow = 0,
               .usualHigh = 1, .why = "an albedo is a fraction from 0 to 1", .slips = {kPercentSlip}},
    ValueRange{.section = "grids", .name = "leaf_area_index<k>", .unit = "m2/m2", .lowest = 0, .highest = 20,
               .usualLow = 0, .usualHigh = 10,
               .why = "the densest canopies measured (conifer stands) reach a leaf area index of about 15",
               .slips = {UnitSlip{"x 10", 0.1}}},
    ValueRange{.section = "grids", .name = "GlacierizedCells", .unit = "", .lowest = 0, .highest = 1, .usualLow = 0,
               .usualHigh = 1, .why = "the glacierized share of a cell runs from 0 to 1", .slips = {kPercentSlip}},
    ValueRange{.section = "grids", .name = "ThawCoeffPermaFrost", .unit = "m per sqrt(day)", .lowest = 0,
               .highest = 5, .usualLow = 0.005, .usualHigh = 0.5,
               .why = "a summer of 100 days thaws permafrost some dm to some m deep (0.1 m per sqrt(day) thaws 1 m); "
                      "5 would thaw 95 m in a year",
               .slips = {kCentimetreSlip, UnitSlip{"mm per sqrt(day)", 0.001}}, .zeroUsual = true, .fitLow = 0.01,
               .fitHigh = 0.3},
    ValueRange{.section = "grids", .name = "PermafrostThawDepth", .unit = "m", .lowest = 0, .highest = 100,
               .usualLow = 0, .usualHigh = 10,
               .why = "the active layer above permafrost thaws some dm to some m deep",
               .slips = {kCentimetreSlip}, .fitLow = 0, .fitHigh = 5},
};

}  // namespace

std::span<const ValueRange> AllValueRanges() { return kRanges; }
