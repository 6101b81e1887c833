// Elevation regression with inversion fitted to the station values of one step.
#include "meteo/station_regression_fit.h"

#include <cmath>

namespace {

// A determinant this small against the product of the diagonal sums means the stations lie on one
// line in plan: the plane is undetermined.
constexpr double kCollinearRatio = 1e-10;
// A line denominator this small against the sum of squared altitudes means all stations of the
// group stand at one altitude.
constexpr double kFlatRatio = 1e-12;

}  // namespace

void StationRegressionFit::Group::Add(double z, double v) {
  if (n == 0) {
    zmin = zmax = z;
  } else {
    if (z < zmin) zmin = z;
    if (z > zmax) zmax = z;
  }
  ++n;
  sz += z;
  sv += v;
  szz += z * z;
  svz += v * z;
}

void StationRegressionFit::Group::ReduceToMean() {
  const double mz = sz / n;
  const double mv = sv / n;
  sz = mz;
  sv = mv;
  szz = mz * mz;
  svz = mz * mv;
  n = 1;
}

double StationRegressionFit::Determinant3(const double (&r1)[4], const double (&r2)[4], const double (&r3)[4]) {
  return r1[1] * r2[2] * r3[3] + r2[1] * r3[2] * r1[3] + r3[1] * r1[2] * r2[3] - r1[3] * r2[2] * r3[1] -
         r2[3] * r3[2] * r1[1] - r1[2] * r3[3] * r2[1];
}

RegressionCoefficients StationRegressionFit::Fit(const Stations& s) const {
  const double N = settings_.nodata;
  const double missing = -N - 1;
  const double L = settings_.lowerInversion;
  const double U = settings_.upperInversion;
  const double C = settings_.clusterRange;
  auto counts = [&](int i) { return s.value[i] > -N; };

  // 1. Lower (altitude up to L) and upper group.
  Group g1, g2;
  for (int i = 1; i <= s.count; ++i) {
    if (!counts(i)) continue;
    (s.altitude[i] > L ? g2 : g1).Add(s.altitude[i], s.value[i]);
  }

  // 2. The altitudes next to L among all stations; a station exactly at L is neither.
  double z_above = 1e9;
  double z_below = -1e8;
  for (int i = 1; i <= s.count; ++i) {
    const double z = s.altitude[i];
    if (z > L && z < z_above) z_above = z;
    if (z < L && z > z_below) z_below = z;
  }

  // 3. The stations next to L may join the other group as well.
  for (int i = 1; i <= s.count; ++i) {
    if (!counts(i)) continue;
    const double z = s.altitude[i];
    if (z == z_below && (settings_.overlap > 0 || g2.n == 1)) g2.Add(z, s.value[i]);
    if (z == z_above && (settings_.overlap > 0 || g1.n == 1)) g1.Add(z, s.value[i]);
  }

  // 4. A group spanning less than C becomes one point.
  if (g1.n > 1 && g1.zmax - g1.zmin < C) {
    g1.ReduceToMean();
    g1.zmin = g1.sz;
  }
  if (g2.n > 1 && g2.zmax - g2.zmin < C) {
    g2.ReduceToMean();
    g2.zmax = g2.sz;
  }

  // 5. Two single points: one point when they lie within C, else one line through both.
  if (g1.n == 1 && g2.n == 1) {
    if (g2.zmax - g1.zmin < C) {
      g2.Clear();
    } else {
      g1.sz += g2.sz;
      g1.sv += g2.sv;
      g1.szz += g2.szz;
      g1.svz += g2.svz;
      g1.n = 2;
      g2 = g1;
    }
  }

  RegressionCoefficients r;
  if (g1.n == 0 && g2.n == 0) {
    // No counting station: the regression is missing.
    for (int k = 0; k < 4; ++k) r.a[k] = r.b[k] = missing;
    r.zlow = r.zup = missing;
    r.c0 = r.cx = r.cy = missing;
    return r;
  }

  // 6. Least-squares lines. A group whose stations all stand at one altitude gets the constant
  // of their mean value rather than a line through a zero denominator.
  auto line = [&](const Group& g, double& a, double& b) {
    a = b = missing;
    if (g.n <= 1) return;
    const double den = g.szz - g.sz * g.sz / g.n;
    if (!(std::fabs(den) > kFlatRatio * std::fabs(g.szz))) {
      a = g.sv / g.n;
      b = 0;
      return;
    }
    b = (g.svz - g.sz * g.sv / g.n) / den;
    a = (g.sv - b * g.sz) / g.n;
  };
  line(g1, r.a[1], r.b[1]);
  line(g2, r.a[2], r.b[2]);

  // 7. Groups without a line of their own.
  if (g1.n == 0 && g2.n == 1) {
    r.a[1] = r.a[2] = g2.sv;
    r.b[1] = r.b[2] = 0;
  } else if (g1.n == 0) {
    r.a[1] = r.a[2];
    r.b[1] = r.b[2];
  } else if (g1.n == 1 && g2.n == 0) {
    r.a[1] = r.a[2] = g1.sv;
    r.b[1] = r.b[2] = 0;
  } else if (g1.n == 1) {
    // The lower line runs through the single lower point and meets the upper line at L; a point
    // at L itself fixes no slope, and the lower line continues the upper one.
    const double zs = g1.sz;
    const double vs = g1.sv;
    if (L - zs != 0) {
      r.b[1] = (L * r.b[2] + r.a[2] - vs) / (L - zs);
      r.a[1] = L * (r.b[2] - r.b[1]) + r.a[2];
    } else {
      r.a[1] = r.a[2];
      r.b[1] = r.b[2];
    }
  } else if (g2.n == 0) {
    r.a[2] = r.a[1];
    r.b[2] = r.b[1];
  } else if (g2.n == 1) {
    const double zs = g2.sz;
    const double vs = g2.sv;
    if (L - zs != 0) {
      r.b[2] = (L * r.b[1] + r.a[1] - vs) / (L - zs);
      r.a[2] = L * (r.b[1] - r.b[2]) + r.a[1];
    } else {
      r.a[2] = r.a[1];
      r.b[2] = r.b[1];
    }
  }

  // 8. Segment bounds: the crossing of the lines when it lies near the inversion band, else three
  // segments across L..U.
  r.zup = (r.a[2] <= -N || r.b[2] == r.b[1]) ? L : (r.a[2] - r.a[1]) / (r.b[1] - r.b[2]);
  r.zlow = 0;
  bool two_segments = true;
  if (r.zup < L - settings_.tolerance || r.zup > U + settings_.tolerance) {
    r.zup = U;
    r.zlow = L;
    if (L > 0) {
      two_segments = false;
      r.a[3] = r.a[2];
      r.b[3] = r.b[2];
      if (U - L != 0) {
        r.b[2] = (r.b[3] * U + r.a[3] - r.a[1] - L * r.b[1]) / (U - L);
        r.a[2] = L * (r.b[1] - r.b[2]) + r.a[1];
      } else {
        // A band of no width: the middle segment (at L only) continues the lower line.
        r.a[2] = r.a[1];
        r.b[2] = r.b[1];
      }
    }
  }
  if (two_segments) {
    r.a[3] = r.a[2];
    r.b[3] = r.b[2];
    r.a[2] = r.a[1];
    r.b[2] = r.b[1];
    r.b[1] = 0;
  }

  // 9. A fixed upper lapse rate turns the upper segment about its value at zup.
  const double lambda = settings_.upperLapseRate;
  if (lambda > -9998) {
    r.a[3] = r.b[3] * r.zup + r.a[3] - lambda * r.zup;
    r.b[3] = lambda;
  }

  // 10. Plane of the residuals.
  FitPlane(s, r);
  return r;
}

