#include "framework/soil_type_record.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

const SoilTypeRecord::HydraulicTable SoilTypeRecord::kSuctionSteps = {
    0,   0,   0.0005, 0.001, 0.002, 0.005, 0.007, 0.01, 0.02, 0.03, 0.05, 0.07, 0.1, 0.15, 0.2, 0.3,
    0.4, 0.6, 0.8,    1.2,   1.6,   2.6,   3.45,  6.9,  20,   35,   50,   75,   100, 125,  150};

namespace {

constexpr int kLast = SoilTypeRecord::kTableSize;
// The matric flux table: its variable is ln(1 + suction / kFluxScale_m), up to the last suction step.
constexpr double kFluxScale_m = 0.001;
constexpr int kFluxSubdivisions = 16;  // trapezoids per table step when the table is built
// The table variable at the last suction step (set once at start-up: a function-local static would
// check its guard on every call of the column's innermost loop).
const double kFluxLast = std::log1p(SoilTypeRecord::kSuctionSteps[kLast] / kFluxScale_m);
// Table steps per unit of the variable, and suction steps per m: products, not quotients, on the
// column's innermost path (a division's latency twice per suction).
const double kStepsPerFluxUnit = SoilTypeRecord::kFluxTableSize / kFluxLast;
constexpr double kPerFluxScale = 1.0 / kFluxScale_m;

// Index hi of the bracket (hi, hi + 1) of v in entries 1..30 of a table that decreases with
// the index: table[hi] > v >= table[hi + 1] once the callers have handled both ends.
inline int BracketDescending(const SoilTypeRecord::HydraulicTable& table, double v) {
  int lo = 1;
  int hi = kLast;
  int mid = (hi - 1) / 2 + 1;
  while (hi >= lo) {
    if (v >= table[mid]) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    mid = lo + (hi - lo) / 2;
  }
  // Only a NaN argument leaves hi at the last index; keep the bracket inside the table.
  return hi < kLast ? hi : kLast - 1;
}

// The same for a table that increases with the index: table[hi] < v <= table[hi + 1].
inline int BracketAscending(const SoilTypeRecord::HydraulicTable& table, double v) {
  int lo = 1;
  int hi = kLast;
  int mid = (hi - 1) / 2 + 1;
  while (hi >= lo) {
    if (table[mid] >= v) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    mid = lo + (hi - lo) / 2;
  }
  return hi < kLast ? hi : kLast - 1;
}

// The same from a guess of the bracket: the guess and its two neighbours are checked first.
inline int BracketDescendingNear(const SoilTypeRecord::HydraulicTable& table, double v, int guess) {
  if (guess >= 1 && guess < kLast) {
    if (table[guess] > v) {
      if (v >= table[guess + 1]) return guess;
      if (guess + 1 < kLast && v >= table[guess + 2]) return guess + 1;
    } else if (guess > 1 && table[guess - 1] > v) {
      return guess - 1;
    }
  }
  return BracketDescending(table, v);
}

// The same for the ascending table.
inline int BracketAscendingNear(const SoilTypeRecord::HydraulicTable& table, double v, int guess) {
  if (guess >= 1 && guess < kLast) {
    if (v <= table[guess + 1]) {
      if (table[guess] < v) return guess;
      if (guess > 1 && table[guess - 1] < v) return guess - 1;
    } else if (guess + 1 < kLast && v <= table[guess + 2]) {
      return guess + 1;
    }
  }
  return BracketAscending(table, v);
}

// Last layer that every per-layer array (indexed from 0) and the record cover.
inline int CoveredLayers(int layer_count, std::initializer_list<std::size_t> sizes) {
  std::size_t last = layer_count > 0 ? static_cast<std::size_t>(layer_count) : 0;
  for (std::size_t size : sizes) last = std::min(last, size == 0 ? 0 : size - 1);
  return static_cast<int>(last);
}

}  // namespace

void SoilTypeRecord::AllocateLayerTables() {
  KTableSize = kTableSize;
  SuctionTableSize = kTableSize;
  const std::size_t layers = static_cast<std::size_t>(LayerCount) + 1;
  ThetaTableK.assign(layers, HydraulicTable{});
  KrelTable.assign(layers, HydraulicTable{});
  ThetaTable.assign(layers, HydraulicTable{});
  SuctionTable.assign(layers, HydraulicTable{});
  MatricFluxTable.assign(layers, {});
  HydraulicTableSource.assign(layers, -1);
  const std::vector<double> zeros(static_cast<std::size_t>(FrozenTableSteps) + 1, 0.0);
  LiquidSaturationTable.assign(layers, zeros);
  LiquidSaturationSlopeTable.assign(layers, zeros);
  FreezingShiftTable.assign(layers, zeros);
}

