#pragma once

// The program's calendar: the Gregorian leap rule for the year of each date.

constexpr bool IsLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Length of month 1..12 of year in days; 0 for any other month.
constexpr int DaysInMonth(int month, long year) {
  constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}
