#include "setup/irrigation_table_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "code_of.h"

namespace irrigation_table_reader_test {

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/irrigation/" + name; }

// A logger whose console copy (entries without level prefix, one per line) the test reads.
// Each test (a process of its own under ctest) writes its own diagnostics file.
std::string DiagFileName() {
  return (fs::temp_directory_path() /
          ("flumo_irrigation_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xml"))
      .string();
}

struct CapturedLog {
  std::ostringstream console;
  DiagnosticsLog log{DiagFileName(), DIAG_DEBUG, console};
};

// The set-up object's side of the reader: logger, module name, control file and calendar.
struct SetupObject {
  CapturedLog captured;
  modelobject owner;
  explicit SetupObject(const std::string& fixture) : owner(&captured.log, Fixture(fixture)) {
    owner.ModuleName = "defaults";
  }
  std::string Console() const { return captured.console.str(); }
};

struct Date {
  std::int64_t month, day;
  double mm;
};

std::vector<Date> DatesOf(const IrrigationRule& rule) {
  std::vector<Date> dates;
  for (int k = 1; k <= rule.tabcnt; ++k) dates.push_back({rule.months[k], rule.days[k], rule.amounts[k]});
  return dates;
}

void ExpectDates(const IrrigationRule& rule, const std::vector<Date>& expected, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(rule.tabcnt, static_cast<int>(expected.size()));
  ASSERT_EQ(rule.months.size(), expected.size() + 1);
  ASSERT_EQ(rule.days.size(), expected.size() + 1);
  ASSERT_EQ(rule.amounts.size(), expected.size() + 1);
  const auto dates = DatesOf(rule);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("date " + std::to_string(k + 1));
    EXPECT_EQ(dates[k].month, expected[k].month);
    EXPECT_EQ(dates[k].day, expected[k].day);
    EXPECT_NEAR(dates[k].mm, expected[k].mm, 0.005);
  }
}

IrrigationRule Schedule(const std::string& text, int february_days = 28) {
  CapturedLog captured;
  int days_per_month[13] = {0, 31, february_days, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  IrrigationRule rule;
  rule.months.assign(1, 0);
  rule.days.assign(1, 0);
  rule.amounts.assign(1, 0.0);
  ParseIrrigationSchedule(captured.log, days_per_month, text, 3, rule);
  return rule;
}

const std::string kHelp =
    "there are 4 possible ways to define irrigation rules:\ntwo schedule variants:\n1.: \"starting from MM DD with XX "
    "mm to MM DD with YY mm every ZZ day\"\n2.: \"starting from MM DD with XX mm AA times every ZZ days\"\n where MM "
    "and DD are Month and day, XX is the first irrigation amount \n per irrigation event in mm/day, ZZ is the time "
    "step (e.g. every 4 days..),\n YY is the last irrigation amount in mm/day (it is linearly interpolated)\n and AA "
    "is a repeat counter (only in the secound format).\n The model recognises both formats by the different formats "
    "by analysing the\n key-words \"starting from\", \"to\" and \"times\"\n note: there may be defined multiple "
    "irrigation schemes in one row,\n but they have to be of the same type (1. or 2.) \n and they have to be seperated "
    "by a semicolon (;)\n 3.: irrigation control by demand (1): suction (psi) for start and end of irrigation must be "
    "provided\n 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start must be "
    "provided\n";

}  // namespace

