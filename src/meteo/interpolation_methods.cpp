// Values of the interpolation methods at a cell and at a point.
#include "meteo/interpolation_methods.h"

#include <algorithm>
#include <cmath>

#include "meteo/station_geometry.h"

namespace {

// Weighting of one station by its squared distance d2 (m2) from the point.
enum class Weighting {
  InverseSquare,  // 1/d2, radius compared with d2
  Inverse,        // 1/d
  Power,          // d^-p
};

// Weighted mean of the valid station values; missing when no station has a weight.
template <Weighting W, bool Stretch>
double InverseDistanceMean(const StationView& s, std::span<const double> xs, std::span<const double> ys, double x,
                           double y, double ratio, double radius, double power, double bound, double missing) {
  double sum_w = 0;
  double sum_wv = 0;
  const double* sx = xs.data();
  const double* sy = ys.data();
  const double* values = s.value.data();
  for (int i = 1; i <= s.count; ++i) {
    const double v = values[i];
    if (v < -bound) continue;
    double dx = sx[i] - x;
    if constexpr (Stretch) dx *= ratio;
    const double dy = sy[i] - y;
    double d2 = dx * dx + dy * dy;
    double w;
    if constexpr (W == Weighting::InverseSquare) {
      // A station on the point counts as one at distance 1.
      if (d2 == 0) d2 = 1;
      if (d2 > radius) continue;
      w = 1 / d2;
    } else if constexpr (W == Weighting::Inverse) {
      if (d2 == 0) d2 = 1;
      const double d = std::sqrt(d2);
      if (d > radius) continue;
      w = 1 / d;
    } else {
      if (!(d2 > 0)) d2 = 1;
      const double d = std::sqrt(d2);
      if (!(d <= radius)) continue;
      w = std::pow(d, -power);
    }
    if (w > 0) {
      sum_w += w;
      sum_wv += w * v;
    }
  }
  return sum_w > 0 ? sum_wv / sum_w : missing;
}

template <bool Stretch>
double InverseDistance(int weight_code, const StationView& s, std::span<const double> xs, std::span<const double> ys,
                       double x, double y, const InterpolationMethods::Settings& p, double missing) {
  switch (weight_code) {
    case 2000:
      return InverseDistanceMean<Weighting::InverseSquare, Stretch>(s, xs, ys, x, y, p.anisotropyRatio,
                                                                    p.maxDistance, p.idwWeight, p.nodata, missing);
    case 1000:
      return InverseDistanceMean<Weighting::Inverse, Stretch>(s, xs, ys, x, y, p.anisotropyRatio, p.maxDistance,
                                                              p.idwWeight, p.nodata, missing);
    default:
      return InverseDistanceMean<Weighting::Power, Stretch>(s, xs, ys, x, y, p.anisotropyRatio, p.maxDistance,
                                                            p.idwWeight, p.nodata, missing);
  }
}

// Value of a grid at a cell, the row and column clamped to the grid's storage.
double GridValue(const Matrix& grid, long row, long column, double fallback) {
  if (grid.Empty()) return fallback;
  row = std::clamp(row, grid.FirstRow(), grid.LastRow());
  column = std::clamp(column, 1L, grid.LastColumn());
  return grid[row][column];
}

}  // namespace

InterpolationMethods::InterpolationMethods(const Settings& settings)
    : settings_(settings),
      missing_(-settings.nodata - 1),
      weightCode(static_cast<int>(std::floor(settings.idwWeight * 1000))) {}

double InterpolationMethods::IdwIsotropic(const StationView& stations, double x, double y) const {
  return InverseDistance<false>(weightCode, stations, stations.x, stations.y, x, y, settings_, missing_);
}

double InterpolationMethods::IdwAnisotropic(const StationView& stations, double x, double y) const {
  return InverseDistance<true>(weightCode, stations, stations.rotatedX, stations.rotatedY, x, y, settings_,
                               missing_);
}

double InterpolationMethods::Idw(const StationView& stations, double x, double y) const {
  return settings_.anisotropyRatio < 1 ? IdwAnisotropic(stations, x, y) : IdwIsotropic(stations, x, y);
}

double InterpolationMethods::ThiessenValue(const StationView& stations, double x, double y) const {
  double best = 1e20;
  double result = missing_;
  for (int i = 1; i <= stations.count; ++i) {
    const double v = stations.value[i];
    if (v < -settings_.nodata) continue;
    const double dx = stations.x[i] - x;
    const double dy = stations.y[i] - y;
    const double d2 = dx * dx + dy * dy;
    if (d2 <= best) {
      best = d2;
      result = v;
    }
  }
  return result;
}

