// Meteorological interpolator: the control-file section of the variable.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/input_places.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"
#include "meteo/input_text_fields.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/meteo_variable_range.h"
#include "meteo/station_geometry.h"

namespace {

constexpr std::size_t kLineChars = 1199;  // longest line taken of a "line" entry
constexpr const char* kAdditionalColumnsKey = "AdditionalColumns=";

// The next physical line, cut to kLineChars; empty at the end of the file.
std::string NextLine(std::FILE* file) {
  std::string line;
  ReadTextLine(file, line);
  if (line.size() > kLineChars) line.resize(kLineChars);
  return line;
}

void SkipRestOfLine(std::FILE* file) {
  for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
  }
}

}  // namespace

void meteointerpol::ReadParameters() {
  const std::string& path = ControlFilePath();
  std::FILE* opened = std::fopen(path.c_str(), "rb");
  if (!opened) {
    *logger << "FATAL: error opening " << path << "[end-entry]";
    throw 28;
  }
  control_file_.reset(opened);
  FindSection("[" + ModuleName + "]", true);
  std::FILE* file = control_file_.get();

  const std::string section = "[" + ModuleName + "]";
  // A value of one line by its row of the interpolation sections.
  const auto judged = [&](auto* target, const char* format, const char* item, const char* row) {
    const long start = std::ftell(file);
    ReadValue(file, format, target, item);
    JudgeControlRow(file, start, static_cast<double>(*target), ValueRangeOf("interpolation sections", row), section, 0,
                    49);
  };
  judged(&Method, "%d",
         "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic spline] 8 "
         "[SPLINERES] 9 [ReadGrid] 10 [EDR from station data] 11 [IDW + EDR from station data] 12 [Thiessen "
         "combines with elevation gradient] for ",
         "method");
  StationFileCount = Method == 6 || Method == 8 ? 2 : 1;
  StationFiles.clear();
  StationLines.clear();
  for (int j = 0; j < StationFileCount; ++j) ReadStationLine(file, j);
  ReadMethodLine(file);

  ReadValue(file, "%s", &ResultFileName, "name of the result grid in ");
  judged(&WriteCode, "%d", "grid write code for result grid in ", "write code");
  ReadJudgedValue(file, &Scaling, "scaling factor for ", "interpolation sections", "scaling factor", 0, 49);
  {
    char name[kLineChars + 1];
    const long line_start = std::ftell(file);
    const int n = std::fscanf(file, "%1199s%d", name, &StatCode);
    if (n != 2) ControlFileError("name of the statistic result file in ", ModuleName);
    RefuseDecimalComma(file, "statistic code in ");
    JudgeStatisticsCode(file, line_start, StatCode);
    StatFileName = name;
    SkipRestOfLine(file);
  }
  judged(&StationNodata, "%lf", "nodata value in ", "nodata limit");
  judged(&IdwWeight, "%lf", "idw-weight in ", "IDW weight");
  judged(&IdwFraction, "%lf", "fraction of idw on weighted interpolation (method 3)", "IDW share");
  judged(&MaxDistance, "%lf", "maximum distance in ", "search radius");
  MaxDistanceRead = MaxDistance;
  // Lines 12 and 13: the anisotropy ellipse, judged where a method uses it (methods 5 to 8 replace
  // it by their station mesh's orientation, methods without stations use none); the note of an
  // unused value is taken back unjudged.
  const bool anisotropy_used = (Method == 1 || Method == 3 || Method == 4 || (Method >= 10 && Method <= 12));
  const auto anisotropy = [&](double* target, const char* item, const char* row) {
    const long start = std::ftell(file);
    ReadValue(file, "%lf", target, item);
    if (anisotropy_used) {
      JudgeControlRow(file, start, *target, ValueRangeOf("interpolation sections", row), section, 0, 54,
                      AnisotropyFatalText(row));
    } else {
      UnjudgedNumbers::NoteJudged(file, start);
    }
  };
  anisotropy(&AnisotropyAngle, "slope of the main axis of the anisotropy ellipse in ", "anisotropy direction");
  anisotropy(&AnisotropyRatio, "anisotropy b/a in ", "anisotropy ratio");
  // Lines 14 to 17: a bound outside the variable's range never applies; a replacement whose bound
  // can apply becomes a value of the variable, judged by the variable's row of the station values
  // where it has one (a bound of -1e9 with the replacement -1e9 is a line that is off).
  const MeteoVariableRange* variable = MeteoVariableRange::Find(ModuleName);
  const ValueRange& bound = ValueRangeOf("interpolation sections", "bound of the results");
  const ValueRange& replacement =
      variable ? *variable->row : ValueRangeOf("interpolation sections", "replacement of a variable without a range");
  double* limits[] = {&LimitValue1, &LimitValue2, &LimitValue3, &LimitValue4};
  const char* items[] = {"lower limit of results in ", "upper limit of results in ",
                         "lower replacement for limit-exceeding results in ",
                         "upper replacement for limit-exceeding results in "};
  long starts[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    starts[k] = std::ftell(file);
    ReadValue(file, "%lf", limits[k], items[k]);
  }
  const bool lower_applies = LimitValue1 > ScaledBound(replacement, replacement.lowest, 0);
  const bool upper_applies = LimitValue3 < ScaledBound(replacement, replacement.highest, 0);
  JudgeControlRow(file, starts[0], LimitValue1, bound, section, 0, 49);
  JudgeControlRow(file, starts[1], LimitValue2, lower_applies ? replacement : bound, section, 0, 49);
  JudgeControlRow(file, starts[2], LimitValue3, bound, section, 0, 49);
  JudgeControlRow(file, starts[3], LimitValue4, upper_applies ? replacement : bound, section, 0, 49);
  judged(&ScenarioUse, "%d", "SzenUse in ", "scenario switch");
  if (ScenarioUse == 1) ReadScenarioSettings(file);

  if (IdwWeight == 2) MaxDistance = MaxDistance * MaxDistance;
  CloseSection();
}

