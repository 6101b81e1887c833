#pragma once

// One three-segment elevation regression with optional plane terms: value = a[s] + b[s] * z in
// segment s (1 below zlow, 3 above zup, else 2), or with the plane
// c0 + cx * x + cy * y + (a[s] - a[1]) + b[s] * z. An a[1] below -N marks a record without
// regression; a c0 below -N switches the plane terms off. Index 0 of a and b is unused.
struct RegressionCoefficients {
  double a[4] = {0, 0, 0, 0};  // intercepts of the segments
  double b[4] = {0, 0, 0, 0};  // slopes of the segments, per m
  double zlow = 0;             // m
  double zup = 0;              // m
  double c0 = 0;
  double cx = 0;  // per m
  double cy = 0;  // per m
};