void StationRegressionFit::FitPlane(const Stations& s, RegressionCoefficients& r) const {
  const double N = settings_.nodata;
  r.c0 = r.cx = r.cy = -N - 1;
  auto segment_value = [&](double z) {
    const int k = z < r.zlow ? 1 : (z <= r.zup ? 2 : 3);
    return r.a[k] + r.b[k] * z;
  };

  // The sums are taken about the mean station position: the same least-squares plane as from the
  // raw sums, without losing the digits of coordinates of several hundred kilometres.
  int n = 0;
  double mx = 0, my = 0;
  for (int i = 1; i <= s.count; ++i) {
    if (!(s.value[i] > -N)) continue;
    ++n;
    mx += s.x[i];
    my += s.y[i];
  }
  if (n <= 3) return;
  mx /= n;
  my /= n;
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sr = 0, sxr = 0, syr = 0;
  for (int i = 1; i <= s.count; ++i) {
    if (!(s.value[i] > -N)) continue;
    const double x = s.x[i] - mx;
    const double y = s.y[i] - my;
    const double res = r.a[1] + (s.value[i] - segment_value(s.altitude[i]));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
    sr += res;
    sxr += x * res;
    syr += y * res;
  }
  const double dn = n;
  const double row1[4] = {0, dn, sx, sy};
  const double row2[4] = {0, sx, sxx, sxy};
  const double row3[4] = {0, sy, sxy, syy};
  const double d = Determinant3(row1, row2, row3);
  // Stations on one line in plan: no plane.
  if (!(std::fabs(d) > kCollinearRatio * dn * sxx * syy)) return;
  const double rr[4] = {0, sr, sxr, syr};
  const double cx = Determinant3(row1, rr, row3) / d;
  const double cy = Determinant3(row1, row2, rr) / d;
  const double c0 = (sr - cx * sx - cy * sy) / dn;
  // Back to the plain coordinates.
  r.cx = cx;
  r.cy = cy;
  r.c0 = c0 - cx * mx - cy * my;
}
