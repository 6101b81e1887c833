// The date a record is read as: the end of its step, whatever hour it is dated at ([output_interval]
// line 4: the hour marks the end of the step, one hour before it, or the start of a daily step),
// midnight as hour 24; and the days a month holds.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/midnight_date.h"
#include "framework/model_date.h"

namespace step_end_date_test {

namespace {

std::string Text(const ModelDate& d) {
  return std::to_string(d.year) + " " + std::to_string(d.month) + " " + std::to_string(d.day) + " " +
         std::to_string(d.hour);
}

}  // namespace

// Each step is written in every form a file may give it: dated at its end (hour 24 or hour 0 of
// the next day at midnight), one hour before its end (line 4 = 60) and, for daily steps, at its
// start (line 4 = 1440; hour 0 of its day or hour 24 of the day before). Every form reads as the
// step's end.
TEST(StepEndDate, EveryFormOfARecordDateIsTheEndOfItsStep) {
  const struct {
    const char* step;
    ModelDate written;  // hour, day, month, year
    std::int64_t hours_to_step_end;
    ModelDate end;
  } cases[] = {
      // Daily steps: the day 1.1.2000.
      {"daily, end at hour 24", {24, 1, 1, 2000}, 0, {24, 1, 1, 2000}},
      {"daily, end at hour 0", {0, 2, 1, 2000}, 0, {24, 1, 1, 2000}},
      {"daily, an hour before the end", {23, 1, 1, 2000}, 1, {24, 1, 1, 2000}},
      {"daily, start at hour 0", {0, 1, 1, 2000}, 24, {24, 1, 1, 2000}},
      {"daily, start at hour 24", {24, 31, 12, 1999}, 24, {24, 1, 1, 2000}},
      {"daily, start in a two-digit year", {24, 31, 12, 99}, 24, {24, 1, 1, 2000}},
      // Daily steps over a leap day, the end of a leap year and the day after 28 February 2001.
      {"daily, 29 February, start", {0, 29, 2, 2000}, 24, {24, 29, 2, 2000}},
      {"daily, 31 December of a leap year, start", {0, 31, 12, 2000}, 24, {24, 31, 12, 2000}},
      {"daily, 1 March 2001, start at hour 24", {24, 28, 2, 2001}, 24, {24, 1, 3, 2001}},
      // Hourly steps: the first hour of 1.3.2000 and the last hour of the leap day.
      {"hourly, end", {1, 1, 3, 2000}, 0, {1, 1, 3, 2000}},
      {"hourly, start at hour 0", {0, 1, 3, 2000}, 1, {1, 1, 3, 2000}},
      {"hourly, start at hour 24", {24, 29, 2, 2000}, 1, {1, 1, 3, 2000}},
      {"hourly, midnight, end at hour 24", {24, 29, 2, 2000}, 0, {24, 29, 2, 2000}},
      {"hourly, midnight, end at hour 0", {0, 1, 3, 2000}, 0, {24, 29, 2, 2000}},
      {"hourly, midnight, start", {23, 29, 2, 2000}, 1, {24, 29, 2, 2000}},
      {"hourly, noon, start", {11, 15, 6, 2000}, 1, {12, 15, 6, 2000}},
      // No calendar date: left as written for the readers to refuse or to end on.
      {"end marker", {0, 0, 0, 0}, 24, {0, 0, 0, 0}},
      {"29 February 2001", {0, 29, 2, 2001}, 24, {0, 29, 2, 2001}},
      {"31 April", {0, 31, 4, 2000}, 0, {0, 31, 4, 2000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(StepEndDate(c.written, c.hours_to_step_end)), Text(c.end)) << c.step;
  }
}

// One test of a day against its month for every reader; 0 0 0 0 is the end marker.
TEST(StepEndDate, ADayMustBeOneItsMonthHolds) {
  const struct {
    ModelDate date;
    bool holds;
  } cases[] = {
      {{0, 29, 2, 2001}, false}, {{0, 31, 4, 2000}, false}, {{0, 30, 2, 2000}, false},
      {{24, 29, 2, 2001}, false}, {{24, 29, 2, 1900}, false}, {{24, 29, 2, 99}, false},
      {{24, 29, 2, 2000}, true},  {{0, 29, 2, 2004}, true},   {{24, 29, 2, 96}, true},
      {{24, 31, 12, 2000}, true}, {{24, 30, 4, 2000}, true},  {{0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(DateFieldsInRange(c.date), c.holds) << Text(c.date);
}

}  // namespace step_end_date_test
