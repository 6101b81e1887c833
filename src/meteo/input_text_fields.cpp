#include "meteo/input_text_fields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "framework/diagnostics_log.h"
#include "meteo/record_step_check.h"

namespace {

bool IsFieldSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Drops a leading '+' that from_chars does not take.
std::string_view WithoutPlus(std::string_view field) {
  if (field.size() > 1 && field[0] == '+' && field[1] != '-' && field[1] != '+') field.remove_prefix(1);
  return field;
}

}  // namespace

bool SkipByteOrderMark(std::FILE* file) {
  const std::int64_t start = FilePosition(file);
  unsigned char mark[3] = {};
  if (std::fread(mark, 1, sizeof mark, file) == sizeof mark && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    return true;
  }
  std::clearerr(file);
  SeekFilePosition(file, start);
  return false;
}

bool ReadTextLine(std::FILE* file, std::string& line) {
  bool ended = false;
  return ReadTextLine(file, line, ended);
}

bool ReadTextLine(std::FILE* file, std::string& line, bool& ended) {
  line.clear();
  ended = false;
  char chunk[4096];
  bool any = false;
  while (std::fgets(chunk, sizeof chunk, file)) {
    any = true;
    line += chunk;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      ended = true;
      return true;
    }
  }
  return any;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsFieldSeparator(line[i])) ++i;
    if (i == line.size()) break;
    const std::size_t begin = i;
    while (i < line.size() && !IsFieldSeparator(line[i])) ++i;
    fields.push_back(line.substr(begin, i - begin));
  }
  return fields;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsFieldSeparator(c)) return false;
  }
  return true;
}

bool ParseWholeInteger(std::string_view field, std::int64_t& value) {
  field = WithoutPlus(field);
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && ptr == field.data() + field.size();
}

bool ParseWholeNumber(std::string_view field, double& value) {
  field = WithoutPlus(field);
  const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return ec == std::errc() && ptr == field.data() + field.size() && std::isfinite(value);
}

bool ParseLeadingNumber(std::string_view field, double& value) {
  const std::string text(field);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  value = v;
  return true;
}

bool ParseRecordDate(const std::vector<std::string_view>& fields, ModelDate& date) {
  if (fields.size() < 4) return false;
  ModelDate d;
  if (!ParseWholeInteger(fields[0], d.year) || !ParseWholeInteger(fields[1], d.month) ||
      !ParseWholeInteger(fields[2], d.day) || !ParseWholeInteger(fields[3], d.hour)) {
    return false;
  }
  date = d;
  return true;
}

std::int64_t FilePosition(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

bool SeekFilePosition(std::FILE* file, std::int64_t position) {
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FindStartRecord(std::FILE* file, const std::string& file_name, const ModelDate& start_date, DiagnosticsLog& log,
                     StartRecord& found, ModelDate& date) {
  std::string line;
  std::int64_t line_number = 4;
  // Line 5 is not read.
  if (ReadTextLine(file, line)) ++line_number;
  for (;;) {
    const std::int64_t position = FilePosition(file);
    if (!ReadTextLine(file, line)) return false;
    ++line_number;
    ModelDate d;
    if (!ParseRecordDate(SplitFields(line), d)) continue;
    CheckRecordDateRange(log, file_name, line_number, d);
    if (d.year < 100) d.year += 1900;
    date = d;
    if ((d.hour == 0 || d.hour > 23) && d.day == 1) log << ".";
    if (d == start_date) {
      found.line = line;
      found.date = d;
      found.position = position;
      found.lineNumber = line_number;
      return true;
    }
  }
}
