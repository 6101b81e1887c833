// Inputs whose values no basin can hold, in a copy of the demo basin: each unit slip a new user
// makes in the grids and the soil table stops the run at set-up with a FATAL entry that names the
// file, the cells or the line and the likely slip; a value that is only unusual gives one WARNING
// and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diag_entries.h"
#include "e2e_support.h"
#include "framework/diagnostics_log.h"
#include "split_run_support.h"

namespace value_ranges_e2e_test {

namespace {

namespace fs = std::filesystem;

using split_run::kDemo;

fs::path Demo(const std::string& name) {
  return split_run::DemoFolder("value_ranges_" + name, split_run::DemoFiveDays());
}

// The six header lines and the values of an ASCII grid of the demo.
struct AsciiGrid {
  std::string header;
  std::vector<std::string> values;
};

AsciiGrid ReadAsciiGrid(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  AsciiGrid grid;
  std::string line;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) grid.header += line + "\n";
  for (std::string word; in >> word;) grid.values.push_back(word);
  return grid;
}

// Writes the grid with the demo's 60 columns.
void WriteAsciiGrid(const fs::path& path, const AsciiGrid& grid) {
  std::string text = grid.header;
  for (std::size_t k = 0; k < grid.values.size(); ++k) text += grid.values[k] + ((k + 1) % 60 == 0 ? "\n" : "\t");
  WriteFile(path, text);
}

// The first count cells of the basin in the elevation model hold value.
void ElevationVoids(const fs::path& dir, int count, const std::string& value) {
  const AsciiGrid zones = ReadAsciiGrid(dir / "grids/zones.asc");
  AsciiGrid dem = ReadAsciiGrid(dir / "grids/dem.asc");
  for (std::size_t k = 0; k < zones.values.size() && count > 0; ++k) {
    if (zones.values[k] == "-9999") continue;
    dem.values[k] = value;
    --count;
  }
  WriteAsciiGrid(dir / "grids/dem.asc", dem);
}

// Every grid of the demo with its corner and cell size in degrees.
void InDegrees(const fs::path& dir, const std::string& cell_size) {
  for (const auto& entry : fs::directory_iterator(dir / "grids")) {
    Edit(dir, "grids/" + entry.path().filename().string(), "xllcorner\t3456000.0\nyllcorner\t5432100.0\ncellsize\t100",
         "xllcorner\t11.2\nyllcorner\t47.1\ncellsize\t" + cell_size);
  }
}

// The stations of every station file of the demo at the places they have on the grid of
// InDegrees(dir, "0.5"): each metre becomes 0.005 units (a cell of 100 m one of 0.5).
void StationsInHalfDegrees(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir / "stations")) {
    std::istringstream in(ReadFile(entry.path()));
    std::string text;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (number == 3 || number == 4) {
        std::istringstream words(line);
        std::string word;
        std::string moved;
        for (int k = 0; words >> word; ++k) {
          moved += (k > 0 ? " " : "") + (k < 4 ? word
                                               : std::to_string((number == 3 ? 11.2 : 47.1) +
                                                                (std::stod(word) - (number == 3 ? 3456000 : 5432100)) *
                                                                    0.005));
        }
        line = moved;
      }
      text += line + "\n";
    }
    WriteFile(entry.path(), text);
  }
}

// The observed discharge of the demo written in l/s.
void ObservedInLitres(const fs::path& dir) {
  std::istringstream in(ReadFile(dir / "observed_discharge.txt"));
  std::string text;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (number > 2) {
      const std::size_t last = line.rfind(' ');
      line = line.substr(0, last + 1) + std::to_string(std::stod(line.substr(last + 1)) * 1000);
    }
    text += line + "\n";
  }
  WriteFile(dir / "observed_discharge.txt", text);
}

std::string ControlLine(const std::string& part) {
  return "line " + std::to_string(LineOf(ReadFile(kDemo / "control.ini"), part)) + " of control.ini";
}

const char* const kLoam = "1  loam  25 35 0.00001 300 1  0.43 0.078 3.6 1.56  10 0.5  1000 0.5";
const char* const kSand = "2  sand  20 30 0.0001  200 1  0.43 0.045 14.5 2.68 10 0.5  800  0.8";

