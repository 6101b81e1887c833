#include "framework/solar_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace solar_geometry_test {

namespace {

constexpr double kPi = SolarGeometry::kPi;

// A site at 50 N, 10 E on central European time (meridian 15 E).
SolarGeometry MidEurope() { return SolarGeometry(50.0, 10.0, 15.0); }

}  // namespace

TEST(SolarGeometry, DayOfYearUsesAFebruaryOf28Days) {
  EXPECT_EQ(SolarGeometry::DayOfYear(1, 1), 1);
  EXPECT_EQ(SolarGeometry::DayOfYear(28, 2), 59);
  EXPECT_EQ(SolarGeometry::DayOfYear(1, 3), 60);
  EXPECT_EQ(SolarGeometry::DayOfYear(1, 7), 182);
  EXPECT_EQ(SolarGeometry::DayOfYear(31, 12), 365);
}

TEST(SolarGeometry, DeclinationAtKnownDays) {
  const SolarGeometry g = MidEurope();
  struct Case {
    int day, month;
    double expected_deg, tolerance_deg;
  } cases[] = {
      {1, 1, -22.981739177332145, 1e-12},  // -23.4 cos(11 / 58.09155423)
      {1, 7, 23.087795629980842, 1e-12},   // N = 182
      {21, 6, 23.4, 0.01},                 // summer solstice
      {21, 12, -23.4, 0.01},               // winter solstice
      {21, 3, 0.0, 1.0},                   // equinoxes, within the accuracy of the cosine fit
      {23, 9, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(g.Declination(c.day, c.month), c.expected_deg, c.tolerance_deg) << c.day << "." << c.month;
  }
}

TEST(SolarGeometry, EquationOfTimeInterpolatesBetweenFirstDaysOfMonths) {
  const SolarGeometry g = MidEurope();
  for (int m = 1; m <= 12; ++m) {
    EXPECT_DOUBLE_EQ(g.EquationOfTime(1, m), SolarGeometry::kEquationOfTimeMin[m] / 60) << "month " << m;
  }
  // 31 December: 1/31 of December's value and 30/31 of January's.
  EXPECT_NEAR(g.EquationOfTime(31, 12), (11.3 / 31 + 30 * -3.2 / 31) / 60, 1e-15);
  // Mid-February lies 14/28 of the way from February's value to March's.
  EXPECT_NEAR(g.EquationOfTime(15, 2), (-13.6 + (-12.6 + 13.6) * 14.0 / 28) / 60, 1e-15);
}

TEST(SolarGeometry, SunriseAndSunsetAtKnownPlaces) {
  struct Case {
    int day, month;
    double lat, lon, meridian, sunrise_h, sunset_h;
  } cases[] = {
      {1, 1, 50.0, 10.0, 15.0, 8.410621040311797, 16.362712293021538},
      {1, 7, 50.0, 10.0, 15.0, 4.356171317247111, 20.42716201608622},
      {1, 7, -33.9, 18.4, 30.0, 7.941374363931967, 17.721958969401367},  // southern winter
      {21, 6, 70.0, 0.0, 0.0, 24.0, 0.0},                                 // polar day
      {21, 12, 70.0, 0.0, 0.0, 24.0, 0.0},                                // polar night
      {21, 12, -70.0, 0.0, 0.0, 24.0, 0.0},                               // southern polar day
  };
  for (const Case& c : cases) {
    const SolarGeometry g(c.lat, c.lon, c.meridian);
    double sunrise = -1, sunset = -1;
    g.SunriseSunset(c.day, c.month, sunrise, sunset, c.lat, c.lon);
    EXPECT_NEAR(sunrise, c.sunrise_h, 1e-12) << c.day << "." << c.month << " lat " << c.lat;
    EXPECT_NEAR(sunset, c.sunset_h, 1e-12) << c.day << "." << c.month << " lat " << c.lat;
  }
}

TEST(SolarGeometry, EquatorHasTwelveHourDaysCentredOnSolarNoon) {
  // Latitude 0: six and eighteen hours solar time exactly, then shifted to the clock.
  const SolarGeometry g(0.0, 10.0, 15.0);
  for (int month : {3, 6, 9, 12}) {
    double sunrise = 0, sunset = 0;
    g.SunriseSunset(21, month, sunrise, sunset, 0.0, 10.0);
    const double shift_h = (15.0 - 10.0) / 15 - g.EquationOfTime(21, month);
    EXPECT_DOUBLE_EQ(sunrise, 6 + shift_h);
    EXPECT_DOUBLE_EQ(sunset, 18 + shift_h);
  }
}

TEST(SolarGeometry, SunriseAndSunsetAreSymmetricAroundSolarNoonAndMeetTheHorizon) {
  const SolarGeometry g = MidEurope();
  for (int month = 1; month <= 12; ++month) {
    double sunrise = 0, sunset = 0;
    g.SunriseSunset(10, month, sunrise, sunset, 50.0, 10.0);
    const double solar_noon_h = 12 + (15.0 - 10.0) / 15 - g.EquationOfTime(10, month);
    EXPECT_NEAR((sunrise + sunset) / 2, solar_noon_h, 1e-12) << "month " << month;
    // The elevation formula puts the sun on the horizon at both times.
    EXPECT_NEAR(g.SolarElevation(10, month, 50.0, 10.0, sunrise), 0.0, 1e-6) << "month " << month;
    EXPECT_NEAR(g.SolarElevation(10, month, 50.0, 10.0, sunset), 0.0, 1e-6) << "month " << month;
  }
}

TEST(SolarGeometry, ElevationAtSolarNoonAndMidnight) {
  const SolarGeometry g = MidEurope();
  for (int month : {1, 4, 7, 10}) {
    const double delta = g.Declination(5, month);
    const double noon_h = 12 + (15.0 - 10.0) / 15 - g.EquationOfTime(5, month);
    EXPECT_NEAR(g.SolarElevation(5, month, 50.0, 10.0, noon_h), 90 - std::fabs(50.0 - delta), 1e-9);
    // Below the horizon the depth of the sun is given, never a negative value (acos counts from
    // the true pi, the conversion to degrees uses the truncated one: 3e-8 degrees apart).
    EXPECT_NEAR(g.SolarElevation(5, month, 50.0, 10.0, noon_h + 12), 90 - (50.0 + delta), 1e-7);
  }
}

TEST(SolarGeometry, PositionAgainstReferenceValues) {
  struct Case {
    int day, month;
    double lat, lon, hour, meridian, azimuth_rad, elevation_rad, elevation_deg;
  } cases[] = {
      {1, 7, 50.0, 10.0, 15.0, 15.0, 4.242727818511401, 0.8619506823437852, 49.38613625599199},
      {1, 1, 50.0, 10.0, 9.0, 15.0, 2.3443282347663033, 0.07499304850213862, 4.296785172799105},
      {1, 1, 50.0, 10.0, 1.0, 15.0, 0.31930352779635457, -1.0827474461332893, 62.03685895365254},
      {15, 10, -33.9, 18.4, 16.5, 30.0, 4.882623020713343, 0.5375909999674471, 30.801695408134854},
  };
  for (const Case& c : cases) {
    const SolarGeometry g(c.lat, c.lon, c.meridian);
    double azimuth = 0, elevation = 0;
    g.SolarPosition(c.day, c.month, azimuth, elevation, c.lat, c.lon, c.hour);
    EXPECT_NEAR(azimuth, c.azimuth_rad, 1e-13) << c.day << "." << c.month << " " << c.hour << " h";
    EXPECT_NEAR(elevation, c.elevation_rad, 1e-13) << c.day << "." << c.month << " " << c.hour << " h";
    EXPECT_NEAR(g.SolarElevation(c.day, c.month, c.lat, c.lon, c.hour), c.elevation_deg, 1e-11);
  }
}

TEST(SolarGeometry, AzimuthIsMirroredAroundSolarNoon) {
  const SolarGeometry g = MidEurope();
  const double noon_h = 12 + (15.0 - 10.0) / 15 - g.EquationOfTime(5, 5);
  double az_noon = 0, el_noon = 0, az_am = 0, el_am = 0, az_pm = 0, el_pm = 0;
  g.SolarPosition(5, 5, az_noon, el_noon, 50.0, 10.0, noon_h);
  g.SolarPosition(5, 5, az_am, el_am, 50.0, 10.0, noon_h - 3);
  g.SolarPosition(5, 5, az_pm, el_pm, 50.0, 10.0, noon_h + 3);
  EXPECT_NEAR(az_noon, 3.14159265359, 1e-6);  // due south
  EXPECT_GT(az_am, 0.0);                      // east of south in the morning
  EXPECT_LT(az_am, kPi);
  EXPECT_NEAR(az_am + az_pm, 6.28318530718, 1e-9);
  EXPECT_NEAR(el_am, el_pm, 1e-9);
  EXPECT_GT(el_noon, el_am);
}

TEST(SolarGeometry, SunAtTheZenithAndDueNorthAtSolarNoon) {
  // Solar noon on the meridian of the clock; the latitude equals the declination.
  const SolarGeometry g(0.0, 0.0, 0.0);
  const double noon_h = 12 - g.EquationOfTime(1, 1);
  const double delta = g.Declination(1, 1);
  double azimuth = 0, elevation = 0;
  g.SolarPosition(1, 1, azimuth, elevation, delta, 0.0, noon_h);
  EXPECT_EQ(azimuth, 3.14159265359);
  EXPECT_NEAR(elevation, kPi / 2, 1e-12);

  // Ten degrees south of the sun at noon the sun stands due north.
  const double delta_april = g.Declination(1, 4);
  g.SolarPosition(1, 4, azimuth, elevation, delta_april - 10, 0.0, 12 - g.EquationOfTime(1, 4));
  EXPECT_EQ(azimuth, 0.0);
  EXPECT_NEAR(elevation, (90 - 10) * kPi / 180, 1e-9);
}

TEST(SolarGeometry, CosIncidence) {
  const SolarGeometry g = MidEurope();
  double azimuth = 0, elevation = 0;
  g.SolarPosition(1, 7, azimuth, elevation, 50.0, 10.0, 15.0);
  const double zenith = kPi / 2 - elevation;
  // A flat cell: the incidence angle is the zenith angle whatever the aspect.
  EXPECT_DOUBLE_EQ(g.CosIncidence(1.234, 0.0, azimuth, zenith), std::cos(zenith));
  EXPECT_NEAR(g.CosIncidence(1.234, 0.0, azimuth, zenith), std::sin(elevation), 1e-9);
  // A slope facing the sun at right angles.
  EXPECT_NEAR(g.CosIncidence(azimuth, zenith, azimuth, zenith), 1.0, 1e-15);
  // Opposite aspects with equal angles: cos 2z.
  EXPECT_NEAR(g.CosIncidence(0.0, 0.3, kPi, 0.3), std::cos(0.6), 1e-9);
}

TEST(SolarGeometry, SplitStepIntoNightAndDaylight) {
  struct Case {
    const char* what;
    double sunrise, sunset, hour, interval_min, min_to_int_end_h;
    double before, after, night, daylight;
    int flag;
  } cases[] = {
      {"daily step ending at 24", 6, 18, 24, 1440, 0, 6, 6, 0.5, 0.5, 0},
      {"hourly step 2-3 at night", 6, 18, 3, 60, 0, 0, 1, 1, 0, 1},
      {"hourly step 10-11 by day", 6, 18, 11, 60, 0, 0, 0, 0, 1, 0},
      {"step holding sunrise", 6.25, 18, 7, 60, 0, 0.25, 0, 0.25, 0.75, 0},
      {"step holding sunset", 6, 18.5, 19, 60, 0, 0, 0.5, 0.5, 0.5, 0},
      {"step end shifted by min_to_int_end", 6.25, 18, 6, 60, 1, 0.25, 0, 0.25, 0.75, 0},
      {"mostly night counts as night", 6.97, 18, 7, 60, 0, 0.97, 0, 1, 0, 1},
      {"sunrise and sunset wrapped into 0..24", -18, 42, 24, 1440, 0, 6, 6, 0.5, 0.5, 0},
      {"daylight over midnight, step in the night", 22, 10, 13, 60, 0, 0, 1, 1, 0, 1},
      {"daylight over midnight, step by day", 22, 10, 24, 60, 0, 0, 0, 0, 1, 0},
      {"polar day or night counts as daylight", 24, 0, 3, 60, 0, 0, 0, 0, 1, 0},
      {"two-day step: the last 24 hours count", 6, 18, 24, 2880, 0, 6, 6, 0.5, 0.5, 0},
  };
  for (const Case& c : cases) {
    const DaylightSplit s = SolarGeometry::SplitStep(c.sunrise, c.sunset, c.hour, c.interval_min, c.min_to_int_end_h);
    EXPECT_NEAR(s.night_before_sunrise_h, c.before, 1e-12) << c.what;
    EXPECT_NEAR(s.night_after_sunset_h, c.after, 1e-12) << c.what;
    EXPECT_NEAR(s.night_fraction, c.night, 1e-12) << c.what;
    EXPECT_NEAR(s.daylight_fraction, c.daylight, 1e-12) << c.what;
    EXPECT_EQ(s.night_flag, c.flag) << c.what;
  }
}

TEST(SolarGeometry, DaylightFractionOfTheStoredSite) {
  SolarGeometry g(0.0, 10.0, 15.0);
  // At the equator a day step is half night, half day.
  EXPECT_EQ(g.DaylightFraction(24, 21, 3, 1440, 0), 0);
  EXPECT_NEAR(g.Daylight().night_fraction, 0.5, 1e-12);
  EXPECT_NEAR(g.Daylight().daylight_fraction, 0.5, 1e-12);
  EXPECT_GE(g.Daylight().sunrise_h, 0.0);
  EXPECT_LT(g.Daylight().sunset_h, 24.0);
  // An hour before midnight is night.
  EXPECT_EQ(g.DaylightFraction(23, 21, 3, 60, 0), 1);
  EXPECT_EQ(g.Daylight().daylight_fraction, 0.0);
}

}  // namespace solar_geometry_test
