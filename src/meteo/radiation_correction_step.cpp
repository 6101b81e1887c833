// Time step of the radiation correction: night temperature, sub-intervals of the step with the
// sun's position, terrain shadow, irradiation on the slopes and the correction factors.
#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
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
  // The uncorrected temperature of long steps is copied also while off or between computing steps.
  bool compute = false;
  if (!IsOff()) {
    if (stepCounter < stepsPerComputation) {
      ++stepCounter;
    } else {
      stepCounter = 1;
      compute = true;
    }
  }
  if (!compute && nightIndex == 0) return;
  if (compute) {
    teilmodellklasse::RunStep(hour, day, month, year);
    const double t_end_h = static_cast<double>(hour) + min_to_int_end / 60 + TimeShift;
    PlanSubIntervals(static_cast<int>(day), static_cast<int>(month), t_end_h);
  }
  long first = 0;
  long last = 0;
  RowRange(first, last);
  const bool parallel = (last - first + 1) * ncols >= kParallelCells;
  // One region for the whole step: waking sleeping threads costs more than a sub-interval's cells
  // on many machines. A shadow grid that goes to an output is handed over after every sub-interval,
  // and the output pass has regions of its own: then each sub-interval has its region.
  const bool shadow_output = compute && ShadowGridOutput();
  // The rows themselves are sized by the threads that fill them (StartPass): 12 MB on a 500 x 500
  // grid, whose fresh pages took the first step's master a while.
  if (compute && SlopeRows.size() != static_cast<std::size_t>(last + 1)) {
    SlopeRows.assign(static_cast<std::size_t>(last + 1), {});
    ActiveRows.assign(static_cast<std::size_t>(last + 1), {});
  }
#pragma omp parallel if (parallel)
  {
    StartPass(first, last, compute);
    if (compute && !shadow_output) {
      // A night sub-interval adds 0 to every cell and leaves the shadow grid clear (the pass before
      // it cleared it): it is passed over.
      for (std::size_t k = 0; k < subIntervals_.size(); ++k) {
        if (!subIntervals_[k].night) SubIntervalPass(first, last, k, k + 1 < subIntervals_.size());
      }
      ApplyCorrection(first, last);
    }
  }
  if (!compute) return;
  if (shadow_output) {
    for (std::size_t k = 0; k < subIntervals_.size(); ++k) {
#pragma omp parallel if (parallel)
      {
        if (k > 0) ClearShadow(first, last);
        SubIntervalPass(first, last, k, false);
      }
      UpdateOutputGrids(shadowIndex, 1, subIntervals_[k].aggregateOnly);
    }
#pragma omp parallel if (parallel)
    ApplyCorrection(first, last);
  }

  ActDate.hour = hour;
  UpdateOutputGrids(resultIndex, 1, 0);
  if (corrTemperatureIndex > 0) UpdateOutputGrids(corrTemperatureIndex, 1, 0);
}

bool expokorrklasse::ShadowGridOutput() const {
  if (shadowIndex < 1 || shadowIndex > GridStore::kRefusedIndex) return false;
  const GridEntry& e = (*Store)[shadowIndex];
  // The entries that UpdateOutputGrids passes over without any work.
  return e.Data && (e.WriteMode != 0 || e.TensDigit != 0 || e.ThousandsDigit != 0 || e.Buffer2Flag != 0 ||
                    e.Buffer3Flag != 0);
}

void expokorrklasse::PlanSubIntervals(int day, int month, double t_end_h) {
  const double dt_h = TimeInterval / 60;
  const int n = splittings;
  subIntervalHours = dt_h / n;
  stepEndMark = t_end_h + 0.01;
  subIntervalMid = t_end_h - (1 - 0.5 / n) * dt_h;
  horizontalSum = 0;
  subIntervals_.clear();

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

    SubInterval sub;
    double daylight = 0;
    if (w > 0.95) {
      sub.night = true;
    } else {
      daylight = 1 - w;
      sub.night = daylight < 0.05;
    }
    double horizontal = 0;
    directNormal = 0;
    if (!sub.night) {
      double elevation = 0;
      SolarPosition(sun_day, sun_month, sub.azimuth, elevation, Solar.Latitude(), Solar.Longitude(),
                    s + before + 0.5 * subIntervalHours * (1 - w));
      sub.zenith = 0.5 * kPi - elevation;
      if (elevation > kLowestSunElevation) {
        directNormal = kSolarConstant * std::pow(kClearSkyTransmission, 0.9 / std::cos(sub.zenith)) *
                       subIntervalHours * daylight;
        horizontal = directNormal * std::cos(sub.zenith);
      }
    }
    horizontalSum += horizontal;
    sub.beam = directNormal;
    sub.aggregateOnly = stepEndMark > subIntervalMid + dt_h * (1.0 / n) ? 1 : 0;
    subIntervals_.push_back(sub);
    subIntervalMid += dt_h * (1.0 / n);
  }
}

