#pragma once

// Infiltration into a uniform soil after Parlange's three-parameter equation (Parlange, Lisle,
// Braddock and Smith 1982; Haverkamp et al. 1990) at the upper end of its shape parameter (2),
// in scaled variables: J = I / (dtheta * lambda), the water taken (m) over the content it adds
// behind the front times the capillary length lambda (the matric flux potential of the dry soil
// over Ks, m), and T = Ks t / (dtheta * lambda). The capacity is then Ks coth J: the capillary
// pull of the dry soil, Ks / J early on as in Green and Ampt's model, gives way to gravity
// within about a capillary length of the surface, exponentially where Green and Ampt's falls as
// 1 / J. Fine-grid Richards solutions of loam and silt loam, whose conductivity falls steeply just
// below saturation, follow this end of the equation's range. A ponded soil takes
// J(T) = acosh(exp T).
class ParlangeInfiltration {
 public:
  // Scaled water from which tanh is 1 in double (it is from 19.0615...; 2 / exp(2 j) is then
  // below half an ulp of 1), so that the capacity is Ks without the call.
  static constexpr double kTanhIsOne = 19.1;
  // Scaled water below which tanh j is j (1 + j) in the libm formula (2^-55), not formed from expm1.
  static constexpr double kTanhIsLinear = 0x1p-55;
  // Capacity over Ks at the scaled water taken j (infinite at 0).
  static double Rate(double j);
  // Scaled time a ponded soil takes to take j.
  static double Time(double j);
  // Scaled water a ponded soil has taken at the scaled time t.
  static double Taken(double t);
  // Scaled water a soil that has taken j0 takes in the scaled time t_step under a rain of
  // rain_per_ks times Ks (a rain at or below Ks all enters; above, until the capacity falls to it,
  // then at the capacity: time compression).
  static double Step(double j0, double rain_per_ks, double t_step);
};