TEST(IrrigationSchedule, DatesAndAmountsOfSchemes) {
  struct Case {
    const char* what;
    std::string text;
    int february_days;
    std::vector<Date> dates;
  };
  const std::vector<Case> cases = {
      {"span interpolates between first and last amount",
       "starting from 5 1 with 10 mm to 5 31 with 20 mm every 10 day",
       28,
       {{5, 1, 10}, {5, 11, 13.33}, {5, 21, 16.67}, {5, 31, 20}}},
      {"span whose second date passes the end has one date with the last amount",
       "starting from 1 28 with 10 mm to 2 5 with 20 mm every 10 days",
       28,
       {{1, 28, 20}}},
      {"span over the year end",
       "starting from 11 1 with 10 mm to 2 1 with 10 mm every 30 days",
       28,
       {{11, 1, 10}, {12, 1, 10}, {12, 31, 10}, {1, 30, 10}}},
      {"repeat keeps its amount",
       "starting from 6 25 with 15 mm 3 times every 4 days",
       28,
       {{6, 25, 15}, {6, 29, 15}, {7, 3, 15}}},
      {"start day 31 in April is clamped", "starting from 4 31 with 5 mm 1 times every 1 days", 28, {{4, 30, 5}}},
      {"month 13 becomes 12", "starting from 13 5 with 5 mm 1 times every 1 days", 28, {{12, 5, 5}}},
      {"day 0 becomes 1", "starting from 3 0 with 5 mm 1 times every 1 days", 28, {{3, 1, 5}}},
      {"end day clamped to February",
       "starting from 2 1 with 1 mm to 2 31 with 28 mm every 27 days",
       28,
       {{2, 1, 1}, {2, 28, 28}}},
      {"start in the end month after the end day",
       "starting from 5 20 with 10 mm to 5 10 with 20 mm every 5 days",
       28,
       {{5, 20, 20}}},
      {"two spans separated by a semicolon make one list",
       "starting from 5 1 with 10 mm to 5 11 with 20 mm every 10 days; starting from 7 1 with 1 mm to 7 3 with 3 mm "
       "every 1 day",
       28,
       {{5, 1, 10}, {5, 11, 20}, {7, 1, 1}, {7, 2, 2}, {7, 3, 3}}},
      {"repeat then span, each read as its own kind",
       "starting from 6 25 with 15 mm 2 times every 4 days starting from 8 1 with 10 mm to 8 11 with 20 mm every 10 "
       "days",
       28,
       {{6, 25, 15}, {6, 29, 15}, {8, 1, 10}, {8, 11, 20}}},
      {"a step longer than a month carries over as many months as needed",
       "starting from 1 31 with 5 mm 2 times every 60 days",
       28,
       {{1, 31, 5}, {4, 1, 5}}},
      {"a step over the end month ends the span",
       "starting from 1 28 with 10 mm to 2 5 with 20 mm every 60 days",
       28,
       {{1, 28, 20}}},
      {"a step of a whole year returns to the same date",
       "starting from 3 10 with 2 mm 2 times every 365 days",
       28,
       {{3, 10, 2}, {3, 10, 2}}},
      {"February of 28 days", "starting from 2 20 with 5 mm 2 times every 10 days", 28, {{2, 20, 5}, {3, 2, 5}}},
      {"February of 29 days", "starting from 2 20 with 5 mm 2 times every 10 days", 29, {{2, 20, 5}, {3, 1, 5}}},
  };
  for (const Case& c : cases) ExpectDates(Schedule(c.text, c.february_days), c.dates, c.what);
}

