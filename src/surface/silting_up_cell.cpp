#include "surface/silting_up_cell.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/expression_parser.h"

namespace silting_up {

double GeometricMeanGrainSize(const std::array<double, 7>& f) {
  // Weights: log10 of the class means of the grain sizes (clay, silt, sand, four stone classes).
  return std::pow(10.0, 0.5 * (-1.0969100130080562 * f[2] + 2.1003620619491743 * f[1] + 5.100385157531412 * f[0] +
                               7.100370545117563 * f[3] + 8.100370545117563 * f[4] + 9.100370545117563 * f[5] +
                               10.100370545117563 * f[6]));
}

double TimeSinceTillage(int jd, int count, const int* days) {
  if (count < 1 || !days || days[0] < kNoTillage) return 0;
  double difference = 0;
  if (jd >= days[count]) {
    difference = jd - days[count];
  } else if (jd < days[1]) {
    difference = jd - days[0];
  } else {
    int j = 1;
    while (j < count && !(jd < days[j + 1])) ++j;
    difference = jd - days[j];
  }
  return difference <= 0 ? 0.3 : difference;
}

double KineticEnergyPerMm(double p) {
  if (p >= 76.2) return 28.33;
  if (p > kDryIntensity_mm_h) return 11.89 + 8.73 * std::log10(p);
  return 0;
}

CrustParameters ParametricCrust(const SiltingUpParameters& par, double k, double sand, double tslt, double p) {
  CrustParameters crust;
  crust.Y = par.B * std::pow(k, par.C) * std::pow(100 * sand, par.D);
  crust.W = KineticEnergyPerMm(p);
  crust.Z = tslt > 0 ? par.E * std::pow(100 * sand, par.F) * std::pow(k, par.G) * std::pow(tslt, par.H) : 0.0;
  crust.X = par.A;
  return crust;
}

double AccumulatedKineticEnergy(double ke, double tslt, double p, double w, double cover, double dt, double rain_pause,
                                double min_rain_pause) {
  if (tslt <= 0) return 0;
  const double e = p * w * (1 - cover) * dt / 60;
  return min_rain_pause > rain_pause ? ke + e : e;
}

double InfiltrationCapacity(const CrustParameters& c, double ke, double dt) {
  return (c.Y + (c.X - c.Y) * std::exp(-c.Z * ke)) * dt / 60;
}

WaterSplit SplitWater(double input, double storage, double capacity, bool tilled) {
  WaterSplit split;
  split.surface_mm = input + storage;
  split.direct_mm = tilled ? split.surface_mm - std::min(split.surface_mm, capacity) : 0.0;
  split.infiltrating_mm = split.surface_mm - split.direct_mm;
  return split;
}

double LeaveWithDirectRunoff(double& conc, double direct_mm, double left_mm, bool evaporating, double max_conc) {
  if (evaporating || !(direct_mm > 0)) return conc;
  const double out = std::min(conc, max_conc);
  if (left_mm > 0 && out < conc) conc = (conc * (direct_mm + left_mm) - out * direct_mm) / left_mm;
  return out;
}

const ExpressionQuantity* ExpressionQuantityOf(const std::string& variable) {
  static const ExpressionQuantity kQuantities[] = {
      {'V', "the infiltration capacity of the step in mm"},
      {'W', "the kinetic energy per mm of rain"},
      {'X', "the initial infiltration rate in mm/h"},
      {'Y', "the final infiltration rate in mm/h"},
      {'Z', "the disposition (decay coefficient of the infiltration rate)"},
  };
  if (variable.size() != 1) return nullptr;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(variable[0])));
  for (const ExpressionQuantity& q : kQuantities) {
    if (q.name == c) return &q;
  }
  return nullptr;
}

ExpressionResult JudgeExpressionResult(const ExpressionParser& parser) {
  if (parser.ResultText().find("Error") != std::string::npos) {
    return parser.ErrorCode() == ExpressionParser::kNotFiniteCode ? ExpressionResult::kNotFinite
                                                                   : ExpressionResult::kParserError;
  }
  const ExpressionQuantity* quantity = ExpressionQuantityOf(parser.AssignedName());
  return quantity && !AllowedQuantityValue(parser.Answer()) ? ExpressionResult::kOutOfRange : ExpressionResult::kTaken;
}

}  // namespace silting_up
