// Slips a new user makes in a copy of the demo basin that used to run silently with a wrong result
// or stop without saying why: records and [model_time] dated at hour 0, station altitudes in feet,
// letters after a number, a month out of range, "NA" in the observed discharge, and a station file
// whose start date cannot be found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "e2e_support.h"
#include "framework/calendar.h"
#include "split_run_support.h"

namespace silent_slips_e2e_test {

namespace {

namespace fs = std::filesystem;

using split_run::kDemo;

// Rewrites every record line (a line that begins with a digit) of a text file of dir with change,
// which receives the line's words and returns the line to write.
void MapRecords(const fs::path& dir, const std::string& file,
                const std::function<std::string(const std::vector<std::string>&)>& change) {
  std::istringstream in(ReadFile(dir / file));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      line = change(w);
    }
    out += line + "\n";
  }
  WriteFile(dir / file, out);
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator = " ") {
  std::string line;
  for (std::size_t k = 0; k < words.size(); ++k) line += (k ? separator : "") + words[k];
  return line;
}

// The record dated hour 24 of a day dated hour 0 of the day after: the same instant.
std::string AtHourZero(std::vector<std::string> w) {
  if (w.size() < 4 || w[3] != "24") return Joined(w);
  int year = std::stoi(w[0]);
  int month = std::stoi(w[1]);
  int day = std::stoi(w[2]) + 1;
  if (day > DaysInMonth(month, year)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  w[0] = std::to_string(year);
  w[1] = std::to_string(month);
  w[2] = std::to_string(day);
  w[3] = "0";
  return Joined(w);
}

// The demo's [model_time] written with the given eight lines.
std::string WithModelTime(const std::string& control, const std::string& lines) {
  const std::size_t at = control.find("[model_time]\n");
  const std::size_t end = control.find("\n\n", at);
  return control.substr(0, at) + "[model_time]\n" + lines + control.substr(end);
}

// Every file of the outputs of one run, by its path below the run folder's output/.
std::vector<fs::path> OutputFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "output")) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir / "output"));
  }
  std::sort(files.begin(), files.end());
  return files;
}

const char* const kStationFiles[] = {"stations/temperature.txt", "stations/precipitation.txt",
                                     "stations/air_humidity.txt", "stations/wind_speed.txt",
                                     "stations/sunshine_duration.txt"};

}  // namespace

// Daily records dated at hour 0 of the next day, with [model_time] written the same way, are the
// same run as the demo's records dated at hour 24: every table and grid it writes is the same, byte
// for byte (the radiation, the evapotranspiration, the end of January's monthly sums).
TEST(SilentSlipsEndToEnd, RecordsDatedAtHourZeroRunAsThoseDatedAtHour24) {
  const auto threads = QuietThreads();
  const std::string control = split_run::DemoOver({27, 1, 2000}, {3, 2, 2000});
  const fs::path at_24 = split_run::DemoFolder("hour_24", control);
  const fs::path at_0 = split_run::DemoFolder(
      "hour_0", WithModelTime(control,
                              "0           # start hour\n28          # start day\n1           # start month\n"
                              "2000        # start year\n0           # end hour\n4           # end day\n"
                              "2           # end month\n2000        # end year"));
  for (const char* file : kStationFiles) MapRecords(at_0, file, AtHourZero);
  MapRecords(at_0, "observed_discharge.txt", AtHourZero);

  const FlumoRun run_24 = RunFlumo(at_24, "control.ini");
  const FlumoRun run_0 = RunFlumo(at_0, "control.ini");
  ASSERT_EQ(run_24.exit_status, 0) << run_24.console;
  ASSERT_EQ(run_0.exit_status, 0) << run_0.console;

  const std::vector<fs::path> files = OutputFiles(at_24);
  EXPECT_EQ(OutputFiles(at_0), files);
  // The radiation of the demo's days is far from 0: the table compared is not empty.
  const std::vector<std::vector<double>> radiation = TableValues(ReadFile(at_24 / "output" / "rgex.tab"));
  ASSERT_EQ(radiation.size(), 8u);
  EXPECT_GT(radiation[0][0], 100);
  for (const fs::path& file : files) {
    EXPECT_EQ(ReadFile(at_0 / "output" / file), ReadFile(at_24 / "output" / file)) << file;
  }
}

