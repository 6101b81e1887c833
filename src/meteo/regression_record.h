#pragma once

#include "framework/model_date.h"

// The elevation regression of one time record: three elevation segments (value = a + b * z, z in
// m) and a plane in x and y that enters the value when c0 is valid. An intercept a1 below -N
// (N the interpolator's nodata bound) marks a record without regression.
struct RegressionCoefficients {
  double a1 = 0;  // intercept and slope of the segment below zlow
  double b1 = 0;
  double zlow = 0;  // lower elevation bound of the middle segment, m
  double a2 = 0;    // intercept and slope of the middle segment
  double b2 = 0;
  double zup = 0;  // upper elevation bound of the middle segment, m
  double a3 = 0;   // intercept and slope of the segment above zup
  double b3 = 0;
  double c0 = 0;  // plane c0 + cx * x + cy * y
  double cx = 0;
  double cy = 0;
};

// One record of a regression file: its date as written and the eleven numbers in file order.
struct RegressionRecord {
  ModelDate date;
  RegressionCoefficients coefficients;
};
