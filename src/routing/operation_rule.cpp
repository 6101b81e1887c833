#include "routing/operation_rule.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "framework/diagnostics_log.h"
#include "framework/model_date.h"
#include "framework/text_file_reading.h"

namespace {

constexpr std::string_view kNumberChars = "0123456789.eE+-";

auto su(int v) { return static_cast<std::size_t>(v); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The numbers of a line of the table: runs of number characters between blanks, up to the end of
// the line or a "#" comment. False when other text stands between them or a run is no number.
bool NumberTokens(const std::string& line, std::vector<double>& values) {
  values.clear();
  std::size_t p = 0;
  while (true) {
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p >= line.size() || line[p] == '#') return true;
    const std::size_t start = p;
    while (p < line.size() && kNumberChars.find(line[p]) != std::string_view::npos) ++p;
    if (p == start || (p < line.size() && !IsBlank(line[p]) && line[p] != '#')) return false;
    const std::string token = line.substr(start, p - start);
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
    values.push_back(v);
  }
}

// Values of a key line after its first "=", each followed by blanks and a run of `run` characters;
// at most count values, as many as stand there.
template <typename T, typename Parse>
void KeyValues(const std::string& line, int count, std::string_view run, std::vector<T>& target, Parse parse) {
  std::size_t p = line.find('=');
  if (p == std::string::npos) return;
  ++p;
  for (int s = 1; s <= count; ++s) {
    while (p < line.size() && IsBlank(line[p])) ++p;
    const char* begin = line.c_str() + p;
    char* end = nullptr;
    const T v = parse(begin, &end);
    if (end == begin) return;
    target[su(s)] = v;
    p += static_cast<std::size_t>(end - begin);
    while (p < line.size() && run.find(line[p]) != std::string_view::npos) ++p;
  }
}

}  // namespace

void OperationRule::Read(std::FILE* file, const std::string& token, DiagnosticsLog& log) {
  auto fail = [&](const std::string& what) {
    log << "FATAL: section " << token << what << "[end-entry]";
    throw kSectionError;
  };
  std::rewind(file);
  std::string word;
  bool found = false;
  while (ReadWord(file, word, kLineLength)) {
    SkipRestOfLine(file, nullptr, kLineLength);
    if (word == token) {
      found = true;
      break;
    }
  }
  if (!found) fail(" not found in control file");

  std::string line;
  std::vector<double> numbers;
  if (!ReadLine(file, line, kLineLength) || line.find('[') != std::string::npos) {
    fail(" ends before its first line (row count and fix days)");
  }
  // Every count and day is checked as a number before it becomes an int.
  const auto whole_in = [](double v, double low, double high) { return v >= low && v <= high && v == std::floor(v); };
  if (!NumberTokens(line, numbers) || numbers.empty() || !whole_in(numbers[0], 1, kMaxRows)) {
    fail(": the first line \"" + line + "\" must hold the row count (1 to " +
         std::to_string(static_cast<long>(kMaxRows)) + ") and the fix days, numbers only");
  }
  ruleRows = static_cast<int>(numbers[0]);
  ruleTables = numbers.size() > 1 ? static_cast<int>(numbers.size()) - 1 : 1;
  const int R = ruleRows;
  const int S = ruleTables;
  fixDays.assign(su(S) + 1, 0);
  if (S == 1) {
    fixDays[1] = 1;
  } else {
    for (int s = 1; s <= S; ++s) {
      if (!whole_in(numbers[su(s)], 0, kLastFixDay)) {
        std::ostringstream day;
        day << numbers[su(s)];
        fail(": fix day " + std::to_string(s) + " (" + day.str() + ") must be a day of the year, a whole number 0 to " +
             std::to_string(kLastFixDay));
      }
      fixDays[su(s)] = static_cast<int>(numbers[su(s)]);
    }
  }

  // The table grows with the rows read, so a count the section does not hold allocates nothing.
  keyColumn.assign(1, 0.0);
  seasonColumns.assign(su(S) + 1, std::vector<double>(1, 0.0));
  for (int r = 1; r <= R; ++r) {
    // A section that ends early would leave rows unset: it is refused rather than guessed.
    if (!ReadLine(file, line, kLineLength) || line.find('[') != std::string::npos) {
      fail(" ends after " + std::to_string(r - 1) + " of its " + std::to_string(R) + " rows");
    }
    if (!NumberTokens(line, numbers) || numbers.size() < su(S) + 1) {
      fail(": row " + std::to_string(r) + " \"" + line + "\" must hold " + std::to_string(S + 1) + " numbers");
    }
    keyColumn.push_back(numbers[0]);
    for (int s = 1; s <= S; ++s) seasonColumns[su(s)].push_back(numbers[su(s)]);
  }

  targetCap.assign(su(S) + 1, -1.0);
  weekDays.assign(su(S) + 1, -1);
  startHour.assign(su(S) + 1, -1);
  stopHour.assign(su(S) + 1, -1);
  indexedByFlow = false;
  auto parse_double = [](const char* b, char** e) { return std::strtod(b, e); };
  auto parse_int64 = [](const char* b, char** e) { return static_cast<std::int64_t>(std::strtoll(b, e, 10)); };
  auto parse_int = [](const char* b, char** e) { return static_cast<int>(std::strtol(b, e, 10)); };
  while (ReadLine(file, line, kLineLength)) {
    if (line.find('[') != std::string::npos) break;
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p >= line.size()) break;
    if (line.find("TargetCap") != std::string::npos) {
      KeyValues(line, S, kNumberChars, targetCap, parse_double);
      for (int s = 1; s <= S; ++s) {
        if (!std::isfinite(targetCap[su(s)])) fail(": TargetCap of season " + std::to_string(s) + " is no finite number");
      }
    } else if (line.find("WeekDays") != std::string::npos) {
      KeyValues(line, S, "1234567", weekDays, parse_int64);
    } else if (line.find("start_hour") != std::string::npos) {
      KeyValues(line, S, "1234567890", startHour, parse_int);
    } else if (line.find("stop_hour") != std::string::npos) {
      KeyValues(line, S, "1234567890", stopHour, parse_int);
    } else if (line.find("TableIndex") != std::string::npos) {
      const std::size_t eq = line.find('=');
      indexedByFlow = eq != std::string::npos && line.find("Flow", eq + 1) != std::string::npos;
    }
  }
  ComputeSlopes();
}