TEST(IrrigationSchedule, UnreadableSchemesStopWithRuleError) {
  const std::vector<std::string> texts = {
      "",
      "from 5 1 with 10 mm 3 times every 4 days",                          // no "starting from"
      "starting from 5 1 with 10 mm every 4 days",                         // neither "to" nor "times"
      "starting from May 1 with 10 mm 3 times every 4 days",               // start date
      "starting from 5 1 10 mm 3 times every 4 days",                      // no "with"
      "starting from 5 1 with ten mm 3 times every 4 days",                // first amount
      "starting from 5 1 with 10 mm to 5 with 20 mm every 4 days",         // end date
      "starting from 5 1 with 10 mm to 5 31 with mm every 10 days",        // last amount
      "starting from 5 1 with 10 mm to 5 31 and 20 mm every 10 days",      // no second "with"
      "starting from 5 1 with 10 mm to 5 31 with 20 mm each 10 days",      // no "every"
      "starting from 5 1 with 10 mm to 5 31 with 20 mm every 0 days",      // step below 1
      "starting from 5 1 with 10 mm 3 times every four days",              // step
      "starting from 5 1 with 10 mm 0 times every 4 days",                 // repeat count below 1
      "starting from 5 1 with 10 3 times every 4 days",                    // no "mm"
      "starting from 5 1 with 10 mm 3 times every 4 days; starting from",  // second scheme empty
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    CapturedLog captured;
    int days_per_month[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    IrrigationRule rule;
    rule.months.assign(1, 0);
    rule.days.assign(1, 0);
    rule.amounts.assign(1, 0.0);
    EXPECT_EQ(CodeOf([&] { ParseIrrigationSchedule(captured.log, days_per_month, text, 3, rule); }), 29);
    EXPECT_EQ(captured.console.str(), "irrigation description for irrigation type 3 is wrong " + kHelp + "\n");
  }
}

TEST(IrrigationSchedule, KeywordMissingAfterAmountIsReportedBeforeTheHelp) {
  CapturedLog captured;
  int days_per_month[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  IrrigationRule rule;
  rule.months.assign(1, 0);
  rule.days.assign(1, 0);
  rule.amounts.assign(1, 0.0);
  EXPECT_EQ(CodeOf([&] {
              ParseIrrigationSchedule(captured.log, days_per_month, "starting from 5 1 to with 10 mm every 4 days", 7,
                                      rule);
            }),
            29);
  EXPECT_EQ(captured.console.str(),
            "none of the keywords \"to\" or \"times\" could be found!\n\n"
            "irrigation description for irrigation type 7 is wrong " +
                kHelp + "\n");
}

TEST(IrrigationTableReader, ReadsEveryMethod) {
  SetupObject setup("every_method.ini");
  IrrigationTable table;
  EXPECT_EQ(ReadIrrigation(setup.owner, 2, table), 1);
  ASSERT_EQ(table.size(), 8u);
  EXPECT_EQ(table[0].code, 7);

  const IrrigationRule& dated = table[1];
  EXPECT_EQ(dated.code, 11);
  EXPECT_EQ(dated.name, "Orchard");
  EXPECT_EQ(dated.method, 1);
  EXPECT_EQ(dated.origin, 0);
  EXPECT_EQ(dated.psi_dry, 50);
  EXPECT_EQ(dated.psi_wet, 10);
  EXPECT_EQ(dated.MinETRratio, 0);
  ExpectDates(dated, {{4, 15, 20.5}, {5, 1, 30}, {6, 31, 12}}, "date table, stored unchanged");

  const IrrigationRule& scheduled = table[2];
  EXPECT_EQ(scheduled.code, 12);
  EXPECT_EQ(scheduled.name, "Maize");
  EXPECT_EQ(scheduled.method, 2);
  EXPECT_EQ(scheduled.origin, 1);
  EXPECT_EQ(scheduled.psi_dry, 60);
  EXPECT_EQ(scheduled.psi_wet, 20);
  ExpectDates(scheduled,
              {{5, 1, 10}, {5, 11, 13.33}, {5, 21, 16.67}, {5, 31, 20}, {6, 25, 15}, {6, 29, 15}, {7, 3, 15}},
              "schedule text");

  const IrrigationRule& suction = table[3];
  EXPECT_EQ(suction.code, 13);
  EXPECT_EQ(suction.method, 3);
  EXPECT_EQ(suction.origin, 2);
  EXPECT_EQ(suction.psi_dry, 70.5);
  EXPECT_EQ(suction.psi_wet, 25.5);
  EXPECT_EQ(suction.MinETRratio, 0);
  EXPECT_EQ(suction.tabcnt, 0);
  EXPECT_TRUE(suction.months.empty() && suction.days.empty() && suction.amounts.empty());

  const IrrigationRule& ratio = table[4];
  EXPECT_EQ(ratio.code, 14);
  EXPECT_EQ(ratio.name, "Grassland");
  EXPECT_EQ(ratio.method, 4);
  EXPECT_EQ(ratio.MinETRratio, 0.7);
  EXPECT_EQ(ratio.psi_dry, 20);
  EXPECT_EQ(ratio.psi_wet, 3.45);
  EXPECT_EQ(ratio.tabcnt, 0);
  EXPECT_TRUE(ratio.amounts.empty());

  ExpectDates(table[5], {{11, 1, 5}, {12, 1, 5}, {12, 31, 5}, {1, 30, 5}}, "schedule over the year end");

  const IrrigationRule& other = table[6];
  EXPECT_EQ(other.code, 16);
  EXPECT_EQ(other.method, 7);
  EXPECT_EQ(other.origin, 3);
  EXPECT_EQ(other.psi_dry, 1);
  EXPECT_EQ(other.psi_wet, 2);
  EXPECT_EQ(other.tabcnt, 0);
  EXPECT_TRUE(other.months.empty());
  ExpectDates(table[7], {{2, 20, 5}, {3, 2, 5}}, "schedule over February of 28 days");
  EXPECT_EQ(setup.Console(), "");
}

TEST(IrrigationTableReader, SchedulesFollowTheSetupCalendar) {
  SetupObject setup("every_method.ini");
  setup.owner.DaysPerMonth[2] = 29;
  IrrigationTable table;
  ReadIrrigationTable(setup.owner, table);
  ExpectDates(table[7], {{2, 20, 5}, {3, 1, 5}}, "schedule over February of 29 days");
}

TEST(IrrigationTableReader, SwitchOffOrVariantOneReadsNoTable) {
  {
    SetupObject setup("switch_off.ini");
    IrrigationTable table(3);
    EXPECT_EQ(ReadIrrigation(setup.owner, 2, table), 0);
    EXPECT_TRUE(table.empty());
  }
  {
    // Without the variant that reads irrigation even a missing section goes unnoticed.
    SetupObject setup("no_irrigation_section.ini");
    IrrigationTable table;
    EXPECT_EQ(ReadIrrigation(setup.owner, 1, table), 0);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(setup.Console(), "");
  }
  {
    SetupObject setup("no_rules.ini");
    IrrigationTable table;
    EXPECT_EQ(ReadIrrigation(setup.owner, 2, table), 1);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].code, 0);
  }
}