// The demo's daily steps written in each form [output_interval] line 4 allows: the minutes from
// the hour a record is dated at to the end of its step (0: the end, 60: an hour before it, 1440:
// its start), with the start at hour 0 of its day or hour 24 of the day before, and [model_time]
// dated as the records are. Each run is the demo's, byte for byte: the same radiation (no step
// without sun), evapotranspiration, monthly sums and dates, the ends of the steps.
TEST(SilentSlipsEndToEnd, EveryHourAStepIsDatedAtRunsAsTheStepsEnd) {
  const auto threads = QuietThreads();
  const std::string control = split_run::DemoOver({27, 1, 2000}, {3, 2, 2000});
  // A record of the demo ("2000 1 27 24 ...") dated hours_before its end, written with hour 0
  // (midnight_as_0) or hour 24 at midnight.
  const auto dated = [](int hours_before, bool midnight_as_0) {
    return [hours_before, midnight_as_0](std::vector<std::string> w) {
      if (w.size() < 4 || w[3] != "24") return Joined(w);
      int year = std::stoi(w[0]), month = std::stoi(w[1]), day = std::stoi(w[2]);
      int hour = 24 - hours_before;
      const auto next_day = [&] {
        if (++day > DaysInMonth(month, year)) {
          day = 1;
          if (++month > 12) month = 1, ++year;
        }
      };
      const auto day_before = [&] {
        if (--day < 1) {
          if (--month < 1) month = 12, --year;
          day = DaysInMonth(month, year);
        }
      };
      if (hour == 0 && !midnight_as_0) {
        day_before();
        hour = 24;
      } else if (hour == 24 && midnight_as_0) {
        next_day();
        hour = 0;
      }
      w[0] = std::to_string(year), w[1] = std::to_string(month), w[2] = std::to_string(day);
      w[3] = std::to_string(hour);
      return Joined(w);
    };
  };
  const struct {
    const char* name;
    const char* line_4;
    int hours_before;
    bool midnight_as_0;
  } cases[] = {
      {"end_at_hour_0", "0   ", 0, true},
      {"hour_before_end", "60  ", 1, false},
      {"start_at_hour_0", "1440", 24, true},
      {"start_at_hour_24", "1440", 24, false},
  };
  const fs::path reference = split_run::DemoFolder("step_end_reference", control);
  const FlumoRun run = RunFlumo(reference, "control.ini");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<fs::path> files = OutputFiles(reference);
  const std::vector<std::vector<double>> radiation = TableValues(ReadFile(reference / "output" / "rgex.tab"));
  ASSERT_EQ(radiation.size(), 8u);
  EXPECT_GT(radiation[0][0], 100);
  for (const auto& c : cases) {
    // [model_time] as the records: its two dates are records' dates.
    std::string start = "2000 1 27 24 x", end = "2000 2 3 24 x";
    std::istringstream start_words(dated(c.hours_before, c.midnight_as_0)({"2000", "1", "27", "24"}));
    std::istringstream end_words(dated(c.hours_before, c.midnight_as_0)({"2000", "2", "3", "24"}));
    std::string y0, m0, d0, h0, y1, m1, d1, h1;
    start_words >> y0 >> m0 >> d0 >> h0;
    end_words >> y1 >> m1 >> d1 >> h1;
    std::string text = WithModelTime(control, h0 + "\n" + d0 + "\n" + m0 + "\n" + y0 + "\n" + h1 + "\n" + d1 +
                                                  "\n" + m1 + "\n" + y1);
    text = Replaced(text, "0           # minutes from the meteorological hour to the end of the step",
                    std::string(c.line_4) + "        # minutes from the meteorological hour to the end of the step");
    const fs::path dir = split_run::DemoFolder(std::string("step_end_") + c.name, text);
    for (const char* file : kStationFiles) MapRecords(dir, file, dated(c.hours_before, c.midnight_as_0));
    MapRecords(dir, "observed_discharge.txt", dated(c.hours_before, c.midnight_as_0));
    const FlumoRun shifted = RunFlumo(dir, "control.ini");
    ASSERT_EQ(shifted.exit_status, 0) << c.name << "\n" << shifted.console;
    EXPECT_EQ(OutputFiles(dir), files) << c.name;
    for (const fs::path& file : files) {
      EXPECT_EQ(ReadFile(dir / "output" / file), ReadFile(reference / "output" / file)) << c.name << " " << file;
    }
  }
}

