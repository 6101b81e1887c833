// Inputs whose values would land where they were not meant, run by the program on a copy of the
// demo: a section read by fixed lines with a line too many or two values on a line, a station
// record with fewer values than the file has stations, a station file that begins with a UTF-8
// byte-order mark, and a run whose station data end before its end date.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "diag_xml.h"
#include "e2e_support.h"
#include "split_run_support.h"
#include "framework/diagnostics_log.h"

namespace input_layout_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

fs::path Demo(const std::string& name, const std::string& control = split_run::DemoFiveDays()) {
  return split_run::DemoFolder("input_layout_" + name, control);
}

// Line number, from 1, of the first line of the demo's control file that holds part.
std::string DemoLineOf(const std::string& part) {
  return std::to_string(LineOf(ReadFile(kDemo / "control.ini"), part));
}

const std::string kCorrectionHeader = "[precipitation_correction]\n";
const std::string kDoIt = "1           # do_it: gauge undercatch corrected on the station values (no wind speed: the constants)\n";

// The line of the demo's control file that holds part, plus lines_after.
std::string LineAfter(const std::string& part, int lines_after) {
  return std::to_string(std::stoi(DemoLineOf(part)) + lines_after);
}

TEST(InputLayoutEndToEnd, ValuesThatWouldLandOnAnotherLineOrStationStop) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    int code;
    std::vector<std::string> fatal;  // parts of the first FATAL entry
  } cases[] = {
      // Written like a submodel section: the threshold would be 1440 degC and the snow factor 0.
      {"correction_with_an_interval_line",
       [](const fs::path& d) { Edit(d, "control.ini", kCorrectionHeader + kDoIt, kCorrectionHeader + kDoIt + "1440\n"); },
       17,
       {"error in control file, [precipitation_correction]: value 2 of 6, the threshold temperature (rain above it, "
        "snow at and below), is 1440 at line " +
            LineAfter(kCorrectionHeader, 2) + " of control.ini",
        "must be from -10 to 10 degC", "it has no time interval line"}},
      {"correction_two_values_on_a_line",
       [](const fs::path& d) { Edit(d, "control.ini", kCorrectionHeader + kDoIt, kCorrectionHeader + "1 1440\n"); },
       17,
       {"error in control file, [precipitation_correction] do_it fuer at line " + LineAfter(kCorrectionHeader, 1) +
            " of control.ini",
        "\"1 1440\": the line holds more values than the one read there (\"1440\" follows it)"}},
      // The same in a submodel section read line by line.
      {"snow_two_values_on_a_line",
       [](const fs::path& d) {
         Edit(d, "control.ini", "1           # method: temperature index", "1 2         # method: temperature index");
       },
       17,
       {"error in control file, [snow_model] ",
        "at line " + DemoLineOf("1           # method: temperature index") + " of control.ini",
        "the line holds more values than the one read there (\"2\" follows it)"}},
      // The 7 January record without its last value: 0.3 would have gone to the fourth station.
      {"station_record_one_value_short",
       [](const fs::path& d) {
         Edit(d, "stations/precipitation.txt", "2000 1 7 24 0.4 0.4 0.4 0.3 0.3\n", "2000 1 7 24 0.4 0.4 0.4 0.3\n");
       },
       49,
       {"line 12 of stations/precipitation.txt (\"2000 1 7 24 0.4 0.4 0.4 0.3\") holds 4 values for the 5 stations "
        "of the file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Demo(c.name, split_run::DemoOver({1, 1, 2000}, {8, 1, 2000}));
    c.edit(dir);
    ExpectStoppedAtSetUp(RunTwoThreads(dir), dir, c.code, c.fatal);
  }
}

// A correction switched off uses none of its five values: do_it 0 with zeros runs, and gives the
// tables of the demo with its correction switched off as it stood (its own factors). The line
// structure is still checked (one value a line, six lines), and do_it must be 0 or 1.
TEST(InputLayoutEndToEnd, AnOffCorrectionTakesAnyValuesButKeepsItsLines) {
  const std::string values = "1           # threshold temperature, degC: rain above, snow at and below\n"
                             "1.08        # rain constant\n0           # rain slope, per m/s\n"
                             "1.3         # snow constant\n0           # snow slope, per m/s\n";
  const std::string on = kCorrectionHeader + kDoIt + values;
  const std::string off = kCorrectionHeader + "0\n" + values;
  const std::string zeros = kCorrectionHeader + "0\n0\n0\n0\n0\n0\n";
  const struct {
    const char* name;
    std::string section;
    int code;
    std::vector<std::string> fatal;
  } cases[] = {
      {"off_with_zeros", zeros, 0, {}},
      {"off_with_its_factors", off, 0, {}},
      {"off_with_an_interval_line", kCorrectionHeader + "0\n1440\n0\n0\n0\n0\n0\n", 17,
       {"error in control file, [precipitation_correction] holds a seventh value at line " +
            LineAfter(kCorrectionHeader, 7) + " of control.ini",
        "the section has no time interval line"}},
      {"off_two_values_on_a_line", kCorrectionHeader + "0\n0 1440\n0\n0\n0\n0\n", 17,
       {"error in control file, [precipitation_correction] Grenztemperatur fuer at line " +
            LineAfter(kCorrectionHeader, 2) + " of control.ini",
        "the line holds more values than the one read there (\"1440\" follows it)"}},
      {"do_it_2", kCorrectionHeader + "2\n0\n0\n0\n0\n0\n", 17,
       {"error in control file, [precipitation_correction]: value 1 of 6, the switch do_it (0 off, 1 on), is 2 at line " +
            LineAfter(kCorrectionHeader, 1) + " of control.ini",
        "must be a whole number from 0 to 1"}},
  };
  std::string tables[2];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Demo(c.name, split_run::DemoOver({1, 1, 2000}, {8, 1, 2000}));
    Edit(dir, "control.ini", on, c.section);
    const FlumoRun run = RunTwoThreads(dir);
    if (c.code != 0) {
      ExpectStoppedAtSetUp(run, dir, c.code, c.fatal);
      continue;
    }
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(EntriesOfLevel(run, 0).empty()) << run.console;
    tables[c.name == std::string("off_with_zeros") ? 0 : 1] = run.File("output/precipitation.tab");
  }
  EXPECT_FALSE(tables[0].empty());
  EXPECT_EQ(tables[0], tables[1]);
}

