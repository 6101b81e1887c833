#include "framework/value_range_rows.h"

// Rows of the table of units and ranges: evapotranspiration, precipitation correction, irrigation, interception, silting-up, radiation correction, sub-steps, tracers, spin-up, coupling and regional superposition.

namespace value_rows {

namespace {

constexpr ValueRange kRows[] = {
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
};

}  // namespace

std::span<const ValueRange> MeteoAndSurfaceRows() { return kRows; }

}  // namespace value_rows