// A station's altitude given in feet (1370 m as 4495) runs with a WARNING naming both values.
TEST(SilentSlipsEndToEnd, StationAltitudeFarFromTheElevationModelIsNamed) {
  const auto threads = QuietThreads();
  const fs::path dir = split_run::DemoFolder("altitude_feet", split_run::DemoFiveDays());
  Edit(dir, "stations/temperature.txt", "YY MM DD HH 1420 1560 1370", "YY MM DD HH 1420 1560 4495");
  const FlumoRun run = RunFlumo(dir, "control.ini");
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_NE(run.console.find("WARNING: station altitudes in line 2 of stations/temperature.txt (temperature) "
                             "disagree with the elevation model by more than 300 m beyond the relief around the "
                             "station:\n  station 3: altitude 4495 m, the elevation model at its cell (row 19, "
                             "column 30) 1389.05 m"),
            std::string::npos)
      << run.console;
  EXPECT_NE(run.console.find("read as feet it would be 1370.08 m"), std::string::npos) << run.console;
  // The demo's own altitudes agree with its elevation model.
  const FlumoRun demo = RunFlumo(split_run::DemoFolder("altitude_metres", split_run::DemoFiveDays()), "control.ini");
  EXPECT_EQ(demo.exit_status, 0) << demo.console;
  EXPECT_EQ(demo.console.find("station altitudes in line 2"), std::string::npos) << demo.console;
}

// A value line read as a number that holds more than the number, and a month out of range, stop
// at set-up with code 17 naming the line instead of running with another value.
TEST(SilentSlipsEndToEnd, ValueLinesThatDoNotHoldTheirNumberStop) {
  const auto threads = QuietThreads();
  const std::string control = split_run::DemoFiveDays();
  const struct {
    const char* name;
    std::string control;
    std::string message;
  } cases[] = {
      {"end_month_31", Replaced(control, "1           # end month", "31          # end month"),
       "FATAL: error in control file, [model_time]: the end month 31 lies outside 1 .. 12, at line " +
           std::to_string(LineOf(control, "# end month")) + " of control.ini"},
      {"radius_in_km",
       Replaced(control, "20000                         # search radius, m",
                "20km                          # search radius"),
       "FATAL: error in control file, maximum distance in : line " +
           std::to_string(LineOf(control, "# search radius, m")) +
           " holds \"20km\", a number with letters attached; write the number alone"},
  };
  for (const auto& c : cases) {
    const FlumoRun run = RunFlumo(split_run::DemoFolder(c.name, c.control), "control.ini");
    EXPECT_EQ(run.exit_status, 17) << c.name << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << c.name << "\n" << run.console;
  }
}

// Days of the observed discharge written "NA" are missing, as -9999: the run and its efficiency
// are those of the file with -9999 on those days.
TEST(SilentSlipsEndToEnd, ObservedDischargeWithNaDaysRunsAsWithMissingValues) {
  const auto threads = QuietThreads();
  const std::string control = split_run::DemoOver({1, 1, 2000}, {20, 1, 2000});
  const fs::path with_na = split_run::DemoFolder("observed_na", control);
  const fs::path with_9999 = split_run::DemoFolder("observed_9999", control);
  int day = 0;
  const auto missing = [&day](const char* word) {
    return [&day, word](const std::vector<std::string>& w) {
      // Every third day of the first twenty, in several spellings.
      if (++day % 3 != 0 || day > 20) return Joined(w);
      std::vector<std::string> changed = w;
      changed[4] = word;
      return Joined(changed);
    };
  };
  MapRecords(with_na, "observed_discharge.txt", missing("NA"));
  day = 0;
  MapRecords(with_9999, "observed_discharge.txt", missing("-9999"));
  Edit(with_na, "observed_discharge.txt", "2000 1 9 24 NA", "2000 1 9 24 NaN");
  const FlumoRun na = RunFlumo(with_na, "control.ini");
  const FlumoRun minus_9999 = RunFlumo(with_9999, "control.ini");
  ASSERT_EQ(na.exit_status, 0) << na.console;
  ASSERT_EQ(minus_9999.exit_status, 0) << minus_9999.console;
  const std::string table = ReadFile(with_na / "output" / "routed_discharge.tab");
  EXPECT_NE(table.find("R-square"), std::string::npos) << table;
  EXPECT_EQ(table, ReadFile(with_9999 / "output" / "routed_discharge.tab"));
}

