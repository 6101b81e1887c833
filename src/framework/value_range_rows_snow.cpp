#include "framework/value_range_rows.h"

// Rows of the table of units and ranges: snow, glaciers, permafrost and lakes.

namespace value_rows {

namespace {

constexpr ValueRange kRows[] = {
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
};

}  // namespace

std::span<const ValueRange> SnowGlacierAndLakeRows() { return kRows; }

}  // namespace value_rows
