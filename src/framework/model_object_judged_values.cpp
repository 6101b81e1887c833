#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/model_object.h"
#include "framework/value_range.h"

void modelobject::ReadJudgedValue(std::FILE* file, double* target, const std::string& item, std::string_view section,
                                  std::string_view name, double step_minutes, int code,
                                  std::string_view fatal_text) {
  // A value stands on a line of its own: skip the blank lines before it, so that the place the
  // message names is the value's line.
  int c = 0;
  while ((c = std::fgetc(file)) == ' ' || c == '\t' || c == '\r' || c == '\n') {
  }
  if (c != EOF) std::ungetc(c, file);
  const long line_start = std::ftell(file);
  ReadValue(file, "%lf", target, item);
  JudgeControlValue(file, line_start, *target, section, name, step_minutes, code, fatal_text);
}

void modelobject::JudgeControlValue(std::FILE* file, long line_start, double value, std::string_view section,
                                    std::string_view name, double step_minutes, int code,
                                    std::string_view fatal_text) {
  const RangeVerdict verdict = JudgeValue(ValueRangeOf(section, name), value, step_minutes);
  if (verdict.level == RangeLevel::kUsual) return;
  std::string place;
  const long position = file ? std::ftell(file) : -1;
  if (position >= 0 && line_start >= 0) {
    std::fseek(file, line_start, SEEK_SET);
    place = ControlFilePlace(file, ControlFilePath_);
    std::fseek(file, position, SEEK_SET);
  }
  const bool fatal = verdict.level == RangeLevel::kImpossible;
  *logger << (fatal ? "FATAL: " : "WARNING: ");
  if (fatal && !fatal_text.empty()) *logger << std::string(fatal_text) << RangeNumber(value) << "; ";
  *logger << std::string(section) << (place.empty() ? "" : ", " + place) << ": "
          << verdict.text << " (" << ModuleName << ")"
          << "[end-entry]";
  if (fatal) throw code;
}
