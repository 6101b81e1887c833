#pragma once

// Weighted count, extremes, sum and sum of squares of the values above a threshold (the nodata
// value, so nodata cells are skipped).
struct StatisticsAccumulator {
  double threshold = 0;
  double count = 0;
  double minimum = 0;
  double maximum = 0;
  double sum = 0;
  double sum_of_squares = 0;
  long values = 0;  // number of values counted, whatever their weights

  void Reset(double new_threshold);
  void Add(double value, double weight);
  // Mean -9999 without count; standard deviation -9999 with a count of 2 or less, 0 when the
  // variance rounds to zero or below.
  void Get(double& out_count, double& out_min, double& out_max, double& out_sum, double& out_mean,
           double& out_stddev) const;
};
