// Refit of the precipitation regression segments after the undercatch correction.
#include "meteo/precipitation_regression_refit.h"

#include <cmath>

void PrecipitationRegressionRefit::RefitSegment(Segments& r, int s, double z0, double h,
                                                const std::function<bool(double)>& more,
                                                const std::function<double(double)>& factor) {
  // A step of no length (or none at all) would sample for ever.
  if (!(h > 0)) return;
  double n = 0, sz = 0, sy = 0, szz = 0, szy = 0;
  for (double z = z0; more(z); z += h) {
    const double y = factor(z) * (r.a[s] + r.b[s] * z);
    n += 1;
    sz += z;
    sy += y;
    szz += z * z;
    szy += z * y;
  }
  const double den = szz * n - sz * sz;
  if (n < 2 || den == 0) return;
  r.b[s] = (szy * n - sz * sy) / den;
  r.a[s] = (sy - r.b[s] * sz) / n;
}

void PrecipitationRegressionRefit::Refit(Segments& r, const std::function<double(double)>& factor) const {
  if (r.a[1] < -nodata_) return;
  const double top = maximumElevation_;
  if (r.zlow > 0 && r.b[1] != 0) {
    const double zlow = r.zlow;
    RefitSegment(r, 1, 0, zlow / 10, [zlow](double z) { return z <= zlow; }, factor);
  } else if (r.zup > 0) {
    const double zup = r.zup;
    RefitSegment(r, 2, 0, zup / 10, [zup](double z) { return z <= zup; }, factor);
  }
  if (r.b[3] != 0 && r.zup < top) {
    const double zup = r.zup;
    // Up to the top of the elevation model, and at least to twice zup.
    RefitSegment(r, 3, zup, (top - zup) / 10, [top, zup](double z) { return z <= top || z <= 2 * zup; }, factor);
  }
  if (r.zlow > 0) {
    // The middle segment joins segment 1 at zlow and segment 3 at zup (a band of no width keeps it).
    if (r.zup != r.zlow) {
      r.b[2] = ((r.b[3] * r.zup + r.a[3]) - (r.zlow * r.b[1] + r.a[1])) / (r.zup - r.zlow);
      r.a[2] = (r.b[1] - r.b[2]) * r.zlow + r.a[1];
    }
  } else if (std::fabs(r.b[3] - r.b[2]) > 0.0001) {
    r.zup = (r.a[2] - r.a[3]) / (r.b[3] - r.b[2]);
  }
}
