// The section [precipitation_correction]: six lines of one value each, every value checked
// against its meaning when the correction is on, so that a section written in another layout (a time interval line as in
// the submodel sections moves every value one line down) stops instead of zeroing precipitation.
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"
#include "meteo/precipitation_correction.h"

namespace {

constexpr int kControlFileError = 17;

// What a value of the section means; the values that can stand for it are its row's (framework/
// value_range_table.cpp).
struct ValueRule {
  const char* meaning;
  const char* row;
  const char* unit;  // "" for factors and switches
  bool whole;
};

// The line of the section the file stood in right after a value was read (ReadValue leaves the
// file at the start of the next line).
std::string PlaceOfValueBefore(std::FILE* file, const std::string& path) {
  const long after = std::ftell(file);
  if (after <= 0) return ControlFilePlace(file, path);
  std::fseek(file, after - 1, SEEK_SET);
  std::string place = ControlFilePlace(file, path);
  std::fseek(file, after, SEEK_SET);
  return place;
}

std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The first word of line is a number: the line holds a value.
bool HoldsValue(const std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return false;
  const std::size_t end = line.find_first_of(" \t\r\n", start);
  const std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
  char* stop = nullptr;
  std::strtod(word.c_str(), &stop);
  return stop != word.c_str() && *stop == '\0';
}

}  // namespace

void precicorrclass::ReadSection() {
  static const ValueRule kRules[] = {
      {"switch do_it (0 off, 1 on)", "do_it", "", true},
      {"threshold temperature (rain above it, snow at and below)", "threshold temperature", " degC", false},
      {"rain constant (the rain factor without wind)", "rain constant", "", false},
      {"rain slope (growth of the rain factor with the wind speed)", "rain slope", " per m/s", false},
      {"snow constant (the snow factor without wind)", "snow constant", "", false},
      {"snow slope (growth of the snow factor with the wind speed)", "snow slope", " per m/s", false},
  };
  FindSection("[precipitation_correction]", true);
  std::FILE* file = control_file_.get();
  double do_it = 0;
  double* const targets[] = {&do_it,        &ThresholdTemperature, &RainConstant,
                             &RainSlope,    &SnowConstant,         &SnowSlope};
  const char* const items[] = {"do_it fuer ",         "Grenztemperatur fuer ", "Konstante Regen fuer ",
                               "Anstieg Regen fuer ", "Konstante Schnee fuer ", "Anstieg Schnee fuer "};
  for (std::size_t k = 0; k < 6; ++k) {
    const long line_start = std::ftell(file);
    ReadValue(file, "%lf", targets[k], items[k]);
    const ValueRule& rule = kRules[k];
    const double v = *targets[k];
    // A correction switched off uses none of its five values: any number may stand there (a
    // section of zeros is a plain way to write it off). The lines are still read one value each
    // and counted below, so a section with a time interval line is caught either way.
    const bool off = k > 0 && do_it == 0;
    const ValueRange& row = off ? ValueRangeOf("submodel sections", "value of a part that is off")
                                : ValueRangeOf("[precipitation_correction]", rule.row);
    const bool whole = !rule.whole || v == std::floor(v);
    if (off || (whole && v >= row.lowest && v <= row.highest)) {
      JudgeControlRow(file, line_start, v, row, "[precipitation_correction]", 0);
      continue;
    }
    *logger << "FATAL: error in control file, [precipitation_correction]: value " << k + 1 << " of 6, the "
            << rule.meaning << ", is " << Number(v) << " at " << PlaceOfValueBefore(file, ControlFilePath_)
            << ", but must be " << (rule.whole ? "a whole number " : "") << "from " << Number(row.lowest) << " to "
            << Number(row.highest) << rule.unit << " (" << std::string(row.why) << ")"
            << ". The section holds six lines of one value each, in this order: do_it, threshold temperature "
               "(degC), rain constant, rain slope (per m/s), snow constant, snow slope (per m/s); it has no time "
               "interval line"
            << "[end-entry]";
    throw kControlFileError;
  }
  DoIt = static_cast<int>(do_it);
  // A further value before the next section: a line too many, which moved the values read.
  std::string line;
  while (ReadLine(file, line, kLineLength)) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start != std::string::npos && line[start] == '[') break;
    if (!HoldsValue(line)) continue;
    *logger << "FATAL: error in control file, [precipitation_correction] holds a seventh value at "
            << PlaceOfValueBefore(file, ControlFilePath_)
            << ", after its six lines (do_it, threshold temperature, rain constant, rain slope, snow constant, snow "
               "slope): a line too many moves every value after it; the section has no time interval line"
            << "[end-entry]";
    throw kControlFileError;
  }
}
