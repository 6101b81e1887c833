#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/model_date.h"

class DiagnosticsLog;
class zonalstatistic;

// A statistics table whose rows span several steps (statcode 4030: sums over 30 steps) writes a
// row only when its last step is done, so the steps after the last complete row of a run are in
// no row. Said once per table at set-up, before the run computes anything, so that a user can
// choose a period or a statcode that fits.
//
// steps: the steps of the run, the first dated first; step_minutes: the model step. Each table
// that is on, with more than one step per row and a step count that is no multiple of it, gets
// one WARNING naming the table, its steps per row, the dates its last complete row covers (or that
// it completes none) and the steps left out with their dates.
void WarnIncompleteLastRows(DiagnosticsLog& log, const std::vector<zonalstatistic*>& tables, const ModelDate& first,
                            std::int64_t steps, std::int64_t step_minutes);

// The date step_index steps (from 0) after first, in the calendar of the records ("d.m.yyyy h. h");
// a step that ends at midnight keeps hour 24 of the day before when first has hour 24.
std::string StepDateText(const ModelDate& first, std::int64_t step_index, std::int64_t step_minutes);