void meteointerpol::ReadStationLine(std::FILE* file, int j) {
  const long line_start = std::ftell(file);
  const std::string line = NextLine(file);
  char name[kLineChars + 1];
  if (std::sscanf(line.c_str(), "%1199s", name) != 1) {
    *logger << "FATAL: error reading station data file name nr. " << j << " for interpolation of " << ModuleName
            << "[end-entry]";
    throw 49;
  }
  InterpolatorInputs::StationFileName entry{name, 0};
  if (const auto at = line.find(kAdditionalColumnsKey); at != std::string::npos) {
    int columns = 0;
    const std::size_t value_at = at + std::strlen(kAdditionalColumnsKey);
    // Only the value is checked: a file name may well hold a comma between digits.
    RefuseDecimalComma(file, line_start + static_cast<long>(value_at), line.substr(value_at), kAdditionalColumnsKey);
    if (std::sscanf(line.c_str() + value_at, "%d", &columns) == 1)
      entry.additionalColumns = columns;
  }
  StationFiles.push_back(entry);
  StationLines.push_back(line);
}

void meteointerpol::ReadMethodLine(std::FILE* file) {
  if (Method < 9 || Method > 12) {
    ReadValue(file, "%s", &RegressionFileName, "name of the regression file in ");
    return;
  }
  const long line_start = std::ftell(file);
  const std::string place = ControlFilePlace(file, ControlFilePath());
  const std::string line = NextLine(file);
  RefuseDecimalComma(file, line_start, line,
                     Method == 9 ? "GIF-Mapping parameters in "
                                 : Method == 12 ? "lapse rate line in " : "regression parameters in ");
  if (Method == 9) {
    if (std::sscanf(line.c_str(), "%lf%lf%d%lf%lf", &GifF1, &GifX1, &GifThreshold, &GifF2, &GifX2) != 5) {
      *logger << "FATAL: error reading the required 5 GIF-Mapping parameters f1 (default=8.916787e-5), x1 "
                 "(0.0767528404), threshold (127), f2 (default=6.00e-006), x2 (0.098) for interpolation of "
              << ModuleName << "[end-entry]";
      throw 49;
    }
    RefuseNonFinite(*this, {GifF1, GifX1, GifF2, GifX2}, "GIF-Mapping parameters in " + ModuleName);
  } else if (Method == 10 || Method == 11) {
    const int n = std::sscanf(line.c_str(), "%lf%lf%lf%d%lf%lf", &LowerInversion, &UpperInversion, &Tolerance,
                              &Overlap, &ClusterRange, &UpperLapseRate);
    if (n < 5) {
      *logger << "FATAL: error reading the required 5 or 6 regression parameters <lower inversion> <upper "
                 "inversion> <tolerance> <overlap> <clusterrange> [<lapse rate above upper inversion>] for "
                 "interpolation of "
              << ModuleName << "[end-entry]";
      throw 49;
    }
    if (n == 5) UpperLapseRate = -9999;
    RefuseNonFinite(*this, {LowerInversion, UpperInversion, Tolerance, ClusterRange, UpperLapseRate},
                    "regression parameters in " + ModuleName);
    if (n == 6) CheckLapseRate(UpperLapseRate, "the lapse rate above the upper inversion", place, true);
    if (n == 6) JudgeGradient(UpperLapseRate, "the lapse rate above the upper inversion", place);
  } else {
    char word[kLineChars + 1] = "";
    const int n = std::sscanf(line.c_str(), "%lf%lf%lf%1199s", &LapseRate, &InversionHeight, &FixedUpperLapseRate,
                              word);
    if (n < 1 || n == 2) {
      *logger << "FATAL: error reading the required parameter \"lapse rate\" and/or optional parameters "
                 "inversion_hight and fix upper lapse rate for interpolation of "
              << ModuleName << "[end-entry]";
      throw 49;
    }
    if (n == 1) InversionHeight = FixedUpperLapseRate = -9999;
    RefuseNonFinite(*this, {LapseRate, InversionHeight, FixedUpperLapseRate}, "lapse rate line in " + ModuleName);
    // Below an inversion height the temperature may well rise with elevation.
    CheckLapseRate(LapseRate, n == 1 ? "the lapse rate" : "the lapse rate below the inversion height", place, n == 1);
    if (n >= 3) CheckLapseRate(FixedUpperLapseRate, "the lapse rate above the inversion height", place, true);
    JudgeGradient(LapseRate, "the lapse rate", place);
    if (n >= 3) JudgeGradient(FixedUpperLapseRate, "the lapse rate above the inversion height", place);
    PType = n == 4 && std::strstr(word, "P-type") != nullptr;
  }
}

