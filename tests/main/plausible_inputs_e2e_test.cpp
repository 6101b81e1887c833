// The plausibility checks of set-up refuse no basin that exists: on copies of the demo basin (and
// of the minimal basin for a plot), each input a real basin can have runs to the end, with a
// WARNING that names the doubtful reading where it is unusual, while the slips the checks are for
// still stop. The other slips of these checks are in value_ranges_e2e_test.cpp,
// station_value_slips_e2e_test.cpp and set_up_reach_e2e_test.cpp.
#include <gtest/gtest.h>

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

namespace plausible_inputs_e2e_test {

namespace {

namespace fs = std::filesystem;

using split_run::kDemo;


const char* const kLoam = "1  loam  25 35 0.00001 300 1  0.43 0.078 3.6 1.56  10 0.5  1000 0.5";
const char* const kSand = "2  sand  20 30 0.0001  200 1  0.43 0.045 14.5 2.68 10 0.5  800  0.8";

// Rewrites the fields after "YY MM DD HH" of line `line` (from 1) of a station file, and with
// records set, every value of the records (line 6 on), by change.
void MapLine(const fs::path& file, int line, const std::function<std::string(const std::string&)>& change,
             bool records = false) {
  std::istringstream in(ReadFile(file));
  std::string out;
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    if (++number == line || (records && number >= 6)) {
      std::istringstream words(text);
      std::string rebuilt;
      int field = 0;
      for (std::string w; words >> w; ++field) rebuilt += (field ? " " : "") + (field >= 4 ? change(w) : w);
      text = rebuilt;
    }
    out += text + "\n";
  }
  WriteFile(file, out);
}

// value plus offset; with scale, 1000 + (value - 1000) x scale (an elevation's relief scaled).
std::string Plus(const std::string& value, double offset, double scale = 1) {
  std::ostringstream s;
  s.precision(12);
  s << (scale == 1 ? std::stod(value) + offset : 1000 + (std::stod(value) - 1000) * scale);
  return s.str();
}

// Every station of every station file of dir moved by dx metres east.
void MoveStationsEast(const fs::path& dir, double dx) {
  for (const auto& entry : fs::directory_iterator(dir / "stations")) {
    MapLine(entry.path(), 3, [dx](const std::string& x) { return Plus(x, dx); });
  }
}

// A soil of the demo as a block entry: 20 layers of 0.05 m above one horizon of a 20-m layer.
std::string DeepHorizon(const char* code_and_name, const char* ksat, const char* theta_res, const char* alpha,
                        const char* n) {
  return std::string(code_and_name) + " { method = MultipleHorizons; layers = 20 1; ksat = " + ksat +
         "; theta_sat = 0.43; theta_res = " + theta_res + "; alpha = " + alpha + "; Par_n = " + n +
         "; thickness = 0.05 20; }";
}

// A copy of the minimal basin over five days in a folder of its own.
fs::path Minimal(const std::string& name) { return split_run::MinimalFolder("plausible_" + name); }

// The minimal basin over the year 2000 (a yearly sum of precipitation, in seconds rather than the
// demo's minute): daily records of 2000 in both station files, a mild seasonal temperature and
// rain of `rain_mm` as a gauge writes it on every fourth day.
fs::path MinimalYear(const std::string& name, const std::string& rain_mm) {
  const fs::path dir = Minimal(name);
  Edit(dir, "control.ini", "5           # end day\n1           # end month",
       "31          # end day\n12          # end month");
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (const char* file : {"stations/temperature.txt", "stations/precipitation.txt"}) {
    const bool rain = std::string(file).find("precipitation") != std::string::npos;
    std::istringstream in(ReadFile(dir / file));
    std::string text;
    std::string line;
    for (int k = 0; k < 5 && std::getline(in, line); ++k) text += line + "\n";
    int day = 0;
    for (int month = 1; month <= 12; ++month) {
      for (int d = 1; d <= kDays[month - 1]; ++d, ++day) {
        std::ostringstream values;
        if (rain) {
          values << (day % 4 == 0 ? rain_mm : "0.0") << " " << (day % 4 == 0 ? rain_mm : "0.0");
        } else {
          const double t = 8 - 10 * std::cos(2 * 3.14159265358979 * (day - 15) / 366.0);
          values << std::round(t * 10) / 10 << " " << std::round((t + 1.1) * 10) / 10;
        }
        text += "2000 " + std::to_string(month) + " " + std::to_string(d) + " 24 " + values.str() + "\n";
      }
    }
    WriteFile(dir / file, text);
  }
  return dir;
}

// The minimal basin as a plot of 30 x 30 m (cells of 1.5 m, its relief scaled alike), both
// temperature stations 268 m east of it.
fs::path Plot() {
  const fs::path dir = Minimal("plot");
  for (const auto& entry : fs::directory_iterator(dir / "grids")) {
    Edit(dir, "grids/" + entry.path().filename().string(), "cellsize\t100", "cellsize\t1.5");
  }
  std::istringstream in(ReadFile(dir / "grids/dem.asc"));
  std::string dem;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    if (++number > 6) {
      std::istringstream words(line);
      std::string rebuilt;
      for (std::string w; words >> w;) rebuilt += (rebuilt.empty() ? "" : "\t") + Plus(w, 0, 0.015);
      line = rebuilt;
    }
    dem += line + "\n";
  }
  WriteFile(dir / "grids/dem.asc", dem);
  // The plot's east edge lies at x = 3500030; 268 m east of it, at its middle.
  MapLine(dir / "stations/temperature.txt", 3, [](const std::string&) { return std::string("3500298"); });
  MapLine(dir / "stations/temperature.txt", 4, [](const std::string&) { return std::string("5600015"); });
  return dir;
}

