#include "setup/irrigation_table_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"

namespace {

constexpr int kRuleError = 29;
constexpr std::size_t kNameLength = 50;

constexpr const char* kHelpText =
    "there are 4 possible ways to define irrigation rules:\n"
    "two schedule variants:\n"
    "1.: \"starting from MM DD with XX mm to MM DD with YY mm every ZZ day\"\n"
    "2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n"
    " where MM and DD are Month and day, XX is the first irrigation amount \n"
    " per irrigation event in mm/day, ZZ is the time step (e.g. every 4 days..),\n"
    " YY is the last irrigation amount in mm/day (it is linearly interpolated)\n"
    " and AA is a repeat counter (only in the secound format).\n"
    " The model recognises both formats by the different formats by analysing the\n"
    " key-words \"starting from\", \"to\" and \"times\"\n"
    " note: there may be defined multiple irrigation schemes in one row,\n"
    " but they have to be of the same type (1. or 2.) \n"
    " and they have to be seperated by a semicolon (;)\n"
    " 3.: irrigation control by demand (1): suction (psi) for start and end of irrigation must be provided\n"
    " 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start must be provided\n";

// Key words of a schedule text. Each number is read one character after the end of its key word.
constexpr const char* kStartingFrom = "starting from";
constexpr const char* kTo = "to";
constexpr const char* kTimes = "times";
constexpr const char* kWith = "with";
constexpr const char* kEvery = "every";
constexpr const char* kMm = "mm";

// Default suction of method 4, which reads no suction values.
constexpr double kEtRatioPsiDry = 20;
constexpr double kEtRatioPsiWet = 3.45;

// One scheme of a schedule text: a span from a start to an end date, or a number of repeats.
struct Scheme {
  int start_month = 0;
  int start_day = 0;
  double first_mm = 0;
  bool span = false;
  int end_month = 0;
  int end_day = 0;
  double last_mm = 0;
  int repeats = 0;
  long step_days = 0;
};

// Converts with format from offset of text; no conversion when the offset lies beyond the text.
template <typename... T>
int ScanAt(const std::string& text, std::size_t offset, const char* format, T*... targets) {
  if (offset == std::string::npos || offset > text.size()) return 0;
  return std::sscanf(text.c_str() + offset, format, targets...);
}

// Offset just past key plus one separator character, npos when key does not occur from start on.
std::size_t AfterKey(const std::string& text, const char* key, std::size_t start) {
  const std::size_t at = text.find(key, start);
  if (at == std::string::npos) return at;
  return at + std::char_traits<char>::length(key) + 1;
}

// Month into 1..12, then day into 1..length of that month.
void ClampDate(const int (&days_per_month)[13], int& month, int& day) {
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, days_per_month[month]);
}

int NextMonth(int month) { return month == 12 ? 1 : month + 1; }

// Days from (month1, day1) forward to (month2, day2), across the year end when the second date
// comes earlier in the year.
long DaysBetween(const int (&days_per_month)[13], int month1, int day1, int month2, int day2) {
  if (month1 == month2 && day2 >= day1) return day2 - day1;
  long days = days_per_month[month1] - day1;
  for (int m = NextMonth(month1); m != month2; m = NextMonth(m)) days += days_per_month[m];
  return days + day2;
}

// Judges a value of rule number i by its row of the table of units and ranges: a value no field
// holds is code 29, an unusual one a WARNING. A suction is judged by its size (either sign is
// written); shown is then the value as written.
void JudgeRuleValue(DiagnosticsLog& log, int i, std::string_view name, double value, bool by_size = false) {
  const RangeVerdict verdict = JudgeValue(ValueRangeOf("[irrigation_table]", name), by_size ? std::fabs(value) : value,
                                          0, by_size ? RangeNumber(value) : std::string());
  if (verdict.level == RangeLevel::kUsual) return;
  const bool fatal = verdict.level == RangeLevel::kImpossible;
  log << (fatal ? "FATAL: " : "WARNING: ") << "[irrigation_table], irrigation type " << i << ": " << verdict.text
      << "[end-entry]";
  if (fatal) throw kRuleError;
}

