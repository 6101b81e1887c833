#pragma once

#include <string>

#include "framework/irrigation_rule.h"

class DiagnosticsLog;
class modelobject;

// With a model variant above 1, reads the irrigation switch and, when it is on, the irrigation
// table (ReadIrrigationTable). Returns the switch: 0 when nothing was read.
int ReadIrrigation(modelobject& setup, int model_variant, IrrigationTable& table);

// Reads "[irrigation]" (required, code 17 when missing) and its first value, the irrigation
// switch. When the switch is not 0, reads "[irrigation_table]" (required): the number of rules N,
// then N rules, from setup's control file (opened when not yet open). table gets N+1 entries;
// schedule dates use setup's days-per-month table. A malformed rule logs its FATAL entry and
// throws 29; the rules read so far stay in table. Returns the switch.
int ReadIrrigationTable(modelobject& setup, IrrigationTable& table);

// Appends the dates and amounts of a schedule text to rule (tabcnt, months, days, amounts;
// the arrays must hold at least index 0). rule_number is the rule's position in the table, used
// in messages. days_per_month is indexed 1..12. Any unreadable scheme throws 29 through
// IrrigationRuleError.
void ParseIrrigationSchedule(DiagnosticsLog& log, const int (&days_per_month)[13], const std::string& text,
                             int rule_number, IrrigationRule& rule);

// Logs that the description of rule rule_number is wrong, with the syntax help, and throws 29.
[[noreturn]] void IrrigationRuleError(DiagnosticsLog& log, int rule_number);