double InterpolationMethods::ThiessenLapseRateValue(const StationView& first, double x, double y, double z,
                                                    double lapse, double inversion, double upper_lapse) const {
  double best = 1e20;
  double result = missing_;
  for (int i = 1; i <= first.count; ++i) {
    const double v = first.value[i];
    if (v < -settings_.nodata) continue;
    const double dx = first.x[i] - x;
    const double dy = first.y[i] - y;
    const double d2 = dx * dx + dy * dy;
    if (!(d2 < best)) continue;
    best = d2;
    const double h = first.altitude[i];
    if (settings_.pType && v == 0) {
      result = 0;
    } else if (inversion <= -9998) {
      result = v + (z - h) * lapse;
    } else if (h > inversion) {
      result = z <= inversion ? v + (inversion - h) * upper_lapse + (z - inversion) * lapse
                              : v + (z - h) * upper_lapse;
    } else {
      result = z > inversion ? v + (inversion - h) * lapse + (z - inversion) * upper_lapse : v + (z - h) * lapse;
    }
  }
  return result;
}

double InterpolationMethods::ThiessenLapseRateCell(const StationView& first, double x, double y, double z) const {
  if (settings_.fixedUpperLapseRate > -9998)
    return ThiessenLapseRateValue(first, x, y, z, settings_.lapseRate, settings_.inversionHeight,
                                  settings_.fixedUpperLapseRate);
  return ThiessenLapseRateValue(first, x, y, z, settings_.lapseRate, -9999, -9999);
}

double InterpolationMethods::BilinearValue(const StationView& stations, const LookupStations& lookup, double x,
                                           double y) const {
  int s[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = lookup[k];
    if (s[k] < 1 || s[k] > stations.count || stations.value[s[k]] < -settings_.nodata) s[k] = 0;
  }
  if (s[0] == s[1] && s[1] == s[2] && s[2] == s[3]) {
    return s[0] != 0 ? stations.value[s[0]] : IdwAnisotropic(stations, x, y);
  }
  if (s[0] == 0 || s[1] == 0 || s[2] == 0 || s[3] == 0) return IdwAnisotropic(stations, x, y);

  const auto& X = stations.rotatedX;
  const auto& Y = stations.rotatedY;
  const auto& v = stations.value;
  const double ex = X[s[0]] - X[s[1]];
  const double ey = Y[s[2]] - Y[s[1]];
  if (ex == 0 || ey == 0) return IdwAnisotropic(stations, x, y);
  // Fractions from the upper left station; outside 0..1 they extrapolate.
  const double tx = (x - X[s[1]]) / ex;
  const double ty = (y - Y[s[1]]) / ey;
  return (1 - tx) * (1 - ty) * v[s[1]] + tx * (1 - ty) * v[s[0]] + (1 - tx) * ty * v[s[2]] + tx * ty * v[s[3]];
}

double InterpolationMethods::RegressionValue(const RegressionCoefficients& r, double x, double y, double z) const {
  if (r.a[1] < -settings_.nodata) return missing_;
  const int segment = z > r.zup ? 3 : (z < r.zlow ? 1 : 2);
  const double g = settings_.gridNodata;
  if (r.c0 >= -settings_.nodata && x != g && y != g) {
    // The plane takes the place of the first intercept; the segments keep their offsets to it.
    return r.c0 + r.cx * x + r.cy * y + (r.a[segment] - r.a[1]) + r.b[segment] * z;
  }
  return r.a[segment] + r.b[segment] * z;
}

double InterpolationMethods::Combine(double regression_value, double idw_value) const {
  const bool r_valid = IsValid(regression_value);
  if (r_valid && IsValid(idw_value))
    return (1 - settings_.idwFraction) * regression_value + settings_.idwFraction * idw_value;
  return r_valid ? regression_value : idw_value;
}

