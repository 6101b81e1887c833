#pragma once

#include "framework/matrix.h"
#include "meteo/lookup_stations.h"
#include "meteo/regression_coefficients.h"
#include "meteo/station_view.h"

class StationGeometry;

// The interpolation methods of a meteorological interpolator: the value of each method at one
// cell and at an arbitrary point. Every operation reads its inputs and the settings and returns
// a value; nothing is written, so the cell loop may call them from many threads at once.
//
// N is the station nodata bound: a value is valid when it is not below -N, and a missing value
// is -N-1.
class InterpolationMethods {
 public:
  struct Settings {
    int method = 1;               // 1 to 12
    double nodata = 9999;         // station nodata bound N
    double gridNodata = -9999;    // nodata value of the model grids
    double idwWeight = 2;         // exponent of the inverse distance weighting
    double maxDistance = 1e30;    // search radius as held: m, or m2 when idwWeight is exactly 2
    double idwFraction = 0;       // share of the inverse distance weighting in methods 3 and 11
    double anisotropyRatio = 1;   // b/a of the anisotropy ellipse, as left by the geometry set-up
    double lapseRate = 0;         // per m (method 12)
    double inversionHeight = -9999;      // m (method 12)
    double fixedUpperLapseRate = -9999;  // per m, above the inversion (method 12)
    bool pType = false;                  // method 12: no value at the nearest station gives none
    double scaling = 1;
    double limitValue1 = -1e300;  // results below it become limitValue2
    double limitValue2 = -1e300;
    double limitValue3 = 1e300;  // results above it become limitValue4
    double limitValue4 = 1e300;
  };

  // What the cell loop knows of one cell.
  struct Cell {
    double x = 0;  // CoordX, m
    double y = 0;  // CoordY, m
    double frameX = 0;  // coordinate of the distance-based methods (rotated when anisotropic), m
    double frameY = 0;
    double elevation = 0;  // m
    LookupStations lookup{0, 0, 0, 0};  // methods 5 and 6
    double current = 0;       // result grid value before the step: spline value (7, 8), grid read (9)
    double secondSpline = 0;  // method 8: value of the second spline grid
  };

  struct CellResult {
    double value = 0;
    // False: the cell keeps its value of the previous step and is not post-processed (methods 2
    // and 10 without regression) or holds the grid read (method 9).
    bool computed = true;
    // The inverse distance weighting of methods 1, 3 and 11 found no station within the radius.
    bool noStationInRadius = false;
  };

  explicit InterpolationMethods(const Settings& settings);

  const Settings& GetSettings() const { return settings_; }
  double Missing() const { return missing_; }
  bool IsValid(double value) const { return value >= -settings_.nodata; }
  // floor(1000 * idwWeight): 2000 and 1000 select the weightings without a power function.
  int WeightCode() const { return weightCode; }

  // Inverse distance weighting of the stations' values at (x, y) in plain coordinates.
  double IdwIsotropic(const StationView& stations, double x, double y) const;
  // The same in the anisotropy frame, x differences stretched by the ratio.
  double IdwAnisotropic(const StationView& stations, double x, double y) const;
  // IdwAnisotropic below a ratio of 1, else IdwIsotropic; (x, y) in the frame of the method.
  double Idw(const StationView& stations, double x, double y) const;
  // Value of the nearest valid station (the higher index of equally near ones).
  double ThiessenValue(const StationView& stations, double x, double y) const;
  // Nearest valid station (the lower index of equally near ones) moved to elevation z (m) with
  // lapse (per m) below the inversion height and upper_lapse above it; an inversion height of
  // -9998 or less uses lapse throughout.
  double ThiessenLapseRateValue(const StationView& first, double x, double y, double z, double lapse,
                                double inversion, double upper_lapse) const;
  // Method 12 at (x, y, z) with the settings' lapse rates.
  double ThiessenLapseRateCell(const StationView& first, double x, double y, double z) const;
  // Bilinear interpolation between the four look-up stations of a cell at (x, y) in the frame.
  double BilinearValue(const StationView& stations, const LookupStations& lookup, double x, double y) const;
  // The three-segment elevation regression at elevation z (m), with plane terms at (x, y).
  double RegressionValue(const RegressionCoefficients& regression, double x, double y, double z) const;

  // The value of the settings' method at a cell. second: the second station file (methods 6, 8).
  CellResult CellValue(const Cell& cell, const StationView& first, const StationView& second,
                       const RegressionCoefficients& regression) const;

  // The value of the method at the point (x, y, z), before scaling and limits. The geometry gives
  // the frame, the containing cell and its look-up stations; elevation and result are the
  // elevation model and the result grid of the interpolator.
  double PointValue(double x, double y, double z, const StationView& first, const StationView& second,
                    const RegressionCoefficients& regression, const StationGeometry& geometry,
                    const Matrix& elevation, const Matrix& result) const;

  // Scaling and limits of a computed value; a missing value stays missing.
  double ScaleAndLimit(double value) const;
  // Scaling and limits of any value, the missing marker included (the cell loop's rule).
  double ScaleAndLimitAny(double value) const;
  // Which limit replaced a scaled value (lines 14 to 17 of the section).
  enum class Limit { kNone, kBelow, kAbove };
  // The same, telling which limit replaced the value.
  double ScaleAndLimitAny(double value, Limit& applied) const;

 private:
  double Combine(double regression_value, double idw_value) const;

  Settings settings_;
  double missing_;
  int weightCode;
};