void SoilTypeRecord::MakeHydraulicTables(int layer) {
  const double sat = theta_sat[layer];
  const double res = theta_res[layer];
  const double a = alpha[layer];
  const double n = Par_n[layer];
  const double m = Par_m[layer];
  const double tau = Par_tau[layer];
  // The layers of one horizon share their parameters: an earlier layer's tables are the same
  // numbers. The matric flux table takes some twenty thousand powers to build, which a run of a
  // few hundred columns over a season feels.
  const std::size_t l = static_cast<std::size_t>(layer);
  // Layers that held a copy of this layer's tables keep the old numbers: they no longer share them.
  if (HydraulicTableSource.size() != ThetaTable.size()) HydraulicTableSource.assign(ThetaTable.size(), -1);
  for (int& source : HydraulicTableSource) {
    if (source == layer) source = -1;
  }
  HydraulicTableSource[l] = layer;
  for (std::size_t k = 0; k < l; ++k) {
    if (theta_sat[k] != sat || theta_res[k] != res || alpha[k] != a || Par_n[k] != n || Par_m[k] != m ||
        Par_tau[k] != tau || (k < MatricFluxTable.size()) != (l < MatricFluxTable.size())) {
      continue;
    }
    ThetaTable[l] = ThetaTable[k];
    ThetaTableK[l] = ThetaTableK[k];
    KrelTable[l] = KrelTable[k];
    SuctionTable[l] = SuctionTable[k];
    if (l < MatricFluxTable.size()) MatricFluxTable[l] = MatricFluxTable[k];
    if (HydraulicTableSource[k] < 0) HydraulicTableSource[k] = static_cast<int>(k);
    HydraulicTableSource[l] = HydraulicTableSource[k];
    return;
  }
  HydraulicTable& theta = ThetaTable[layer];
  HydraulicTable& theta_k = ThetaTableK[layer];
  HydraulicTable& krel = KrelTable[layer];
  SuctionTable[layer] = kSuctionSteps;
  for (int i = 1; i < kLast; ++i) {
    const double h = kSuctionSteps[i];
    // Effective saturation (van Genuchten) and relative conductivity (Mualem).
    const double se = std::pow(1.0 / (std::pow(a * h, n) + 1.0), m);
    const double p = std::pow(1.0 - std::pow(se, 1.0 / m), m);
    theta[i] = theta_k[i] = (sat - res) * se + res;
    krel[i] = (1.0 - p) * (1.0 - p) * std::pow(se, tau);
  }
  theta[0] = theta_k[0] = sat;
  theta[kLast] = theta_k[kLast] = res;
  krel[0] = 0;  // not used
  krel[kLast] = 0;
  // Matric flux potential from the analytic Mualem conductivity, by trapezoids in the table's
  // variable (the conductivity falls by orders of magnitude over the suction range).
  if (static_cast<std::size_t>(layer) >= MatricFluxTable.size()) return;
  auto& flux = MatricFluxTable[layer];
  const double du = kFluxLast / kFluxTableSize / kFluxSubdivisions;
  auto integrand = [&](double u) {  // K_rel(s) ds/du
    const double h = kFluxScale_m * std::expm1(u);
    const double se = std::pow(1.0 / (std::pow(a * h, n) + 1.0), m);
    const double p = std::pow(1.0 - std::pow(se, 1.0 / m), m);
    return (1.0 - p) * (1.0 - p) * std::pow(se, tau) * (h + kFluxScale_m);
  };
  flux[0] = 0;
  double previous = integrand(0.0);
  double sum = 0;
  for (int i = 1; i <= kFluxTableSize; ++i) {
    for (int k = 1; k <= kFluxSubdivisions; ++k) {
      const double next = integrand(((i - 1) * kFluxSubdivisions + k) * du);
      sum += 0.5 * (previous + next) * du;
      previous = next;
    }
    flux[i] = sum;
  }
}

double SoilTypeRecord::MatricFluxCoordinate(double suction_m) {
  if (!(suction_m > 0)) return 0.0;
  // log of 1 + x rather than log1p: a third of the time, and its error stays below 2e-16 of the
  // table variable (the suctions the column tells apart differ by far more).
  const double coordinate = std::log(1.0 + suction_m * kPerFluxScale) * kStepsPerFluxUnit;
  return std::min(static_cast<double>(kFluxTableSize), coordinate);
}

double SoilTypeRecord::MatricFluxPotential(int layer, double suction_m) const {
  return MatricFluxAt(layer, MatricFluxCoordinate(suction_m));
}