// Parses one scheme; text begins with "starting from" and holds no further scheme.
Scheme ParseScheme(DiagnosticsLog& log, const int (&days_per_month)[13], const std::string& text, int rule_number) {
  Scheme s;
  if (text.find(kTo) == std::string::npos && text.find(kTimes) == std::string::npos)
    IrrigationRuleError(log, rule_number);
  if (ScanAt(text, AfterKey(text, kStartingFrom, 0), "%d%d", &s.start_month, &s.start_day) != 2)
    IrrigationRuleError(log, rule_number);
  ClampDate(days_per_month, s.start_month, s.start_day);

  const std::size_t with = text.find(kWith);
  if (with == std::string::npos || ScanAt(text, AfterKey(text, kWith, with), "%lf", &s.first_mm) != 1 ||
      !std::isfinite(s.first_mm))
    IrrigationRuleError(log, rule_number);

  const std::size_t to = text.find(kTo, with);
  if (to != std::string::npos) {
    s.span = true;
    if (ScanAt(text, AfterKey(text, kTo, to), "%d%d", &s.end_month, &s.end_day) != 2)
      IrrigationRuleError(log, rule_number);
    ClampDate(days_per_month, s.end_month, s.end_day);
    const std::size_t after_with = AfterKey(text, kWith, to);
    if (ScanAt(text, after_with, "%lf", &s.last_mm) != 1 || !std::isfinite(s.last_mm))
      IrrigationRuleError(log, rule_number);
    if (ScanAt(text, AfterKey(text, kEvery, after_with), "%ld", &s.step_days) != 1)
      IrrigationRuleError(log, rule_number);
  } else if (text.find(kTimes, with) != std::string::npos) {
    s.last_mm = s.first_mm;
    const std::size_t after_mm = AfterKey(text, kMm, with);
    if (ScanAt(text, after_mm, "%d", &s.repeats) != 1 || s.repeats < 1) IrrigationRuleError(log, rule_number);
    // More dates than days in a year would irrigate some days twice; a mistaken count of
    // millions would fill gigabytes of dates.
    int year_days = 0;
    for (int m = 1; m <= 12; ++m) year_days += days_per_month[m];
    if (s.repeats > year_days) {
      log << "FATAL: irrigation type " << rule_number << ": " << s.repeats << " times is more than the " << year_days
          << " days of a year"
          << "[end-entry]";
      IrrigationRuleError(log, rule_number);
    }
    if (ScanAt(text, AfterKey(text, kEvery, after_mm), "%ld", &s.step_days) != 1) IrrigationRuleError(log, rule_number);
    // The dates of a rule come back every year: a step longer than a year would fold the later
    // dates back into the year and irrigate on each of them every year. Whole years keep the date.
    if (s.repeats > 1 && s.step_days > year_days && s.step_days % year_days != 0) {
      log << "FATAL: irrigation type " << rule_number << ": \"" << s.repeats << " times every " << s.step_days
          << " days\" needs a step shorter than the " << year_days
          << " days of a year (or whole years), as the dates of a rule come back every year: the later dates "
             "would be folded into the same year"
          << "[end-entry]";
      IrrigationRuleError(log, rule_number);
    }
  } else {
    log << "FATAL: none of the keywords \"to\" or \"times\" could be found!\n"
        << "[end-entry]";
    IrrigationRuleError(log, rule_number);
  }
  // A step of less than a day would never reach the end of a span.
  if (s.step_days < 1) IrrigationRuleError(log, rule_number);
  JudgeRuleValue(log, rule_number, "amount", s.first_mm);
  if (s.span) JudgeRuleValue(log, rule_number, "amount", s.last_mm);
  return s;
}

