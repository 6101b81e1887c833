#pragma once

// The plane of x and y turned about the grid origin so that the main axis of the anisotropy
// ellipse becomes the x axis. Used for cell and station coordinates and for single points.
class AnisotropyFrame {
 public:
  AnisotropyFrame() = default;
  // x0, y0: lower-left corner of the model grid (m); angle: direction of the main axis from the
  // x axis, radians.
  AnisotropyFrame(double x0, double y0, double angle) : x0_(x0), y0_(y0), angle_(angle) {}

  // Image of (x, y) in the frame (m).
  void Rotate(double x, double y, double& x_frame, double& y_frame) const;

  double Angle() const { return angle_; }

 private:
  double x0_ = 0;
  double y0_ = 0;
  double angle_ = 0;
};
