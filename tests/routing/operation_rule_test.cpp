#include "routing/operation_rule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "documented_examples.h"
#include "framework/log_capture.h"
#include "temp_dir.h"

namespace operation_rule_test {

// Seasonal operation tables: the section grammar, season selection and blend, the lookups in both
// column roles, and the weekday and hour window.

namespace {

// Reads the rule of token from a control text; returns the code thrown (0 when none).
int ReadRule(const std::string& text, const std::string& token, OperationRule& rule, LogCapture& capture) {
  const std::filesystem::path path = TestDir("operation_rule") / "control.ini";
  WriteFile(path, text);
  std::FILE* f = std::fopen(path.string().c_str(), "r");
  const int code = CodeThrown([&] { rule.Read(f, token, *capture.log); });
  std::fclose(f);
  return code;
}

// Three tables at days 90, 180 and 270 (volume m3 -> outflow m3/s), with caps and windows.
const std::string kThreeSeasons =
    "[other]\n1\n\n"
    "[abstraction_rule_reservoir_4]\n"
    "3 90 180 270   # rows and fix days\n"
    "0      0   0   0\n"
    "1000  10  20  40\n"
    "3000  30  60  80\n"
    "TargetCap = 25 50 -1\n"
    "WeekDays = 12345 67 1234567\n"
    "start_hour = 8 0 1\n"
    "stop_hour = 18 24 24\n"
    "\n[next]\n";

TEST(OperationRule, ReadsTablesKeysAndSlopes) {
  LogCapture capture;
  OperationRule rule;
  ASSERT_EQ(ReadRule(kThreeSeasons, "[abstraction_rule_reservoir_4]", rule, capture), 0) << capture.Text();
  EXPECT_EQ(rule.ruleRows, 3);
  EXPECT_EQ(rule.ruleTables, 3);
  EXPECT_EQ(rule.fixDays, (std::vector<int>{0, 90, 180, 270}));
  EXPECT_EQ(rule.keyColumn, (std::vector<double>{0, 0, 1000, 3000}));
  EXPECT_EQ(rule.seasonColumns[3], (std::vector<double>{0, 0, 40, 80}));
  EXPECT_EQ(rule.targetCap, (std::vector<double>{-1, 25, 50, -1}));
  EXPECT_EQ(rule.weekDays, (std::vector<std::int64_t>{-1, 12345, 67, 1234567}));
  EXPECT_EQ(rule.startHour, (std::vector<int>{-1, 8, 0, 1}));
  EXPECT_EQ(rule.stopHour, (std::vector<int>{-1, 18, 24, 24}));
  EXPECT_FALSE(rule.indexedByFlow);
  EXPECT_DOUBLE_EQ(rule.slopes[2][1], 0.02);
  EXPECT_DOUBLE_EQ(rule.slopes[2][2], 0.02);
  EXPECT_DOUBLE_EQ(rule.slopes[3][2], 0.02);
  EXPECT_DOUBLE_EQ(rule.slopes[3][3], 0.0);
}

// The first line decides the number of tables: the row count alone, or with one day, gives one
// table all year; a missing key leaves -1.
TEST(OperationRule, FirstLineTableCount) {
  for (const std::string first : {"2", "2 120", "2\t"}) {
    LogCapture capture;
    OperationRule rule;
    ASSERT_EQ(ReadRule("[abstraction_rule_abstraction_1]\n" + first + "\n0 0\n5 1\n",
                       "[abstraction_rule_abstraction_1]", rule, capture),
              0)
        << first << capture.Text();
    EXPECT_EQ(rule.ruleTables, 1) << first;
    EXPECT_EQ(rule.fixDays[1], 1) << first;
    EXPECT_EQ(rule.targetCap[1], -1) << first;
    EXPECT_EQ(rule.weekDays[1], -1) << first;
    const RuleSeason s = rule.Season(12, 31);
    EXPECT_EQ(s.k, 1);
    EXPECT_EQ(s.w, 1);
  }
}

// Season k and weights at the fix days (the table alone), between them, before the first and past
// the last one (the last two tables extrapolated, not wrapped), and the blended lookup.
TEST(OperationRule, SeasonBlendAtFixDaysAndPastTheLast) {
  LogCapture capture;
  OperationRule rule;
  ASSERT_EQ(ReadRule(kThreeSeasons, "[abstraction_rule_reservoir_4]", rule, capture), 0);
  struct Case {
    int month, day;
    int k;
    double w;
    double q_at_2000;  // m3/s, blended lookup of volume 2000 m3
  };
  // Day of year: 31.3. = 90, 29.6. = 180, 27.9. = 270, 15.5. = 135, 31.12. = 365, 1.1. = 1.
  // Table values at 2000 m3: 20, 40, 60 (half way between rows 2 and 3).
  const std::vector<Case> cases{
      {1, 1, 1, 1.0, 20},                                               // before the first fix day
      {3, 31, 1, 1.0, 20},                                              // at the first fix day
      {5, 15, 2, 0.5, 0.5 * 40 + 0.5 * 20},                             // half way between 90 and 180
      {6, 29, 2, 1.0, 40},                                              // at the second fix day
      {9, 27, 3, 1.0, 60},                                              // at the last fix day
      {12, 31, 3, 185.0 / 90.0, 185.0 / 90.0 * 60 - 95.0 / 90.0 * 40},  // past it: w > 1
  };
  for (const Case& c : cases) {
    const RuleSeason s = rule.Season(c.month, c.day);
    EXPECT_EQ(s.k, c.k) << c.month << "/" << c.day;
    EXPECT_NEAR(s.w, c.w, 1e-12) << c.month << "/" << c.day;
    EXPECT_NEAR(s.wPrev, 1 - c.w, 1e-12) << c.month << "/" << c.day;
    EXPECT_NEAR(rule.Lookup(2000, s), c.q_at_2000, 1e-9) << c.month << "/" << c.day;
  }
  const RuleSeason first = rule.Season(1, 1);
  EXPECT_EQ(rule.Lookup(0, first), 0) << "at the first key value: no outflow";
  EXPECT_EQ(rule.Lookup(-5, first), 0);
  EXPECT_NEAR(rule.Lookup(4000, first), 40, 1e-12) << "the last segment continues";
}

// "TableIndex = Flow" swaps the roles: the season columns hold the input (here the volume), the key
// column the output; equal successive values give a slope of 0.
TEST(OperationRule, TableIndexFlowSwapsColumns) {
  LogCapture capture;
  OperationRule rule;
  const std::string text = "[abstraction_rule_reservoir_1]\n4\n0 0\n10 1000\n20 1000\n30 3000\nTableIndex = by Flow\n";
  ASSERT_EQ(ReadRule(text, "[abstraction_rule_reservoir_1]", rule, capture), 0) << capture.Text();
  EXPECT_TRUE(rule.indexedByFlow);
  EXPECT_EQ(rule.slopes[1][2], 0) << "equal volumes 1000 and 1000";
  const RuleSeason s;
  struct Case {
    double v, q;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {500, 5}, {1000, 10}, {2000, 25}, {5000, 40}}) {
    EXPECT_NEAR(rule.Lookup(c.v, s), c.q, 1e-12) << c.v;
  }
}

// Weekday from the calendar date alone (hour 0 belongs to the day before), and the window.
TEST(OperationRule, WeekdayAndWindowFromTheModelDate) {
  struct Day {
    int y, m, d, h, weekday;
  };
  for (const Day& c : std::vector<Day>{{2000, 1, 1, 12, 6},
                                       {2021, 1, 4, 1, 1},
                                       {2021, 1, 4, 24, 1},
                                       {2021, 1, 4, 0, 7},
                                       {1999, 12, 31, 5, 5},
                                       {2024, 2, 29, 12, 4},
                                       {2024, 3, 1, 0, 4},
                                       {1900, 3, 1, 3, 4}}) {
    EXPECT_EQ(OperationRule::Weekday(c.y, c.m, c.d, c.h), c.weekday) << c.y << "-" << c.m << "-" << c.d << " " << c.h;
  }
  LogCapture capture;
  OperationRule rule;
  ASSERT_EQ(ReadRule(kThreeSeasons, "[abstraction_rule_reservoir_4]", rule, capture), 0);
  struct Case {
    int y, m, d, h;
    bool open;
  };
  // Season 1 (to 31.3.): Monday to Friday, 8 to 18 h; season 2 (at 29.6.): Saturday and Sunday.
  for (const Case& c : std::vector<Case>{{2021, 1, 4, 8, true},
                                         {2021, 1, 4, 18, true},
                                         {2021, 1, 4, 19, false},
                                         {2021, 1, 4, 7, false},
                                         {2021, 1, 9, 12, false},
                                         {2021, 6, 26, 12, true},   // Saturday, k = 2
                                         {2021, 6, 29, 12, false},  // Tuesday
                                         {2021, 1, 4, 12, true},
                                         {0, 0, 0, 0, false}}) {
    const RuleSeason s = rule.Season(c.m, c.d);
    EXPECT_EQ(rule.WindowOpen(s, c.y, c.m, c.d, c.h), c.open) << c.y << "-" << c.m << "-" << c.d << " " << c.h;
  }
  // The machine's time zone plays no part.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  for (const char* zone : {"Pacific/Kiritimati", "America/Adak", "UTC"}) {
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_TRUE(rule.WindowOpen(rule.Season(1, 4), 2021, 1, 4, 8)) << zone;
    EXPECT_EQ(OperationRule::Weekday(2021, 3, 28, 2), 7) << zone << ": a night of daylight saving in Europe";
  }
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // "WeekDays" without hour keys never opens (hour <= -1 never holds).
  OperationRule days_only;
  ASSERT_EQ(ReadRule("[abstraction_rule_reservoir_2]\n2\n0 0\n1 1\nWeekDays = 1234567\n",
                     "[abstraction_rule_reservoir_2]", days_only, capture),
            0);
  EXPECT_FALSE(days_only.WindowOpen(days_only.Season(1, 4), 2021, 1, 4, 12));
}