// Five slips that all end in "dosnt contain date": the message keeps its words and adds what was
// looked for and what the file holds, naming the slip where the file shows it.
TEST(SilentSlipsEndToEnd, StartDateNotFoundSaysWhatTheFileHolds) {
  const auto threads = QuietThreads();
  const std::string file = "stations/temperature.txt";
  const std::string demo_text = ReadFile(kDemo / file);
  const std::string header = demo_text.substr(0, demo_text.find("\n2000 1 1 24") + 1);
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    std::vector<std::string> parts;
  } cases[] = {
      {"no_title_line",
       [&](const fs::path& d) { WriteFile(d / file, demo_text.substr(demo_text.find('\n') + 1)); },
       {"found: records from 2.1.2000 24 h (line 6: \"2000 1 2 24", "the start lies before the file's first record",
        "line 5 (\"2000 1 1 24 -1.1 -2.7 -1.4 -2.7 -0.4\") holds a record, but line 5 is never read: the file lacks "
        "one of the four lines before it"}},
      {"another_year",
       [&](const fs::path& d) {
         // Four years back, to a leap year as 2000: 29 February stays a day.
         MapRecords(d, file, [](std::vector<std::string> w) {
           w[0] = std::to_string(std::stoi(w[0]) - 4);
           return Joined(w);
         });
       },
       {"found: records from 1.1.1996 24 h (line 6: \"1996 1 1 24", "to 31.12.1997 24 h (line ",
        "the start lies after the file's last record"}},
      {"records_at_noon",
       [&](const fs::path& d) {
         MapRecords(d, file, [](std::vector<std::string> w) {
           w[3] = "12";
           return Joined(w);
         });
       },
       {"found: records from 1.1.2000 12 h (line 6: \"2000 1 1 12",
        "the records are dated at hour 12, the start at hour 24"}},
      {"comma_separated",
       [&](const fs::path& d) {
         MapRecords(d, file, [](const std::vector<std::string>& w) { return Joined(w, ","); });
       },
       {"found: no line from line 6 on begins with year, month, day and hour as whole numbers; line 6 reads "
        "\"2000,1,1,24,-1.1,-2.7,-1.4,-2.7,-0.4\"",
        "the fields of stations/temperature.txt are separated by commas: separate them by blanks or tabs"}},
      {"header_only",
       [&](const fs::path& d) { WriteFile(d / file, header); },
       {"found: no line from line 6 on begins with year, month, day and hour as whole numbers (the file has no line "
        "after its five header lines)"}},
  };
  for (const auto& c : cases) {
    const fs::path dir = split_run::DemoFolder(std::string("start_") + c.name, split_run::DemoFiveDays());
    c.edit(dir);
    const FlumoRun run = RunFlumo(dir, "control.ini");
    EXPECT_EQ(run.exit_status, 51) << c.name << run.console;
    EXPECT_NE(run.console.find("file stations/temperature.txt dosnt contain date 1.1.2000, hour 24(feof)!\nlooked "
                               "for: the record of 1.1.2000 24 h (the start of [model_time]), a line from line 6 on "
                               "beginning with 2000 1 1 24"),
              std::string::npos)
        << c.name << "\n"
        << run.console;
    for (const std::string& part : c.parts) {
      EXPECT_NE(run.console.find(part), std::string::npos) << c.name << ": " << part << "\n" << run.console;
    }
  }
}

}  // namespace silent_slips_e2e_test
