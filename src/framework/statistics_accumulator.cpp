#include "framework/statistics_accumulator.h"

#include <cmath>

void StatisticsAccumulator::Reset(double new_threshold) { *this = StatisticsAccumulator{new_threshold}; }

void StatisticsAccumulator::Add(double value, double weight) {
  if (!(value > threshold + 1.0)) return;
  count += weight;
  sum += value * weight;
  sum_of_squares += value * value * weight;
  if (values++ == 0) {
    minimum = maximum = value;
  } else if (value < minimum) {
    minimum = value;
  } else if (value > maximum) {
    maximum = value;
  }
}

void StatisticsAccumulator::Get(double& out_count, double& out_min, double& out_max, double& out_sum,
                                double& out_mean, double& out_stddev) const {
  out_count = count;
  out_min = minimum;
  out_max = maximum;
  out_sum = sum;
  out_mean = count > 0 ? sum / count : -9999.0;
  if (count <= 2) {
    out_stddev = -9999.0;
  } else {
    const double v = (sum_of_squares - sum * sum / count) / (count - 1);
    out_stddev = v > 0 ? std::sqrt(v) : 0.0;
  }
}
