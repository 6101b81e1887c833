#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/model_object.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"

namespace {

// A value stands on a line of its own: the blank lines before it are skipped, so that the place a
// message names is the value's line. The offset of the value's word.
long ValueLineStart(std::FILE* file) {
  if (!file) return -1;
  int c = 0;
  while ((c = std::fgetc(file)) == ' ' || c == '\t' || c == '\r' || c == '\n') {
  }
  if (c != EOF) std::ungetc(c, file);
  return std::ftell(file);
}

}  // namespace

std::string modelobject::PlaceOfLine(std::FILE* file, long line_start) {
  const long position = file ? std::ftell(file) : -1;
  if (position < 0 || line_start < 0) return {};
  std::fseek(file, line_start, SEEK_SET);
  const std::string place = ControlFilePlace(file, ControlFilePath_);
  std::fseek(file, position, SEEK_SET);
  return ", " + place;
}

void modelobject::ReadJudgedValue(std::FILE* file, double* target, const std::string& item, std::string_view section,
                                  std::string_view name, double step_minutes, int code, std::string_view fatal_text) {
  const long line_start = ValueLineStart(file);
  ReadValue(file, "%lf", target, item);
  JudgeControlValue(file, line_start, *target, section, name, step_minutes, code, fatal_text);
}

void modelobject::ReadJudgedValue(std::FILE* file, int* target, const std::string& item, std::string_view section,
                                  std::string_view name, double step_minutes, int code) {
  const long line_start = ValueLineStart(file);
  ReadValue(file, "%d", target, item);
  JudgeControlValue(file, line_start, *target, section, name, step_minutes, code);
}

void modelobject::JudgeControlValue(std::FILE* file, long line_start, double value, std::string_view section,
                                    std::string_view name, double step_minutes, int code,
                                    std::string_view fatal_text) {
  JudgeControlRow(file, line_start, value, ValueRangeOf(section, name), section, step_minutes, code, fatal_text);
}

void modelobject::JudgeControlRow(std::FILE* file, long line_start, double value, const ValueRange& row,
                                  std::string_view section, double step_minutes, int code,
                                  std::string_view fatal_text) {
  UnjudgedNumbers::NoteJudged(file, line_start);
  if (JudgeValue(row, value, step_minutes).level == RangeLevel::kUsual) return;
  JudgeValueAt(std::string(section) + PlaceOfLine(file, line_start), value, row, step_minutes, code, fatal_text);
}

void modelobject::JudgeValueAt(const std::string& where, double value, const ValueRange& row, double step_minutes,
                               int code, std::string_view fatal_text) const {
  const RangeVerdict verdict = JudgeValue(row, value, step_minutes);
  if (verdict.level == RangeLevel::kUsual) return;
  const bool fatal = verdict.level == RangeLevel::kImpossible;
  *logger << (fatal ? "FATAL: " : "WARNING: ");
  if (fatal && !fatal_text.empty()) *logger << std::string(fatal_text) << RangeNumber(value) << "; ";
  *logger << where << ": " << verdict.text << " (" << ModuleName << ")"
          << "[end-entry]";
  if (fatal) throw code;
}

void modelobject::JudgeStatisticsCode(std::FILE* file, long line_start, int code) {
  JudgeControlRow(file, line_start, code, ValueRangeOf("submodel sections", "statistics code"), "[" + ModuleName + "]",
                  0);
}
