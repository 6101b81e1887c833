#pragma once

#include <array>
#include <string>

class ExpressionParser;

// The silting-up (crusting) of one cell, as pure functions. Units: water amounts in mm per time
// step, rain intensity and infiltration rates in mm/h, time interval in minutes, rain pause and
// time since tillage in days, kinetic energy in W times mm of rain (J/m2 per mm of rain).

// Parameters of the parametric crust (methods 1 and 2).
struct SiltingUpParameters {
  double A = 65.0;  // initial infiltration rate I_0, mm/h
  double B = 12.2;  // final infiltration rate I_inf = B K^C (100 sand)^D, mm/h
  double C = 0.52;
  double D = -0.64;
  double E = 0.013;  // decay coefficient C_v = E (100 sand)^F K^G TSLT^H
  double F = -1.03;
  double G = 0.7;
  double H = -0.19;
};

// Decay coefficient Z, final and initial infiltration rates Y and X (mm/h), kinetic energy per mm
// of rain W.
struct CrustParameters {
  double Z = 0;
  double Y = 0;
  double X = 0;
  double W = 0;
};

namespace silting_up {

constexpr double kDryIntensity_mm_h = 0.05;  // rain at or below this counts as no rain
constexpr double kNoTillage = -9997;         // a first tillage day below this: the land use has none

// Geometric mean grain size K from the fractions sand, silt, clay, stones1..stones4.
double GeometricMeanGrainSize(const std::array<double, 7>& fractions);

// Days since the last tillage day on Julian day jd; days[1..count] are the tillage days of the
// year and days[0] the last of them minus 366. 0 without tillage days (count < 1, no list or
// days[0] < kNoTillage); 0.3 on a tillage day.
double TimeSinceTillage(int jd, int count, const int* days);

// Kinetic energy of rain per mm at intensity p_mm_h.
double KineticEnergyPerMm(double p_mm_h);

// The crust of methods 1 and 2 for geometric mean grain size k, sand fraction, time since tillage
// (days) and rain intensity (mm/h).
CrustParameters ParametricCrust(const SiltingUpParameters& par, double k, double sand, double tslt_days, double p_mm_h);

// Kinetic energy after this step: 0 without tillage (tslt <= 0); else the energy of this step's
// rain reaching the soil, added to ke while the rain pause (days) is shorter than the subbasin's
// minimum rain pause (days), else starting anew.
double AccumulatedKineticEnergy(double ke, double tslt_days, double p_mm_h, double w, double cover, double dt_min,
                                double rain_pause_days, double min_rain_pause_days);

// Infiltration capacity of the step (mm) of methods 1 and 2.
double InfiltrationCapacity(const CrustParameters& crust, double ke, double dt_min);

// The water at the surface of one step: the input plus the surface storage split into the part
// that may infiltrate and the direct runoff (0 for a land use without tillage days).
struct WaterSplit {
  double infiltrating_mm = 0;  // the new water input
  double direct_mm = 0;        // "DirectRunoffSiltingUp"
  double surface_mm = 0;       // total water at the surface, input plus storage
};
WaterSplit SplitWater(double input_mm, double storage_mm, double capacity_mm, bool tilled);

// A tracer of the water at the surface after the split, held as a concentration (per mm of water)
// for every tracer: the direct runoff (direct_mm) leaves with the concentration of the mixed
// surface water, capped at max_conc for a tracer that does not leave with evaporation; what the
// cap holds back stays in the water that infiltrates (left_mm), whose concentration `conc` becomes.
// Returns the concentration of the direct runoff. With no water left the held-back part is lost,
// like a capped flux in the soil.
double LeaveWithDirectRunoff(double& conc, double direct_mm, double left_mm, bool evaporating, double max_conc);

// The quantities the expressions of method 3 hand to the model, by variable name (V, W, X, Y, Z,
// without regard to case): each is a rate, an energy, a coefficient or an amount, so it must be a
// finite number of 0 or more (a negative capacity made water, an infinite one put inf into the
// direct runoff). Null for any other name: a helper variable need only be finite, which the
// expression parser sees to.
struct ExpressionQuantity {
  char name;
  const char* meaning;  // with its unit
};
const ExpressionQuantity* ExpressionQuantityOf(const std::string& variable);
// Whether value is one an expression quantity may take.
inline bool AllowedQuantityValue(double value) { return value >= 0 && value <= 1.7976931348623157e308; }
// How silting-up takes the last evaluation of parser: its result taken, a parser error, a result
// that is no finite number, or a quantity assigned a value it cannot take. Only a taken result
// lets the cell go on.
enum class ExpressionResult { kTaken, kParserError, kNotFinite, kOutOfRange };
ExpressionResult JudgeExpressionResult(const ExpressionParser& parser);

}  // namespace silting_up
