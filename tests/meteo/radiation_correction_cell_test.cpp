// The work of one cell of the radiation correction: night share of a sub-interval, irradiation on
// a plane (hand-computed incidence from tests/fixtures/evapotranspiration/make_reference.py), the
// exposure-corrected temperature and the terrain shadow behind a ridge.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "meteo/radiation_correction.h"

namespace radiation_correction_cell_test {

namespace {

constexpr double kPi = 3.141592653;
double Rad(double degrees) { return degrees * kPi / 180; }

TEST(RadiationCorrectionCell, NightShareOfASubInterval) {
  const struct {
    double s, e, sunrise, sunset, night;
  } cases[] = {
      {11, 12, 6, 18, 0},       // noon
      {0, 1, 6, 18, 1},         // before sunrise
      {5.5, 6.5, 6, 18, 0.5},   // sunrise in the middle
      {17.5, 18.5, 6, 18, 0.5}, // sunset in the middle
      {0, 24, 6, 18, 0.5},      // the whole day
      {22, 23, 6, 18, 1},       // after sunset
      {11, 12, 24, 0, 0},       // polar day: sunrise and sunset wrap to 0, all daylight
      {0, 24, 30, 42, 0.5},     // sunrise and sunset are taken modulo 24
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(SubIntervalNightFraction(c.s, c.e, c.sunrise, c.sunset), c.night, 1e-12) << c.s << ".." << c.e;
  }
}

TEST(RadiationCorrectionCell, IncidenceOnAPlane) {
  const double south = Rad(180);
  const struct {
    const char* what;
    bool night, shaded, dull;
    double aspect, slope, azimuth, zenith, factor;
  } cases[] = {
      // A 30 degree south slope with the sun south at 60 degrees: the beam falls perpendicular.
      {"south slope at noon", false, false, false, south, Rad(30), south, Rad(30), 1.0},
      {"flat cell", false, false, false, 0, 0, south, Rad(30), std::cos(Rad(30))},
      // A 40 degree north slope with the sun south at 5 degrees: cos i = -0.5736, no direct light.
      {"north slope at low sun", false, false, false, 0, Rad(40), south, Rad(85), 0},
      {"shaded", false, true, false, south, Rad(30), south, Rad(30), 0},
      {"night", true, false, false, south, Rad(30), south, Rad(30), 0},
      {"dull day", false, false, true, south, Rad(30), south, Rad(30), std::cos(Rad(30))},
      {"dull day, slope away from the sun", false, false, true, 0, Rad(40), south, Rad(85), 0},
      // A steep slope facing a sun at 1 degree gets at most five times the horizontal value.
      {"cap at 5 cos z", false, false, false, south, Rad(80), south, Rad(89), 5 * std::cos(Rad(89))},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(SlopeIrradianceFactor(c.night, c.shaded, c.aspect, c.slope, c.azimuth, c.zenith, c.dull), c.factor,
                1e-9)
        << c.what;
  }
}

TEST(RadiationCorrectionCell, ExposureCorrectedTemperature) {
  const struct {
    double f, horizontal, expected;
  } cases[] = {
      {1, 100, 10},                         // flat: unchanged
      {2, 100, 10 + std::log(2.0) * 1.5 * 0.5},
      {0.2, 100, 10 - 1.6094 * 1.5 * 0.5},  // 0.2 and below lower as much as 0.2 does
      {0, 100, 10 - 1.6094 * 1.5 * 0.5},
      {0, 0, 10},                           // night
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ExposureCorrectedTemperature(10, c.f, c.horizontal, 1.5, 0.5), c.expected, 1e-12) << c.f;
  }
}

// A north-south ridge of 200 m in column 3 of a flat plain (7 columns, 5 rows of 100 m cells).
struct Ridge {
  Matrix elevation{1, 5, 7}, zone{1, 5, 7}, shadow{1, 5, 7};
  Ridge() {
    for (long i = 1; i <= 5; ++i) {
      for (long j = 1; j <= 7; ++j) {
        elevation[i][j] = j == 3 ? 200 : 0;
        zone[i][j] = 1;
      }
    }
  }
};

TEST(RadiationCorrectionCell, ShadowBehindARidge) {
  // Evening sun from the west at 45 degrees: a 200 m ridge shades 2 cells to its east (tan 45 = 1,
  // 100 m per cell), the western side stays lit.
  Ridge r;
  SweepTerrainShadow(r.elevation, r.zone, -9999, 5, 7, 100, Rad(270), Rad(45), r.shadow);
  for (long i = 1; i <= 5; ++i) {
    for (long j = 1; j <= 7; ++j) {
      const double expected = (j == 4 || j == 5) ? 1 : 0;
      EXPECT_EQ(r.shadow[i][j], expected) << i << "," << j;
    }
  }
  // The morning sun from the east casts the shadow to the west: columns 1 and 2.
  Ridge m;
  SweepTerrainShadow(m.elevation, m.zone, -9999, 5, 7, 100, Rad(90), Rad(45), m.shadow);
  for (long j = 1; j <= 7; ++j) EXPECT_EQ(m.shadow[3][j], (j == 1 || j == 2) ? 1 : 0) << j;
  // A high sun casts a shorter shadow: at 70 degrees the ray drops 275 m per cell.
  Ridge h;
  SweepTerrainShadow(h.elevation, h.zone, -9999, 5, 7, 100, Rad(270), Rad(70), h.shadow);
  for (long j = 1; j <= 7; ++j) EXPECT_EQ(h.shadow[3][j], 0) << j;
}

TEST(RadiationCorrectionCell, CellsOutsideTheDomainNeitherStopNorRaiseTheRay) {
  Ridge r;
  r.zone[3][4] = -9999;
  r.elevation[3][4] = 5000;  // a nodata tower does not raise the ray
  SweepTerrainShadow(r.elevation, r.zone, -9999, 5, 7, 100, Rad(270), Rad(45), r.shadow);
  EXPECT_EQ(r.shadow[3][4], 0) << "not written outside the domain";
  EXPECT_EQ(r.shadow[3][5], 1);
  EXPECT_EQ(r.shadow[3][6], 0);
}

// The shadow as the rays leave it when they run one after the other, each writing every domain
// cell it passes (rays from the far edge of the start column first, the start row's last): the
// grid the sweep must give at any thread count.
Matrix ShadowOfRaysInTurn(const Matrix& elevation, const Matrix& zone, int nrows, int ncols, double cellsize,
                          double azimuth_degrees, double sun_elevation, double initial) {
  Matrix shadow(1, nrows, ncols);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) shadow[i][j] = initial;
  }
  const double azimuth = Rad(azimuth_degrees);
  const int row_step = azimuth_degrees <= 90 || azimuth_degrees > 270 ? 1 : -1;
  const int column_step = azimuth_degrees <= 180 ? -1 : 1;
  const double sin_a = std::sin(azimuth);
  const double cos_a = std::cos(azimuth);
  const bool rows_major = std::fabs(cos_a) > 0.707106781;
  const long major = rows_major ? nrows : ncols;
  const long minor = static_cast<long>(major * (rows_major ? std::fabs(sin_a / cos_a) : std::fabs(cos_a / sin_a)));
  const double drop = std::fabs(cellsize / (rows_major ? cos_a : sin_a)) * std::tan(sun_elevation);
  const auto ray = [&](long i, long j) {
    double height = elevation[i][j];
    long q = -(major / 2);
    for (;;) {
      height -= drop;
      (rows_major ? i : j) += rows_major ? row_step : column_step;
      if ((q += minor) >= 0) {
        q -= major;
        (rows_major ? j : i) += rows_major ? column_step : row_step;
      }
      if (i < 1 || i > nrows || j < 1 || j > ncols) return;
      if (zone[i][j] == -9999) continue;
      shadow[i][j] = height > elevation[i][j] ? 1 : 0;
      height = std::max(height, elevation[i][j]);
    }
  };
  const int start_row = row_step > 0 ? 1 : nrows;
  const int start_column = column_step < 0 ? ncols : 1;
  for (int r = row_step > 0 ? nrows : 1; r != start_row; r -= row_step) ray(r, start_column);
  for (int k = 0; k < ncols; ++k) ray(start_row, column_step < 0 ? 1 + k : ncols - k);
  return shadow;
}

