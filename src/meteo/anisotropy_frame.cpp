#include "meteo/anisotropy_frame.h"

#include <cmath>

void AnisotropyFrame::Rotate(double x, double y, double& x_frame, double& y_frame) const {
  const double dx = x - x0_;
  const double dy = y - y0_;
  const double r = std::sqrt(dx * dx + dy * dy);
  double phi;
  if (dx == 0)
    phi = dy > 0 ? 1.570796326795 : -1.570796326795;
  else
    phi = std::atan2(dy, dx);
  x_frame = x0_ + r * std::cos(phi - angle_);
  y_frame = y0_ + r * std::sin(phi - angle_);
}