InterpolationMethods::CellResult InterpolationMethods::CellValue(const Cell& cell, const StationView& first,
                                                                 const StationView& second,
                                                                 const RegressionCoefficients& regression) const {
  CellResult r;
  const double g = settings_.gridNodata;
  switch (settings_.method) {
    case 1:
      r.value = Idw(first, cell.frameX, cell.frameY);
      r.noStationInRadius = !IsValid(r.value);
      break;
    case 2:
    case 10:
      if (regression.a[1] < -settings_.nodata) {
        r.value = cell.current;
        r.computed = false;
      } else {
        r.value = RegressionValue(regression, cell.x, cell.y, cell.elevation);
      }
      break;
    case 3:
    case 11: {
      const double idw = Idw(first, cell.frameX, cell.frameY);
      r.noStationInRadius = !IsValid(idw);
      r.value = regression.a[1] < -settings_.nodata
                    ? idw
                    : Combine(RegressionValue(regression, cell.x, cell.y, cell.elevation), idw);
      break;
    }
    case 4:
      r.value = ThiessenValue(first, cell.x, cell.y);
      break;
    case 5:
      r.value = BilinearValue(first, cell.lookup, cell.frameX, cell.frameY);
      break;
    case 6: {
      // Residuals plus elevation times gradients; missing when either is.
      const double residual = BilinearValue(first, cell.lookup, cell.frameX, cell.frameY);
      const double gradient = BilinearValue(second, cell.lookup, cell.frameX, cell.frameY);
      r.value = IsValid(residual) && IsValid(gradient) ? residual + cell.elevation * gradient : missing_;
      break;
    }
    case 7:
      r.value = cell.current == g ? Idw(first, cell.frameX, cell.frameY) : cell.current;
      break;
    case 8:
      r.value = cell.current == g || cell.secondSpline == g ? Idw(first, cell.frameX, cell.frameY)
                                                             : cell.elevation * cell.secondSpline + cell.current;
      break;
    case 9:
      r.value = cell.current;
      r.computed = false;
      break;
    case 12:
      r.value = ThiessenLapseRateCell(first, cell.x, cell.y, cell.elevation);
      break;
    default:
      r.value = missing_;
      break;
  }
  return r;
}

double InterpolationMethods::PointValue(double x, double y, double z, const StationView& first,
                                        const StationView& second, const RegressionCoefficients& regression,
                                        const StationGeometry& geometry, const Matrix& elevation,
                                        const Matrix& result) const {
  const double g = settings_.gridNodata;
  const bool anisotropic = settings_.anisotropyRatio < 1;
  double fx = x;
  double fy = y;
  if (anisotropic && x != g && y != g) geometry.Frame().Rotate(x, y, fx, fy);
  long row = 1;
  long column = 1;
  geometry.ContainingCell(x, y, row, column);

  auto idw = [&] { return anisotropic ? IdwAnisotropic(first, fx, fy) : IdwIsotropic(first, x, y); };
  switch (settings_.method) {
    case 1:
      return idw();
    case 2:
    case 10:
      return RegressionValue(regression, x, y, z);
    case 3:
    case 11:
      return Combine(RegressionValue(regression, x, y, z), idw());
    case 4:
      return ThiessenValue(first, x, y);
    case 5:
      return BilinearValue(first, geometry.Lookup(1, row, column), fx, fy);
    case 6: {
      const LookupStations lookup = geometry.Lookup(1, row, column);
      const double residual = BilinearValue(first, lookup, fx, fy);
      const double gradient = BilinearValue(second, lookup, fx, fy);
      if (!IsValid(residual) || !IsValid(gradient)) return missing_;
      return residual + gradient * GridValue(elevation, row, column, 0);
    }
    case 7:
    case 8: {
      // Nearest station to the containing cell's centre, or to the point where that cell has no
      // coordinates.
      double cx = GridValue(geometry.PlainCoordX(), row, column, g);
      double cy = GridValue(geometry.PlainCoordY(), row, column, g);
      if (cx == g || cy == g) {
        cx = x;
        cy = y;
      }
      return ThiessenValue(first, cx, cy);
    }
    case 12:
      return ThiessenLapseRateCell(first, x, y, z);
    default:
      return GridValue(result, row, column, missing_);
  }
}

double InterpolationMethods::ScaleAndLimit(double value) const {
  if (!IsValid(value)) return value;
  return ScaleAndLimitAny(value);
}

double InterpolationMethods::ScaleAndLimitAny(double value) const {
  Limit applied;
  return ScaleAndLimitAny(value, applied);
}

double InterpolationMethods::ScaleAndLimitAny(double value, Limit& applied) const {
  value *= settings_.scaling;
  applied = Limit::kNone;
  if (value < settings_.limitValue1) {
    value = settings_.limitValue2;
    applied = Limit::kBelow;
  } else if (value > settings_.limitValue3) {
    value = settings_.limitValue4;
    applied = Limit::kAbove;
  }
  return value;
}
