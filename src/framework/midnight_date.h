#pragma once

#include "framework/calendar.h"
#include "framework/model_date.h"

// Midnight written as hour 0 of a day is the same instant as hour 24 of the day before. Every date
// an input gives (records of station files, grid lists, regression files and time-series tables,
// [model_time]) is read in the second form, the one of a step that ends at midnight: a daily
// record dated "2000 1 2 0" is the day 1.1.2000 and is held as 1.1.2000 hour 24, so that the sun,
// the day of the year and the ends of days, months and years of that step are those of its day.
// Dates that are no calendar day (the end marker 0 0 0, fields out of range, a year beyond
// kMaxRecordYear) stay as given, for the readers to refuse as written. Years
// below 1000 count from 1900 for the leap rule, as the readers add it.
constexpr ModelDate MidnightAsDayEnd(ModelDate d) {
  if (d.hour != 0 || d.month < 1 || d.day < 1 || !DateFieldsInRange(d)) return d;
  if (d.day > 1) {
    d.day -= 1;
  } else if (d.month > 1) {
    d.month -= 1;
    d.day = DaysInMonth(static_cast<int>(d.month), CalendarYear(d.year));
  } else {
    if (d.year == 0) return d;  // 1 January of year 0 (1900): no year before it to write
    d.year -= 1;
    d.month = 12;
    d.day = 31;
  }
  d.hour = 24;
  return d;
}

// The date of the end of a record's step: [output_interval] line 4 gives the minutes from the
// hour a record is dated at to the end of its step, and its whole hours are added here, once, as
// every date is read (records, time-series tables, [model_time]), so that the run only ever holds
// the ends of its steps, midnight as hour 24: a daily record "2000 1 1 0" dated at the start of
// its step (1440 minutes) is the day 1.1.2000, held as 1.1.2000 hour 24, as "2000 1 1 24" is with
// 0 minutes. Dates that are no calendar day stay as given, as in MidnightAsDayEnd.
constexpr ModelDate StepEndDate(ModelDate d, std::int64_t hours_to_step_end) {
  d = MidnightAsDayEnd(d);
  if (hours_to_step_end <= 0 || d.hour < 1 || d.month < 1 || d.day < 1 || !DateFieldsInRange(d)) return d;
  d.hour += hours_to_step_end;
  while (d.hour > 24) {
    d.hour -= 24;
    if (d.day < DaysInMonth(static_cast<int>(d.month), CalendarYear(d.year))) {
      d.day += 1;
    } else if (d.month < 12) {
      d.day = 1;
      d.month += 1;
    } else {
      d.day = 1;
      d.month = 1;
      d.year = CalendarYear(d.year) + 1;  // a two-digit year 99 goes on to 2000, not to 100
    }
  }
  return d;
}
