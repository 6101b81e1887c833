#pragma once

#include <cstdint>

#include "framework/irrigation_rule.h"

// What the rules of the demand-controlled methods read of a cell: root-zone soil moisture and its
// thresholds (m3/m3), root depth (m) and the ratio of real to potential transpiration (-).
struct IrrigationSoilState {
  double sb = 0;            // "SB_1_grid"
  double low = 0;           // "SBLOW_grid": moisture at which a suction-controlled event starts
  double high = 0;          // "SBHIGH_grid": moisture an event fills up to
  double root_depth_m = 0;  // "root_depth1"
  double etr_etp = 1;       // "ETR2ETP"
};

// Irrigation amount of one cell in this step by its rule, mm per step of dt_min minutes.
// previous_mm is what the cell's amount grid holds (its amount of the last step or an
// interpolated input): a demand-controlled event that is going on keeps its rate while the step is
// shorter than a day and the soil has not reached its upper threshold; with a step of a day or
// more every step decides anew. Schedules give the rule's amount (mm per day) of the first date
// equal to the step's month and day. Methods 5 and more keep previous_mm; below 1 gives 0.
double IrrigationAmountByRule(const IrrigationRule& rule, double previous_mm, const IrrigationSoilState& soil,
                              double dt_min, std::int64_t month, std::int64_t day);
