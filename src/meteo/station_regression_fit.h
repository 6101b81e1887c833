#pragma once

#include <span>

#include "meteo/regression_coefficients.h"

// The elevation regression of methods 10 and 11, fitted anew to the station values of every step:
// the stations are split at the lower inversion height L into a lower and an upper group, a
// least-squares line is fitted to each (with rules for groups of one point, clusters and the
// stations next to L), the lines are joined where they cross near the inversion band or by a
// middle segment across it, and a plane in x and y is fitted to what the segments leave
// unexplained. The result has the form of a regression-file record (RegressionCoefficients).
class StationRegressionFit {
 public:
  struct Settings {
    double lowerInversion = 0;     // L, m
    double upperInversion = 0;     // U, m
    double tolerance = 0;          // T, m: how far outside L..U the crossing may lie
    int overlap = 0;               // above 0: the stations next to L join the other group too
    double clusterRange = 0;       // C, m: a group spanning less becomes one point
    double upperLapseRate = -9999; // fixed slope of the upper segment per m; not used at -9998 or below
    double nodata = 9999;          // N: a station counts when its value is above -N
  };

  // The stations of one file, indices 1..count (index 0 unused).
  struct Stations {
    int count = 0;
    std::span<const double> altitude;  // m
    std::span<const double> x;         // m
    std::span<const double> y;         // m
    std::span<const double> value;
  };

  explicit StationRegressionFit(const Settings& settings) : settings_(settings) {}

  // The regression of the station values. A coefficient that cannot be determined is -N-1; an
  // a[1] of -N-1 (no counting station) marks the regression as missing, a c0 of -N-1 a regression
  // without plane terms (three or fewer stations, or stations on one line in plan).
  RegressionCoefficients Fit(const Stations& stations) const;

  // Determinant of the 3 x 3 matrix with these rows (rule of Sarrus); each row holds its numbers
  // at indices 1 to 3.
  static double Determinant3(const double (&row1)[4], const double (&row2)[4], const double (&row3)[4]);

 private:
  // Sums of one group of stations: z altitude (m), v value.
  struct Group {
    int n = 0;
    double sz = 0, sv = 0, szz = 0, svz = 0;
    double zmin = 0, zmax = 0;  // m
    void Add(double z, double v);
    void ReduceToMean();
    void Clear() { *this = Group{}; }
  };

  void FitPlane(const Stations& stations, RegressionCoefficients& r) const;

  Settings settings_;
};
