#include "setup/terrain_functions.h"

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;

// Elevation gradients towards the east and the north (m per m).
struct Gradient {
  double gx;
  double gy;
};

Gradient CellGradient(double north, double south, double west, double east, double cell_size) {
  return {(east - west) / (2 * cell_size), (north - south) / (2 * cell_size)};
}

}  // namespace

double SlopeAngle(double north, double south, double west, double east, double cell_size) {
  const Gradient g = CellGradient(north, south, west, east, cell_size);
  if (g.gx == 0 && g.gy == 0) return 0;
  return std::atan(std::sqrt(g.gx * g.gx + g.gy * g.gy)) * kDegreesPerRadian;
}

double SlopeAspect(double north, double south, double west, double east, double cell_size) {
  const Gradient g = CellGradient(north, south, west, east, cell_size);
  if (g.gx == 0) return g.gy > 0 ? 180 : 0;
  const double sign = g.gx > 0 ? 1 : -1;
  return 180 - std::atan(g.gy / g.gx) * kDegreesPerRadian + 90 * sign;
}

double ArithmeticMean(const double* values, std::size_t count) {
  double sum = 0;
  for (std::size_t k = 0; k < count; ++k) sum += values[k];
  return sum / static_cast<double>(count);
}

double CircularMeanDegrees(const double* values, std::size_t count) {
  double east = 0;
  double north = 0;
  for (std::size_t k = 0; k < count; ++k) {
    east += std::sin(values[k] / kDegreesPerRadian);
    north += std::cos(values[k] / kDegreesPerRadian);
  }
  // Unit vectors that cancel out leave a resultant of rounding noise only.
  if (std::hypot(east, north) < 1e-9 * static_cast<double>(count)) return ArithmeticMean(values, count);
  double mean = std::atan2(east, north) * kDegreesPerRadian;
  if (mean < 0) mean += 360;
  if (mean >= 360) mean -= 360;
  return mean;
}