// A missing section, a section that ends before its rows, a row with too few numbers, a first line
// of text, and counts or fix days that are no whole numbers in their range stop with 34 naming the
// section.
TEST(OperationRule, SectionErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string token = "[abstraction_rule_reservoir_7]";
  const std::vector<Case> cases{
      {"[other]\n1\n", "section [abstraction_rule_reservoir_7] not found in control file"},
      {token + "\n3\n0 0\n1 1\n", "section [abstraction_rule_reservoir_7] ends after 2 of its 3 rows"},
      {token + "\n3\n0 0\n1 1\n[next]\n0 0\n", "section [abstraction_rule_reservoir_7] ends after 2 of its 3 rows"},
      {token + "\n2 90 180\n0 0 0\n1 1\n", "row 2 \"1 1\" must hold 3 numbers"},
      {token + "\nrows 2\n0 0\n1 1\n", "the first line \"rows 2\" must hold the row count"},
      {token + "\n", "ends before its first line"},
      // Counts and days beyond the range of int, and a count the section does not hold (its table is
      // never sized from the count alone).
      {token + "\n1e10\n0 0\n", "the first line \"1e10\" must hold the row count (1 to 2147483647)"},
      {token + "\n2.5\n0 0\n1 1\n", "the first line \"2.5\" must hold the row count"},
      {token + "\n100000000\n", "section [abstraction_rule_reservoir_7] ends after 0 of its 100000000 rows"},
      {token + "\n2 1 1e10\n0 0 0\n1 1 1\n", "fix day 2 (1e+10) must be a day of the year, a whole number 0 to 366"},
      {token + "\n2 -5 90\n0 0 0\n1 1 1\n", "fix day 1 (-5) must be a day of the year"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    OperationRule rule;
    EXPECT_EQ(ReadRule(c.text, token, rule, capture), 34) << c.text;
    EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
  }
}

}  // namespace

// The reservoir rules of docs/control-file.md (the demo's reservoir and the lake) are read as they
// stand there: one table of two rows, from empty to the top volume.
TEST(OperationRule, TheDocumentedExamplesAreRead) {
  const std::vector<std::string> examples = DocumentedExamples("[abstraction_rule_reservoir_1]");
  ASSERT_EQ(examples.size(), 2u);
  const double top_volumes[] = {100000000, 326200};
  for (std::size_t k = 0; k < examples.size(); ++k) {
    SCOPED_TRACE(examples[k]);
    LogCapture capture;
    OperationRule rule;
    ASSERT_EQ(ReadRule(examples[k], "[abstraction_rule_reservoir_1]", rule, capture), 0) << capture.Text();
    EXPECT_EQ(rule.ruleRows, 2);
    EXPECT_EQ(rule.ruleTables, 1);
    EXPECT_EQ(rule.keyColumn, (std::vector<double>{0, 0, top_volumes[k]}));
  }
}

}  // namespace operation_rule_test
