#include "framework/solar_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

int ClampMonth(int month) { return std::clamp(month, 1, 12); }

// Degrees to radians with the truncated pi of the sun routines.
double Radians(double degrees) { return degrees * SolarGeometry::kPi / 180; }

}  // namespace

SolarGeometry::SolarGeometry(double latitude_deg, double longitude_deg, double meridian_deg)
    : latitude_deg_(latitude_deg), longitude_deg_(longitude_deg), meridian_deg_(meridian_deg) {}

void SolarGeometry::SetLocation(double latitude_deg, double longitude_deg, double meridian_deg) {
  latitude_deg_ = latitude_deg;
  longitude_deg_ = longitude_deg;
  meridian_deg_ = meridian_deg;
}

int SolarGeometry::DayOfYear(int day, int month) {
  const int m = ClampMonth(month);
  int n = day;
  for (int i = 1; i < m; ++i) n += kDaysPerMonth[i];
  return n;
}

double SolarGeometry::Declination(int day, int month) const {
  const int n = DayOfYear(day, month);
  return -23.4 * std::cos((n + 10) / 58.09155423);
}

double SolarGeometry::EquationOfTime(int day, int month) const {
  const int m = ClampMonth(month);
  const double days = kDaysPerMonth[m];
  return (days - day + 1) / days * kEquationOfTimeMin[m] / 60 +
         (day - 1) / days * kEquationOfTimeMin[m + 1] / 60;
}

double SolarGeometry::SolarElevation(int day, int month, double latitude_deg, double longitude_deg,
                                     double hour) const {
  const double declination = Declination(day, month);
  const double true_solar_time_h = hour - (meridian_deg_ - longitude_deg) / 15 + EquationOfTime(day, month);
  const double hour_angle_deg = (12 - true_solar_time_h) * 15;
  double x = std::sin(Radians(latitude_deg)) * std::sin(Radians(declination)) +
             std::cos(Radians(latitude_deg)) * std::cos(Radians(declination)) * std::cos(Radians(hour_angle_deg));
  // Rounding may carry x just past +-1 with the sun at the zenith or nadir.
  x = std::clamp(x, -1.0, 1.0);
  const double zenith_deg = std::acos(x) * 180 / kPi;
  return x >= 0 ? 90 - zenith_deg : zenith_deg - 90;
}

void SolarGeometry::SolarPosition(int day, int month, double& azimuth_rad, double& elevation_rad,
                                  double latitude_deg, double longitude_deg, double hour) const {
  const double phi = Radians(std::fmod(latitude_deg, 360.0));
  const double lambda_deg = std::fmod(longitude_deg, 360.0);
  const double delta = Radians(Declination(day, month));
  const double t = std::fmod(EquationOfTime(day, month) + hour - (meridian_deg_ - lambda_deg) / 15 + 24, 24.0);
  const double omega = (12 - t) / 12 * kPi;

  double cos_z = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(omega);
  cos_z = std::clamp(cos_z, -1.0, 1.0);
  const double sin_z = std::sqrt(1 - cos_z * cos_z);
  elevation_rad = kPi / 2 - std::acos(cos_z);

  // With the sun at the zenith (sin Z = 0) the azimuth is taken as south; a cosine rounded to 1 or
  // beyond is due north.
  azimuth_rad = 3.14159265359;
  if (sin_z > 0) {
    const double c = (std::cos(phi) * std::sin(delta) - std::sin(phi) * std::cos(delta) * std::cos(omega)) / sin_z;
    if (c >= 1) {
      azimuth_rad = 0;
    } else if (c > -1) {
      azimuth_rad = std::acos(c);
    }
  }
  if (t > 12) azimuth_rad = 6.28318530718 - azimuth_rad;
}

double SolarGeometry::CosIncidence(double azimuth1_rad, double zenith1_rad, double azimuth2_rad,
                                   double zenith2_rad) const {
  return std::cos(zenith1_rad) * std::cos(zenith2_rad) +
         std::sin(zenith1_rad) * std::sin(zenith2_rad) * std::cos(azimuth2_rad - azimuth1_rad);
}

void SolarGeometry::SunriseSunset(int day, int month, double& sunrise_h, double& sunset_h, double latitude_deg,
                                  double longitude_deg) const {
  const double phi = Radians(std::fmod(latitude_deg, 360.0));
  const double lambda_deg = std::fmod(longitude_deg, 360.0);
  const double delta = Radians(Declination(day, month));
  const double x = (std::sin(phi) / std::cos(phi)) * (std::sin(delta) / std::cos(delta));
  if (std::fabs(x) > 1) {
    // Polar day or polar night.
    sunrise_h = 24;
    sunset_h = 0;
    return;
  }
  if (x == 0) {
    sunrise_h = 6;
    sunset_h = 18;
  } else {
    sunrise_h = (12 / kPi) * std::acos(x);
    sunset_h = 24 - (12 / kPi) * std::acos(x);
  }
  // Solar time to local clock time.
  const double equation_of_time_h = EquationOfTime(day, month);
  sunrise_h = sunrise_h + (meridian_deg_ - lambda_deg) / 15 - equation_of_time_h;
  sunset_h = sunset_h + (meridian_deg_ - lambda_deg) / 15 - equation_of_time_h;
}

DaylightSplit SolarGeometry::SplitStep(double sunrise_h, double sunset_h, double hour, double interval_min,
                                       double min_to_int_end_h) {
  DaylightSplit split;
  const double r = std::fmod(sunrise_h + 24, 24.0);
  const double s = std::fmod(sunset_h + 24, 24.0);
  split.sunrise_h = r;
  split.sunset_h = s;

  const double step_h = interval_min / 60;
  const double e = hour + min_to_int_end_h;
  const double b = interval_min <= 1440 ? e - step_h : e - 24;

  split.night_before_sunrise_h = (b <= r && r < e) ? r - b : 0;

  double after = 0;
  if (s > r) {
    if (r < e && e < s) {
      after = 0;
    } else if (b < s && s < e) {
      after = e - s;
    } else {
      after = step_h;
    }
  } else {
    if (e < s) {
      after = 0;
    } else if (b < s) {
      after = e - s;
    } else if (e < r) {
      after = step_h;
    } else {
      after = 0;
    }
  }
  split.night_after_sunset_h = after;

  const double length_h = interval_min > 1440 ? 24 : step_h;
  double w = (split.night_before_sunrise_h + split.night_after_sunset_h) / length_h;
  if (w > 1) w = w - 1;
  if (w > 0.95) {
    split.night_fraction = 1;
    split.daylight_fraction = 0;
    split.night_flag = 1;
  } else {
    split.night_fraction = w;
    split.daylight_fraction = 1 - w;
    split.night_flag = (1 - w < 0.05) ? 1 : 0;
  }
  return split;
}

int SolarGeometry::DaylightFraction(double hour, int day, int month, double interval_min,
                                    double min_to_int_end_h) {
  double sunrise_h = 0;
  double sunset_h = 0;
  SunriseSunset(day, month, sunrise_h, sunset_h, latitude_deg_, longitude_deg_);
  daylight_ = SplitStep(sunrise_h, sunset_h, hour, interval_min, min_to_int_end_h);
  return daylight_.night_flag;
}
