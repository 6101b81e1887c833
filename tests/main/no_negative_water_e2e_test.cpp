// Values that are no water must never reach the submodels as water: a cell without a usable station
// value, a record in which every station is missing, and rain on snow in dry air under the
// combination snow method. Runs on copies of the demo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "split_run_support.h"

namespace no_negative_water_e2e_test {

namespace {

namespace fs = std::filesystem;
using split_run::Day;

// The cell values of an ASCII grid without its nodata cells.
std::vector<double> GridCells(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  double nodata = -9999;
  for (int k = 0; k < 6 && in >> word; ++k) {
    double value = 0;
    in >> value;
    if (word == "nodata_value" || word == "NODATA_value") nodata = value;
  }
  std::vector<double> cells;
  for (double v; in >> v;) {
    if (v != nodata) cells.push_back(v);
  }
  return cells;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void ExpectNoNegativeValue(const FlumoRun& run, const std::string& table) {
  const auto rows = TableValues(run.File("output/" + table));
  ASSERT_FALSE(rows.empty()) << table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (double v : rows[r]) EXPECT_GE(v, 0) << table << " row " << r + 1;
  }
}

// A search radius of 300 m leaves most cells without a station. Those cells start from the
// missing marker (-1000 mm), which the precipitation limit of 0 mm turns into 0: no negative
// precipitation, no negative snow. The run says so once per date, not once per cell.
TEST(NoNegativeWater, CellsWithoutAStationWithinTheRadiusGetNoNegativePrecipitation) {
  std::string text = split_run::DemoOver(Day{1, 3, 2000}, Day{10, 3, 2000});
  const std::size_t section = text.find("[precipitation]\n");
  ASSERT_NE(section, std::string::npos);
  text = text.substr(0, section) +
         Replaced(text.substr(section), "20000                         # search radius, m",
                  "300                           # search radius, m");
  const fs::path dir = split_run::DemoFolder("no_station_in_radius", text);
  const FlumoRun run = split_run::RunIn(dir, "2");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  ExpectNoNegativeValue(run, "precipitation.tab");
  ExpectNoNegativeValue(run, "snow_storage.tab");
  for (const char* grid : {"output/snowstorage_solid.asc", "output/snowstorage_liquid.asc"}) {
    for (double v : GridCells(run.File(grid))) ASSERT_GE(v, 0) << grid;
  }
  const std::string all = run.console;
  const std::size_t lines = Count(all, "precipitation, ");
  EXPECT_GE(Count(all, "cell(s) without a usable value"), 1u) << all;
  EXPECT_LE(Count(run.console, "cell(s) without a usable value"), 10u) << "at most one line per date";
  EXPECT_GE(lines, 1u);
}

// One record (5 March) in which every station is missing: every cell gets 0 mm that day.
TEST(NoNegativeWater, ARecordWithEveryStationMissingGivesNoPrecipitation) {
  std::string text = split_run::DemoOver(Day{1, 3, 2000}, Day{10, 3, 2000});
  const fs::path dir = split_run::DemoFolder("every_station_missing", text);
  const fs::path stations = dir / "stations" / "precipitation.txt";
  std::string series = ReadFile(stations);
  const std::size_t at = series.find("\n2000 3 5 24 ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = series.find('\n', at + 1);
  series.replace(at, end - at, "\n2000 3 5 24 -9999 -9999 -9999 -9999 -9999");
  WriteFile(stations, series);

  const FlumoRun run = split_run::RunIn(dir, "2");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  ExpectNoNegativeValue(run, "precipitation.tab");
  ExpectNoNegativeValue(run, "snow_storage.tab");
  const auto rows = TableValues(run.File("output/precipitation.tab"));
  ASSERT_GE(rows.size(), 5u);
  for (double v : rows[4]) EXPECT_EQ(v, 0) << "5 March";
  EXPECT_EQ(Count(run.console, "precipitation, 5.3.2000 24. h:"), 1u) << run.console;
}

// The vapour pressure of the air (hPa) at the demo's stations from their temperature and relative
// humidity (Magnus formula over water), as a station file of its own.
std::string VapourPressureStations(const fs::path& stations) {
  std::istringstream t(ReadFile(stations / "temperature.txt"));
  std::istringstream h(ReadFile(stations / "air_humidity.txt"));
  std::string tl, hl;
  std::ostringstream out;
  out << "daily mean vapour pressure of the air in hPa, demo basin\n";
  std::getline(t, tl);
  std::getline(h, hl);
  for (int k = 0; k < 4 && std::getline(h, hl) && std::getline(t, tl); ++k) out << hl << "\n";
  while (std::getline(t, tl) && std::getline(h, hl)) {
    std::istringstream tf(tl), hf(hl);
    int date[4];
    for (int& d : date) {
      tf >> d;
      hf >> d;
    }
    out << date[0] << " " << date[1] << " " << date[2] << " " << date[3];
    for (double temperature, humidity; tf >> temperature && hf >> humidity;)
      out << " " << humidity * 6.1078 * std::exp(17.27 * temperature / (temperature + 237.3));
    out << "\n";
  }
  return out.str();
}

// Snow method 4 (combination) with rain on snow in dry air: the formula's heat balance turns
// negative below a vapour pressure of about 6.11 hPa (on 15 December of the demo year the liquid
// water went down to -1.45 mm in 637 cells). The liquid water never goes below 0: the deficit
// refreezes at most what there is.
TEST(NoNegativeWater, RainOnSnowInDryAirLeavesNoNegativeLiquidWater) {
  std::string text = split_run::DemoOver(Day{1, 12, 2000}, Day{31, 12, 2000});
  text = Replaced(text, "1           # method: temperature index (degree-day)",
                  "4           # method: combination, vapour pressure of the air");
  text = Replaced(text, "snowstorage_liquid.asc\n3\n", "snowstorage_liquid.asc\n2\n");
  text = Replaced(text, "[meteo_data_count]\n5\n", "[meteo_data_count]\n6\n");
  text = Replaced(text, "sunshine_duration\n", "sunshine_duration\nvapor_pressure\n");
  text = Replaced(text, "# Wind speed.\n",
                  "[vapor_pressure]\n1\nstations/vapor_pressure.txt\nnone\nvapor_pressure.asc\n0\n1\n"
                  "vapor_pressure.tab 0\n999\n2\n0\n20000\n0\n1\n0\n0\n100\n100\n0\n\n# Wind speed.\n");
  const fs::path dir = split_run::DemoFolder("rain_on_snow_dry_air", text);
  WriteFile(dir / "stations" / "vapor_pressure.txt", VapourPressureStations(dir / "stations"));
  const FlumoRun run = split_run::RunIn(dir, "2");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  ExpectNoNegativeValue(run, "snow_storage.tab");
  std::size_t grids = 0;
  for (const auto& entry : fs::directory_iterator(dir / "output")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("snowstorage_liquid", 0) != 0) continue;
    ++grids;
    for (double v : GridCells(ReadFile(entry.path()))) ASSERT_GE(v, 0) << name;
  }
  EXPECT_GE(grids, 31u) << "a grid of every day";
}

}  // namespace

}  // namespace no_negative_water_e2e_test