struct Case {
  const char* name;
  std::function<void(const fs::path&)> edit;
  int code;
  // Exit 0: parts of the one WARNING that names the reading (none: no WARNING of these checks).
  // Else: parts of the first FATAL entry.
  std::vector<std::string> parts;
  // Builds the folder of the case; none: the demo over five days.
  std::function<fs::path()> folder = nullptr;
};

TEST(PlausibleInputsEndToEnd, EveryBasinThatExistsRunsAndTheSlipsStillStop) {
  const Case cases[] = {
      // A hyper-arid basin: the amounts a gauge measured, scaled by the section's factor to 5 mm a
      // year; and a recession test without a drop of rain in the year.
      {"hyper_arid",
       [](const fs::path& d) { Edit(d, "control.ini", "\n1\nprecipitation.tab", "\n0.0272\nprecipitation.tab"); },
       0,
       {"stations/precipitation.txt, lines 6 to 371: the mean of the stations' precipitation sums to 4.99 mm a year "
        "over the 366 days of the run, below 10 mm: a hyper-arid basin",
        "(in metres they would sum to 4995 mm); the run takes them as mm ([precipitation])"},
       [] { return MinimalYear("hyper_arid", "2.0"); }},
      {"no_rain",
       [](const fs::path&) {},
       0,
       {"stations/precipitation.txt, lines 6 to 371: the stations hold no precipitation in the 366 days of the run: a "
        "run without rain"},
       [] { return MinimalYear("no_rain", "0.0"); }},
      // A gravel or karst layer: the sand conducts 0.02 m/s.
      {"gravel",
       [](const fs::path& d) { Edit(d, "control.ini", kSand, Replaced(kSand, "0.0001 ", "0.02   ")); },
       0,
       {"[soil_table] holds values few soils have, check their units:\nsoil type 2 (sand): ksat = 0.02 m/s lies above "
        "0.01 m/s, the conductivity of open gravel or karst, not of a soil matrix; read as m/day it would be "
        "2.31481e-07 m/s"}},
      // A vadose zone of 60 m: 31 layers of 2 m.
      {"vadose_zone_60_m",
       [](const fs::path& d) {
         Edit(d, "control.ini", kLoam, Replaced(kLoam, "10 0.5", "31 2  "));
         Edit(d, "control.ini", kSand, Replaced(kSand, "10 0.5", "31 2  "));
       },
       0,
       {"soil type 1 (loam): the layers reach 60 m deep, deeper than 20 m, a deep vadose zone or weathering profile; "
        "read as decimetres they would reach 6 m, as centimetres 0.6 m"}},
      // A deep lowest horizon of 20 m under 1 m of 0.05-m layers.
      {"deep_lowest_horizon",
       [](const fs::path& d) {
         Edit(d, "control.ini", kLoam, DeepHorizon("1 loam", "0.00001", "0.078", "3.6", "1.56"));
         Edit(d, "control.ini", kSand, DeepHorizon("2 sand", "0.0001", "0.045", "14.5", "2.68"));
       },
       0,
       {"soil type 1 (loam): layers of 20 m are thicker than 10 m, a deep horizon of a vadose zone; read as "
        "centimetres they would be 0.2 m"}},
      // The climate stations of a small basin 9 to 16 km away (Thiessen with lapse rate for the
      // temperature, inverse distance weighting within 20 km for the rest).
      {"stations_15_km_east", [](const fs::path& d) { MoveStationsEast(d, 15000); }, 0, {}},
      // A plot of 30 x 30 m with its temperature station 268 m away (method 12).
      {"plot_station_268_m_away", [](const fs::path&) {}, 0, {}, Plot},
      // The slips of these rules still stop: stations in the coordinates of the next UTM zone,
      // some 600 km off, and a day's rain above the world's record.
      {"stations_in_another_utm_zone",
       [](const fs::path& d) { MoveStationsEast(d, -600000); },
       49,
       {"interpolator temperature (method 12): no station of stations/temperature.txt lies within 500000 m of the "
        "grid; the nearest, station ",
        "No basin's nearest station lies so far, but stations in degrees on a grid in metres, in another projection "
        "or with x and y swapped do. Check the x (line 3) and y (line 4) of the stations"}},
      {"rain_above_the_world_envelope",
       [](const fs::path& d) {
         // With the nodata limit of the section raised above it.
         Edit(d, "control.ini", "precipitation.tab 2001        # statistics table: zone means of every step\n999 ",
              "precipitation.tab 2001        # statistics table: zone means of every step\n9999");
         Edit(d, "stations/precipitation.txt", "2000 1 2 24 0.0 0.0 0.0 0.0 0.0", "2000 1 2 24 0.0 2000 0.0 0.0 0.0");
       },
       49,
       {"line 7 of stations/precipitation.txt (\"2000 1 2 24 0.0 2000 0.0 0.0 0.0\"), station 2 (North): 2000 mm "
        "lies above 1909 mm in a step of 24 h: the world's greatest point rainfalls stay below 422 mm x hours^0.475"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir =
        c.folder ? c.folder() : split_run::DemoFolder(std::string("plausible_") + c.name, split_run::DemoFiveDays());
    c.edit(dir);
    const FlumoRun run = RunTwoThreads(dir);
    // A value read is never reported as unreadable.
    EXPECT_EQ(run.console.find("could not be read"), std::string::npos) << run.console;
    if (c.code != 0) {
      ExpectStoppedAtSetUp(run, dir, c.code, c.parts);
      continue;
    }
    ASSERT_EQ(run.exit_status, 0) << run.console;
    EXPECT_TRUE(EntriesOfLevel(run, 0).empty()) << run.console;
    const std::vector<std::string> warnings = EntriesOfLevel(run, 2);
    if (c.parts.empty()) {
      for (const std::string& w : warnings) {
        EXPECT_EQ(w.find("station"), std::string::npos) << w;
        EXPECT_EQ(w.find("[soil_table]"), std::string::npos) << w;
      }
      continue;
    }
    int holding = 0;
    for (const std::string& w : warnings) {
      bool all = true;
      for (const std::string& part : c.parts) all = all && w.find(DiagnosticsLog::EscapeXml(part)) != std::string::npos;
      holding += all ? 1 : 0;
    }
    EXPECT_EQ(holding, 1) << run.console;
  }
}

}  // namespace

}  // namespace plausible_inputs_e2e_test
