// The work of one cell and of one ray of the radiation correction: night share of a sub-interval,
// irradiation factor of a slope, exposure-corrected temperature and the terrain shadow sweep.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "meteo/radiation_correction.h"

double SubIntervalNightFraction(double start_h, double end_h, double sunrise_h, double sunset_h) {
  const double s = start_h;
  const double e = end_h;
  const double length_h = e - s;
  const double r = std::fmod(sunrise_h + 24, 24.0);
  const double u = std::fmod(sunset_h + 24, 24.0);
  const double before = (s <= r && r < e) ? r - s : 0;
  double after = 0;
  if (u > r) {
    if (u > e && e > r) {
      after = 0;
    } else if (u > s && u < e) {
      after = e - u;
    } else {
      after = length_h;
    }
  } else {
    if (u > e) {
      after = 0;
    } else if (u > s) {
      after = e - u;
    } else if (e < r) {
      after = length_h;
    } else {
      after = 0;
    }
  }
  double w = (before + after) / length_h;
  if (w > 1) w -= 1;
  return w;
}

double SlopeIrradianceFactor(bool night, bool shaded, double aspect_rad, double slope_rad, double azimuth_rad,
                             double zenith_rad, bool dull) {
  const SlopeAngles slope{std::cos(slope_rad), std::sin(slope_rad), aspect_rad};
  const SunAngles sun{azimuth_rad, std::cos(zenith_rad), std::sin(zenith_rad)};
  return SlopeIrradianceFactor(night, shaded, slope, sun, dull);
}

double SlopeIrradianceFactor(bool night, bool shaded, const SlopeAngles& slope, const SunAngles& sun, bool dull) {
  const double cos_z = night ? 1.0 : sun.cos_zenith;
  double c = 0;
  if (!night && !shaded) {
    c = slope.cos_slope * sun.cos_zenith +
        slope.sin_slope * sun.sin_zenith * std::cos(sun.azimuth_rad - slope.aspect_rad);
    if (c <= 0) {
      c = 0;
    } else if (dull) {
      c = cos_z;
    }
  }
  return std::min(c, 5 * cos_z);
}

double ExposureCorrectedTemperature(double t_degc, double f, double horizontal_sum, double k, double a) {
  if (f > 0.2) return t_degc + std::log(f) * k * a;
  // ln(0.2) = -1.6094: shade and north slopes are as cold as a factor of 0.2 makes them.
  return horizontal_sum > 0 ? t_degc - 1.6094 * k * a : t_degc;
}

void SweepTerrainShadow(const Matrix& elevation, const Matrix& zone, double nodata, int nrows, int ncols,
                        double cellsize, double azimuth_rad, double elevation_rad, Matrix& shadow) {
  if (nrows < 1 || ncols < 1) return;
  // Rays go away from the sun; row 1 is the northern row, column 1 the western column.
  int row_step = 1;
  int column_step = 1;
  if (azimuth_rad <= 1.570796326795) {
    row_step = 1;
    column_step = -1;
  } else if (azimuth_rad <= 3.14159265359) {
    row_step = -1;
    column_step = -1;
  } else if (azimuth_rad <= 4.7123889803850005) {
    row_step = -1;
    column_step = 1;
  }
  const int start_row = row_step > 0 ? 1 : nrows;
  const int start_column = column_step < 0 ? ncols : 1;

  const double sin_a = std::sin(azimuth_rad);
  const double cos_a = std::cos(azimuth_rad);
  const bool rows_major = std::fabs(cos_a) > 0.707106781;
  long major_count = 0;  // M
  long minor_count = 0;  // m
  double drop = 0;       // m of ray height per major step
  if (rows_major) {
    major_count = nrows;
    minor_count = static_cast<long>(std::trunc(major_count * std::fabs(sin_a / cos_a)));
    drop = std::fabs(cellsize / cos_a) * std::tan(elevation_rad);
  } else {
    major_count = ncols;
    minor_count = static_cast<long>(std::trunc(major_count * std::fabs(cos_a / sin_a)));
    drop = std::fabs(cellsize / sin_a) * std::tan(elevation_rad);
  }

  const auto inside = [&](long i, long j) { return i >= 1 && i <= nrows && j >= 1 && j <= ncols; };
  // The rays, taken one after the other from the edge opposite the start row towards it and a
  // later ray overwriting an earlier one, leave in every cell the value of the last ray through it.
  // All rays share one pattern of minor steps, so that ray is known without marching the others:
  // each ray writes only the cells it is the last through, and the rays run in any order, on any
  // thread, with the same result.
  //  - Rows major: the rays from the start row cover their cells last. A ray from the start column
  //    (another row) is last through a cell when its next step is a minor one; otherwise the ray
  //    one row nearer the start row, or the start row's ray, passes that cell later.
  //  - Columns major: the rays from the start column (other rows) are the only ones through their
  //    cells. A ray from the start row is last through a cell when it started in the start column
  //    or when its next step is a minor one; otherwise the start row's ray from the next column
  //    towards the start column passes that cell later.
  const auto march = [&](long i, long j, bool owns_every_cell) {
    double height = elevation[i][j];
    long q = -(major_count / 2);
    while (inside(i, j)) {
      height -= drop;
      if (rows_major) {
        i += row_step;
      } else {
        j += column_step;
      }
      q += minor_count;
      if (q >= 0) {
        q -= major_count;
        if (rows_major) {
          j += column_step;
        } else {
          i += row_step;
        }
      }
      if (inside(i, j) && zone[i][j] != nodata) {
        const bool last_ray = owns_every_cell || q + minor_count >= 0;
        if (height > elevation[i][j]) {
          if (last_ray) shadow[i][j] = 1;
        } else {
          if (last_ray) shadow[i][j] = 0;
          height = elevation[i][j];
        }
      }
    }
  };

  // Rays 0 .. nrows - 2 start in the start column (the rows but the start row, from the far edge),
  // the others in the start row.
  const long side_rays = nrows - 1;
  const long rays = side_rays + ncols;
  // Neighbouring rays write neighbouring cells of the same rows: handed out one by one, two threads
  // would write into one cache line at every step and take it from each other. Runs of 16 rays keep
  // most lines with one thread; rays differ in length, so the runs are still handed out as
  // threads become free.
#pragma omp for schedule(dynamic, 16)
  for (long t = 0; t < rays; ++t) {
    if (t < side_rays) {
      const long r = row_step > 0 ? nrows - t : 1 + t;
      march(r, start_column, !rows_major);
    } else {
      const long c = t - side_rays + 1;
      march(start_row, c, rows_major || c == start_column);
    }
  }
}
