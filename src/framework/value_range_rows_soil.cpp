#include "framework/value_range_rows.h"

// Rows of the table of units and ranges: the unsaturated zone, its tuning, the land-use and soil tables and the soil heat.

namespace value_rows {

namespace {

constexpr ValueRange kRows[] = {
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
};

}  // namespace

std::span<const ValueRange> SoilRows() { return kRows; }

}  // namespace value_rows