TEST(IrrigationTableReader, MissingSectionOrBadRuleCountIsControlFileError) {
  struct Case {
    const char* fixture;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no_irrigation_section.ini", "error in control file, [irrigation]; (EOF)not found!\n"},
      {"negative_rule_count.ini", "error in control file, number of irrigation rules ; defaultsnot found!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    SetupObject setup(c.fixture);
    IrrigationTable table;
    EXPECT_EQ(CodeOf([&] { ReadIrrigation(setup.owner, 2, table); }), 17);
    EXPECT_EQ(setup.Console(), c.message);
  }
}

TEST(IrrigationTableReader, MalformedRulesStopWith29) {
  struct Case {
    const char* fixture;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bad_origin.ini", "for irrigation code 2: code, name, method, or origin could not be read correctly\n\n"},
      {"long_name.ini", "for irrigation code 1: code, name, method, or origin could not be read correctly\n\n"},
      {"bad_ratio.ini", "for irrigation code 1: min(ETR/ETP) could not be read correctly\n\n"},
      {"bad_psi.ini", "for irrigation code 1: psi_dry or psi_wet could not be read correctly\n\n"},
      {"bad_tabcnt.ini", "for irrigation code 1: tabcnt could not be read correctly\n\n"},
      // Values judged by the table of units and ranges: a share in %, a switch that is neither 0 nor 1.
      {"ratio_in_percent.ini",
       "[irrigation_table], irrigation type 1: min(ETR/ETP) = 70 lies above 1 (the share of the potential "
       "evapotranspiration below which the irrigation starts runs from 0 to 1): it looks like % (70 % = 0.7)\n"},
      {"switch_two.ini", "[irrigation]: flow control parameter = 2 lies above 1 (a switch: 0 off, 1 on)\n"},
      {"bad_date.ini", "for irrigation code 1 month[2] or day[2] or amount[2] could not be read\n\n"},
      {"bad_schedule.ini", "irrigation description for irrigation type 2 is wrong " + kHelp + "\n"},
      {"schedule_on_next_line.ini", "irrigation description for irrigation type 1 is wrong " + kHelp + "\n"},
      // Counts beyond what the file holds (here the bound of rules) end at its end, without a table of their size.
      {"huge_rule_count.ini", "for irrigation code 2: code, name, method, or origin could not be read correctly\n\n"},
      {"huge_tabcnt.ini", "for irrigation code 1 month[2] or day[2] or amount[2] could not be read\n\n"},
      {"huge_repeats.ini", "irrigation type 1: 200000000 times is more than the 365 days of a year\n"
                           "irrigation description for irrigation type 1 is wrong " + kHelp + "\n"},
      // Folded into the year, the dates 400 and 800 days on would come every year.
      {"step_over_a_year.ini",
       "irrigation type 1: \"3 times every 400 days\" needs a step shorter than the 365 days of a year (or whole "
       "years), as the dates of a rule come back every year: the later dates would be folded into the same year\n"
       "irrigation description for irrigation type 1 is wrong " + kHelp + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    SetupObject setup(c.fixture);
    IrrigationTable table;
    EXPECT_EQ(CodeOf([&] { ReadIrrigation(setup.owner, 2, table); }), 29);
    EXPECT_EQ(setup.Console(), c.message);
  }
}

// A step beyond any year once overflowed the day offset; a repeat count needs no offset. The step
// is the largest whole number of years a long holds (longer steps that are no whole years are
// refused).
TEST(IrrigationTableReader, AStepOfTheLargestLongGivesOneDatePerRepeat) {
  SetupObject setup("huge_step.ini");
  IrrigationTable table;
  ASSERT_EQ(CodeOf([&] { ReadIrrigation(setup.owner, 2, table); }), 0) << setup.Console();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].tabcnt, 3);
}

TEST(IrrigationTableReader, RulesBeforeAMalformedOneStayInTheTable) {
  SetupObject setup("bad_schedule.ini");
  IrrigationTable table;
  EXPECT_EQ(CodeOf([&] { ReadIrrigation(setup.owner, 2, table); }), 29);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].code, 2);
  ExpectDates(table[1], {{5, 1, 10}, {5, 11, 13.33}, {5, 21, 16.67}, {5, 31, 20}}, "first rule");
}

}  // namespace irrigation_table_reader_test