TEST(ValueRangesEndToEnd, EachUnitSlipStopsAtSetUpNamingTheSlip) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    int code;
    std::vector<std::string> fatal;  // parts of the first FATAL entry
  } cases[] = {
      {"dem_with_srtm_voids", [](const fs::path& d) { ElevationVoids(d, 6, "-32768"); }, 22,
       {"the elevation model grids/dem.asc ([elevation_model]) holds 6 values outside -450 .. 8900 m under active "
        "cells of the zone grid",
        "and 1 more; -32768 is the value SRTM elevation models give their voids, while the header's nodata_value is "
        "-9999: the voids were written with a value other than the header's NODATA_value"}},
      {"grids_in_degrees", [](const fs::path& d) { InDegrees(d, "0.0013"); }, 22,
       {"the zone grid grids/zones.asc looks geographic: its cell size 0.0013 and its extent, x 11.2 .. 11.278 and y "
        "47.1 .. 47.152, lie within the longitudes -180 .. 180 and latitudes -90 .. 90 of a grid in degrees. Grid "
        "coordinates are metres of a projected system"}},
      {"soil_ksat_in_m_per_day",
       [](const fs::path& d) {
         Edit(d, "control.ini", kLoam, Replaced(kLoam, "0.00001", "0.864"));
         Edit(d, "control.ini", kSand, Replaced(kSand, "0.0001 ", "8.64 "));
       },
       30,
       // The loam's 0.864 m/day is a conductivity of open gravel in m/s, noted for the WARNING; the
       // sand's 8.64 is none of any porous medium.
       {"soil type 2 (sand), all layers: ksat = 8.64 lies above 1 (saturated hydraulic conductivity in m/s; no "
        "porous medium conducts more than clean open gravel): the value looks like m/day (8.64 m/day = 0.0001 m/s) "
        "or mm/h (8.64 mm/h = 2.4e-06 m/s); write the conductivities in m/s ([soil_table], " +
        ControlLine(kSand) + ": \"" + Replaced(kSand, "0.0001 ", "8.64 ")}},
      {"soil_layers_in_cm",
       [](const fs::path& d) {
         Edit(d, "control.ini", kLoam, Replaced(kLoam, "10 0.5", "10 50"));
         Edit(d, "control.ini", kSand, Replaced(kSand, "10 0.5", "10 50"));
       },
       30,
       {"soil type 1 (loam), all layers: thickness = 50 lies above 10 (thickness of a soil layer in m) in every "
        "horizon of the soil: no soil profile is made of such layers only; the value looks like centimetres (50 cm = "
        "0.5 m); write it in m ([soil_table], " +
        ControlLine(kLoam)}},
      // Each reader judges through the table of units and ranges.
      {"snow_threshold_in_kelvin",
       [](const fs::path& d) { Edit(d, "control.ini", "1           # T0R, degC", "274.15      # T0R, degC"); },
       17,
       {"[snow_model], " + ControlLine("# T0R, degC") + ": \"274.15\": T0R = 274.15 degC lies above 20 degC",
        "it looks like K (274.15 K = 1 degC)"}},
      {"snow_holding_capacity_in_percent",
       [](const fs::path& d) { Edit(d, "control.ini", "0.1         # CWH", "10          # CWH"); }, 17,
       {"CWH = 10 lies above 1", "it looks like % (10 % = 0.1)"}},
      {"leaf_area_index_times_ten",
       [](const fs::path& d) { Edit(d, "control.ini", "LAI = 2 6 6 2;", "LAI = 20 60 60 20;"); }, 29,
       {"value 2 of LAI: LAI = 60 m2/m2 lies above 20 m2/m2", "it looks like x 10 (60 x 10 = 6 m2/m2)"}},
      {"manning_n_in_the_strickler_field",
       [](const fs::path& d) { Edit(d, "control.ini", "Mh = 30, Mv = 15, I = 0.004", "Mh = 0.033, Mv = 15, I = 0.004"); },
       41,
       {"value 6 of OL 7: Mh = 0.033 m^(1/3)/s lies below 1 m^(1/3)/s",
        "it looks like Manning n (0.033 Manning n = 30.303 m^(1/3)/s)"}},
      // Every number is one whole word on its line, in [coordinates] as in every other section.
      {"latitude_with_minutes",
       [](const fs::path& d) { Edit(d, "control.ini", "47.5        # geographic latitude", "47 30       # latitude"); },
       17,
       {"geographic latitude in [coordinates] at " + ControlLine("# geographic latitude"),
        "the line holds more values than the one read there (\"30\" follows it)"}},
      // A replacement of the interpolation's results becomes a value of the variable.
      {"humidity_replacement_in_percent",
       [](const fs::path& d) {
         Edit(d, "control.ini", "1                             # ... become 1 ",
              "100                           # ... become 100 ");
       },
       49,
       {"[air_humidity], " + ControlLine("# ... become 1 ") + ": \"100\": air_humidity = 100 lies above 1.05",
        "it looks like % (100 % = 1)"}},
      {"soil_row_with_a_field_too_many",
       [](const fs::path& d) { Edit(d, "control.ini", kLoam, Replaced(kLoam, "0.43 0.078", "0.43 0.43 0.078")); },
       30, {"soil table code 1: the one-line entry holds 16 fields, not 15"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Demo(c.name);
    c.edit(dir);
    ExpectStoppedAtSetUp(RunTwoThreads(dir), dir, c.code, c.fatal);
  }
}

// Values a few basins have: one WARNING at set-up, and the run ends as usual.
TEST(ValueRangesEndToEnd, UnusualValuesGiveOneWarning) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> edit;
    std::string warning;  // part of the one WARNING entry
  } cases[] = {
      {"soil_ksat_of_gravel", [](const fs::path& d) { Edit(d, "control.ini", kSand, Replaced(kSand, "0.0001 ", "0.005 ")); },
       "[soil_table] holds values few soils have, check their units:\nsoil type 2 (sand): ksat = 0.005 m/s lies "
       "above 0.001 m/s, the conductivity of coarse sand (a conductivity in cm/s or mm/s would be so) ([soil_table], " +
           ControlLine(kSand)},
      {"grid_in_half_degrees",
       [](const fs::path& d) {
         InDegrees(d, "0.5");
         StationsInHalfDegrees(d);
       },
       "the zone grid grids/zones.asc looks geographic: its cell size 0.5 and its extent, x 11.2 .. 41.2 and y 47.1 "
       ".. 67.1"},
      {"degree_day_factor_in_metres",
       [](const fs::path& d) { Edit(d, "control.ini", "3           # C0", "0.003       # C0"); },
       "C0 = 0.003 mm/(degC day) lies below the usual 0.8 mm/(degC day)"},
      {"van_genuchten_alpha_per_centimetre",
       [](const fs::path& d) { Edit(d, "control.ini", kLoam, Replaced(kLoam, "3.6", "0.036")); },
       "soil type 1 (loam): alpha = 0.036 1/m lies below the usual 0.3 1/m"},
      {"latitude_and_longitude_swapped",
       [](const fs::path& d) {
         Edit(d, "control.ini", "47.5        # geographic latitude", "8.5         # geographic latitude");
         Edit(d, "control.ini", "8.5         # geographic longitude", "47.5        # geographic longitude");
       },
       "[coordinates]: the longitude 47.5 lies 32.5 degrees from the meridian 15 of the time zone (line 3), the "
       "latitude 8.5 near it: latitude and longitude look swapped"},
      // Values of sections that had no row before.
      {"storage_constant_in_minutes",
       [](const fs::path& d) { Edit(d, "control.ini", "2 2 2                  # kelsqd", "120 120 1440   # kelsqd"); },
       "kelsqd = 1440 h lies above the usual 1000 h (direct runoff leaves a subbasin within hours to days"},
      {"channel_length_in_km",
       [](const fs::path& d) { Edit(d, "control.ini", "I = 0.004, L = 2200", "I = 0.004, L = 2.2"); },
       "value 9 of OL 7: L = 2.2 m lies below the usual 10 m (the longest river (the Nile) runs 6650 km): it looks "
       "like km (2.2 km = 2200 m)"},
      {"fix_point_days_as_months",
       [](const fs::path& d) { Edit(d, "control.ini", "JulDays = 1 110 250 366;", "JulDays = 1 4 8 12;"); },
       "landuse table code 1 (grassland), JulDays, last: JulDays, last = 12 day of the year lies below the usual 60 "
       "day of the year"},
      // The soil-water iteration's tolerance in %.
      {"soil_water_tolerance_in_percent",
       [](const fs::path& d) { Edit(d, "control.ini", "max_error = 1e-5", "max_error = 0.1"); },
       "[unsatzon_tuning], " + ControlLine("max_error = 1e-5") + ": \"max_error = 0.1\": max_error = 0.1 m3/m3 lies "
       "above the usual 0.001 m3/m3 (a tolerance of a water content, whose changes lie within 0 .. 1 m3/m3; one at or "
       "below 0 is never met, so every step takes all its passes and is reported unconverged): it looks like % (0.1 "
       "% = 0.001 m3/m3)"},
      {"observed_discharge_in_litres", [](const fs::path& d) { ObservedInLitres(d); },
       // The simulated mean is the model's; the observed one and its reading are the file's.
       "times as much (usually 0.05 .. 20): the values look like l/s (169.46 l/s = 0.16946 m3/s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Demo(c.name);
    c.edit(dir);
    const FlumoRun run = RunTwoThreads(dir);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::vector<std::string> warnings = EntriesOfLevel(run, 2);
    const std::string expected = DiagnosticsLog::EscapeXml(c.warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::string& w) { return w.find(expected) != std::string::npos; }),
              1)
        << run.console;
  }
}

}  // namespace

}  // namespace value_ranges_e2e_test