void OperationRule::ComputeSlopes() {
  const int R = ruleRows;
  slopes.assign(su(ruleTables) + 1, std::vector<double>(su(R) + 1, 0.0));
  for (int s = 1; s <= ruleTables; ++s) {
    const std::vector<double>& c = seasonColumns[su(s)];
    for (int i = 1; i <= R - 1; ++i) {
      const double dk = keyColumn[su(i + 1)] - keyColumn[su(i)];
      const double dc = c[su(i + 1)] - c[su(i)];
      if (indexedByFlow) {
        slopes[su(s)][su(i)] = dc != 0 ? dk / dc : 0.0;
      } else {
        slopes[su(s)][su(i)] = dk != 0 ? dc / dk : 0.0;
      }
    }
  }
}

RuleSeason OperationRule::Season(int month, int day) const {
  int D = day;
  for (int m = 1; m < month && m <= 12; ++m) D += monthDays[su(m - 1)];
  const int S = ruleTables;
  RuleSeason season;
  if (S <= 1 || D <= fixDays[1]) return season;
  int k = S;
  for (int s = 2; s <= S; ++s) {
    if (D <= fixDays[su(s)]) {
      k = s;
      break;
    }
  }
  const double span = fixDays[su(k)] - fixDays[su(k - 1)];
  season.k = k;
  // Two equal fix days leave no span to blend over: the later table applies alone.
  season.w = span != 0 ? (D - fixDays[su(k - 1)]) / span : 1.0;
  season.wPrev = 1 - season.w;
  return season;
}

double OperationRule::Blend(const std::vector<double>& x, const RuleSeason& s) const {
  return s.k > 1 ? s.w * x[su(s.k)] + s.wPrev * x[su(s.k - 1)] : x[1];
}

double OperationRule::Lookup(double x, const RuleSeason& s) const {
  const int R = ruleRows;
  auto blend_at = [&](const std::vector<std::vector<double>>& a, int i) {
    return s.k > 1 ? s.w * a[su(s.k)][su(i)] + s.wPrev * a[su(s.k - 1)][su(i)] : a[1][su(i)];
  };
  if (!indexedByFlow) {
    for (int i = R - 1; i >= 1; --i) {
      if (x > keyColumn[su(i)]) {
        auto segment = [&](int k) {
          return slopes[su(k)][su(i)] * (x - keyColumn[su(i)]) + seasonColumns[su(k)][su(i)];
        };
        return s.k > 1 ? s.w * segment(s.k) + s.wPrev * segment(s.k - 1) : segment(1);
      }
    }
    return 0;
  }
  for (int i = R - 1; i >= 1; --i) {
    const double t = blend_at(seasonColumns, i);
    if (x > t) return (x - t) * blend_at(slopes, i) + keyColumn[su(i)];
  }
  return 0;
}

int OperationRule::Weekday(int year, int month, int day, int hour) {
  const std::int64_t days = DateMinutes(ModelDate{0, day, month, year}) / 1440 - (hour < 1 ? 1 : 0);
  // 1 March 2000 was a Wednesday (3).
  const std::int64_t reference = DateMinutes(ModelDate{0, 1, 3, 2000}) / 1440;
  const std::int64_t offset = ((days - reference) % 7 + 7) % 7;
  return static_cast<int>((offset + 2) % 7) + 1;
}

bool OperationRule::WindowOpen(const RuleSeason& s, int year, int month, int day, int hour) const {
  if (month < 1) return false;
  const std::int64_t days = weekDays[su(s.k)];
  if (days == -1) return true;
  const int weekday = Weekday(year, month, day, hour);
  const std::string digits = std::to_string(days);
  return digits.find(static_cast<char>('0' + weekday)) != std::string::npos && startHour[su(s.k)] <= hour &&
         hour <= stopHour[su(s.k)];
}
