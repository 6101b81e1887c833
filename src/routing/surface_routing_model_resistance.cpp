// Flow resistance of overland flow from the land use of a cell.
#include <cmath>

#include "routing/surface_routing_cell.h"

namespace {

constexpr double kGravity = 9.8159;          // m/s2
constexpr double kEightGravity = 78.5272;    // 8 g, Darcy-Weisbach to Strickler
constexpr double kSlowWaveTerm = 799.9999999999999;  // 2 / 0.05^2

// Drag coefficient of one stem for the stem Reynolds number.
double StemDrag(double rep, double c_wr) {
  if (rep < 800) return 3.07 * std::pow(rep, -0.168);
  if (rep < 8000) return 1.0;
  if (rep < 10000) return 1.2;
  return c_wr;
}

// Friction factor of standing stems (the vegetation term); 0 below the crop depth or for thin stems.
double VegetationFriction(const FlowResistanceParameters& p, const FlowResistanceSettings& s, double v, double h,
                          double r) {
  const double dp = p.stem_diameter_m;
  const double ax = p.crop_dist_x_m;
  const double ay = p.crop_dist_y_m;
  if (dp < 0.001 || h < s.min_crop_depth_m) return 0.0;
  const double cw = StemDrag(v * dp * 1000000.0, p.c_wr);
  double slope = r;
  if (cw * slope / (v * v) > 0.04) slope = v * v / cw / 25.0;
  // Wake length behind a stem [m].
  double anl = 50.0 * dp;
  if (anl > s.anl_tolerance_m && s.anl_limit > 0) {
    double previous = 0.0;
    int count = 0;
    double change = 0;
    do {
      anl = 128.9 * cw * dp * std::pow(1.0 + kGravity * anl * slope / (0.5 * v * v), -2.14);
      change = std::fabs(anl - previous);
      previous = anl;
      ++count;
    } while (change > s.anl_tolerance_m && count < s.anl_limit);
  }
  const double ans = 0.24 * std::pow(anl, 0.59) * std::pow(cw * dp, 0.41);  // wake width [m]
  const double shape = 1.15 * std::pow(anl / ax, -0.48) + 0.5 * std::pow(ans / ay, 1.1);
  double fr = v / std::sqrt(kGravity * h);
  const double ay_eff = ay <= 5.0 * dp ? 5.0 * dp : ay;
  const double b = ay_eff / (ay_eff - dp);
  if (b * b * b * fr > 0.666) fr = 2.0 / (3.0 * b * b * b);
  double wave = 0;
  if (fr < 0.05) {
    wave = kSlowWaveTerm;
    fr = 0.05;
  } else {
    wave = 2.0 / (fr * fr);
  }
  double backwater = 0.4;
  if (s.anl_limit > 0) {
    double d = 0.6;
    double e = 0;
    int count = 0;
    double change = 0;
    do {
      e = (d - b) * 2.0 * fr / (d * d - 1.0);
      change = std::fabs(d - e);
      d = e;
      ++count;
    } while (change > 0.0001 && count < s.anl_limit);
    backwater = 1.0 - e;
  }
  return 4.0 * h * dp / (ax * ay_eff) * (cw * 1.31 * shape + wave * backwater);
}

}  // namespace

double FlowResistance(const FlowResistanceParameters& p, const FlowResistanceSettings& s, double v, double h, double c,
                      double r) {
  const double ks = p.k_st;
  if (p.cultivation == 1) {
    const double re = 4000000.0 * v * h;
    const double* abe = re < 20000.0 ? p.coeff1 : p.coeff2;
    return 1.0 / (abe[0] * std::pow(100.0 * c, abe[1]) / std::pow(re, abe[2]));
  }
  if (p.cultivation == 2) {
    const double lambda_v = VegetationFriction(p, s, v, h, r);
    const double h_third = std::pow(h, 0.3333);
    const double lambda_s = kEightGravity / (h_third * ks * ks);
    const double x = kEightGravity / (h_third * (lambda_s + lambda_v));
    return x > 0 ? std::sqrt(x) : 0.001;
  }
  return ks;
}