void meteointerpol::CheckLapseRate(double rate, const std::string& what, const std::string& place,
                                   bool falls_with_elevation) {
  const MeteoVariableRange* range = MeteoVariableRange::Find(ModuleName);
  if (!range || range->kind != MeteoVariableRange::Kind::kTemperature) return;
  const std::string fault = TemperatureLapseRateFault(rate);
  if (!fault.empty()) {
    *logger << "FATAL: error in control file, [" << ModuleName << "], " << what << " at " << place << ": " << fault
            << "[end-entry]";
    throw 17;
  }
  if (falls_with_elevation && rate > 0) {
    *logger << "WARNING: [" << ModuleName << "], " << what << " at " << place << ": " << rate
            << " degC per m makes the temperature rise with elevation (an inversion) "
            << (what == "the lapse rate" ? "over the whole basin" : "above the inversion")
            << " in every step; air cools by about 0.0065 degC per m upwards (write -0.0065), and an inversion is "
               "given by its height and the rate above it on the same line"
            << "[end-entry]";
  }
}

void meteointerpol::JudgeGradient(double rate, const std::string& what, const std::string& place) {
  const MeteoVariableRange* range = MeteoVariableRange::Find(ModuleName);
  if (!range) return;
  const char* row = nullptr;
  switch (range->kind) {
    case MeteoVariableRange::Kind::kPrecipitation:
      row = "precipitation gradient";
      break;
    case MeteoVariableRange::Kind::kRelativeHumidity:
    case MeteoVariableRange::Kind::kRelativeSunshine:
      row = "fraction gradient";
      break;
    case MeteoVariableRange::Kind::kWindSpeed:
      row = "wind speed gradient";
      break;
    case MeteoVariableRange::Kind::kGlobalRadiation:
      row = "global radiation gradient";
      break;
    case MeteoVariableRange::Kind::kVapourPressure:
      row = "vapour pressure gradient";
      break;
    case MeteoVariableRange::Kind::kTemperature:  // its lapse rate has its own check
    case MeteoVariableRange::Kind::kIrrigationAmount:
      return;
  }
  JudgeValueAt("[" + ModuleName + "], " + what + " at " + place, rate, ValueRangeOf("interpolation sections", row), 0);
}

