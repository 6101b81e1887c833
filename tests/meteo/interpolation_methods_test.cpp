#include "meteo/interpolation_methods.h"

#include <gtest/gtest.h>

#include "meteo/station_fixture.h"

namespace interpolation_methods_test {

namespace {

constexpr double kMissing = -10000;  // -N-1 for N = 9999
constexpr double kG = -9999;         // grid nodata

InterpolationMethods::Settings Base(int method = 1) {
  InterpolationMethods::Settings s;
  s.method = method;
  s.nodata = 9999;
  s.gridNodata = kG;
  s.idwWeight = 2;
  s.maxDistance = 1e12;
  return s;
}

struct IdwCase {
  double weight;
  double radius;  // as held by the interpolator
  double expected;
};

class IdwWeighting : public ::testing::TestWithParam<IdwCase> {};

// Stations 100 m east (10) and 200 m north (40) of the point.
TEST_P(IdwWeighting, WeightsAndRadius) {
  const IdwCase c = GetParam();
  InterpolationMethods::Settings s = Base();
  s.idwWeight = c.weight;
  s.maxDistance = c.radius;
  const InterpolationMethods m(s);
  TestStations st;
  st.Add(100, 0, 10).Add(0, 200, 40);
  EXPECT_NEAR(m.IdwIsotropic(st.View(), 0, 0), c.expected, 1e-4);
  // With a ratio of 1 the anisotropic weighting is the same.
  EXPECT_NEAR(m.IdwAnisotropic(st.View(), 0, 0), c.expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdwWeighting,
    ::testing::Values(IdwCase{2, 1e12, 16},           // 1/10000 and 1/40000
                      IdwCase{1, 1e12, 20},           // 1/100 and 1/200
                      IdwCase{2.5, 1e12, 14.5066},    // d^-2.5
                      IdwCase{2, 150 * 150, 10},      // radius held squared for weight 2
                      IdwCase{1, 150, 10},            //
                      IdwCase{2.5, 150, 10},          //
                      IdwCase{2.0004, 30000, 10},     // 1/d2, compared with the radius as read
                      IdwCase{2, 5000, kMissing},     // nothing within the radius
                      IdwCase{2.5, 50, kMissing}));

TEST(InterpolationMethods, WeightCode) {
  for (auto [weight, code] : {std::pair{2.0, 2000}, {1.0, 1000}, {2.0004, 2000}, {2.5, 2500}, {0.5, 500}}) {
    InterpolationMethods::Settings s = Base();
    s.idwWeight = weight;
    EXPECT_EQ(InterpolationMethods(s).WeightCode(), code) << weight;
  }
}

TEST(InterpolationMethods, StationOnThePointWeighsAsDistanceOne) {
  const InterpolationMethods m(Base());
  TestStations st;
  st.Add(0, 0, 10).Add(1, 0, 30);
  EXPECT_DOUBLE_EQ(m.IdwIsotropic(st.View(), 0, 0), 20);
  TestStations alone;
  alone.Add(0, 0, 10).Add(5000, 0, 30);
  InterpolationMethods::Settings s = Base();
  s.maxDistance = 100 * 100;
  EXPECT_DOUBLE_EQ(InterpolationMethods(s).IdwIsotropic(alone.View(), 0, 0), 10);
}

TEST(InterpolationMethods, AnisotropicWeightingStretchesXDifferences) {
  InterpolationMethods::Settings s = Base();
  s.anisotropyRatio = 0.5;
  const InterpolationMethods m(s);
  TestStations st;
  st.Add(200, 0, 10).Add(0, 100, 40);
  // Both stretched distances are 100 m.
  EXPECT_DOUBLE_EQ(m.IdwAnisotropic(st.View(), 0, 0), 25);
  EXPECT_DOUBLE_EQ(m.Idw(st.View(), 0, 0), 25);
  EXPECT_DOUBLE_EQ(m.IdwIsotropic(st.View(), 0, 0), 34);
  // The anisotropic variant works on the frame positions.
  st.rotatedX = {0, 0, 0};
  st.rotatedY = {0, 100, 300};
  EXPECT_DOUBLE_EQ(m.IdwAnisotropic(st.View(), 0, 0), (10 / 1e4 + 40 / 9e4) / (1 / 1e4 + 1 / 9e4));
}

TEST(InterpolationMethods, MissingStationsAreSkippedAndAllMissingGiveTheMarker) {
  const InterpolationMethods m(Base());
  TestStations some;
  some.Add(100, 0, 10).Add(0, 200, kMissing).Add(0, 50, -9999.5).Add(0, -300, -9999);
  // -9999 is the last valid value; -9999.5 is below -N.
  const double w1 = 1 / 1e4, w4 = 1 / 9e4;
  EXPECT_DOUBLE_EQ(m.IdwIsotropic(some.View(), 0, 0), (10 * w1 - 9999 * w4) / (w1 + w4));
  EXPECT_DOUBLE_EQ(m.ThiessenValue(some.View(), 0, 0), 10);

  TestStations none;
  none.Add(100, 0, kMissing).Add(0, 200, kMissing);
  const LookupStations lookup{1, 2, 1, 2};
  EXPECT_EQ(m.IdwIsotropic(none.View(), 0, 0), kMissing);
  EXPECT_EQ(m.IdwAnisotropic(none.View(), 0, 0), kMissing);
  EXPECT_EQ(m.ThiessenValue(none.View(), 0, 0), kMissing);
  EXPECT_EQ(m.ThiessenLapseRateValue(none.View(), 0, 0, 100, -0.0065, -9999, -9999), kMissing);
  EXPECT_EQ(m.BilinearValue(none.View(), lookup, 0, 0), kMissing);

  // A file without stations.
  TestStations empty;
  EXPECT_EQ(m.IdwIsotropic(empty.View(), 0, 0), kMissing);
  EXPECT_EQ(m.ThiessenValue(empty.View(), 0, 0), kMissing);
}

TEST(InterpolationMethods, EquallyNearStations) {
  const InterpolationMethods m(Base());
  TestStations st;
  st.Add(100, 0, 1, 500).Add(-100, 0, 2, 500);
  EXPECT_EQ(m.ThiessenValue(st.View(), 0, 0), 2);
  EXPECT_EQ(m.ThiessenLapseRateValue(st.View(), 0, 0, 500, -0.0065, -9999, -9999), 1);
  EXPECT_DOUBLE_EQ(m.ThiessenLapseRateValue(st.View(), 0, 0, 1500, -0.0065, -9999, -9999), 1 - 6.5);
}

struct LapseCase {
  double station_altitude;
  double z;
  double inversion;
  double expected;
};

class LapseRates : public ::testing::TestWithParam<LapseCase> {};

// Nearest station with 10, lapse rate -0.0065 per m, 0.002 per m above the inversion.
TEST_P(LapseRates, ShiftToTheCellElevation) {
  const LapseCase c = GetParam();
  const InterpolationMethods m(Base(12));
  TestStations st;
  st.Add(100, 0, 10, c.station_altitude).Add(5000, 0, 99, 0);
  EXPECT_NEAR(m.ThiessenLapseRateValue(st.View(), 0, 0, c.z, -0.0065, c.inversion, 0.002), c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, LapseRates,
                         ::testing::Values(LapseCase{500, 1500, -9999, 3.5},    // no inversion
                                           LapseCase{500, 1500, 1000, 7.75},    // station below, cell above
                                           LapseCase{500, 800, 1000, 8.05},     // both below
                                           LapseCase{1200, 1500, 1000, 10.6},   // both above
                                           LapseCase{1200, 500, 1000, 12.85},   // station above, cell below
                                           LapseCase{1000, 1000, 1000, 10}));  // on the inversion: below

TEST(InterpolationMethods, LapseRateCellUsesTheInversionOnlyWithAnUpperLapseRate) {
  InterpolationMethods::Settings s = Base(12);
  s.lapseRate = -0.0065;
  s.inversionHeight = 1000;
  s.fixedUpperLapseRate = -9999;
  TestStations st;
  st.Add(0, 0, 10, 500);
  EXPECT_DOUBLE_EQ(InterpolationMethods(s).ThiessenLapseRateCell(st.View(), 0, 0, 1500), 3.5);
  s.fixedUpperLapseRate = 0.002;
  EXPECT_DOUBLE_EQ(InterpolationMethods(s).ThiessenLapseRateCell(st.View(), 0, 0, 1500), 7.75);
  // Precipitation type: nothing at the nearest station gives nothing anywhere.
  s.pType = true;
  st.value[1] = 0;
  EXPECT_EQ(InterpolationMethods(s).ThiessenLapseRateCell(st.View(), 0, 0, 3000), 0);
  st.value[1] = 1;
  EXPECT_NEAR(InterpolationMethods(s).ThiessenLapseRateCell(st.View(), 0, 0, 1500), -1.25, 1e-12);
}

// Stations on a 1000 m square: 1 lower left, 2 lower right, 3 upper left, 4 upper right, values on
// the plane v = 10 + 0.01 (x - 500) + 0.02 (y - 500).
TestStations Square() {
  TestStations st;
  st.Add(500, 500, 10).Add(1500, 500, 20).Add(500, 1500, 30).Add(1500, 1500, 40);
  return st;
}
const LookupStations kSquareLookup{4, 3, 1, 2};

TEST(InterpolationMethods, BilinearBetweenTheLookupStations) {
  const InterpolationMethods m(Base(5));
  TestStations st = Square();
  EXPECT_DOUBLE_EQ(m.BilinearValue(st.View(), kSquareLookup, 750, 750), 17.5);
  // Outside the square the plane is extrapolated.
  EXPECT_DOUBLE_EQ(m.BilinearValue(st.View(), kSquareLookup, 2000, 750), 30);
  // All four the same station: its value.
  EXPECT_EQ(m.BilinearValue(st.View(), LookupStations{2, 2, 2, 2}, 750, 750), 20);

  // Inverse distance weighting at (750, 750): squared distances 1.25e5, 6.25e5, 6.25e5, 1.125e6.
  const double idw = 220 / 13.6;
  EXPECT_NEAR(m.BilinearValue(st.View(), LookupStations{4, 0, 1, 2}, 750, 750), idw, 1e-12);
  EXPECT_NEAR(m.BilinearValue(st.View(), LookupStations{0, 0, 0, 0}, 750, 750), idw, 1e-12);
  // No rectangle: upper right straight above the upper left.
  EXPECT_NEAR(m.BilinearValue(st.View(), LookupStations{3, 1, 1, 2}, 750, 750), idw, 1e-12);
  // A look-up station with a missing value counts as none; the same station missing four times too.
  st.value[4] = kMissing;
  const double idw3 = (90 + 36 + 54) / 12.6;
  EXPECT_NEAR(m.BilinearValue(st.View(), kSquareLookup, 750, 750), idw3, 1e-12);
  EXPECT_NEAR(m.BilinearValue(st.View(), LookupStations{4, 4, 4, 4}, 750, 750), idw3, 1e-12);
  // An index beyond the file is none as well.
  EXPECT_NEAR(m.BilinearValue(st.View(), LookupStations{9, 9, 9, 9}, 750, 750), idw3, 1e-12);
}

RegressionCoefficients Segments() {
  RegressionCoefficients r;
  r.zlow = 500;
  r.zup = 1500;
  r.a[1] = 2, r.b[1] = 0.001;
  r.a[2] = 1, r.b[2] = 0.003;
  r.a[3] = 5, r.b[3] = 0.0002;
  r.c0 = kMissing;
  return r;
}

TEST(InterpolationMethods, RegressionSegmentsAndPlane) {
  const InterpolationMethods m(Base(2));
  RegressionCoefficients r = Segments();
  EXPECT_NEAR(m.RegressionValue(r, 1000, 0, 400), 2.4, 1e-12);
  EXPECT_NEAR(m.RegressionValue(r, 1000, 0, 500), 2.5, 1e-12);  // zlow itself is in segment 2
  EXPECT_NEAR(m.RegressionValue(r, 1000, 0, 1000), 4, 1e-12);
  EXPECT_NEAR(m.RegressionValue(r, 1000, 0, 1500), 5.5, 1e-12);  // zup itself is in segment 2
  EXPECT_NEAR(m.RegressionValue(r, 1000, 0, 2000), 5.4, 1e-12);
  r.c0 = 3, r.cx = 0.0001, r.cy = 0;
  EXPECT_NEAR(m.RegressionValue(r, 1000, 0, 1000), 5.1, 1e-12);
  EXPECT_NEAR(m.RegressionValue(r, kG, 0, 1000), 4, 1e-12);
  EXPECT_NEAR(m.RegressionValue(r, 1000, kG, 1000), 4, 1e-12);
  r.a[1] = kMissing;
  EXPECT_EQ(m.RegressionValue(r, 1000, 0, 1000), kMissing);
}

TEST(InterpolationMethods, CellValueOfTheCombinedMethods) {
  InterpolationMethods::Settings s = Base(3);
  s.idwFraction = 0.25;
  TestStations st;
  st.Add(100, 0, 10).Add(0, 200, 40);  // IDW 16 at the origin
  RegressionCoefficients eight;
  eight.a[1] = eight.a[2] = eight.a[3] = 8;
  eight.c0 = kMissing;
  RegressionCoefficients none = eight;
  none.a[1] = kMissing;
  InterpolationMethods::Cell cell;
  cell.elevation = 700;

  for (int method : {3, 11}) {
    s.method = method;
    s.maxDistance = 1e12;
    const InterpolationMethods both(s);
    auto r = both.CellValue(cell, st.View(), st.View(), eight);
    EXPECT_DOUBLE_EQ(r.value, 0.75 * 8 + 0.25 * 16) << method;
    EXPECT_FALSE(r.noStationInRadius);
    r = both.CellValue(cell, st.View(), st.View(), none);
    EXPECT_DOUBLE_EQ(r.value, 16) << method;

    s.maxDistance = 50 * 50;  // no station within 50 m
    const InterpolationMethods far(s);
    r = far.CellValue(cell, st.View(), st.View(), eight);
    EXPECT_DOUBLE_EQ(r.value, 8) << method;
    EXPECT_TRUE(r.noStationInRadius);
    r = far.CellValue(cell, st.View(), st.View(), none);
    EXPECT_EQ(r.value, kMissing) << method;
    EXPECT_TRUE(r.computed);
  }
}

TEST(InterpolationMethods, CellValuePerMethod) {
  TestStations residuals = Square();
  TestStations gradients = Square();
  gradients.value = {0, 0.001, 0.005, 0.002, 0.003};
  RegressionCoefficients reg = Segments();
  InterpolationMethods::Cell cell;
  cell.x = 750, cell.y = 750, cell.frameX = 750, cell.frameY = 750, cell.elevation = 1000;
  cell.lookup = {2, 2, 2, 2};
  cell.current = 5, cell.secondSpline = 0.002;
  auto value = [&](int method) {
    return InterpolationMethods(Base(method)).CellValue(cell, residuals.View(), gradients.View(), reg);
  };
  const double idw = 220 / 13.6;
  EXPECT_NEAR(value(1).value, idw, 1e-12);
  EXPECT_NEAR(value(2).value, 4, 1e-12);
  EXPECT_NEAR(value(10).value, 4, 1e-12);
  EXPECT_EQ(value(4).value, 10);
  EXPECT_EQ(value(5).value, 20);
  EXPECT_DOUBLE_EQ(value(6).value, 20 + 1000 * 0.005);
  EXPECT_EQ(value(7).value, 5);
  EXPECT_DOUBLE_EQ(value(8).value, 1000 * 0.002 + 5);
  EXPECT_FALSE(value(9).computed);
  EXPECT_EQ(value(9).value, 5);
  EXPECT_EQ(value(13).value, kMissing);

  // Spline without value: inverse distance weighting, without the no-station flag.
  cell.current = kG;
  EXPECT_NEAR(value(7).value, idw, 1e-12);
  EXPECT_NEAR(value(8).value, idw, 1e-12);
  cell.current = 5, cell.secondSpline = kG;
  EXPECT_NEAR(value(8).value, idw, 1e-12);

  // No regression in the record: the cell keeps its value.
  reg.a[1] = kMissing;
  EXPECT_FALSE(value(2).computed);
  EXPECT_FALSE(value(10).computed);
  EXPECT_EQ(value(2).value, 5);

  // A missing gradient leaves the cell of method 6 missing, not residual + elevation * marker.
  gradients.value = {0, kMissing, kMissing, kMissing, kMissing};
  EXPECT_EQ(value(6).value, kMissing);

  // All stations missing: the marker.
  residuals.value = {0, kMissing, kMissing, kMissing, kMissing};
  for (int method : {1, 4, 5, 12}) {
    const auto r = value(method);
    EXPECT_EQ(r.value, kMissing) << method;
    EXPECT_EQ(r.noStationInRadius, method == 1) << method;
  }
}

TEST(InterpolationMethods, ScaleAndLimitLeaveMissingValuesAlone) {
  InterpolationMethods::Settings s = Base();
  s.scaling = 0.5;
  s.limitValue1 = -50, s.limitValue2 = -50, s.limitValue3 = 60, s.limitValue4 = 60;
  const InterpolationMethods m(s);
  EXPECT_EQ(m.ScaleAndLimit(-140), -50);
  EXPECT_EQ(m.ScaleAndLimit(150), 60);
  EXPECT_EQ(m.ScaleAndLimit(40), 20);
  EXPECT_EQ(m.ScaleAndLimit(-9999), -50);  // still valid: scaled, then limited
  EXPECT_EQ(m.ScaleAndLimit(kMissing), kMissing);
}

}  // namespace

}  // namespace interpolation_methods_test
