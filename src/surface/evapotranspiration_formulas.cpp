// Formulas of one cell of evapotranspiration: vapour pressure, psychrometry, resistances, the
// daily methods of Hamon, Wendling and Haude, and the Penman-Monteith rates of one vegetation
// layer passing the available energy down the canopy.
#include <algorithm>
#include <cmath>

#include "surface/evapotranspiration_model.h"

namespace {

constexpr double kKelvin = 273.15;
constexpr double kLongwaveEmissivity = 0.48;
constexpr double kLongwaveVapourTerm = 0.065;
constexpr double kTopLayerDayShare = 0.9;        // share of net radiation available at the top by day
constexpr double kBareSoilCanopyResistance = 2500;  // s/m
constexpr double kNightConductance = 0.0004;       // m/s per unit leaf area
constexpr double kLightResponseBase = 0.6;
constexpr double kAerodynamicFactor = 0.216876;
constexpr double kSecondsPerMinute = 60;
constexpr double kTallVegetation = 2;  // m of roughness length

}  // namespace

double MagnusSaturationVapourPressure(double t_degc) { return 6.1078 * std::exp(17.269 * t_degc / (t_degc + 237.3)); }

double SaturationSlope(double t_degc) {
  const double d = 237.3 + t_degc;
  return 25029 * std::exp(17.26 * t_degc / d) / (d * d);
}

double PsychrometricConstant(double p_hpa, double t_degc) { return p_hpa * 1.6158 / (2500.8 - 2.372 * t_degc); }

double LatentHeatEquivalent(double t_degc) { return 694.67 - 0.6589 * t_degc; }

double AirPressureAt(double z_m, double t_degc) { return 1013 * std::exp(-z_m / (29.33 * t_degc + 7991)); }

double AerodynamicResistance(double z0_m, double u_ms) {
  if (z0_m > kTallVegetation) return 25 / (0.54 * u_ms + 1);
  const double l = std::log(20 / z0_m);
  return 4.72 * l * l / (0.54 * u_ms + 1);
}

double HamonRate(double t_degc, double pec, double daylight_fraction) {
  return MagnusSaturationVapourPressure(t_degc) * 0.1651 * pec * 2 * daylight_fraction * 216.7 / (273.3 + t_degc);
}

double WendlingRate(double g_whm2, double albedo, double t_degc, double fk) {
  return (0.36 * g_whm2 * (1.1 - albedo) + 93 * fk) * (22 + t_degc) / ((123 + t_degc) * 150);
}

double HaudeSaturationVapourPressure(double t_degc) {
  return t_degc >= 0 ? 6.11 * std::exp(17.62 * t_degc / (t_degc + 243.12))
                     : 6.11 * std::exp(22.46 * t_degc / (t_degc + 272.46));
}

double HaudeRate(double t_degc, double fh, double deficit_share) {
  return std::min(7.0, HaudeSaturationVapourPressure(t_degc) * fh * deficit_share);
}

double CloudinessOf(double b) {
  if (b > 1) return 0;
  return std::min(1.0, 0.997 + 0.4473 * b - 1.4059 * b * b);
}

int QuadraticRoots(double& x1, double& x2, double p, double q) {
  const double d = p * p / 4 - q;
  if (d > 0) {
    x1 = -p / 2 - std::sqrt(d);
    x2 = -p / 2 + std::sqrt(d);
    return 2;
  }
  if (d == 0) {
    x1 = x2 = -p / 2;
    return 1;
  }
  x1 = x2 = 0;
  return 0;
}

