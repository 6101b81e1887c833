// Dates of the steps a statistics table's rows cover, in the calendar of the station records.
#include <gtest/gtest.h>

#include <string>

#include "main/statistics_row_coverage.h"

namespace statistics_row_coverage_test {

namespace {

TEST(StatisticsRowCoverage, StepDatesKeepTheHourOfTheRecords) {
  const struct {
    ModelDate first;
    long long index;
    long long step_minutes;
    const char* text;
  } cases[] = {
      {{24, 1, 1, 2000}, 0, 1440, "1.1.2000 24. h"},
      {{24, 1, 1, 2000}, 59, 1440, "29.2.2000 24. h"},     // a leap day
      {{24, 1, 1, 2000}, 330, 1440, "26.11.2000 24. h"},   // the first day of the 12th row of 30
      {{24, 1, 1, 2000}, 365, 1440, "31.12.2000 24. h"},
      {{24, 1, 1, 2000}, 366, 1440, "1.1.2001 24. h"},
      {{24, 1, 3, 2100}, -1, 1440, "28.2.2100 24. h"},     // 2100 is no leap year
      {{24, 1, 1, 2001}, 364, 1440, "31.12.2001 24. h"},
      {{1, 1, 1, 2000}, 22, 60, "1.1.2000 23. h"},         // hourly records from hour 1
      {{1, 1, 1, 2000}, 23, 60, "2.1.2000 0. h"},
      {{0, 31, 12, 1999}, 1, 1440, "1.1.2000 0. h"},       // daily records dated at their start
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StepDateText(c.first, c.index, c.step_minutes), c.text) << c.index;
  }
}

}  // namespace

}  // namespace statistics_row_coverage_test
