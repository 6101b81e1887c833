#include "main/statistics_row_coverage.h"

#include "framework/diagnostics_log.h"
#include "framework/zonal_statistic.h"

namespace {

// The inverse of DateMinutes: minutes from 1 March of year 0 to a date (proleptic Gregorian).
ModelDate DateOfMinutes(std::int64_t minutes) {
  std::int64_t days = minutes / 1440;
  std::int64_t minute_of_day = minutes % 1440;
  if (minute_of_day < 0) {
    minute_of_day += 1440;
    --days;
  }
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  ModelDate d;
  d.day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  d.month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  d.year = year_of_era + era * 400 + (d.month <= 2 ? 1 : 0);
  d.hour = minute_of_day / 60;
  return d;
}

std::string Text(const ModelDate& d) {
  return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) + " " +
         std::to_string(d.hour) + ". h";
}

}  // namespace

std::string StepDateText(const ModelDate& first, std::int64_t step_index, std::int64_t step_minutes) {
  const std::int64_t minutes = DateMinutes(first) + step_index * step_minutes;
  if (first.hour == 24 && minutes % 1440 == 0) {
    ModelDate d = DateOfMinutes(minutes - 1440);
    d.hour = 24;
    return Text(d);
  }
  return Text(DateOfMinutes(minutes));
}

void WarnIncompleteLastRows(DiagnosticsLog& log, const std::vector<zonalstatistic*>& tables, const ModelDate& first,
                            std::int64_t steps, std::int64_t step_minutes) {
  if (steps <= 0 || step_minutes <= 0 || !DateFieldsInRange(first)) return;
  for (const zonalstatistic* table : tables) {
    if (!table || table->Mode() <= 0) continue;
    const std::int64_t per_row = table->StepsPerRow();
    if (per_row <= 1 || steps % per_row == 0) continue;
    const std::int64_t rows = steps / per_row;
    const std::int64_t covered = rows * per_row;
    log << "WARNING: statistics table " << table->TablePath() << " (" << per_row
        << " steps per row, from the statcode): the run's " << steps << " steps from "
        << StepDateText(first, 0, step_minutes) << " to " << StepDateText(first, steps - 1, step_minutes);
    if (rows == 0) {
      log << " complete no row: the table stays empty below its header";
    } else {
      log << " complete " << rows << (rows == 1 ? " row" : " rows") << ", the last covering "
          << StepDateText(first, covered - per_row, step_minutes) << " to "
          << StepDateText(first, covered - 1, step_minutes);
      if (steps - covered == 1) {
        log << "; the last step, " << StepDateText(first, covered, step_minutes) << ", is in no row";
      } else {
        log << "; the last " << steps - covered << " steps, " << StepDateText(first, covered, step_minutes) << " to "
            << StepDateText(first, steps - 1, step_minutes) << ", are in no row";
      }
    }
    log << " (a row is written when its last step is done: choose steps per row that divide the run's steps)"
        << "[end-entry]";
  }
}