void meteointerpol::ReadScenarioSettings(std::FILE* file) {
  ReadValue(file, "%d", &ScenarioMethod, "SzenMeth in ");
  if (ScenarioMethod == 5 || ScenarioMethod == 6) {
    for (int month = 1; month <= 12; ++month) {
      char name[kLineChars + 1];
      if (std::fscanf(file, "%1199s", name) != 1) {
        *logger << "FATAL: error in control file: scenario grid for month " << month << " in " << ModuleName
                << " not found!\nThere have to be exactly 12 filenames after the sceario application mode\nreferring "
                   "to each of the 12 months if using scenario method 5.\nHowever, if methods 0..4 are used, NO "
                   "FILENAMES are allowed there\n (for backwards compatibility reasons)"
                << "[end-entry]";
        throw 17;
      }
      MonthGridNames[static_cast<std::size_t>(month)] = name;
      SkipRestOfLine(file);
    }
    return;
  }
  ReadCountOfRow(*this, file, &ScenarioCount, "SzenNum (rows of the scenario table) of [" + ModuleName + "]",
                 "interpolation sections", "SzenNum", nullptr, 48);
  // The table grows as its rows are read: a count beyond the rows that stand there ends at the
  // first missing value (code 48) without allocating for the count first.
  ScenarioTable.assign(1, {});
  for (int row = 1; row <= ScenarioCount; ++row) {
    auto& r = ScenarioTable.emplace_back();
    for (int column = 1; column <= 14; ++column) {
      if (std::fscanf(file, "%lf", &r[static_cast<std::size_t>(column)]) != 1) {
        *logger << "FATAL: error! scenario-data row " << row << ", column " << column << " in " << ModuleName
                << ": read error! (" << ScenarioCount << " rows announced by SzenNum)"
                << "[end-entry]";
        throw 48;
      }
      RefuseDecimalComma(file, "scenario-data row " + std::to_string(row) + ", column " + std::to_string(column) +
                                   " in ");
      RefuseNonFinite(*this, file, {r[static_cast<std::size_t>(column)]},
                      "scenario-data row " + std::to_string(row) + ", column " + std::to_string(column) + " in " +
                          ModuleName);
      // Method 3 gives percent changes; held as factors.
      if (ScenarioMethod == 3 && column >= 3) r[static_cast<std::size_t>(column)] = r[static_cast<std::size_t>(column)] / 100 + 1;
    }
    SkipRestOfLine(file);
  }
}

void meteointerpol::CloseSection() {
  std::FILE* file = control_file_.release();
  if (file && std::fclose(file) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath() << "[end-entry]";
    throw 11;
  }
}
