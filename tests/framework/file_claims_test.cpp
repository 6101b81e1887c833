// Which names a grid's dated and period names take: every letter of the date a digit, a dated name
// also with the "_NNN" of a date written again.
#include "framework/file_claims.h"

#include <gtest/gtest.h>

namespace file_claims_test {

namespace {

TEST(FileClaims, PatternMeetsTheNamesItTakes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool meets;
  } cases[] = {
      {"precipitation_YYMM.sum", "precipitation_0001.sum", true},
      {"precipitation_YYMM.sum", "precipitation_YYMM.sum", false},  // patterns meet patterns only when equal
      {"precipitation_YYMM.sum", "precipitation_0001.mit", false},
      {"precipitation_YYMM.sum", "precipitation_00a1.sum", false},
      {"precipitation_YYMM.sum", "precip_0001.sum", false},
      {"precipitation_YY00.mit", "precipitation_0100.mit", true},
      {"precipitation_YY00.mit", "precipitation_0101.mit", false},
      {"snow_YYYYMMDD.HHH", "snow_20000105.024", true},
      {"snow_YYYYMMDD.HHH", "snow_20000105.024_001", true},
      {"snow_YYYYMMDD.HHH", "snow_20000105.024_x", false},
      {"etp_00YY_vegper.sum", "etp_0000_vegper.sum", true},
      {"etp_YYMM.DDs", "etp_0001.05s", true},
      {"precipitation.tab", "precipitation.tab", false},  // no pattern at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileClaims::PatternMeets(c.pattern, c.name), c.meets) << c.pattern << " / " << c.name;
  }
}

}  // namespace

}  // namespace file_claims_test
