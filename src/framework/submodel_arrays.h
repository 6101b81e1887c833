#pragma once

#include <array>
#include <vector>

#include "framework/zone_record.h"

// Arrays that the submodels hand to each other once, when the run is wired. The owner keeps them for
// the run; a getter hands over null while its submodel is off.

// Values per tracer and subbasin: [tracer 0..T][subbasin 0..n], tracer 0 the water itself, subbasin 0
// belonging to none. Runoff (Qg, QD, QI, QBb) and water available for irrigation in mm per time step.
using PerTracerArray = std::vector<std::vector<double>>;

// Irrigation demand per subbasin: the zone records of irrigation's surface-water statistics
// (weight count, weighted sum, zone code, area fraction, weight sum), entries 0..n. Discharge routing
// writes the remaining demand of the step into the weighted sums.
using IrrigationDemand = std::vector<ZoneRecord>;

// Routing topology of discharge routing: [0] tributary subbasin indices in routing order (2n + 1
// entries, ended by 0), [1] downstream subbasin of each subbasin (n + 1 entries, 0 for an outlet),
// [2] routing stretch of each subbasin (n + 1 entries, 0 for none).
using RoutingTargetArrays = std::array<std::vector<int>, 3>;

// Area arrays of discharge routing, n + 1 entries each: [0] area fraction of each subbasin (entry 0
// the total domain area in km2), [1] area factor of the stretch collecting the subbasin.
using AbfrelArrays = std::array<std::vector<double>, 2>;
