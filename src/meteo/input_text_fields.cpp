#include "meteo/input_text_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/midnight_date.h"
#include "framework/model_object.h"
#include "framework/text_file_reading.h"
#include "framework/text_layout_hint.h"
#include "meteo/record_step_check.h"

namespace {

bool IsFieldSeparator(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Drops a leading '+' that from_chars does not take.
std::string_view WithoutPlus(std::string_view field) {
  if (field.size() > 1 && field[0] == '+' && field[1] != '-' && field[1] != '+') field.remove_prefix(1);
  return field;
}

}  // namespace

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

bool ParseRecordDate(const std::vector<std::string_view>& fields, ModelDate& date, std::int64_t hours_to_step_end) {
  if (fields.size() < 4) return false;
  ModelDate d;
  if (!ParseWholeInteger(fields[0], d.year) || !ParseWholeInteger(fields[1], d.month) ||
      !ParseWholeInteger(fields[2], d.day) || !ParseWholeInteger(fields[3], d.hour)) {
    return false;
  }
  date = StepEndDate(d, hours_to_step_end);
  return true;
}

std::int64_t FilePosition(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

bool SeekFilePosition(std::FILE* file, std::int64_t position) {
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FindStartRecord(std::FILE* file, const std::string& file_name, const ModelDate& start_date, DiagnosticsLog& log,
                     StartRecord& found, ModelDate& date, std::int64_t hours_to_step_end) {
  std::string line;
  std::int64_t line_number = 4;
  // Line 5 is not read.
  if (ReadTextLine(file, line)) ++line_number;
  for (;;) {
    const std::int64_t position = FilePosition(file);
    if (!ReadTextLine(file, line)) return false;
    ++line_number;
    ModelDate d;
    if (!ParseRecordDate(SplitFields(line), d, hours_to_step_end)) continue;
    CheckRecordDateRange(log, file_name, line_number, d);
    if (d.year < 100) d.year += 1900;
    date = d;
    if ((d.hour == 0 || d.hour > 23) && d.day == 1) log << ".";
    if (d == MidnightAsDayEnd(start_date)) {
      found.line = line;
      found.date = d;
      found.position = position;
      found.lineNumber = line_number;
      return true;
    }
  }
}

namespace {

constexpr std::size_t kShownText = 120;  // characters of a line shown in a message

std::string ShownText(const std::string& line) {
  if (line.size() <= kShownText) return line;
  std::ostringstream shown;
  shown << std::string_view(line).substr(0, kShownText) << " ...";
  return shown.str();
}

std::string DateText(const ModelDate& d) {
  return std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year) + " " +
         std::to_string(d.hour) + " h";
}

// The separator of a line whose fields are written with commas or semicolons between numbers
// ("2000,1,1,24,-3.8"), or 0.
char ListSeparator(const std::string& line) {
  if (SplitFields(line).size() >= 4) return 0;  // blank-separated (a decimal comma is another slip)
  for (const char separator : {',', ';'}) {
    if (std::count(line.begin(), line.end(), separator) >= 3) return separator;
  }
  return 0;
}

std::string SeparatorText(char separator) {
  return std::string("separated by ") + (separator == ',' ? "commas" : "semicolons") +
         ": separate them by blanks or tabs (\"2000 1 1 24 -3.8\")";
}

struct FoundRecord {
  std::int64_t line = 0;
  ModelDate date;
  std::string text;
};

}  // namespace

std::string StartDateMissing(const std::string& file_name, const ModelDate& start_date,
                             std::int64_t hours_to_step_end) {
  std::ostringstream out;
  // An encoding or line ends that no reader takes are the cause of whatever else is found.
  const auto layout_note = [&] {
    const std::string hint = TextLayoutHint(file_name);
    return hint.empty() ? hint : "\n" + hint.substr(1);
  };
  out << "\nlooked for: the record of " << DateText(start_date)
      << " (the start of [model_time]), a line from line 6 on "
      << "beginning with " << start_date.year << " " << start_date.month << " " << start_date.day << " "
      << start_date.hour;
  FilePtr file(std::fopen(file_name.c_str(), "r"));
  if (!file) return out.str();
  SkipByteOrderMark(file.get());
  std::string line;
  std::int64_t line_number = 0;
  bool record_in_line_5 = false;
  std::string line_5;
  FoundRecord first;
  FoundRecord last;
  std::int64_t undated = 0;
  std::string first_undated;
  std::int64_t first_undated_line = 0;
  bool one_hour = true;  // every record at the same hour of the day (daily or longer steps)
  while (ReadTextLine(file.get(), line)) {
    ++line_number;
    if (line_number <= 4) continue;
    ModelDate d;
    const std::vector<std::string_view> fields = SplitFields(line);
    const bool dated = ParseRecordDate(fields, d, hours_to_step_end) && DateFieldsInRange(d);
    if (line_number == 5) {
      record_in_line_5 = dated;
      line_5 = line;
      continue;
    }
    if (fields.empty()) continue;
    if (!dated) {
      if (undated++ == 0) {
        first_undated = line;
        first_undated_line = line_number;
      }
      continue;
    }
    if (d.year < 100) d.year += 1900;
    if (first.line == 0) first = {line_number, d, line};
    if (d.hour != first.date.hour) one_hour = false;
    last = {line_number, d, line};
  }
  if (first.line == 0) {
    out << "\nfound: no line from line 6 on begins with year, month, day and hour as whole numbers";
    if (first_undated_line > 0) {
      out << "; line " << first_undated_line << " reads \"" << ShownText(first_undated) << "\"";
      const char separator = ListSeparator(first_undated);
      if (separator != 0) {
        out << "\nthe fields of " << file_name << " are " << SeparatorText(separator);
      } else {
        out << "; the date fields cannot be read";
      }
    } else {
      out << " (the file has no line after its five header lines)";
    }
    return out.str() + layout_note();
  }
  out << "\nfound: records from " << DateText(first.date) << " (line " << first.line << ": \"" << ShownText(first.text)
      << "\") to " << DateText(last.date) << " (line " << last.line << ": \"" << ShownText(last.text) << "\")";
  if (undated > 0) {
    out << "; " << undated << (undated == 1 ? " line" : " lines") << " without a readable date, the first line "
        << first_undated_line << " (\"" << ShownText(first_undated) << "\")";
  }
  const ModelDate start = MidnightAsDayEnd(start_date);
  if (one_hour && first.date.hour != start.hour) {
    out << "\nthe records are dated at hour " << first.date.hour << ", the start at hour " << start.hour
        << " (hour 0 of a day counts as hour 24 of the day before): date [model_time] at the hour of the records";
  } else if (DateKey(start) < DateKey(first.date)) {
    out << "\nthe start lies before the file's first record";
  } else if (DateKey(start) > DateKey(last.date)) {
    out << "\nthe start lies after the file's last record";
  } else {
    out << "\nthe start lies within the file's records, but no record is dated so (another hour of the day, or a "
           "record left out)";
  }
  if (record_in_line_5) {
    out << "\nline 5 (\"" << ShownText(line_5)
        << "\") holds a record, but line 5 is never read: the file lacks one of the four lines before it (title, "
           "altitudes, x and y of the stations)";
  }
  return out.str() + layout_note();
}

std::string ListSeparatorNote(const std::string& file_name, std::int64_t line_number) {
  FilePtr file(std::fopen(file_name.c_str(), "r"));
  if (!file) return "";
  SkipByteOrderMark(file.get());
  std::string line;
  for (std::int64_t k = 1; k <= line_number; ++k) {
    if (!ReadTextLine(file.get(), line)) return "";
  }
  const char separator = ListSeparator(line);
  return separator == 0 ? std::string() : "; its fields are " + SeparatorText(separator);
}
