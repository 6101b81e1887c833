// Thaw depth of permafrost in one cell: alpha * sqrt(snow-free days), refreezing under a lasting
// snow cover, and the root depth of the top layer capped by the thawed ground.
#include <gtest/gtest.h>

#include <cmath>

#include "snow/permafrost_thaw.h"

namespace permafrost_thaw_test {

namespace {

TEST(PermafrostThaw, ThawDepthFollowsTheSnowFreeDays) {
  const snow::PermafrostParameters daily{10, 5, 1};
  const struct {
    const char* name;
    double pack_mm, free_days, cover_days, thaw_m, root_m;
    double expect_free, expect_cover, expect_thaw, expect_root;
  } cases[] = {
      // 0.5 * sqrt(4) after the fourth snow-free day.
      {"fourth bare day", 0, 3, 0, 0.8, 2, 4, 0, 1, 1},
      // Exactly Max_SWE_SnowFree still counts as snow-free; the snow-cover days restart.
      {"pack at the limit", 5, 0, 7, 0.2, 2, 1, 0, 0.5, 0.5},
      // Snow cover below Min_Snow_Age_Refreeze days keeps the thaw depth.
      {"short cover", 6, 9, 3, 1.5, 2, 9, 4, 1.5, 1.5},
      // Reaching it freezes the ground back to the surface.
      {"long cover", 6, 9, 9, 1.5, 2, 0, 10, 0, 0},
      // Roots never grow back deeper than they were.
      {"shallow roots", 0, 15, 0, 0, 0.4, 16, 0, 2, 0.4},
  };
  for (const auto& c : cases) {
    double free_days = c.free_days, cover_days = c.cover_days, thaw = c.thaw_m, root = c.root_m;
    snow::UpdatePermafrost(daily, c.pack_mm, 0.5, {free_days, cover_days, thaw, root});
    EXPECT_DOUBLE_EQ(free_days, c.expect_free) << c.name;
    EXPECT_DOUBLE_EQ(cover_days, c.expect_cover) << c.name;
    EXPECT_DOUBLE_EQ(thaw, c.expect_thaw) << c.name;
    EXPECT_DOUBLE_EQ(root, c.expect_root) << c.name;
  }
}

TEST(PermafrostThaw, HourlyStepsCountDaysInFractions) {
  const snow::PermafrostParameters hourly{2, 5, 24};
  double free_days = 0, cover_days = 0, thaw = 0, root = 3;
  for (int h = 0; h < 96; ++h) snow::UpdatePermafrost(hourly, 0, 0.5, {free_days, cover_days, thaw, root});
  EXPECT_NEAR(free_days, 4, 1e-12);
  EXPECT_NEAR(thaw, 1, 1e-12);
  // 47 hours of snow are not yet 2 days; the 48th refreezes.
  for (int h = 0; h < 47; ++h) snow::UpdatePermafrost(hourly, 50, 0.5, {free_days, cover_days, thaw, root});
  EXPECT_NEAR(thaw, 1, 1e-12);
  snow::UpdatePermafrost(hourly, 50, 0.5, {free_days, cover_days, thaw, root});
  EXPECT_EQ(thaw, 0);
  EXPECT_EQ(root, 0);
}

}  // namespace

}  // namespace permafrost_thaw_test
