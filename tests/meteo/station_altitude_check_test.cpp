#include "meteo/station_altitude_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/log_capture.h"

namespace station_altitude_check_test {

// One station at x, y, altitude over dem (rows x columns cells of 100 m from (1000, 2000)); the
// vectors hold what the input's views show and must outlive it.
struct OneStation {
  std::vector<double> x, y, altitude;
  StationAltitudeInput in;
  OneStation(const Matrix& dem, long rows, long columns, double station_x, double station_y, double station_altitude)
      : x{0, station_x}, y{0, station_y}, altitude{0, station_altitude} {
    in.stations.count = 1;
    in.stations.x = x;
    in.stations.y = y;
    in.stations.altitude = altitude;
    in.elevation = &dem;
    in.rows = rows;
    in.columns = columns;
    in.xll = 1000;
    in.yll = 2000;
    in.cellsize = 100;
    in.nodata = -9999;
  }
};

// A grid of 3 rows and 4 columns of 100 m from (1000, 2000): row 1 is the northern row. The middle
// row rises from west to east; its last cell holds no elevation.
TEST(StationAltitudeCheck, StationsBeyondTheReliefAroundThemAreMismatches) {
  Matrix dem(1, 3, 4);
  const double rows[3][4] = {{500, 520, 540, 560}, {500, 600, 700, -9999}, {480, 490, 500, 510}};
  for (long i = 1; i <= 3; ++i) {
    for (long j = 1; j <= 4; ++j) dem[i][j] = rows[i - 1][j - 1];
  }
  const struct {
    const char* name;
    double x, y, altitude;
    bool mismatch;
    long row, column;
  } cases[] = {
      {"at its cell", 1150, 2150, 600, false, 2, 2},
      {"on the highest neighbour plus the margin", 1150, 2150, 700 + kAltitudeMargin, false, 2, 2},
      {"just beyond it", 1150, 2150, 700 + kAltitudeMargin + 1, true, 2, 2},
      {"below the lowest neighbour by more", 1150, 2150, 480 - kAltitudeMargin - 1, true, 2, 2},
      {"in feet", 1050, 2250, 1640, true, 1, 1},
      {"over a cell without elevation, against its neighbours", 1350, 2150, 1500, true, 2, 4},
      {"west of the grid", 950, 2150, 5000, false, 0, 0},
      {"north of the grid", 1150, 2300, 5000, false, 0, 0},
  };
  for (const auto& c : cases) {
    const OneStation station(dem, 3, 4, c.x, c.y, c.altitude);
    const std::vector<StationAltitudeMismatch> found = FindStationAltitudeMismatches(station.in);
    ASSERT_EQ(found.size(), c.mismatch ? 1u : 0u) << c.name;
    if (!c.mismatch) continue;
    EXPECT_EQ(found[0].station, 1) << c.name;
    EXPECT_EQ(found[0].row, c.row) << c.name;
    EXPECT_EQ(found[0].column, c.column) << c.name;
    EXPECT_EQ(found[0].altitude, c.altitude) << c.name;
  }
}

// Which side of the slip the WARNING names: a station in feet over an elevation model in metres,
// or stations in metres over an elevation model in feet (it must not send the user to the
// station altitudes then).
TEST(StationAltitudeCheck, TheWarningNamesTheSideInFeet) {
  const struct {
    const char* name;
    double dem_factor;  // the elevation model's values: metres x this
    double altitude;    // of the station, over cells of 1000 .. 1100 m
    const char* named;
    const char* not_named;
  } cases[] = {
      {"the station in feet", 1, 3400, "read as feet it would be 1036.32 m", "The elevation model looks like feet"},
      {"the elevation model in feet", 1 / 0.3048, 1050, "The elevation model looks like feet, not the station",
       "Write every altitude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix dem(1, 2, 2);
    const double rows[2][2] = {{1000, 1100}, {1000, 1050}};
    for (long i = 1; i <= 2; ++i) {
      for (long j = 1; j <= 2; ++j) dem[i][j] = rows[i - 1][j - 1] * c.dem_factor;
    }
    OneStation station(dem, 2, 2, 1050, 2050, c.altitude);
    station.in.file_name = "stations.txt";
    station.in.interpolator = "[temperature]";
    LogCapture log;
    WarnOfStationAltitudes(*log.log, station.in);
    EXPECT_NE(log.Text().find(c.named), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find(c.not_named), std::string::npos) << log.Text();
  }
}

// An elevation model written south row first (rising to the south where the basin rises to the
// north): the station's altitude fits the grid read upside down, and the WARNING names the grid.
TEST(StationAltitudeCheck, AFlippedElevationModelIsNamed) {
  Matrix dem(1, 6, 1);
  for (long i = 1; i <= 6; ++i) dem[i][1] = 3000 - 400 * (i - 1);  // 3000 m in the north .. 1000 m
  OneStation station(dem, 6, 1, 1050, 2550, 1000);                  // at row 1, the real valley floor
  station.in.file_name = "stations.txt";
  station.in.interpolator = "[temperature]";
  const std::vector<StationAltitudeMismatch> found = FindStationAltitudeMismatches(station.in);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].fits_flipped_north_south);
  LogCapture log;
  WarnOfStationAltitudes(*log.log, station.in);
  EXPECT_NE(log.Text().find("The elevation model looks flipped north to south, not the station altitudes"),
            std::string::npos)
      << log.Text();
  EXPECT_EQ(log.Text().find("Write every altitude"), std::string::npos) << log.Text();
}

}  // namespace station_altitude_check_test