// An editor's byte-order mark at the start of a station file is skipped, as in the control file:
// the run gives the same tables as without it.
TEST(InputLayoutEndToEnd, AStationFileWithAByteOrderMarkIsReadAsWithout) {
  const fs::path plain = Demo("without_bom");
  const fs::path marked = Demo("with_bom");
  for (const char* file : {"stations/temperature.txt", "stations/precipitation.txt"}) {
    WriteFile(marked / file, "\xEF\xBB\xBF" + ReadFile(marked / file));
  }
  const FlumoRun a = RunTwoThreads(plain);
  const FlumoRun b = RunTwoThreads(marked);
  ASSERT_EQ(a.exit_status, 0) << a.console;
  ASSERT_EQ(b.exit_status, 0) << b.console;
  EXPECT_EQ(EntriesOfLevel(b, 2), EntriesOfLevel(a, 2)) << b.console;
  for (const char* table : {"output/temperature.tab", "output/precipitation.tab", "output/routed_discharge.tab"}) {
    ASSERT_TRUE(a.Has(table)) << table;
    EXPECT_EQ(b.File(table), a.File(table)) << table;
  }
}

// [model_time] two days beyond the data (which end on 31 December 2001): the run ends with its
// data, and says so at set-up and on its last line.
TEST(InputLayoutEndToEnd, StationDataThatEndBeforeTheEndDateAreNamed) {
  const fs::path dir = Demo("data_end_early", split_run::DemoOver({29, 12, 2001}, {2, 1, 2002}));
  const FlumoRun run = RunTwoThreads(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<std::string> warnings = EntriesOfLevel(run, 2);
  const std::string warning = "the station data end before the end of [model_time], 2.1.2002 24 h:";
  const auto found = std::find_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
    return w.find(DiagnosticsLog::EscapeXml(warning)) != std::string::npos;
  });
  ASSERT_NE(found, warnings.end()) << run.console;
  for (const char* part :
       {"the last record of stations/temperature.txt (temperature) is line 736 (\"2001 12 31 24",
        "of 31.12.2001 24 h", "the last record of stations/wind_speed.txt (wind_speed)",
        "The run simulates up to 31.12.2001 24 h and ends there"}) {
    EXPECT_NE(found->find(DiagnosticsLog::EscapeXml(part)), std::string::npos) << part << "\n" << *found;
  }
  // Exactly once, at set-up: before the first step's progress line.
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& w) { return w.find("station data end") != std::string::npos; }),
            1);
  EXPECT_LT(run.console.find(warning), run.console.find("step 1 of 3 (33 %) done"));
  EXPECT_NE(run.console.find("run ended: simulated 29.12.2001 24. h to 31.12.2001 24. h: the station data end "
                             "before 2.1.2002 24. h, the end of [model_time] (3 steps)"),
            std::string::npos)
      << run.console;
  EXPECT_EQ(split_run::TableRows(run.File("output/routed_discharge.tab")).size(), 3u);
}

// Data that reach the end date: no such warning, and the end line as always.
TEST(InputLayoutEndToEnd, StationDataThatReachTheEndDateAreNoWarning) {
  const fs::path dir = Demo("data_end_on_time", split_run::DemoOver({29, 12, 2001}, {31, 12, 2001}));
  const FlumoRun run = RunTwoThreads(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("station data end"), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("run ended: simulated 29.12.2001 24. h to 31.12.2001 24. h (3 steps)"), std::string::npos)
      << run.console;
}

}  // namespace

}  // namespace input_layout_e2e_test
