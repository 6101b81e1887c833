#pragma once

// Position of the sun for a site: declination, equation of time, elevation, azimuth, the incidence
// on a sloped cell, sunrise and sunset, and the split of a time step into daylight and night.
// Dates use the model calendar with a February of 28 days; hours are local clock hours.
// Held by the submodel frame, which hands it the date and length of the current step.

// Daylight and night of one time step.
struct DaylightSplit {
  double sunrise_h = 0;               // local hours 0..24
  double sunset_h = 0;                // local hours 0..24
  double night_before_sunrise_h = 0;  // hours of the step before sunrise
  double night_after_sunset_h = 0;    // hours of the step after sunset
  double night_fraction = 0;          // of the step
  double daylight_fraction = 0;       // of the step
  int night_flag = 0;                 // 1: the step counts as night
};

class SolarGeometry {
 public:
  static constexpr double kPi = 3.141592653;
  static constexpr double kDegreesPerRadian = 57.29577952383886;  // 180/kPi
  // Equation of time in minutes at the first day of each month; entry 0 repeats December and
  // entry 13 repeats January.
  static constexpr double kEquationOfTimeMin[14] = {11.3, -3.2, -13.6, -12.6, -4.2, 2.8, 2.5,
                                                    -3.5, -6.3, -0.3,  10.0,  16.4,  11.3, -3.2};
  static constexpr int kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

  SolarGeometry() = default;
  // Site in degrees: latitude, longitude and the reference meridian of the local clock time.
  SolarGeometry(double latitude_deg, double longitude_deg, double meridian_deg);

  void SetLocation(double latitude_deg, double longitude_deg, double meridian_deg);
  double Latitude() const { return latitude_deg_; }
  double Longitude() const { return longitude_deg_; }
  double Meridian() const { return meridian_deg_; }

  // Day of the year with a February of 28 days; a month outside 1..12 counts as the nearest one.
  static int DayOfYear(int day, int month);
  // Solar declination in degrees.
  double Declination(int day, int month) const;
  // Equation of time in hours, linear between the values of the first days of two months.
  double EquationOfTime(int day, int month) const;
  // Solar elevation in degrees for a clock hour; below the horizon the depth of the sun (never
  // negative).
  double SolarElevation(int day, int month, double latitude_deg, double longitude_deg, double hour) const;
  // Azimuth (radians from north over east, 0..2pi) and elevation (radians, negative below the
  // horizon) for a clock hour.
  void SolarPosition(int day, int month, double& azimuth_rad, double& elevation_rad, double latitude_deg,
                     double longitude_deg, double hour) const;
  // Cosine of the angle between two directions given by azimuth and zenith angle (radians).
  double CosIncidence(double azimuth1_rad, double zenith1_rad, double azimuth2_rad, double zenith2_rad) const;
  // Sunrise and sunset in local clock hours; polar day and polar night both give 24 and 0.
  void SunriseSunset(int day, int month, double& sunrise_h, double& sunset_h, double latitude_deg,
                     double longitude_deg) const;
  // Splits the step ending at hour + min_to_int_end_h of the given day at the site into night and
  // daylight; keeps the result (Daylight()) and returns the night flag.
  int DaylightFraction(double hour, int day, int month, double interval_min, double min_to_int_end_h);

  // The split of a step for a given sunrise and sunset (local hours, any value; taken modulo 24).
  static DaylightSplit SplitStep(double sunrise_h, double sunset_h, double hour, double interval_min,
                                 double min_to_int_end_h);

  const DaylightSplit& Daylight() const { return daylight_; }

 private:
  double latitude_deg_ = 0;
  double longitude_deg_ = 0;
  double meridian_deg_ = 0;
  DaylightSplit daylight_;
};