void SoilTypeRecord::MakeFreezingTables(int layer, double x) {
  const int steps = FrozenTableSteps;
  std::vector<double>& liquid = LiquidSaturationTable[layer];
  std::vector<double>& slope = LiquidSaturationSlopeTable[layer];
  std::vector<double>& shift = FreezingShiftTable[layer];
  liquid.resize(static_cast<std::size_t>(steps) + 1);
  slope.resize(static_cast<std::size_t>(steps) + 1);
  shift.resize(static_cast<std::size_t>(steps) + 1);
  const double step_degC = FreezeLimit / steps;
  const double a = alpha[layer];
  const double n = Par_n[layer];
  const double m = Par_m[layer];

  liquid[0] = 1;
  slope[0] = 0;
  double slope_max = 0;
  double peak_degC = 0;  // temperature of the steepest slope
  for (int i = 1; i <= steps; ++i) {
    const double u = std::fabs(x * (i * step_degC)) * a;
    const double un = std::pow(u, n);
    liquid[i] = std::pow(1.0 / (un + 1.0), m);
    slope[i] = std::pow(un + 1.0, -m - 1.0) * std::pow(u, n - 1.0) * (m * n * a * x);
    if (slope[i] > slope_max) {
      slope_max = slope[i];
      peak_degC = i * step_degC;
    }
  }

  const double s = 1.15 + 0.15;
  for (int i = 0; i <= steps; ++i) {
    // Temperature on the cold side of the peak where the slope falls to the target.
    const double target = i * (1.0 / steps) * slope_max;
    double t_star;
    if (slope[steps] >= target) {
      t_star = steps * step_degC;
    } else {
      int k = steps - 1;
      while (k >= 1 && slope[k] < target) --k;
      if (k < 1) k = 0;
      const double w = (target - slope[k + 1]) / (slope[k] - slope[k + 1]);
      t_star = k * w * step_degC + (1.0 - w) * (k + 1) * step_degC;
    }
    if (t_star >= peak_degC) {
      shift[i] = 0;
    } else if (t_star < s * peak_degC) {
      shift[i] = t_star - 1.15 * peak_degC;
    } else {
      shift[i] = t_star - ((t_star - peak_degC) * (s - 1.15) / ((s - 1.0) * peak_degC) + 1.0) * peak_degC;
    }
  }
}

double SoilTypeRecord::SuctionFromTheta(int layer, double theta) const {
  int bracket = 0;
  return SuctionFromTheta(layer, theta, bracket);
}

double SoilTypeRecord::SuctionFromTheta(int layer, double theta, int& bracket) const {
  const HydraulicTable& table = ThetaTable[layer];
  if (theta <= table[kLast]) return kSuctionSteps[kLast];
  if (theta >= table[1]) return 0.0;
  const int hi = bracket = BracketDescendingNear(table, theta, bracket);
  const double w = (theta - table[hi + 1]) / (table[hi] - table[hi + 1]);
  const HydraulicTable& suction_m = SuctionTable[layer];
  return suction_m[hi] * w + (1.0 - w) * suction_m[hi + 1];
}

double SoilTypeRecord::RelConductivityAt(int layer, double theta) const {
  const HydraulicTable& table = ThetaTableK[layer];
  const HydraulicTable& krel = KrelTable[layer];
  if (table[kLast] > theta) return krel[kLast];
  if (theta >= table[1]) return 1.0;
  const int hi = BracketDescending(table, theta);
  const double w = (theta - table[hi + 1]) / (table[hi] - table[hi + 1]);
  return krel[hi] * w + (1.0 - w) * krel[hi + 1];
}

SoilTypeRecord::SuctionAndConductivity SoilTypeRecord::SuctionAndRelConductivityAt(int layer, double theta) const {
  int bracket = 0;
  return SuctionAndRelConductivityAt(layer, theta, bracket);
}

SoilTypeRecord::SuctionAndConductivity SoilTypeRecord::SuctionAndRelConductivityAt(int layer, double theta,
                                                                                   int& bracket) const {
  const HydraulicTable& table = ThetaTable[layer];
  const HydraulicTable& krel = KrelTable[layer];
  // At theta_res itself the conductivity's interpolation gives krel[kLast] as well.
  if (theta <= table[kLast]) return {kSuctionSteps[kLast], krel[kLast]};
  if (theta >= table[1]) return {0.0, 1.0};
  const int hi = bracket = BracketDescendingNear(table, theta, bracket);
  const double w = (theta - table[hi + 1]) / (table[hi] - table[hi + 1]);
  const HydraulicTable& suction_m = SuctionTable[layer];
  return {suction_m[hi] * w + (1.0 - w) * suction_m[hi + 1], krel[hi] * w + (1.0 - w) * krel[hi + 1]};
}

