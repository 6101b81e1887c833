// Time step of the radiation correction: night temperature, sub-intervals of the step with the
// sun's position, terrain shadow, irradiation on the slopes and the correction factors.
#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/row_bounds.h"
#include "meteo/radiation_correction.h"

namespace {

// Grids smaller than this are computed on the calling thread: waking the threads costs more than
// the cells, and small grids are computed many times per step.
constexpr long kParallelCells = 16384;

constexpr double kPi = SolarGeometry::kPi;
constexpr double kSolarConstant = 1367;       // W/m2
constexpr double kClearSkyTransmission = 0.86;
constexpr double kLowestSunElevation = 0.017;  // rad; below it no direct irradiation

// The day before and after (model calendar, February of 28 days).
void ShiftDay(int& day, int& month, int days) {
  static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A date without meteorological data (-9999) counts as the nearest month, as in the sun routines.
  month = std::clamp(month, 1, 12);
  if (days > 0) {
    if (++day > kDays[std::clamp(month, 1, 12)]) {
      day = 1;
      month = month % 12 + 1;
    }
  } else if (days < 0) {
    if (--day < 1) {
      month = month == 1 ? 12 : month - 1;
      day = kDays[month];
    }
  }
}

}  // namespace

void expokorrklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (!Store || !ZoneGrid) return;
  long first = 0;
  long last = 0;
  RowRange(first, last);
  // 1. The uncorrected temperature of long steps, also while off.
  if (nightIndex > 0) {
    for (long i = first; i <= last; ++i) {
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (Active(i, j)) NightTemperature[i][j] = (*temperature_)[i][j];
      }
    }
  }
  if (IsOff()) return;
  if (stepCounter < stepsPerComputation) {
    ++stepCounter;
    return;
  }
  stepCounter = 1;
  teilmodellklasse::RunStep(hour, day, month, year);

  horizontalSum = 0;
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      const bool active = Active(i, j);
      if (corrTemperatureIndex > 0) CorrTemperature[i][j] = active ? (*temperature_)[i][j] : nodata;
      if (active) {
        ResultGrid[i][j] = 0;
        IeffMax[i][j] = 0;
      }
    }
  }
  const double t_end_h = static_cast<double>(hour) + min_to_int_end / 60 + TimeShift;
  ComputeStep(static_cast<int>(day), static_cast<int>(month), t_end_h);
  ApplyCorrection();

  ActDate.hour = hour;
  UpdateOutputGrids(resultIndex, 1, 0);
  if (corrTemperatureIndex > 0) UpdateOutputGrids(corrTemperatureIndex, 1, 0);
}

void expokorrklasse::ComputeStep(int day, int month, double t_end_h) {
  const double dt_h = TimeInterval / 60;
  const int n = splittings;
  subIntervalHours = dt_h / n;
  stepEndMark = t_end_h + 0.01;
  subIntervalMid = t_end_h - (1 - 0.5 / n) * dt_h;
  long first = 0;
  long last = 0;
  RowRange(first, last);
  const bool sweeps = (method == 1 || method == 2) && !hruMode_ && ProcessNumber == 0;

  while (subIntervalMid < stepEndMark) {
    // A sub-interval past midnight belongs to the sun of the next day, one before it to the day
    // before.
    int sun_day = day;
    int sun_month = month;
    double mid = subIntervalMid;
    if (mid >= 24) {
      mid -= 24;
      ShiftDay(sun_day, sun_month, 1);
    } else if (mid < 0) {
      mid += 24;
      ShiftDay(sun_day, sun_month, -1);
    }
    double sunrise = 0;
    double sunset = 0;
    SunriseSunset(sun_day, sun_month, sunrise, sunset, Solar.Latitude(), Solar.Longitude());
    const double s = mid - subIntervalHours / 2;
    const double e = mid + subIntervalHours / 2;
    const double w = SubIntervalNightFraction(s, e, sunrise, sunset);
    const double r = std::fmod(sunrise + 24, 24.0);
    const double before = (s <= r && r < e) ? r - s : 0;

    bool night = false;
    double daylight = 0;
    if (w > 0.95) {
      night = true;
    } else {
      daylight = 1 - w;
      night = daylight < 0.05;
    }
    double azimuth = 0;
    double zenith = 0;  // cos z = 1 at night
    double horizontal = 0;
    directNormal = 0;
    if (!night) {
      double elevation = 0;
      SolarPosition(sun_day, sun_month, azimuth, elevation, Solar.Latitude(), Solar.Longitude(),
                    s + before + 0.5 * subIntervalHours * (1 - w));
      zenith = 0.5 * kPi - elevation;
      if (elevation > kLowestSunElevation) {
        directNormal = kSolarConstant * std::pow(kClearSkyTransmission, 0.9 / std::cos(zenith)) * subIntervalHours *
                       daylight;
        horizontal = directNormal * std::cos(zenith);
      }
    }
    horizontalSum += horizontal;

    // The grid is cleared before the rays start: a ray writes cells of many rows.
#pragma omp parallel if ((last - first + 1) * ncols >= kParallelCells)
    {
#pragma omp for schedule(runtime)
      for (long i = first; i <= last; ++i) {
        for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
          if (Active(i, j)) ShadowGrid[i][j] = 0;
        }
      }
      if (!night && sweeps) {
        SweepTerrainShadow(*elevation_, *ZoneGrid, nodata, nrows, ncols, cellsize, azimuth, 0.5 * kPi - zenith,
                           ShadowGrid);
      }
    }
    AccumulateIrradiation(night, azimuth, zenith);
    UpdateOutputGrids(shadowIndex, 1, stepEndMark > subIntervalMid + dt_h * (1.0 / n) ? 1 : 0);
    subIntervalMid += dt_h * (1.0 / n);
  }
}

void expokorrklasse::AccumulateIrradiation(bool night, double azimuth, double zenith) {
  long first = 0;
  long last = 0;
  RowRange(first, last);
  const double beam = directNormal;
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    const double* aspect = (*aspect_)[i];
    const double* slope = (*slope_)[i];
    const double* shadow = ShadowGrid[i];
    const double* sunshine = sunshine_ ? (*sunshine_)[i] : nullptr;
    double* result = ResultGrid[i];
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!Active(i, j)) continue;
      const bool dull = sunshine && sunshine[j] < 0.1;
      const double c = SlopeIrradianceFactor(night, shadow[j] >= 0.5, aspect[j] * kPi / 180, slope[j] * kPi / 180,
                                             azimuth, zenith, dull);
      result[j] += c * beam;
    }
  }
}

void expokorrklasse::ApplyCorrection() {
  long first = 0;
  long last = 0;
  RowRange(first, last);
  const bool correct_temperature = (method == 2 || method == 4) && temperature_ && corrTemperatureIndex > 0;
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    double* result = ResultGrid[i];
    double* ieff = IeffMax[i];
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!Active(i, j)) continue;
      const double sum = result[j];
      ieff[j] = sum;
      const double f = horizontalSum > 0 ? sum / horizontalSum : 0;
      result[j] = f;
      if (correct_temperature) {
        const double a = sunshine_ ? (*sunshine_)[i][j] : 0.5;
        CorrTemperature[i][j] = ExposureCorrectedTemperature((*temperature_)[i][j], f, horizontalSum, tkorrScaling, a);
      }
    }
  }
}
