#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

// The units and ranges of the numbers a user writes: control-file values, parameter-table keys,
// station values and the few figures the readers derive from them (a station file's yearly
// precipitation, a reservoir's emptying time). One row per value, all rows in one table
// (value_range_table.cpp), so that every reader judges its values the same way and
// docs/control-file.md can show the same table (a test keeps the two equal).
//
// A value outside lowest .. highest is one no basin holds: the reader stops with a FATAL entry
// and its documented code. A value inside that but outside usualLow .. usualHigh is one few basins
// hold: one WARNING, and the run takes it as written. Either message names the unit slips whose
// reading of the value lies within fitLow .. fitHigh, with both readings.

// A unit a value is often written in instead of the row's: reading = value x factor + offset,
// or factor / value for a reciprocal (Manning's n written where a Strickler coefficient belongs).
struct UnitSlip {
  std::string_view unit;  // empty: no slip
  double factor = 1;
  double offset = 0;
  bool reciprocal = false;
  // Named only in runs of steps shorter than a day (a rate per hour where the row is per day).
  bool subDailyOnly = false;
  // An amount per day where the row's is per step: reading = value x factor x step / day.
  bool perDay = false;
};

// How the bounds of a quantity summed over the step grow with it; the bounds of such a row are
// those of one hour.
enum class StepScaling {
  kNone,
  kRainEnvelope,  // x hours^0.475: Jennings' envelope of the world's greatest point rainfalls
  kPerHour,       // x hours: the sun's radiation at the top of the atmosphere
};

inline constexpr std::size_t kMostSlipsOfARow = 3;

struct ValueRange {
  std::string_view section;  // where the user writes it: "[snow_model]", "station files"
  std::string_view name;     // the name the user writes or reads in the docs: "T0R", "ksat"
  std::string_view unit;     // "degC", "m/s", "fraction"
  double lowest;             // lowest value a basin can hold, in unit
  double highest;            // highest value
  double usualLow;           // the range most basins hold (usualLow >= lowest, usualHigh <= highest)
  double usualHigh;
  std::string_view why;      // why nothing lies outside lowest .. highest (with its source)
  std::array<UnitSlip, kMostSlipsOfARow> slips{};
  bool lowestExcluded = false;  // lowest itself is no value a basin holds (alpha, ksat)
  bool zeroUsual = false;       // 0 is usual (switched off, empty) though it lies below usualLow
  StepScaling scaling = StepScaling::kNone;
  // The range a slip's reading must fall in to be named; NaN: the usual range. Narrower where
  // the usual range is wide enough to make every slip fit (a conductivity in m/day or mm/h).
  double fitLow = __builtin_nan("");
  double fitHigh = __builtin_nan("");
};

// Every row of the table, grouped by section.
std::span<const ValueRange> AllValueRanges();

// The row of name in section; a name the table lacks is a fault of the program (std::logic_error).
const ValueRange& ValueRangeOf(std::string_view section, std::string_view name);

enum class RangeLevel { kUsual, kUnusual, kImpossible };

struct RangeVerdict {
  RangeLevel level = RangeLevel::kUsual;
  // Empty when usual; else "T0R = 273.15 degC lies above 20 degC (...); it looks like K
  // (273.15 K = 0 degC)", for the reader's entry that names the file and the line.
  std::string text;
};

// Judges value against row. step_minutes: the run's step (0: unknown, bounds of a daily step for
// scaled rows; slips of sub-daily runs are not named). shown: the value as written, when it
// differs from the value judged (a station value times its scaling factor); empty: the value.
RangeVerdict JudgeValue(const ValueRange& row, double value, double step_minutes = 0, std::string_view shown = {});

// The bounds of a scaled row for a step of step_minutes (0: a day).
double ScaledBound(const ValueRange& row, double bound, double step_minutes);

// "looks like K (273.15 K = 0 degC)" for every slip of row whose reading of value fits, joined
// by " or "; empty when none fits.
std::string NamedSlips(const ValueRange& row, double value, double step_minutes = 0, std::string_view shown = {});

// The shortest text of a number as messages show it (six significant digits).
std::string RangeNumber(double value);
