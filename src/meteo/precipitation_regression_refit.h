#pragma once

#include <functional>

// Refit of the elevation regression of precipitation after the undercatch correction: each
// segment is sampled at about eleven elevations, the corrected values factor(z) * (a + b z) are
// taken there, and a least-squares line through them replaces the segment. The middle segment is
// then joined to its neighbours again.
class PrecipitationRegressionRefit {
 public:
  // The regression as the interpolator hands it over (index 0 of a and b unused).
  struct Segments {
    double zlow = 0;  // m
    double zup = 0;   // m
    double a[4] = {0, 0, 0, 0};
    double b[4] = {0, 0, 0, 0};  // per m
  };

  // maximum_elevation_m: top of the elevation model; nodata: N of the precipitation interpolator.
  PrecipitationRegressionRefit(double maximum_elevation_m, double nodata)
      : maximumElevation_(maximum_elevation_m), nodata_(nodata) {}

  // Refits r in place; factor(z) is the undercatch factor at elevation z (m). A regression whose
  // a[1] is below -N stays as it is.
  void Refit(Segments& r, const std::function<double(double)>& factor) const;

  // Least-squares line through the corrected values of segment s sampled at z0, z0 + h, ... while
  // more(z); a segment with fewer than two samples keeps its coefficients.
  static void RefitSegment(Segments& r, int s, double z0, double h, const std::function<bool(double)>& more,
                           const std::function<double(double)>& factor);

 private:
  double maximumElevation_;
  double nodata_;
};
