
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

// A plain array: the deduction guide of std::array takes one template argument a row, and
// compilers bound how many a fold expression may hold.
constexpr ValueRange kRanges[] = {
    // [output_interval] lines 1 to 4
    ValueRange{.section = "[output_interval]", .name = "progress lines", .unit = "h", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "the hours between the submodels' progress lines, 1, 0 or less on every step; a value that "
                      "divides no hour of the step's ends shows none, so no value is refused"},
    // Line 4 below 0 is taken as 0.
    ValueRange{.section = "[output_interval]", .name = "minutes to the end of the step", .unit = "min",
               .lowest = -kInf, .highest = 366 * 1440, .usualLow = 0, .usualHigh = 1440,
               .why = "from the hour of the station records to the end of their step: at most the step, and no "
                      "step is longer than a year"},
    ValueRange{.section = "[output_interval]", .name = "warnings switch", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a switch: 0 off, 1 on"},
    ValueRange{.section = "[output_interval]", .name = "discharge unit", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "0 mm per step, 1 m3/s"},

    // [output_list]: the subbasins whose columns the statistics tables of mode 5 and 6 show
    ValueRange{.section = "[output_list]", .name = "number of subbasins", .unit = "", .lowest = -kInf,
               .highest = 100000, .usualLow = -kInf, .usualHigh = 100000,
               .why = "a count of table columns (0 or less: none); the zone grids of the largest basins hold some "
                      "thousands of subbasins"},
    ValueRange{.section = "[output_list]", .name = "subbasin code", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = 0, .usualHigh = 32767,
               .why = "an id of the zone grid (codes 0 .. 32767), with no physical range: a code the zone grid "
                      "lacks is refused at the first statistics table (code 1)"},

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
    ValueRange{.section = "[coordinates]", .name = "reference meridian", .unit = "degrees east", .lowest = -180,
               .highest = 180, .usualLow = -180, .usualHigh = 180,
               .why = "the meridian of a time zone is a longitude, -180 .. 180 (15 for central European time)"},
    ValueRange{.section = "[coordinates]", .name = "hours from data time to local time", .unit = "h", .lowest = -24,
               .highest = 24, .usualLow = -14, .usualHigh = 14,
               .why = "the world's time zones lie within 14 hours of universal time; a shift of a day or more "
                      "dates the data on another day"},

    // [meteo_data_count] and [model_time]
    ValueRange{.section = "[meteo_data_count]", .name = "number of variables", .unit = "", .lowest = 0,
               .highest = 1000, .usualLow = 0, .usualHigh = 100,
               .why = "a count of interpolators, one per meteorological variable: a run uses some ten (0: a run "
                      "whose submodels take no meteorological input)"},
    ValueRange{.section = "[model_time]", .name = "hour", .unit = "h", .lowest = 0, .highest = 24, .usualLow = 0,
               .usualHigh = 24, .why = "an hour of the day, 0 .. 24 (hour 0 is hour 24 of the day before)"},
    ValueRange{.section = "[model_time]", .name = "day", .unit = "", .lowest = -kInf, .highest = kInf, .usualLow = 1,
               .usualHigh = 31,
               .why = "a day of the month; a day beyond the month's last is taken as its last, one below 1 as its "
                      "first, so no day is refused"},
    ValueRange{.section = "[model_time]", .name = "month", .unit = "", .lowest = 1, .highest = 12, .usualLow = 1,
               .usualHigh = 12, .why = "a month of the year, 1 .. 12"},
    ValueRange{.section = "[model_time]", .name = "year", .unit = "", .lowest = 0, .highest = 999999, .usualLow = 0,
               .usualHigh = 999999,
               .why = "a calendar year (one below 1000 counts from 1900); runs of synthetic or scenario series take "
                      "any year, so it has no usual range"},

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

    // [standard_grids] and [variable_grids]: the grid lines' codes. The codes of outputs are ids
    // checked against the lists of write and statistics codes; a created grid's value is in the
    // unit of its grid and judged with the grid's own values.
    ValueRange{.section = "[standard_grids]", .name = "number of grids", .unit = "", .lowest = 0, .highest = 997,
               .usualLow = 0, .usualHigh = 997,
               .why = "a count of grid lines (0: none); the grid store holds 999 grids, two of them the zone grid "
                      "and the elevation model"},
    ValueRange{.section = "[standard_grids]", .name = "fillcode", .unit = "", .lowest = 0, .highest = 2,
               .usualLow = 0, .usualHigh = 2,
               .why = "0 keeps nodata cells, 1 fills them from the nearest valid cell, 2 with defaultValue"},
    ValueRange{.section = "[standard_grids]", .name = "readcode", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a switch with no physical range: below 1 the grid is created with defaultValue, 1 or more "
                      "reads it (in [variable_grids] only 1 reads it)"},
    ValueRange{.section = "[standard_grids]", .name = "defaultValue", .unit = "unit of the grid", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "in the unit of its grid, whatever that is: a created grid's values are judged with the "
                      "grid's own"},
    ValueRange{.section = "[standard_grids]", .name = "writecode or statcode", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id whose digits choose the outputs, checked against the lists of write and statistics "
                      "codes; no physical range"},
    ValueRange{.section = "[standard_grids]", .name = "periodicity", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a count of units between new files and the step within the unit; 0 or less reads the grid "
                      "once, so no count is refused"},
    ValueRange{.section = "[standard_grids]", .name = "persistent", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "a switch: 1 keeps a periodic grid's values, 0 restores them after the steps that follow it"},
    ValueRange{.section = "[variable_grids]", .name = "number of grids", .unit = "", .lowest = 0, .highest = 997,
               .usualLow = 0, .usualHigh = 997,
               .why = "a count of grid lines (0: none); the grid store holds 999 grids"},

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
    // Lines 1, 5 and 8 to 11 and 18 of an interpolation section: the method, the result's write
    // code, the nodata limit, the inverse distance weighting and the search radius, the scenario
    // switch.
    ValueRange{.section = "interpolation sections", .name = "method", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id of a method, 1 .. 12, with no physical range; any other is refused by the "
                      "interpolator's own check"},
    ValueRange{.section = "interpolation sections", .name = "write code", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id whose digits choose the outputs, checked against the list of write codes; no "
                      "physical range"},
    ValueRange{.section = "interpolation sections", .name = "nodata limit", .unit = "unit of the station values",
               .lowest = -kInf, .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "station values beyond it either way count as missing (999 for codes of -999, 9998 for "
                      "-9999); the station values themselves are judged by their rows"},
    ValueRange{.section = "interpolation sections", .name = "IDW weight", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = 0, .usualHigh = 6,
               .why = "the power of the distance in the inverse distance weights, usually 2; a negative one weights "
                      "far stations more than near ones"},
    ValueRange{.section = "interpolation sections", .name = "IDW share", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "the share of the inverse distance weighting in methods 3 and 11 runs from 0 to 1",
               .slips = {kPercentSlip}},
    ValueRange{.section = "interpolation sections", .name = "search radius", .unit = "m", .lowest = -kInf,
               .highest = kInf, .usualLow = 200, .usualHigh = kInf,
               .why = "stations farther than the radius are not used; a radius that reaches no station is refused "
                      "by the check of the stations",
               .slips = {UnitSlip{"km", 1000}}, .fitLow = 1000, .fitHigh = 500000},
    ValueRange{.section = "interpolation sections", .name = "scenario switch", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = 0, .usualHigh = 1,
               .why = "a switch: 1 reads the scenario lines, any other value none"},
    ValueRange{.section = "interpolation sections", .name = "SzenNum", .unit = "", .lowest = -kInf,
               .highest = 100000, .usualLow = -kInf, .usualHigh = 100000,
               .why = "rows of the scenario table: a row per day over two centuries"},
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
    // Lines 14 to 17: results below line 14 become line 15, above line 16 line 17. A bound outside
    // the variable's range never applies (-9999 is the usual "none"); a replacement whose bound can
    // apply becomes a value of the variable and is judged by the variable's row of the station
    // values, where the variable is known (by this row where it is not).
    ValueRange{.section = "interpolation sections", .name = "bound of the results", .unit = "unit of the variable",
               .lowest = -kInf, .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "a bound outside the variable's range never applies, so no bound is refused"},
    ValueRange{.section = "interpolation sections", .name = "replacement of a variable without a range",
               .unit = "unit of the variable", .lowest = -kInf, .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "a variable the submodels do not take by name has no unit the program knows"},
    // The gradients of methods 10 to 12 for variables other than temperature: the change per m of
    // elevation. Written per 100 m they are a hundred times too steep.
    ValueRange{.section = "interpolation sections", .name = "precipitation gradient", .unit = "mm per m",
               .lowest = -0.422, .highest = 0.422, .usualLow = -0.01, .usualHigh = 0.01,
               .why = "over 1000 m of elevation a gradient of 0.422 mm per m would add the world's greatest point "
                      "rainfall of the step; rain grows by a few per cent per 100 m",
               .slips = {UnitSlip{"mm per 100 m", 0.01}}, .scaling = StepScaling::kRainEnvelope},
    ValueRange{.section = "interpolation sections", .name = "fraction gradient", .unit = "per m", .lowest = -0.01,
               .highest = 0.01, .usualLow = -0.001, .usualHigh = 0.001,
               .why = "a relative humidity or sunshine (0 .. 1) that ran through its whole range within 100 m of "
                      "elevation would hold over no basin",
               .slips = {UnitSlip{"per 100 m", 0.01}}, .fitLow = -0.001, .fitHigh = 0.001},
    ValueRange{.section = "interpolation sections", .name = "wind speed gradient", .unit = "m/s per m",
               .lowest = -0.1, .highest = 0.1, .usualLow = -0.02, .usualHigh = 0.02,
               .why = "wind grows with elevation by some m/s per 100 m; 10 m/s per 100 m would be a gale within a "
                      "hill's height",
               .slips = {UnitSlip{"m/s per 100 m", 0.01}}, .fitLow = -0.02, .fitHigh = 0.02},
    ValueRange{.section = "interpolation sections", .name = "global radiation gradient", .unit = "Wh/m2 per m",
               .lowest = -1.41, .highest = 1.41, .usualLow = -0.1, .usualHigh = 0.1,
               .why = "a gradient of 1.41 Wh/m2 per m per hour of the step changes the radiation by the sun's "
                      "whole radiation at the top of the atmosphere within 1000 m",
               .slips = {UnitSlip{"Wh/m2 per 100 m", 0.01}}, .scaling = StepScaling::kPerHour, .fitLow = -0.1,
               .fitHigh = 0.1},
    ValueRange{.section = "interpolation sections", .name = "vapour pressure gradient", .unit = "hPa per m",
               .lowest = -0.08, .highest = 0.08, .usualLow = -0.01, .usualHigh = 0.01,
               .why = "the vapour pressure falls by about 0.4 hPa per 100 m; 80 hPa, more than any dew point "
                      "gives, within 1000 m holds over no basin",
               .slips = {UnitSlip{"hPa per 100 m", 0.01}}, .fitLow = -0.01, .fitHigh = 0.01},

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
    // Lines 4 and 5: the monthly factors of Hamon's and Haude's evapotranspiration.
    ValueRange{.section = "[evapotranspiration]", .name = "PEC", .unit = "", .lowest = 0, .highest = 10,
               .usualLow = 0.1, .usualHigh = 2,
               .why = "Hamon's monthly factor scales a few mm a day; a negative one makes water, ten times the "
                      "usual evaporates more than the sun gives"},
    ValueRange{.section = "[evapotranspiration]", .name = "fh", .unit = "mm/hPa", .lowest = 0, .highest = 2,
               .usualLow = 0.1, .usualHigh = 0.6,
               .why = "Haude's monthly factors are 0.2 .. 0.4 mm per hPa of saturation deficit; a negative one makes "
                      "water",
               .slips = {UnitSlip{"mm/kPa", 0.1}}},
    // Lines 26 to 31: the coefficients of radiation, sunshine and the daily temperature amplitude.
    ValueRange{.section = "[evapotranspiration]", .name = "radiation coefficient", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "the second to fourth coefficients of relative sunshine to relative global radiation, fitted, "
                      "with no physical range of their own; with the first they must sum to 1 (own check)"},
    ValueRange{.section = "[evapotranspiration]", .name = "CS", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "coefficients of a fitted cubic, with no physical range of their own; the cubic must have its "
                      "root between 0 and 1 (own check)"},
    ValueRange{.section = "[evapotranspiration]", .name = "transmissivity mean", .unit = "", .lowest = 0,
               .highest = 1, .usualLow = 0.4, .usualHigh = 0.9,
               .why = "a share of the sun's radiation that passes a clear sky, 0 .. 1 (about 0.7)",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[evapotranspiration]", .name = "transmissivity amplitude", .unit = "", .lowest = -1,
               .highest = 1, .usualLow = -0.3, .usualHigh = 0.3,
               .why = "the annual swing of a share of 0 .. 1 lies within -1 .. 1",
               .slips = {kPercentSlip}},
    ValueRange{.section = "[evapotranspiration]", .name = "amplitudeScaleHeight", .unit = "m", .lowest = 0,
               .highest = kInf, .usualLow = 100, .usualHigh = 100000,
               .why = "the height over which the daily temperature amplitude falls to 1/e; it divides the altitude, "
                      "so it lies above 0",
               .slips = {UnitSlip{"km", 1000}}, .lowestExcluded = true},
    ValueRange{.section = "[evapotranspiration]", .name = "temperature amplitude", .unit = "K", .lowest = 0,
               .highest = 50, .usualLow = 0, .usualHigh = 25,
               .why = "the difference between a day's warmest and coldest hour: 5 .. 15 K, 30 K in deserts, never "
                      "negative"},
    ValueRange{.section = "[evapotranspiration]", .name = "amplitudeAnnualVariation", .unit = "", .lowest = -1,
               .highest = 1, .usualLow = -0.5, .usualHigh = 0.5,
               .why = "the annual shift of the day's share of the amplitude, a share itself: within -1 .. 1",
               .slips = {kPercentSlip}},
    // Line 6: Wendling's coast factor, 0.5 on the coast and 1 inland.
    ValueRange{.section = "[evapotranspiration]", .name = "fk", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0.4, .usualHigh = 1.5,
               .why = "the coast factor of Wendling's evapotranspiration is 0.5 on the coast and 1 inland; a negative "
                      "one would turn the term it scales negative"},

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
    ValueRange{.section = "[irrigation_table]", .name = "number of rules", .unit = "", .lowest = -kInf,
               .highest = 10000, .usualLow = -kInf, .usualHigh = 10000,
               .why = "a rule per land-use class and soil type of a basin"},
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
    // The head of a rule (its code, method and the water's origin) and its table of dates.
    ValueRange{.section = "[irrigation_table]", .name = "code", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf, .why = "an id of the rule, with no physical range"},
    ValueRange{.section = "[irrigation_table]", .name = "method", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id of the irrigation's method (1 .. 4); any other is kept and irrigates never"},
    ValueRange{.section = "[irrigation_table]", .name = "origin", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id of where the water comes from, with no physical range"},
    ValueRange{.section = "[irrigation_table]", .name = "tabcnt", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 366,
               .why = "the dates of a rule's table, never fewer than none; a year has 366 days at most"},
    ValueRange{.section = "[irrigation_table]", .name = "month", .unit = "", .lowest = 1, .highest = 12,
               .usualLow = 1, .usualHigh = 12, .why = "a month of the year, 1 .. 12"},
    ValueRange{.section = "[irrigation_table]", .name = "day", .unit = "", .lowest = 1, .highest = 31,
               .usualLow = 1, .usualHigh = 31, .why = "a day of the month, 1 .. 31"},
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
    // Method 2's infiltration: A the initial rate I_0, B to H the coefficients of the power laws of
    // the final rate I_inf (B, C, D) and of the decay C_v (E, F, G, H).
    ValueRange{.section = "[SiltingUpModel]", .name = "A", .unit = "as the soil's ksat", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = kInf,
               .why = "an infiltration rate is never negative; its unit is that of the soil's ksat"},
    ValueRange{.section = "[SiltingUpModel]", .name = "B to H", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a factor and exponents of fitted power laws, with no physical range"},

    // [radiation_correction]: the temperature correction is k x relative sunshine x ln(radiation
    // factor), a shaded slope under full sun 1.6 k degC colder than the flat
    ValueRange{.section = "[radiation_correction]", .name = "scaling of the temperature correction", .unit = "degC",
               .lowest = 0, .highest = 20, .usualLow = 0, .usualHigh = 5,
               .why = "the air over sunny and shaded slopes differs by a few degC (1 is usual), never by 30; a "
                      "negative scaling would warm the shade"},
    ValueRange{.section = "[radiation_correction]", .name = "steps per computation", .unit = "", .lowest = -kInf,
               .highest = 8784, .usualLow = -kInf, .usualHigh = 8784,
               .why = "a leap year of hourly steps"},
    ValueRange{.section = "[radiation_correction]", .name = "number of splittings", .unit = "", .lowest = -kInf,
               .highest = 1440, .usualLow = -kInf, .usualHigh = 1440,
               .why = "sub-intervals of one minute in a daily step: the sun moves a quarter degree in a minute"},

    // [region_transition_distance]: 0 and below give sharp borders (0.01 m)
    ValueRange{.section = "[region_transition_distance]", .name = "transition distance", .unit = "m",
               .lowest = -kInf, .highest = 1000000, .usualLow = 10, .usualHigh = 50000,
               .why = "the weights of neighbouring regions change over some hundred m to some km; over 1000 km "
                      "they would never change within a basin",
               .slips = {UnitSlip{"km", 1000}}, .zeroUsual = true, .fitLow = 50, .fitHigh = 20000},

    // [soil_surface_groundwater_substeps]: 0 is refused where a submodel runs in sub-steps, by the
    // check of its time interval, which names the section.
    ValueRange{.section = "[soil_surface_groundwater_substeps]", .name = "sub-step count", .unit = "", .lowest = 0,
               .highest = 1440, .usualLow = 1, .usualHigh = 1440,
               .why = "a step is divided into whole sub-steps; one-minute sub-steps of a daily step are the most a "
                      "run needs",
               .zeroUsual = true},

    // [substance_transport]: one line per tracer. Concentrations are in the unit of the tracer's
    // max_conc (mg/l, g/l or kg/kg), whose size the reader does not turn into another.
    ValueRange{.section = "[substance_transport]", .name = "number of tracers", .unit = "", .lowest = 0, .highest = 9,
               .usualLow = 0, .usualHigh = 9, .why = "a run follows at most nine tracers (0: none)"},
    ValueRange{.section = "[substance_transport]", .name = "half_time", .unit = "days", .lowest = 0,
               .highest = kInf, .usualLow = 0.001, .usualHigh = 1e12,
               .why = "a radioactive tracer decays with a half time above 0 (tritium 4500 days); a stable one is "
                      "non_radioactive",
               .lowestExcluded = true},
    ValueRange{.section = "[substance_transport]", .name = "concentration", .unit = "unit of max_conc", .lowest = 0,
               .highest = kInf, .usualLow = 0, .usualHigh = kInf,
               .why = "a concentration is never negative; its size depends on the substance and its unit"},
    ValueRange{.section = "[substance_transport]", .name = "statcode or gridcode", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id whose digits choose the outputs, checked against the lists of write and statistics "
                      "codes; no physical range"},

    // [SpinUp] and [ExternalCoupling]: switches, counts and the exchange's intervals
    ValueRange{.section = "[SpinUp]", .name = "SpinUp", .unit = "", .lowest = -kInf, .highest = kInf, .usualLow = 0,
               .usualHigh = 1, .why = "a switch: 0 off, any other value on"},
    ValueRange{.section = "[SpinUp]", .name = "doTemperaturePreSpinUp", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = 0, .usualHigh = 1, .why = "a switch: 0 off, any other value on"},
    ValueRange{.section = "[SpinUp]", .name = "repeatCnt", .unit = "", .lowest = -kInf, .highest = 1000,
               .usualLow = 1, .usualHigh = 100,
               .why = "passes over the spin-up period; a state settles within some dozens (0 or less: none)",
               .zeroUsual = true},
    ValueRange{.section = "[SpinUp]", .name = "numGrids", .unit = "", .lowest = -kInf, .highest = 999, .usualLow = 0,
               .usualHigh = 999,
               .why = "a count of grids of the grid store (0 or less: the response units come from their grid)"},
    ValueRange{.section = "[ExternalCoupling]", .name = "mode", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = 0, .usualHigh = 1,
               .why = "0 off, 1 on; any other value reads the settings and exchanges nothing"},
    ValueRange{.section = "[ExternalCoupling]", .name = "wait interval", .unit = "clock ticks", .lowest = -kInf,
               .highest = kInf, .usualLow = 0, .usualHigh = kInf,
               .why = "the processor clock ticks between two looks for the semaphore file; 0 or less looks at once"},
    ValueRange{.section = "[ExternalCoupling]", .name = "external time step", .unit = "min", .lowest = -kInf,
               .highest = kInf, .usualLow = 1, .usualHigh = 527040,
               .why = "the other program's step, minutes to a year; the exchange takes it as the other program "
                      "writes it, so no step is refused"},
    ValueRange{.section = "[ExternalCoupling]", .name = "number of grids or tables", .unit = "", .lowest = -kInf,
               .highest = 999, .usualLow = 0, .usualHigh = 999,
               .why = "a count of grids of the grid store or of its tables (0 or less: none)"},
    ValueRange{.section = "[ExternalCoupling]", .name = "fill or rename code", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = 0, .usualHigh = 2,
               .why = "ids of a grid read, with no physical range: fill code 0, 1 or 2, rename code 0 or 1"},

    // [RegionalSuperposition]: entities of weighted inputs, one weight per region
    ValueRange{.section = "[RegionalSuperposition]", .name = "NumberOfEntities", .unit = "", .lowest = 0,
               .highest = 999, .usualLow = 0, .usualHigh = 999,
               .why = "each entity makes a grid of the grid store, which holds 999"},
    ValueRange{.section = "[RegionalSuperposition]", .name = "weight", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1,
               .why = "an input's share of a region's result; the shares of a region sum to 1",
               .slips = {kPercentSlip}},

    // The first two lines of every submodel section
    ValueRange{.section = "submodel sections", .name = "flow control parameter", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "a switch: 0 off, any other value on (a submodel of several modes tells them apart); no "
                      "physical range"},
    ValueRange{.section = "submodel sections", .name = "method", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id of one of the submodel's methods, with no physical range; one the submodel lacks is "
                      "refused by its own check"},
    ValueRange{.section = "submodel sections", .name = "switch", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a switch of a part of the submodel (ponding, drainage, a clay layer, the exchange with "
                      "rivers): 0 off, other values its modes; no physical range"},
    ValueRange{.section = "submodel sections", .name = "read switch", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a switch: 1 reads the storages of a run before, 0 starts cold; no physical range"},
    ValueRange{.section = "submodel sections", .name = "value of a part that is off", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "a part that is switched off uses none of its values (a line of zeros is a plain way to "
                      "write it off), so no value is refused"},
    ValueRange{.section = "submodel sections", .name = "write code", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id whose digits choose the outputs of a grid, checked against the list of write codes; no "
                      "physical range"},
    ValueRange{.section = "submodel sections", .name = "statistics code", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "an id whose digits choose the statistics of a table (of an interpolation section too), "
                      "checked against the list of statistics codes; no physical range"},
    ValueRange{.section = "submodel sections", .name = "time interval", .unit = "min", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = kInf,
               .why = "the submodel's step, which must equal the model step (the check of the intervals names "
                      "both); a section that is off may hold 0"},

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
    // The optional last line of the energy-balance methods: a factor of the melt energy.
    ValueRange{.section = "[snow_model]", .name = "EnBalScaling", .unit = "", .lowest = 0, .highest = 10,
               .usualLow = 0.5, .usualHigh = 2,
               .why = "a factor of the snow's energy balance: a negative one turns melt into freezing, one of ten "
                      "melts ten times the energy the snow receives",
               .slips = {kPercentSlip}},

    // [ice_firn]: the melt factors of glaciers, per day in every run as those of the snow
    MeltFactorRange("DDFice", kDegreeDayFactors, "[ice_firn]", 20),
    MeltFactorRange("DDFfirn", kDegreeDayFactors, "[ice_firn]", 20),
    MeltFactorRange("DDFsnow", kDegreeDayFactors, "[ice_firn]", 20),
    MeltFactorRange("MF", kDegreeDayFactors, "[ice_firn]", 20),
    ValueRange{.section = "[ice_firn]", .name = "initial outflow of ice, firn or snow melt", .unit = "mm per step",
               .lowest = 0, .highest = kInf, .usualLow = 0, .usualHigh = 1000,
               .why = "an outflow is never negative; a glacier's melt gives some tens of mm a day"},
    // The radiation factors of methods 2 and 12: the melt of a step is (MF / steps a day + A x the
    // step's global radiation in Wh/m2) x (T - T0), so A x 1000 Wh/m2 is the melt of a sunny
    // hour per degC.
    ValueRange{.section = "[ice_firn]", .name = "radiation factor", .unit = "mm/(degC Wh/m2)", .lowest = 0,
               .highest = 1, .usualLow = 0, .usualHigh = 0.05,
               .why = "glaciers melt some mm per degC in a sunny hour (A about 0.001 .. 0.01); at 1 a sunny hour "
                      "would melt 1 m of ice per degC, and a negative factor would freeze water in sunshine"},
    // The linear storages of the glacier runoff: outflow = storage x (1 - exp(-1 / k)) per step.
    ValueRange{.section = "[ice_firn]", .name = "storage constant", .unit = "steps", .lowest = 0, .highest = 1000000,
               .usualLow = 0.1, .usualHigh = 5000,
               .why = "glacier runoff leaves its storages within hours (ice) to weeks (firn); 0 passes it on in "
                      "the step, a negative constant would grow the storage without end, and one of a million "
                      "steps (a century of hours) holds the melt for good",
               .zeroUsual = true},
    // The dynamic glaciers (methods 11 to 13): the firn at a cold start, the date of the yearly
    // mass balance, the volume-area relation V = VAscaling x A^VAexponent (10^6 m3, km2) and its
    // elevation bands, the debris, the snow that makes a new glacier.
    ValueRange{.section = "[ice_firn]", .name = "firn_levels", .unit = "", .lowest = 0, .highest = 1000,
               .usualLow = 1, .usualHigh = 100,
               .why = "layers of yearly firn: firn turns to ice within some years to decades"},
    ValueRange{.section = "[ice_firn]", .name = "firn_base", .unit = "m", .lowest = -450, .highest = 8900,
               .usualLow = -450, .usualHigh = 8900,
               .why = "an elevation, from the Dead Sea shore (-430 m) to Mount Everest (8849 m)",
               .slips = {UnitSlip{"feet", 0.3048}}},
    ValueRange{.section = "[ice_firn]", .name = "deltafirnper100m", .unit = "mm per m", .lowest = -kInf,
               .highest = kInf, .usualLow = 0, .usualHigh = 100,
               .why = "the firn water equivalent of a layer per metre above firn_base (the difference is not "
                      "divided by 100); below 0 gives no firn, as no layer holds less than 0"},
    ValueRange{.section = "[ice_firn]", .name = "GMBEvalDay", .unit = "", .lowest = 1, .highest = 31, .usualLow = 1,
               .usualHigh = 31, .why = "a day of the month, 1 .. 31"},
    ValueRange{.section = "[ice_firn]", .name = "GMBEvalMonth", .unit = "", .lowest = 1, .highest = 12,
               .usualLow = 1, .usualHigh = 12, .why = "a month of the year, 1 .. 12"},
    ValueRange{.section = "[ice_firn]", .name = "VAscaling", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 10, .usualHigh = 60,
               .why = "the coefficient of the volume-area relation (28.5 for mountain glaciers, Bahr et al.) is above "
                      "0: a glacier of some area holds some ice",
               .lowestExcluded = true},
    ValueRange{.section = "[ice_firn]", .name = "VAexponent", .unit = "", .lowest = 0, .highest = 5,
               .usualLow = 1.1, .usualHigh = 1.6,
               .why = "the exponent of the volume-area relation is 1.36 for mountain glaciers, 1.25 for ice caps; "
                      "volume grows faster than area, and nothing like the fifth power",
               .lowestExcluded = true},
    ValueRange{.section = "[ice_firn]", .name = "numElevBands", .unit = "", .lowest = 1, .highest = 1000,
               .usualLow = 1, .usualHigh = 100,
               .why = "a glacier's elevation range is divided into 1 or more bands of equal height"},
    ValueRange{.section = "[ice_firn]", .name = "extraWeightFactorBand0", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 100,
               .why = "an extra weight of the lowest band in the yearly change of area, never negative"},
    ValueRange{.section = "[ice_firn]", .name = "debris scaling factor", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 2,
               .why = "a factor of the ice melt under debris (1: the grid's factors as they stand); a negative one "
                      "would freeze water under debris"},
    ValueRange{.section = "[ice_firn]", .name = "maxSnowPackToCreateGlacier", .unit = "mm", .lowest = 0,
               .highest = kInf, .usualLow = 100, .usualHigh = 100000,
               .why = "a snow water equivalent, never negative; 1000 mm is usual",
               .slips = {UnitSlip{"m", 1000}}, .fitLow = 100, .fitHigh = 20000},
    ValueRange{.section = "[ice_firn]", .name = "relSizeNewGlacier", .unit = "", .lowest = 0, .highest = 1,
               .usualLow = 0, .usualHigh = 1, .why = "a share of a cell, 0 .. 1", .slips = {kPercentSlip}},
    ValueRange{.section = "[ice_firn]", .name = "method", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a method code (1, 2, 11, 12 or 13), refused otherwise by its own check (80); no physical "
                      "range"},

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
    ValueRange{.section = "[permafrost]", .name = "method", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a method code: 1 (thaw depth alpha x sqrt(time)), refused otherwise by its own check (80); "
                      "no physical range"},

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

    // [unsatzon_model]: the cell of the control point
    ValueRange{.section = "[unsatzon_model]", .name = "control point", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "the row and column of the cell whose values are written each step (0: none), ids with no "
                      "physical range; one outside the grid is refused by its own check"},
    // [unsatzon_model] line 9: a cold start's groundwater table lies in the middle of layer
    // floor((layers - 1) / ini_gw_level) + 2. Its bound follows from the soil's layers (above 1, and
    // leaving a layer below the table), checked at a cold start against them.
    ValueRange{.section = "[unsatzon_model]", .name = "ini_gw_level", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = 1, .usualHigh = 50,
               .why = "a divisor of the soil's layers; a cold start refuses one that leaves no layer below the "
                      "groundwater table (1 or less, or too small a share of the layers), code 17"},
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

    // [unsatzon_tuning]: the soil-water iteration's stop test. A tolerance at or below 0 is never
    // met: every internal step takes all its passes and is reported unconverged, a run that
    // completes with the contents its passes reach (a test sets -1e-300 to reach that report), so
    // it is not refused. No content changes by more than 1 m3/m3: a larger tolerance is none of a
    // water content and would end every iteration after its first pass.
    ValueRange{.section = "[unsatzon_tuning]", .name = "max_error", .unit = "m3/m3", .lowest = -kInf, .highest = 1,
               .usualLow = 1e-10, .usualHigh = 0.001,
               .why = "a tolerance of a water content, whose changes lie within 0 .. 1 m3/m3; one at or below 0 is "
                      "never met, so every step takes all its passes and is reported unconverged",
               .slips = {kPercentSlip}, .fitLow = 1e-8, .fitHigh = 0.001},
    ValueRange{.section = "[unsatzon_tuning]", .name = "max_iterations", .unit = "", .lowest = -kInf,
               .highest = kInf, .usualLow = 10, .usualHigh = 1000,
               .why = "the passes of one attempt at an internal step (one at least is made): some dozens settle a "
                      "column, a few end most steps unconverged; every count ends, so none is refused"},

    // [landuse_table]: every value of the seasonal courses
    ValueRange{.section = "[landuse_table]", .name = "number of types", .unit = "", .lowest = -kInf,
               .highest = 10000, .usualLow = -kInf, .usualHigh = 10000,
               .why = "land-cover maps hold some dozens of classes"},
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
    // [multilayer_landuse]: the canopy of several vegetation layers
    ValueRange{.section = "[multilayer_landuse]", .name = "number of types", .unit = "", .lowest = 1,
               .highest = 10000, .usualLow = 1, .usualHigh = 10000,
               .why = "a present table holds one type at least; land-cover maps hold some dozens of classes"},
    // Light under the layers above falls as exp(-k_extinct x LAI above).
    ValueRange{.section = "[multilayer_landuse]", .name = "k_extinct", .unit = "", .lowest = 0, .highest = 10,
               .usualLow = 0.2, .usualHigh = 1.5,
               .why = "canopies extinguish light with 0.3 .. 0.8 per unit of leaf area, up to about 3 under a low "
                      "sun; at 10 a single leaf layer would leave no light",
               .slips = {kPercentSlip}, .fitLow = 0.2, .fitHigh = 1.5},
    // The aerodynamic resistance of a lower layer grows by LAI_scale per unit of leaf area above it.
    ValueRange{.section = "[multilayer_landuse]", .name = "LAI_scale", .unit = "s/m", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = 200,
               .why = "a resistance per unit of leaf area above, never negative (10 is usual); a very large one "
                      "only shuts the lower layers off"},

    // [soil_table]: every layer as given
    ValueRange{.section = "[soil_table]", .name = "number of types", .unit = "", .lowest = -kInf,
               .highest = 100000, .usualLow = -kInf, .usualHigh = 100000,
               .why = "soil map units of the most detailed soil maps"},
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
    ValueRange{.section = "[heat_transfer]", .name = "heat method", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a method code of the soil heat model (from 12 on the water's flow carries heat too); no "
                      "physical range"},
    ValueRange{.section = "[heat_transfer]", .name = "unused value", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "lines 3 and 4 are read and not used: any whole number stands there"},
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
    ValueRange{.section = "[groundwater_flow]", .name = "maxiter", .unit = "", .lowest = -kInf,
               .highest = 100000, .usualLow = -kInf, .usualHigh = 100000,
               .why = "iterations of a solver in one step; it converges within some hundreds"},
    ValueRange{.section = "[groundwater_flow]", .name = "number of layers", .unit = "", .lowest = -kInf,
               .highest = 100, .usualLow = -kInf, .usualHigh = 100,
               .why = "aquifer layers; hydrogeological models hold some dozens at most"},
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
    ValueRange{.section = "[SurfaceRoutingModel]", .name = "maximum iteration steps", .unit = "", .lowest = -kInf,
               .highest = 100000, .usualLow = -kInf, .usualHigh = 100000,
               .why = "iterations of a solver in one step; it converges within some hundreds"},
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
    ValueRange{.section = "[routing_model]", .name = "R-square offset", .unit = "steps", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "the steps at the start of the run left out of the goodness of fit (0 or less: none), a count "
                      "with no physical range"},
    // Line 3: the channel tables' range of specific discharges and their steps. Its own checks come
    // first (the smallest above 0, the largest above it, both counts 1 to 100000).
    ValueRange{.section = "[routing_model]", .name = "smallest specific discharge", .unit = "l/s/km2", .lowest = 0,
               .highest = 100000, .usualLow = 0.001, .usualHigh = 100,
               .why = "the lowest discharge of the channel tables, above 0; 100 m3/s from a km2 is the world's "
                      "greatest flood",
               .slips = {UnitSlip{"m3/s/km2", 1000}}, .lowestExcluded = true},
    ValueRange{.section = "[routing_model]", .name = "largest specific discharge", .unit = "l/s/km2", .lowest = 0,
               .highest = 1000000, .usualLow = 100, .usualHigh = 100000,
               .why = "the highest discharge of the channel tables; 100 m3/s from a km2 is the world's greatest "
                      "flood, ten times that none",
               .slips = {UnitSlip{"m3/s/km2", 1000}}, .lowestExcluded = true},
    ValueRange{.section = "[routing_model]", .name = "table intervals", .unit = "", .lowest = 1, .highest = 100000,
               .usualLow = 1, .usualHigh = 10000,
               .why = "rows of each channel table: one at least, more than 100000 fill memory for no precision"},
    ValueRange{.section = "[routing_model]", .name = "sub-intervals", .unit = "", .lowest = 1, .highest = 100000,
               .usualLow = 1, .usualHigh = 1000,
               .why = "the routing's sub-steps of a step: one at least, more than 100000 keep a step running for "
                      "hours"},
    // The gauges' lines: a subbasin code and the column of the observed table.
    ValueRange{.section = "[routing_model]", .name = "gauge subbasin", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a subbasin's code, an id with no physical range; one no subbasin has is refused by its own "
                      "check"},
    ValueRange{.section = "[routing_model]", .name = "gauge column", .unit = "", .lowest = 0, .highest = kInf,
               .usualLow = 0, .usualHigh = kInf,
               .why = "a column of the observed table (0: none), never negative"},
    ValueRange{.section = "[routing_model]", .name = "number of gauges", .unit = "", .lowest = -kInf,
               .highest = 100000, .usualLow = -kInf, .usualHigh = 100000,
               .why = "gauges of the largest basins"},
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
    // [special_output]: points and zones whose values are written
    ValueRange{.section = "[special_output]", .name = "numfiles", .unit = "", .lowest = 0, .highest = 999,
               .usualLow = 0, .usualHigh = 999, .why = "a count of output files (0: none)"},
    ValueRange{.section = "[special_output]", .name = "Xcoords or Ycoords", .unit = "m", .lowest = -kInf,
               .highest = kInf, .usualLow = -kInf, .usualHigh = kInf,
               .why = "coordinates of the grid's projected system; a point outside the grid is refused by its own "
                      "check (1008)"},
    ValueRange{.section = "[special_output]", .name = "Level", .unit = "", .lowest = -kInf, .highest = kInf,
               .usualLow = -kInf, .usualHigh = kInf,
               .why = "a layer of the stack written, an id with no physical range; a level the stack lacks is "
                      "written as missing"},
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
