#include "setup/soil_value_ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace soil_value_ranges_test {

namespace {

// The bounds of each range: the values on the accepted side pass, those on the other side name
// the value.
TEST(SoilValueRanges, BoundsOfEachRange) {
  const SoilHorizonValues loam{0.43, 0.078, 1e-5, 3.6, 1.56, 0.5};
  const struct {
    const char* what;
    SoilHorizonValues values;
    const char* refused;  // start of the text, "" when accepted
  } cases[] = {
      {"a loam", loam, ""},
      {"saturation at 1", {1, 0, 1e-5, 3.6, 1.56, 0.5}, ""},
      {"n just above 1", {0.43, 0.078, 1e-5, 3.6, 1.0001, 0.5}, ""},
      {"no pores", {0, 0, 1e-5, 3.6, 1.56, 0.5}, "theta_sat = 0 lies outside 0 .. 1"},
      {"saturation above 1", {1.01, 0.078, 1e-5, 3.6, 1.56, 0.5}, "theta_sat = 1.01 lies outside 0 .. 1"},
      {"saturation not a number", {std::nan(""), 0.078, 1e-5, 3.6, 1.56, 0.5}, "theta_sat = nan"},
      {"residual above saturation", {0.3, 0.35, 1e-5, 3.6, 1.56, 0.5}, "theta_res = 0.35 is not below theta_sat"},
      {"infinite conductivity", {0.43, 0.078, INFINITY, 3.6, 1.56, 0.5}, "ksat = inf is not greater than 0"},
      {"alpha 0", {0.43, 0.078, 1e-5, 0, 1.56, 0.5}, "alpha = 0 is not greater than 0"},
      {"n of 1", {0.43, 0.078, 1e-5, 3.6, 1, 0.5}, "Par_n = 1 is not greater than 1"},
      {"negative thickness", {0.43, 0.078, 1e-5, 3.6, 1.56, -0.5}, "thickness = -0.5 is not greater than 0"},
  };
  for (const auto& c : cases) {
    const std::string refused = SoilValueOutOfRange(c.values);
    if (std::string(c.refused).empty()) {
      EXPECT_EQ(refused, "") << c.what;
    } else {
      EXPECT_TRUE(refused.starts_with(c.refused)) << c.what << ": " << refused;
    }
  }
}

}  // namespace

}  // namespace soil_value_ranges_test