double SoilTypeRecord::ThetaFromSuction(int layer, double suction_m) const {
  return ThetaFromSuction(layer, suction_m, 0);
}

double SoilTypeRecord::ThetaFromSuction(int layer, double suction_m, int bracket) const {
  const HydraulicTable& steps = SuctionTable[layer];
  const HydraulicTable& theta = ThetaTable[layer];
  if (suction_m >= steps[kLast]) return theta[kLast];
  if (suction_m <= 0) return theta[0];
  const int hi = BracketAscendingNear(steps, suction_m, bracket);
  const double delta = steps[hi + 1] - steps[hi];
  // The two finest steps are not interpolated.
  if (delta < 0.001) return theta[hi];
  const double w = (suction_m - steps[hi]) / delta;
  return theta[hi + 1] * w + (1.0 - w) * theta[hi];
}

double SoilTypeRecord::ShiftedTemperature(int layer, double temperature_degC, double theta) const {
  const int steps = FrozenTableSteps;
  const std::vector<double>& shift = FreezingShiftTable[layer];
  // Relative saturation in table steps; truncation toward zero decides the ends.
  const double r = (theta - theta_res[layer]) / (theta_sat[layer] - theta_res[layer]) * steps;
  double shift_degC;
  if (!(r > -1.0)) {
    shift_degC = std::fabs(shift[0]);
  } else if (r >= steps) {
    shift_degC = std::fabs(shift[steps]);
  } else {
    const int k = static_cast<int>(r);
    const double f = r - k;
    shift_degC = std::fabs(shift[k + 1] * f + shift[k] * (1.0 - f));
  }
  return temperature_degC + shift_degC;
}

double SoilTypeRecord::ReadAtTemperature(const std::vector<double>& table, double temperature_degC) const {
  const int steps = FrozenTableSteps;
  const double a = temperature_degC * steps / FreezeLimit;
  int k;
  if (!(a >= 0.0)) {
    k = 0;
  } else if (a >= steps) {
    k = steps - 1;
  } else {
    k = static_cast<int>(a);
  }
  const double f = a - k;
  return table[k + 1] * f + table[k] * (1.0 - f);
}

void SoilTypeRecord::LiquidFraction(std::span<double> out, std::span<const double> temperature_degC,
                                    std::span<const double> theta) const {
  if (temperature_degC.empty()) return;
  const int last = CoveredLayers(LayerCount, {out.size(), temperature_degC.size(), theta.size(),
                                              LiquidSaturationTable.size(), FreezingShiftTable.size()});
  for (int i = 1; i <= last; ++i) {
    const double t = temperature_degC[i];
    if (t > 0) {
      out[i] = 1;
    } else if (t <= FreezeLimit) {
      out[i] = 0;
    } else {
      const double shifted = ShiftedTemperature(i, t, theta[i]);
      out[i] = shifted >= 0 ? 1.0 : ReadAtTemperature(LiquidSaturationTable[i], shifted);
    }
  }
}

void SoilTypeRecord::LiquidSaturationSlope(std::span<double> out, std::span<const double> temperature_degC,
                                           std::span<const double> theta) const {
  if (temperature_degC.empty()) return;
  const int last = CoveredLayers(LayerCount, {out.size(), temperature_degC.size(), theta.size(),
                                              LiquidSaturationSlopeTable.size(), FreezingShiftTable.size()});
  for (int i = 1; i <= last; ++i) {
    const double t = temperature_degC[i];
    if (t > 0 || t < FreezeLimit) {
      out[i] = 0;
    } else {
      const double shifted = ShiftedTemperature(i, t, theta[i]);
      out[i] = shifted >= 0 ? 0.0 : ReadAtTemperature(LiquidSaturationSlopeTable[i], shifted);
    }
  }
}

void SoilTypeRecord::HeatCapacity(std::span<const double> temperature_degC, std::span<double> out,
                                  std::span<const double> liquid, std::span<const double> extra,
                                  std::span<const double> water, double b, double c, double d, double e) const {
  if (temperature_degC.empty()) return;
  const int last = CoveredLayers(LayerCount, {out.size(), temperature_degC.size(), liquid.size(), extra.size(),
                                              water.size(), DryDensity.size(), DryHeatCapacity.size()});
  for (int i = 1; i <= last; ++i) {
    const double t = temperature_degC[i];
    double ice;
    if (t >= 0) {
      ice = d;
    } else if (t < -20) {
      ice = e;
    } else {
      ice = t / (-20.0) * e + (t / 20.0 + 1.0) * d;
    }
    out[i] = water[i] * b * (liquid[i] * c + (1.0 - liquid[i]) * ice) + DryDensity[i] * DryHeatCapacity[i] + extra[i];
  }
}