TEST(RadiationCorrectionCell, ShadowOfRaysSharedByThreadsIsTheShadowOfRaysInTurn) {
  // Rough terrain with holes outside the domain; the sun from every quarter, on the diagonals and
  // the axes, low and high. Cells no ray reaches keep the 7 they start with.
  const int nrows = 23;
  const int ncols = 31;
  Matrix elevation(1, nrows, ncols);
  Matrix zone(1, nrows, ncols);
  std::mt19937 random(40);
  std::uniform_real_distribution<double> height(0, 300);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      elevation[i][j] = height(random) + 20.0 * j;
      zone[i][j] = (i * 7 + j * 3) % 11 == 0 ? -9999 : 1;
    }
  }
  for (double azimuth : {0.0, 10.0, 37.0, 45.0, 50.0, 90.0, 100.0, 135.0, 170.0, 180.0, 200.0, 225.0, 250.0, 270.0,
                         300.0, 315.0, 359.0}) {
    for (double sun : {3.0, 20.0, 60.0}) {
      const Matrix expected = ShadowOfRaysInTurn(elevation, zone, nrows, ncols, 100, azimuth, Rad(sun), 7);
      for (int threads : {1, 4}) {
        Matrix shadow(1, nrows, ncols);
        for (long i = 1; i <= nrows; ++i) {
          for (long j = 1; j <= ncols; ++j) shadow[i][j] = 7;
        }
#pragma omp parallel num_threads(threads)
        SweepTerrainShadow(elevation, zone, -9999, nrows, ncols, 100, Rad(azimuth), Rad(sun), shadow);
        for (long i = 1; i <= nrows; ++i) {
          for (long j = 1; j <= ncols; ++j) {
            ASSERT_EQ(shadow[i][j], expected[i][j])
                << "azimuth " << azimuth << ", sun " << sun << ", " << threads << " threads, cell " << i << "," << j;
          }
        }
      }
    }
  }
}

}  // namespace

}  // namespace radiation_correction_cell_test
