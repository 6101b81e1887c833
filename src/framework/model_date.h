#pragma once

#include <cstdint>

#include "framework/calendar.h"

// A model date. Hours run 1..24 or 0..23 as the input gives them; all fields are 64-bit.
struct ModelDate {
  std::int64_t hour = 0;
  std::int64_t day = 0;
  std::int64_t month = 0;
  std::int64_t year = 0;

  bool operator==(const ModelDate&) const = default;
};

// Orders dates: later dates have larger keys as long as days are at most 31 and hours at most 24.
constexpr std::int64_t DateKey(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  return year * 93000 + month * 7750 + day * 250 + hour;
}
constexpr std::int64_t DateKey(const ModelDate& d) { return DateKey(d.year, d.month, d.day, d.hour); }

// Largest year an input record may hold: DateKey and the minute counts below stay far from the
// 64-bit limit for every date up to it.
constexpr std::int64_t kMaxRecordYear = 999999;

// Years below 1000 count from 1900, as every reader of dates adds it.
constexpr long CalendarYear(std::int64_t year) { return static_cast<long>(year < 1000 ? year + 1900 : year); }

// The day exists in its month (29 February in leap years only); months outside 1..12 are left to
// the range of the fields. The one test of a day against its month for every reader of dates.
constexpr bool DayInItsMonth(const ModelDate& d) {
  return d.month < 1 || d.month > 12 || d.day <= DaysInMonth(static_cast<int>(d.month), CalendarYear(d.year));
}

// Fields an input record may hold: year 0..kMaxRecordYear, month 0..12, hour 0..24 and a day
// that its month holds (29 February in leap years only; 0 0 0 is the end marker). Anything else
// would overflow DateKey, break its order or name a day that does not exist.
constexpr bool DateFieldsInRange(const ModelDate& d) {
  if (d.year < 0 || d.year > kMaxRecordYear || d.month < 0 || d.month > 12 || d.day < 0 || d.day > 31 ||
      d.hour < 0 || d.hour > 24) {
    return false;
  }
  return DayInItsMonth(d);
}

// Minutes from 1 March of year 0 (proleptic Gregorian) to the date; hour 24 is hour 0 of the next
// day. For dates whose fields are in range; the distance between two records in minutes.
constexpr std::int64_t DateMinutes(const ModelDate& d) {
  const std::int64_t y = d.month <= 2 ? d.year - 1 : d.year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month_from_march = (d.month + 9) % 12;
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + d.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return (era * 146097 + day_of_era) * 1440 + d.hour * 60;
}
