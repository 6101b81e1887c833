#include "framework/value_range_rows.h"

// Rows of the table of units and ranges: groundwater flow, surface routing, discharge routing, special output, observed discharge and the grids a user gives.

namespace value_rows {

namespace {

constexpr ValueRange kRows[] = {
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

std::span<const ValueRange> RoutingAndGridRows() { return kRows; }

}  // namespace value_rows
