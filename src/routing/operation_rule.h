#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class DiagnosticsLog;

// Season of a date within a seasonal rule: table k alone with weight w = 1, or the blend
// w * table k + wPrev * table k-1 between two fix days (past the last fix day w > 1, wPrev < 0).
struct RuleSeason {
  int k = 1;
  double w = 1;
  double wPrev = 0;
};

// Seasonal operation table of a reservoir or a rule-driven abstraction, read from its own
// control-file section: R rows of a key column and S seasonal columns, each seasonal column
// valid alone at its fix day (day of year) and blended linearly between fix days, with optional
// per-season caps ("TargetCap"), weekday and hour windows and the column roles ("TableIndex").
// All arrays are 1-based; index 0 is not used.
class OperationRule {
 public:
  static constexpr int kSectionError = 34;
  static constexpr std::size_t kLineLength = 1200;  // characters read per line
  // Row counts up to the range of int (the table grows with the rows actually read); fix days are
  // days of the year.
  static constexpr double kMaxRows = 2147483647;
  static constexpr int kLastFixDay = 366;

  // Reads the section whose header line begins with token ("[abstraction_rule_reservoir_3]") from
  // the control file. A missing section, a section that ends before its R rows, a first line or
  // row that is not made of numbers, a row count that is no whole number of 1 or more, or a fix day
  // that is no whole number 0 to 366 stop with code 34 naming the section.
  void Read(std::FILE* file, const std::string& token, DiagnosticsLog& log);

  // Season and weights of a date (month 1..12; month < 1 counts no month days).
  RuleSeason Season(int month, int day) const;
  // A per-season value blended for the season.
  double Blend(const std::vector<double>& x, const RuleSeason& s) const;
  // Table lookup of input x (volume or discharge, whichever column the roles make the input); 0 at
  // or below the first row; segment R-1 continues above the top row.
  double Lookup(double x, const RuleSeason& s) const;
  // Weekday and hour window of the season: closed for month < 1, open without "WeekDays".
  bool WindowOpen(const RuleSeason& s, int year, int month, int day, int hour) const;
  // Weekday 1 (Monday) .. 7 (Sunday) of the date; hour 0 belongs to the day before, hours 1..24 to
  // their own day. Computed from the calendar date alone (no local time, no daylight saving).
  static int Weekday(int year, int month, int day, int hour);

  int ruleRows = 0;                                // R
  int ruleTables = 0;                              // S
  std::vector<int> fixDays;                        // 1..S, day of year
  std::vector<double> keyColumn;                   // 1..R
  std::vector<std::vector<double>> seasonColumns;  // [1..S][1..R]
  std::vector<std::vector<double>> slopes;         // [1..S][1..R]; output per unit input of segment i
  std::vector<double> targetCap;                   // 1..S; -1 without "TargetCap"
  std::vector<std::int64_t> weekDays;              // 1..S; digits 1 (Monday) .. 7 (Sunday); -1 absent
  std::vector<int> startHour;                      // 1..S; -1 absent
  std::vector<int> stopHour;                       // 1..S; -1 absent
  bool indexedByFlow = false;
  static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

 private:
  void ComputeSlopes();
};
