#pragma once

#include <cstdint>

// The one calendar of the program: Gregorian leap years (every 4th year, not every 100th,
// but every 400th).
bool IsLeapYear(std::int64_t year);

// Days of month 1..12 in the given year; 0 for a month outside 1..12.
int DaysInMonth(std::int64_t year, std::int64_t month);
