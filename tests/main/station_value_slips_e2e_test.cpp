// Unit slips in the station data and the interpolation sections of a copy of the demo basin: a
// value no basin can have stops at set-up with a FATAL entry naming the file, the line, the station
// and the likely slip; a value that is only unusual runs with one WARNING; values the bounds of a
// section replace are counted in one WARNING at the end of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "e2e_support.h"
#include "framework/diagnostics_log.h"
#include "split_run_support.h"

namespace station_value_slips_e2e_test {

namespace {

namespace fs = std::filesystem;

using split_run::kDemo;

// Rewrites every value of the records (line 6 on) of a station file of dir with change, which
// receives the value as written and returns the text to write.
void MapValues(const fs::path& dir, const std::string& file,
               const std::function<std::string(const std::string&)>& change) {
  std::istringstream in(ReadFile(dir / file));
  std::string out;
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    if (++line_number >= 6) {
      std::istringstream words(line);
      std::string rebuilt;
      int field = 0;
      for (std::string w; words >> w; ++field) rebuilt += (field ? " " : "") + (field >= 4 ? change(w) : w);
      line = rebuilt;
    }
    out += line + "\n";
  }
  WriteFile(dir / file, out);
}

// value times factor plus offset; a missing value (outside the demo's nodata limits of 999) stays.
std::string Scaled(const std::string& value, double factor, double offset = 0) {
  const double v = std::stod(value);
  if (std::fabs(v) > 999) return value;
  std::ostringstream s;
  s << v * factor + offset;
  return s.str();
}

// The record line of a station file of the demo that begins with date.
std::string DemoLine(const std::string& file, const std::string& date) {
  const std::string text = ReadFile(kDemo / file);
  const std::size_t at = text.find("\n" + date) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

constexpr const char* kLapseRateLine = "-0.0065                       # lapse rate, degC per m";

struct SlipCase {
  const char* name;
  bool whole_year;  // the demo's year (the yearly sum), else its first five days
  std::function<void(const fs::path&)> edit;
  int code;                        // exit code
  int level;                       // level of the entry: 0 FATAL (the first), 2 WARNING (exactly one holds part 1)
  std::vector<std::string> parts;  // parts of that entry
};

TEST(StationValueSlipsEndToEnd, EachSlipStopsOrWarnsNamingItsLikelyCause) {
  const int lapse_line = LineOf(ReadFile(kDemo / "control.ini"), kLapseRateLine);
  const std::string lapse_place = "line " + std::to_string(lapse_line) + " of control.ini";
  const SlipCase cases[] = {
      {"kelvin",
       false,
       [](const fs::path& d) {
         MapValues(d, "stations/temperature.txt", [](const std::string& v) { return Scaled(v, 1, 273.15); });
       },
       49,
       0,
       {"line 6 of stations/temperature.txt (\"2000 1 1 24 272.05 270.45 271.75 270.45 272.75\"), station 1 (West): "
        "272.05 degC lies above 60 degC",
        "The value looks like K (272.05 K = -1.1 degC): write degC ([temperature])"}},
      {"missing_code_inside_the_limit",
       false,
       [](const fs::path& d) {
         const std::string line = DemoLine("stations/temperature.txt", "2000 1 3 24");
         Edit(d, "stations/temperature.txt", line, "2000 1 3 24 -3.2 -99.9 -2.8 -3.5 -2.3");
       },
       49,
       0,
       {"line 8 of stations/temperature.txt (\"2000 1 3 24 -3.2 -99.9 -2.8 -3.5 -2.3\"), station 2 (North): -99.9 degC "
        "lies below -90 degC",
        "-99.9 looks like a missing-value code, but with the nodata limit 999 of [temperature] (line 8) only values "
        "outside -999 .. 999 count as missing"}},
      {"precipitation_in_metres",
       true,
       [](const fs::path& d) {
         MapValues(d, "stations/precipitation.txt", [](const std::string& v) { return Scaled(v, 0.001); });
       },
       49,
       0,
       {"stations/precipitation.txt, lines 6 to 371: the mean of the stations' precipitation sums to ",
        "mm a year over the 366 days of the run, below 10 mm", "The values look like metres: write mm (m x 1000, "}},
      {"decimal_comma",
       false,
       [](const fs::path& d) {
         MapValues(d, "stations/precipitation.txt", [](std::string v) {
           std::replace(v.begin(), v.end(), '.', ',');
           return v;
         });
       },
       49,
       0,
       {"line 6 of stations/precipitation.txt (\"2000 1 1 24 0,0 0,0 0,0 0,0 0,0\"), station 1 (West): \"0,0\" is a "
        "number with a decimal comma"}},
      {"humidity_in_percent",
       false,
       [](const fs::path& d) {
         MapValues(d, "stations/air_humidity.txt", [](const std::string& v) { return Scaled(v, 100); });
       },
       49,
       0,
       {"line 6 of stations/air_humidity.txt", "station 1 (West): 76 lies above 1.05",
        "The value looks like % (76 % = 0.76): write the fraction ([air_humidity])"}},
      {"sunshine_in_hours",
       false,
       [](const fs::path& d) {
         MapValues(d, "stations/sunshine_duration.txt", [](const std::string& v) { return Scaled(v, 8.5); });
       },
       49,
       0,
       {"line 6 of stations/sunshine_duration.txt", "station 1 (West): 5.525 lies above 1",
        "The value looks like hours of sunshine in a day"}},
      {"lapse_rate_per_100_m",
       false,
       [](const fs::path& d) { Edit(d, "control.ini", kLapseRateLine, "-0.65   # lapse rate"); },
       17,
       0,
       {"error in control file, [temperature], the lapse rate at " + lapse_place + ": \"-0.65\"",
        "-0.65 degC per m is -65 degC per 100 m", "The rate looks like degC per 100 m (-0.65 degC per 100 m = -0.0065 degC per m): write degC per m"}},
      {"lapse_rate_rising",
       false,
       [](const fs::path& d) { Edit(d, "control.ini", kLapseRateLine, "0.0065   # lapse rate"); },
       0,
       2,
       {"[temperature], the lapse rate at " + lapse_place +
        ": \"0.0065\": 0.0065 degC per m makes "
        "the temperature rise with elevation (an inversion) over the whole basin in every step"}},
      {"station_column_written_twice",
       false,
       [](const fs::path& d) {
         // The Outlet column again as a sixth station.
         std::istringstream in(ReadFile(d / "stations/wind_speed.txt"));
         std::string out;
         int n = 0;
         for (std::string line; std::getline(in, line);) {
           if (++n > 1) line += " " + line.substr(line.rfind(' ') + 1);
           out += line + "\n";
         }
         WriteFile(d / "stations/wind_speed.txt", out);
       },
       0,
       2,
       {"stations/wind_speed.txt ([wind_speed]): station 5 (Outlet) and station 6 (Outlet) stand at the same place (x "
        "= "
        "3462400, y = 5434000, 1320 m) and hold the same value in every record of the run's period (lines 6 to 10)"}},
      // Temperatures of the first days of January below -2 degC become -2 degC.
      {"bounds_replace_values",
       false,
       [](const fs::path& d) {
         Edit(d, "control.ini", "-60                           # results below -60 degC ...\n-60 ",
              "-2                            # results below -2 degC ...\n-2 ");
       },
       0,
       2,
       {"[temperature]: the bounds of the results (lines 14 to 17 of the section) replaced "}},
  };
  for (const SlipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir =
        split_run::DemoFolder(std::string("value_slip_") + c.name,
                              c.whole_year ? ReadFile(kDemo / "control.ini") : split_run::DemoFiveDays());
    c.edit(dir);
    const FlumoRun run = RunTwoThreads(dir);
    if (c.level == 0) {
      ExpectStoppedAtSetUp(run, dir, c.code, c.parts);
      // The start record's values are read before the records are judged: no warning there that
      // the FATAL entry says better.
      for (const std::string& w : EntriesOfLevel(run, 2)) {
        EXPECT_EQ(w.find("holds fields that are no numbers"), std::string::npos) << w;
      }
      continue;
    }
    EXPECT_EQ(run.exit_status, c.code) << run.console;
    EXPECT_TRUE(EntriesOfLevel(run, 0).empty()) << run.console;
    int holding = 0;
    for (const std::string& w : EntriesOfLevel(run, 2)) {
      if (w.find(DiagnosticsLog::EscapeXml(c.parts.front())) != std::string::npos) ++holding;
    }
    EXPECT_EQ(holding, 1) << run.console;
  }
}

// The count of replaced values is a sum over the cells of every step: the same whatever the number
// of threads that share the rows.
TEST(StationValueSlipsEndToEnd, ReplacedValuesAreCountedAlikeOnAnyThreadCount) {
  std::string control = split_run::DemoFiveDays();
  control = Replaced(control, "-60                           # results below -60 degC ...\n-60 ",
                     "-2                            # results below -2 degC ...\n-2 ");
  std::vector<std::string> warnings;
  for (const char* threads : {"1", "3"}) {
    const fs::path dir = split_run::DemoFolder(std::string("value_slip_count_") + threads, control);
    const FlumoRun run = split_run::RunIn(dir, threads);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    for (const std::string& w : EntriesOfLevel(run, 2)) {
      if (w.find("the bounds of the results") != std::string::npos) warnings.push_back(w);
    }
  }
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], warnings[1]);
  // Some but not all values of the five days lie below -2 degC.
  EXPECT_NE(warnings[0].find(" below -2 became -2, 0 above 50 became 50)"), std::string::npos) << warnings[0];
}

}  // namespace

}  // namespace station_value_slips_e2e_test
