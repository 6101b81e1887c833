#include "meteo/station_regression_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/interpolation_methods.h"

namespace station_regression_fit_test {

namespace {

constexpr double N = 999;
constexpr double kMissing = -N - 1;

// Stations as (x, y, altitude, value), held 1-based as the station files hold them.
struct StationSet {
  std::vector<double> x{0}, y{0}, z{0}, v{0};
  StationSet(std::initializer_list<std::array<double, 4>> rows) {
    for (const auto& r : rows) {
      x.push_back(r[0]);
      y.push_back(r[1]);
      z.push_back(r[2]);
      v.push_back(r[3]);
    }
  }
  StationRegressionFit::Stations View() const {
    return {static_cast<int>(x.size()) - 1, z, x, y, v};
  }
};

StationRegressionFit::Settings Fit(double L, double U, double T, int overlap, double C, double lambda = -9999) {
  StationRegressionFit::Settings s;
  s.lowerInversion = L;
  s.upperInversion = U;
  s.tolerance = T;
  s.overlap = overlap;
  s.clusterRange = C;
  s.upperLapseRate = lambda;
  s.nodata = N;
  return s;
}

// The value of a fitted regression at elevation z (m), as the cells get it.
double ValueAt(const RegressionCoefficients& r, double z, double x = 0, double y = 0) {
  InterpolationMethods::Settings s;
  s.method = 10;
  s.nodata = N;
  return InterpolationMethods(s).RegressionValue(r, x, y, z);
}

// Five stations of the worked example: 12 - 0.01 z below 800 m, 6 - z / 300 above, all on the line
// x = 0, so that they span no plane.
const StationSet kExample{{0, 0, 200, 10}, {0, 100, 400, 8}, {0, 200, 600, 6}, {0, 300, 1200, 2}, {0, 400, 1500, 1}};

TEST(StationRegressionFit, WorkedExampleCrossingUpperLapseRateAndThreeSegments) {
  {
    SCOPED_TRACE("the lines cross at 900 m, inside 700 .. 1100");
    const RegressionCoefficients r = StationRegressionFit(Fit(800, 1000, 100, 0, 50)).Fit(kExample.View());
    EXPECT_NEAR(r.zlow, 0, 1e-12);
    EXPECT_NEAR(r.zup, 900, 1e-9);
    EXPECT_NEAR(r.a[1], 12, 1e-9);
    EXPECT_NEAR(r.b[1], 0, 1e-12);
    EXPECT_NEAR(r.a[2], 12, 1e-9);
    EXPECT_NEAR(r.b[2], -0.01, 1e-12);
    EXPECT_NEAR(r.a[3], 6, 1e-9);
    EXPECT_NEAR(r.b[3], -1.0 / 300, 1e-12);
    EXPECT_NEAR(ValueAt(r, 500), 7, 1e-9);
    EXPECT_NEAR(ValueAt(r, 1200), 2, 1e-9);
    EXPECT_NEAR(ValueAt(r, -100), 12, 1e-9) << "the constant a1 below zlow";
    // All stations lie on x = 0: no plane whatever their count.
    EXPECT_EQ(r.c0, kMissing);
  }
  {
    SCOPED_TRACE("a fixed upper lapse rate turns the upper segment about 900 m");
    const RegressionCoefficients r = StationRegressionFit(Fit(800, 1000, 100, 0, 50, -0.0065)).Fit(kExample.View());
    EXPECT_NEAR(r.b[3], -0.0065, 1e-15);
    EXPECT_NEAR(r.a[3], 8.85, 1e-9);
    EXPECT_NEAR(ValueAt(r, 900), 3, 1e-9);
  }
  {
    SCOPED_TRACE("crossing above U + T = 870: three segments over 800 .. 820");
    const RegressionCoefficients r = StationRegressionFit(Fit(800, 820, 50, 0, 50)).Fit(kExample.View());
    EXPECT_EQ(r.zlow, 800);
    EXPECT_EQ(r.zup, 820);
    EXPECT_NEAR(r.b[2], -0.036667, 1e-6);
    EXPECT_NEAR(ValueAt(r, 700), 12 - 7, 1e-9) << "lower line below 800 m";
    EXPECT_NEAR(ValueAt(r, 800), 4, 1e-9);
    EXPECT_NEAR(ValueAt(r, 820), 3.2667, 1e-4);
    EXPECT_NEAR(ValueAt(r, 1500), 1, 1e-9) << "upper line above 820 m";
  }
}

TEST(StationRegressionFit, FewStationsGroupsAndClusters) {
  struct Case {
    const char* what;
    StationSet stations;
    StationRegressionFit::Settings settings;
    std::vector<std::array<double, 2>> expected;  // (elevation m, value); value kMissing: no regression
  };
  const std::vector<Case> cases = {
      {"one counting station: 5 everywhere", {{0, 0, 300, 5}, {0, 0, 900, -1500}}, Fit(800, 1000, 100, 0, 50),
       {{0, 5}, {700, 5}, {2000, 5}}},
      {"one station above L: 5 everywhere", {{0, 0, 1300, 5}}, Fit(800, 1000, 100, 0, 50), {{0, 5}, {3000, 5}}},
      {"no counting station: missing", {{0, 0, 300, -1000}, {0, 0, 900, -1000}}, Fit(800, 1000, 100, 0, 50),
       {{500, kMissing}}},
      {"-N does not count in the fit", {{0, 0, 300, -N}}, Fit(800, 1000, 100, 0, 50), {{500, kMissing}}},
      {"two stations within C: one point, their mean", {{0, 0, 300, 4}, {0, 0, 320, 8}}, Fit(800, 1000, 100, 0, 50),
       {{0, 6}, {310, 6}, {2000, 6}}},
      // Without overlap the single upper station joins the lower group: a line through all three.
      {"a single upper station with two lower ones",
       {{0, 0, 200, 10}, {0, 0, 600, 6}, {0, 0, 1000, 2}},
       Fit(800, 1000, 500, 0, 50),
       {{200, 10}, {600, 6}, {1000, 2}}},
      // Two single points farther apart than C: one line through both.
      {"two single points", {{0, 0, 400, 8}, {0, 0, 1200, 0}}, Fit(800, 1000, 100, 0, 50),
       {{400, 8}, {800, 4}, {1200, 0}}},
      // Overlap: the stations next to L (600 and 1200 m) enter both groups; the lines are fitted to
      // 200, 400, 600, 1200 m and 600, 1200, 1500 m.
      {"overlap 1", {{0, 0, 200, 10}, {0, 0, 400, 8}, {0, 0, 600, 6}, {0, 0, 1200, 2}, {0, 0, 1500, 1}},
       Fit(800, 1000, 1000, 1, 50), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RegressionCoefficients r = StationRegressionFit(c.settings).Fit(c.stations.View());
    for (const auto& [z, value] : c.expected) EXPECT_NEAR(ValueAt(r, z), value, 1e-9) << "at " << z << " m";
    EXPECT_EQ(r.c0, kMissing) << "three stations or fewer: no plane";
  }

  // Overlap by hand: lower line through (200,10) (400,8) (600,6) (1200,2) and upper line through
  // (600,6) (1200,2) (1500,1).
  const Case& overlap = cases.back();
  const RegressionCoefficients r = StationRegressionFit(overlap.settings).Fit(overlap.stations.View());
  auto line = [](std::vector<std::array<double, 2>> p, double& a, double& b) {
    double sz = 0, sv = 0, szz = 0, svz = 0;
    for (auto [z, v] : p) {
      sz += z;
      sv += v;
      szz += z * z;
      svz += z * v;
    }
    const double n = static_cast<double>(p.size());
    b = (svz - sz * sv / n) / (szz - sz * sz / n);
    a = (sv - b * sz) / n;
  };
  double a_low, b_low, a_up, b_up;
  line({{200, 10}, {400, 8}, {600, 6}, {1200, 2}}, a_low, b_low);
  line({{600, 6}, {1200, 2}, {1500, 1}}, a_up, b_up);
  EXPECT_NEAR(r.b[2], b_low, 1e-12);
  EXPECT_NEAR(r.a[3], a_up, 1e-9);
  EXPECT_NEAR(r.b[3], b_up, 1e-12);
  EXPECT_NEAR(r.zup, (a_up - a_low) / (b_low - b_up), 1e-6);
}

// Cases in which the formulas divide by zero: the fit stays finite.
TEST(StationRegressionFit, DegenerateStationsStayFinite) {
  struct Case {
    const char* what;
    StationSet stations;
    StationRegressionFit::Settings settings;
  };
  const std::vector<Case> cases = {
      // Four stations on one line in plan: no plane.
      {"collinear in plan",
       {{1000, 2000, 200, 10}, {2000, 4000, 400, 9}, {3000, 6000, 1200, 3}, {4000, 8000, 1500, 2}},
       Fit(800, 1000, 100, 0, 50)},
      // The crossing lies far outside: three segments over a band of no width.
      {"U equal to L", kExample, Fit(800, 800, 0, 0, 50)},
      // The single lower station stands exactly at L; the lowest station above L has no value, so
      // none joins the lower group.
      {"single lower point at L", {{0, 0, 800, 5}, {0, 0, 1000, -1000}, {0, 0, 1200, 2}, {0, 0, 1500, 1}},
       Fit(800, 1000, 100, 0, 50)},
      // Two upper stations at one altitude and C 0: no cluster, and no slope between them.
      {"one altitude without cluster range", {{0, 0, 300, 7}, {0, 0, 500, 5}, {0, 0, 1200, 2}, {0, 0, 1200, 4}},
       Fit(800, 1000, 100, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RegressionCoefficients r = StationRegressionFit(c.settings).Fit(c.stations.View());
    for (double z : {0.0, 300.0, 800.0, 810.0, 1000.0, 2000.0}) {
      const double v = ValueAt(r, z, 2500, 5000);
      EXPECT_TRUE(std::isfinite(v)) << z;
      EXPECT_GT(v, -N) << z;
    }
    EXPECT_TRUE(r.c0 < -N || (std::isfinite(r.c0) && std::isfinite(r.cx) && std::isfinite(r.cy)));
  }
  const RegressionCoefficients collinear = StationRegressionFit(cases[0].settings).Fit(cases[0].stations.View());
  EXPECT_EQ(collinear.c0, kMissing);
  // The single lower point at L: the lower line continues the upper one (through 1200 and 1500 m).
  const RegressionCoefficients at_l = StationRegressionFit(cases[2].settings).Fit(cases[2].stations.View());
  EXPECT_NEAR(ValueAt(at_l, 1500), 1, 1e-9);
  EXPECT_NEAR(ValueAt(at_l, 300), 2 + 900.0 / 300, 1e-9);
  // One altitude: the upper group is the constant of its mean, 3.
  const RegressionCoefficients flat = StationRegressionFit(cases[3].settings).Fit(cases[3].stations.View());
  EXPECT_NEAR(ValueAt(flat, 1500), 3, 1e-9);
}

// Six stations with a plane of residuals; the reference comes from numpy (polyfit and lstsq) in
// tests/fixtures/meteo_fit/make_reference.py.
TEST(StationRegressionFit, PlaneOfResidualsAgainstLeastSquaresReference) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/meteo_fit/reference.txt");
  ASSERT_TRUE(in);
  std::map<std::string, double> ref;
  std::vector<std::array<double, 4>> points;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key.rfind("point", 0) == 0) {
      std::array<double, 4> p{};
      s >> p[0] >> p[1] >> p[2] >> p[3];
      points.push_back(p);
    } else {
      s >> ref[key];
    }
  }
  ASSERT_EQ(points.size(), 3u);
  const StationSet six{{1000, 2000, 200, 10.3}, {5000, 1000, 400, 8.1},  {3000, 6000, 600, 6.4},
                       {8000, 3000, 1200, 2.2}, {2000, 9000, 1500, 0.7}, {7000, 8000, 1800, -0.2}};
  const RegressionCoefficients r = StationRegressionFit(Fit(800, 1000, 100, 0, 50)).Fit(six.View());
  EXPECT_NEAR(r.zlow, ref["zlow"], 1e-9);
  EXPECT_NEAR(r.zup, ref["zup"], 1e-6);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(r.a[k], ref["a" + std::to_string(k)], 1e-9) << k;
    EXPECT_NEAR(r.b[k], ref["b" + std::to_string(k)], 1e-12) << k;
  }
  EXPECT_NEAR(r.c0, ref["c0"], 1e-9);
  EXPECT_NEAR(r.cx, ref["cx"], 1e-13);
  EXPECT_NEAR(r.cy, ref["cy"], 1e-13);
  for (const auto& p : points) EXPECT_NEAR(ValueAt(r, p[2], p[0], p[1]), p[3], 1e-9);
}

TEST(StationRegressionFit, Determinant3IsTheRuleOfSarrus) {
  const double r1[4] = {0, 2, -3, 1};
  const double r2[4] = {0, 2, 0, -1};
  const double r3[4] = {0, 1, 4, 5};
  EXPECT_DOUBLE_EQ(StationRegressionFit::Determinant3(r1, r2, r3), 49);
  const double same[4] = {0, 1, 2, 3};
  EXPECT_EQ(StationRegressionFit::Determinant3(same, same, r3), 0);
}

}  // namespace

}  // namespace station_regression_fit_test