int SunshineThresholdOf(const std::array<double, 4>& cs, double& threshold) {
  const auto in_range = [](double x) { return x >= 0 && x <= 1; };
  if (cs[3] != 0) {
    // The turning point of the cubic: its derivative 3 cs3 x^2 + 2 cs2 x + cs1 = 0.
    const double p = 2 * cs[2] / (3 * cs[3]);
    const double q = cs[1] / (3 * cs[3]);
    const double d = p * p / 4 - q;
    if (d > 0) {
      const double larger = -p / 2 + std::sqrt(d);
      const double smaller = -p / 2 - std::sqrt(d);
      if (in_range(larger)) {
        threshold = larger;
        return 0;
      }
      if (in_range(smaller)) {
        threshold = smaller;
        return 0;
      }
    } else if (d == 0 && in_range(-p / 2)) {
      threshold = -p / 2;
      return 0;
    }
    return 1;
  }
  if (cs[2] != 0) {
    double x1 = 0;
    double x2 = 0;
    const int n = QuadraticRoots(x1, x2, cs[1] / cs[2], cs[0] / cs[2]);
    if (n == 2 && in_range(x2)) {
      threshold = x2;
      return 0;
    }
    if (n >= 1 && in_range(x1)) {
      threshold = x1;
      return 0;
    }
    return 1;
  }
  if (cs[1] != 0) {
    const double x = -cs[0] / cs[1];
    if (!in_range(x)) return 1;
    threshold = x;
    return 0;
  }
  return 2;
}

PenmanMonteithRates PenmanMonteithRatesOf(const PenmanMonteithInput& in, PenmanMonteithState& state) {
  const double t = in.temperature;
  double lai = in.lai;
  double c = in.coverage;
  double r_c = in.canopy_resistance;
  double z0 = in.roughness;
  if (in.open_water) {
    c = 0;
    lai = 0;
    r_c = 0;
  }
  const double e_s = MagnusSaturationVapourPressure(t);
  const double x = -in.k_extinct * lai;
  double& energy = in.day ? state.day_energy : state.night_energy;

  // Energy absorbed by the layer (mm); the rest goes down to the next layer.
  double a = 0;
  if (in.layer == 1) {
    double e = 0;
    const double lambda = LatentHeatEquivalent(t);
    if (in.net_radiation_given) {
      e = in.net_radiation / lambda;
    } else {
      const double tk = t + kKelvin;
      const double longwave = (kLongwaveEmissivity - kLongwaveVapourTerm * std::sqrt(std::max(0.0, in.vapour_pressure))) *
                              (in.diffuse_fraction + (1 - in.diffuse_fraction) * in.sunshine) * in.fraction *
                              in.step_radiation_factor * tk * tk * tk * tk;
      e = in.day ? (in.net_shortwave - longwave) * kTopLayerDayShare / lambda : -longwave / lambda;
    }
    a = c * e * (1 - std::exp(x));
    energy = std::max(0.0, e - a);
  } else {
    const double rest = energy;
    a = c * rest * (1 - std::exp(x));
    energy = std::max(0.0, rest - a);
  }

  const double d = SaturationSlope(t) / PsychrometricConstant(in.pressure, t);
  double r_a = 0;
  if (in.layer == 1) {
    r_a = AerodynamicResistance(z0, in.wind);
    state.top_resistance = r_a;
  } else {
    r_a = in.lai_scale * in.lai_above + state.top_resistance;
  }
  const double deficit = std::max(0.0, e_s - in.vapour_pressure);

  double r = r_c > 0 ? kBareSoilCanopyResistance : 0;
  if (lai > 0 && c > 0) {
    if (r_c > 0) {
      r = (in.day || in.open_water) ? r_c / (1 - std::pow(kLightResponseBase, lai * c))
                                   : 1 / (lai * c * kNightConductance);
    } else {
      r = 0;
    }
  }
  const double k = in.fraction * in.interval_min * kSecondsPerMinute * kAerodynamicFactor * deficit / (t + kKelvin) / r_a;

  double m = 0;
  if (in.lowest) {
    if (in.open_water) {
      a += energy;
    } else {
      m = energy;
    }
  }
  const double n = a * d + k;

  PenmanMonteithRates rates;
  if (!in.lowest) {
    rates.interception = n / (1 + d + in.intercep_resistance / r_a);
  } else if (!in.open_water) {
    rates.soil = (m * d + k) / (1 + d + in.soil_resistance / r_a);
    rates.interception = n / (1 + d + in.intercep_resistance / r_a);
  }
  rates.transpiration = n / (d + 1 + r / r_a);
  return rates;
}
