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
  if (d.hour != 0 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.year < 0 || d.year > kMaxRecordYear) {
    return d;
  }
  if (d.day > 1) {
    d.day -= 1;
  } else if (d.month > 1) {
    d.month -= 1;
    d.day = DaysInMonth(static_cast<int>(d.month), static_cast<long>(d.year < 1000 ? d.year + 1900 : d.year));
  } else {
    if (d.year == 0) return d;  // 1 January of year 0 (1900): no year before it to write
    d.year -= 1;
    d.month = 12;
    d.day = 31;
  }
  d.hour = 24;
  return d;
}