// Appends the dates of a scheme with their amounts to rule.
void AppendDates(const int (&days_per_month)[13], const Scheme& s, IrrigationRule& rule) {
  int year_days = 0;
  for (int m = 1; m <= 12; ++m) year_days += days_per_month[m];
  // Whole years lead back to the same date.
  const long step_in_year = s.step_days % year_days;

  long last_offset = 0;  // days from the start date to the end date of a span
  if (s.span && !(s.start_month == s.end_month && s.start_day > s.end_day))
    last_offset = DaysBetween(days_per_month, s.start_month, s.start_day, s.end_month, s.end_day);

  const int first = rule.tabcnt + 1;
  long month = s.start_month;
  long day = s.start_day;
  long offset = 0;
  for (int count = 1;; ++count) {
    rule.months.push_back(month);
    rule.days.push_back(day);
    rule.amounts.push_back(s.first_mm);
    ++rule.tabcnt;
    if (s.span ? s.step_days > last_offset - offset : count >= s.repeats) break;
    // Within a span offset stays at most last_offset; a repeat count needs no offset (a step of
    // 9223372036854775807 days would overflow it).
    if (s.span) offset += s.step_days;
    day += step_in_year;
    while (day > days_per_month[month]) {
      day -= days_per_month[month];
      month = NextMonth(static_cast<int>(month));
    }
  }

  const int last = rule.tabcnt;
  rule.amounts[last] = s.last_mm;
  if (!s.span) return;
  for (int p = first + 1; p < last; ++p) {
    rule.amounts[p] = static_cast<double>(p - first) / (last - first) * s.last_mm +
                      static_cast<double>(last - p) / (last - first) * s.first_mm;
  }
}

std::string RestOfLine(std::FILE* file) {
  std::string line;
  for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
  return line;
}

[[noreturn]] void RuleFieldError(DiagnosticsLog& log, int rule_number, const char* what) {
  log << "FATAL: for irrigation code " << rule_number << ": " << what << " could not be read correctly\n"
      << "[end-entry]";
  throw kRuleError;
}

// Reads rule number i (its position in the table) from the control file; every number is judged
// by its row of [irrigation_table]. The fields are read with fscanf, not with the control file's
// number reader: a field that cannot be read is code 29 naming the rule, as the table's readers
// have it.
void ReadRule(modelobject& setup, std::FILE* file, int i, IrrigationRule& rule) {
  DiagnosticsLog& log = *setup.logger;
  if (std::fscanf(file, "%d", &rule.code) != 1 || !ReadWord(file, rule.name) || rule.name.size() > kNameLength ||
      std::fscanf(file, "%d%d", &rule.method, &rule.origin) != 2)
    RuleFieldError(log, i, "code, name, method, or origin");
  JudgeRuleValue(log, i, "code", rule.code);
  JudgeRuleValue(log, i, "method", rule.method);
  JudgeRuleValue(log, i, "origin", rule.origin);

  if (rule.method == IrrigationRule::kEtRatioDemand) {
    if (std::fscanf(file, "%lf", &rule.MinETRratio) != 1 || !std::isfinite(rule.MinETRratio))
      RuleFieldError(log, i, "min(ETR/ETP)");
    rule.psi_dry = kEtRatioPsiDry;
    rule.psi_wet = kEtRatioPsiWet;
  } else if (std::fscanf(file, "%lf%lf", &rule.psi_dry, &rule.psi_wet) != 2 || !std::isfinite(rule.psi_dry) ||
             !std::isfinite(rule.psi_wet)) {
    RuleFieldError(log, i, "psi_dry or psi_wet");
  }
  if (rule.method == IrrigationRule::kEtRatioDemand) {
    JudgeRuleValue(log, i, "min(ETR/ETP)", rule.MinETRratio);
  } else {
    JudgeRuleValue(log, i, "psi_dry", rule.psi_dry, true);
    JudgeRuleValue(log, i, "psi_wet", rule.psi_wet, true);
  }

  if (rule.method == IrrigationRule::kDateTable) {
    if (std::fscanf(file, "%d", &rule.tabcnt) != 1 || rule.tabcnt < 0) RuleFieldError(log, i, "tabcnt");
    rule.months.assign(1, 0);
    rule.days.assign(1, 0);
    rule.amounts.assign(1, 0.0);
    for (int k = 1; k <= rule.tabcnt; ++k) {
      long month = 0;
      long day = 0;
      double amount = 0;
      if (std::fscanf(file, "%ld%ld%lf", &month, &day, &amount) != 3 || !std::isfinite(amount)) {
        log << "FATAL: for irrigation code " << i << " month[" << k << "] or day[" << k << "] or amount[" << k
            << "] could not be read\n"
            << "[end-entry]";
        throw kRuleError;
      }
      JudgeRuleValue(log, i, "month", static_cast<double>(month));
      JudgeRuleValue(log, i, "day", static_cast<double>(day));
      rule.months.push_back(month);
      rule.days.push_back(day);
      JudgeRuleValue(log, i, "amount", amount);
      rule.amounts.push_back(amount);
    }
    // After the dates: a count the file cannot hold ends at its last date (29), not in a WARNING.
    JudgeRuleValue(log, i, "tabcnt", rule.tabcnt);
  } else if (rule.method == IrrigationRule::kSchedule) {
    rule.tabcnt = 0;
    rule.months.assign(1, 0);
    rule.days.assign(1, 0);
    rule.amounts.assign(1, 0.0);
    ParseIrrigationSchedule(log, setup.DaysPerMonth, RestOfLine(file), i, rule);
  }
}

}  // namespace

