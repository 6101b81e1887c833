#include "framework/value_range_rows.h"

// Rows of the table of units and ranges: the control file's set-up sections, the station files and the interpolation.

namespace value_rows {

namespace {

constexpr ValueRange kRows[] = {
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
};

}  // namespace

std::span<const ValueRange> SetUpAndStationRows() { return kRows; }

}  // namespace value_rows