void expokorrklasse::StartPass(long first, long last, bool compute) {
  const bool night_copy = nightIndex > 0;
  const bool corr_temperature = compute && corrTemperatureIndex > 0;
#pragma omp for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    if (compute && SlopeRows[static_cast<std::size_t>(i)].size() != static_cast<std::size_t>(ncols + 1)) {
      SlopeRows[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(ncols + 1));
      ActiveRows[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(ncols + 1));
    }
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      const bool active = Active(i, j);
      if (night_copy && active) NightTemperature[i][j] = (*temperature_)[i][j];
      if (!compute) continue;
      ActiveRows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = active ? 1 : 0;
      if (corr_temperature) CorrTemperature[i][j] = active ? (*temperature_)[i][j] : nodata;
      if (active) {
        SlopeAngles& slope = SlopeRows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        const double slope_rad = (*slope_)[i][j] * kPi / 180;
        slope = {std::cos(slope_rad), std::sin(slope_rad), (*aspect_)[i][j] * kPi / 180};
        ResultGrid[i][j] = 0;
        IeffMax[i][j] = 0;
        // The shadow grid is cleared before the rays start: a ray writes cells of many rows.
        ShadowGrid[i][j] = 0;
      }
    }
  }
}

void expokorrklasse::ClearShadow(long first, long last) {
#pragma omp for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    const std::uint8_t* active = ActiveRows[static_cast<std::size_t>(i)].data();
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (active[j] != 0) ShadowGrid[i][j] = 0;
    }
  }
}

void expokorrklasse::SubIntervalPass(long first, long last, std::size_t k, bool clear_after) {
  const SubInterval& sub = subIntervals_[k];
  const bool sweeps = (method == 1 || method == 2) && !hruMode_ && ProcessNumber == 0;
  if (!sub.night && sweeps) {
    SweepTerrainShadow(*elevation_, *ZoneGrid, nodata, nrows, ncols, cellsize, sub.azimuth, 0.5 * kPi - sub.zenith,
                       ShadowGrid);
  }
  const SunAngles sun{sub.azimuth, std::cos(sub.zenith), std::sin(sub.zenith)};
  // A row's shadow is read and then cleared for the next sub-interval by the same thread; the
  // loop's closing barrier keeps the next rays out until every row is done.
#pragma omp for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    const SlopeAngles* slope = SlopeRows[static_cast<std::size_t>(i)].data();
    double* shadow = ShadowGrid[i];
    const double* sunshine = sunshine_ ? (*sunshine_)[i] : nullptr;
    double* result = ResultGrid[i];
    const std::uint8_t* active = ActiveRows[static_cast<std::size_t>(i)].data();
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (active[j] == 0) continue;
      const bool dull = sunshine && sunshine[j] < 0.1;
      const double c = SlopeIrradianceFactor(sub.night, shadow[j] >= 0.5, slope[j], sun, dull);
      result[j] += c * sub.beam;
      if (clear_after) shadow[j] = 0;
    }
  }
}

void expokorrklasse::ApplyCorrection(long first, long last) {
  const bool correct_temperature = (method == 2 || method == 4) && temperature_ && corrTemperatureIndex > 0;
#pragma omp for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    double* result = ResultGrid[i];
    double* ieff = IeffMax[i];
    const std::uint8_t* active = ActiveRows[static_cast<std::size_t>(i)].data();
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (active[j] == 0) continue;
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