void IrrigationRuleError(DiagnosticsLog& log, int rule_number) {
  log << "FATAL: irrigation description for irrigation type " << rule_number << " is wrong " << kHelpText
      << "[end-entry]";
  throw kRuleError;
}

void ParseIrrigationSchedule(DiagnosticsLog& log, const int (&days_per_month)[13], const std::string& text,
                             int rule_number, IrrigationRule& rule) {
  std::size_t start = text.find(kStartingFrom);
  if (start == std::string::npos) IrrigationRuleError(log, rule_number);
  // Each scheme is parsed on its own text, up to the next "starting from".
  while (start != std::string::npos) {
    const std::size_t next = text.find(kStartingFrom, start + 1);
    const std::string scheme_text = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
    AppendDates(days_per_month, ParseScheme(log, days_per_month, scheme_text, rule_number), rule);
    start = next;
  }
}

int ReadIrrigation(modelobject& setup, int model_variant, IrrigationTable& table) {
  table.clear();
  if (model_variant <= 1) return 0;
  return ReadIrrigationTable(setup, table);
}

int ReadIrrigationTable(modelobject& setup, IrrigationTable& table) {
  table.clear();
  int irrigation_switch = 0;
  setup.FindSection("[irrigation]", true);
  const long switch_line = std::ftell(setup.ControlFile());
  setup.ReadValue(setup.ControlFile(), "%d", &irrigation_switch, "irrigation switch ");
  if (const RangeVerdict verdict = JudgeValue(ValueRangeOf("[irrigation]", "flow control parameter"), irrigation_switch);
      verdict.level != RangeLevel::kUsual) {
    *setup.logger << "FATAL: [irrigation]: " << verdict.text << "[end-entry]";
    throw kRuleError;
  }
  setup.JudgeControlValue(setup.ControlFile(), switch_line, irrigation_switch, "[irrigation]", "flow control parameter",
                          0, kRuleError);
  if (irrigation_switch == 0) return 0;

  int rule_count = 0;
  setup.FindSection("[irrigation_table]", true);
  ReadCountOfRow(setup, setup.ControlFile(), &rule_count, "the number of irrigation rules of [irrigation_table]",
                 "[irrigation_table]", "number of rules", nullptr, 29);
  if (rule_count < 0) setup.ControlFileError("number of irrigation rules ", setup.ModuleName);

  // The table grows as rules are read: a count the file cannot hold ends at its last rule (29).
  table.resize(1);
  table[0].code = rule_count;
  for (int i = 1; i <= rule_count; ++i) {
    IrrigationRule& rule = table.emplace_back();
    rule.code = i;
    ReadRule(setup, setup.ControlFile(), i, rule);
  }
  return irrigation_switch;
}
