#include "meteo/splines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "meteo/interpolator_world.h"
#include "meteo/meteo_test_support.h"
#include "meteo/station_mesh.h"

namespace splines_test {

namespace {

constexpr double G = -9999;

// A 21 x 21 model grid of 1000 m cells from (0, 0) and a 3 x 3 station mesh at 10 km spacing on
// the centres of cells 1, 11 and 21 of each axis (x, y in 500, 10500, 20500 m).
class SplineMesh : public MeteoTest {
 protected:
  static constexpr long kCells = 21;

  void SetUp() override {
    MeteoTest::SetUp();
    for (Matrix* m : {&cellX_, &cellY_, &zones_, &target_}) *m = Matrix(1, kCells, kCells);
    for (long i = 1; i <= kCells; ++i) {
      for (long j = 1; j <= kCells; ++j) {
        cellX_[i][j] = (j - 0.5) * 1000;
        cellY_[i][j] = (kCells + 0.5 - i) * 1000;
        zones_[i][j] = 1;
      }
    }
    // Stations in index order: rows from the bottom, west to east.
    for (double y : {500.0, 10500.0, 20500.0}) {
      for (double x : {500.0, 10500.0, 20500.0}) {
        x_.push_back(x);
        y_.push_back(y);
      }
    }
  }

  int Count() const { return static_cast<int>(x_.size()) - 1; }

  void BuildMesh() {
    mesh_.Build(log_.get(), x_, y_, Count(), 10000, 10000, 0.25,
                [this](double x, double y, double dx1, double dx2, double dy1, double dy2) {
                  for (int i = 1; i <= Count(); ++i) {
                    if (x_[i] > x + dx1 && x_[i] < x + dx2 && y_[i] > y + dy1 && y_[i] < y + dy2) return i;
                  }
                  return 0;
                });
    const long P = mesh_.NodesPerColumn();
    splines_ = std::make_unique<TSplines>(log_.get(), mesh_.nodeX, mesh_.nodeY, cellX_, cellY_, P, mesh_.nodeX[P][1],
                                          mesh_.nodeY[P][1], 10000, 10000, TSplines::kNodeNodata, 0, 0, 1000,
                                          mesh_.ColumnCount(), kCells, kCells, G, 0, 1, 0, &zones_);
  }

  // Spline values of the station values f(x, y) into target_.
  void Interpolate(const std::function<double(double, double)>& f) {
    std::vector<double> values{0};
    for (int i = 1; i <= Count(); ++i) values.push_back(f(x_[i], y_[i]));
    mesh_.TakeValues(values, 9999);
    splines_->PrepareColumns(mesh_.nodeValue, mesh_.nodeSecondDerivative);
    splines_->InterpolateGrid(mesh_.nodeValue, mesh_.nodeSecondDerivative, target_);
  }

  std::vector<double> x_{0}, y_{0};
  Matrix cellX_, cellY_, zones_, target_;
  StationMesh mesh_;
  std::unique_ptr<TSplines> splines_;
};

TEST_F(SplineMesh, ThreeColumnsOfThreeNodesListedFromTheTop) {
  BuildMesh();
  ASSERT_EQ(mesh_.ColumnCount(), 3);
  ASSERT_EQ(mesh_.NodesPerColumn(), 3);
  // Column 1 (x = 500) from the top: stations 7, 4, 1.
  EXPECT_EQ(mesh_.nodeStation[1][1], 7);
  EXPECT_EQ(mesh_.nodeStation[2][1], 4);
  EXPECT_EQ(mesh_.nodeStation[3][1], 1);
  EXPECT_EQ(mesh_.nodeStation[1][3], 9);
  EXPECT_EQ(mesh_.nodeY[1][2], 20500);
  EXPECT_EQ(splines_->SplineRows(), 21);
  EXPECT_EQ(splines_->SplineCols(), 21);
}

TEST_F(SplineMesh, BilinearFieldIsReproducedInEveryCell) {
  BuildMesh();
  // Linear in x at every y and linear in y at every x: both natural spline stages are exact.
  const auto f = [](double x, double y) { return 3 + 2e-4 * x - 1e-4 * y + 1e-8 * x * y; };
  Interpolate(f);
  for (long i = 1; i <= kCells; ++i) {
    for (long j = 1; j <= kCells; ++j) EXPECT_NEAR(target_[i][j], f(cellX_[i][j], cellY_[i][j]), 1e-9) << i << "," << j;
  }
}

// The reference comes from an independent natural cubic spline (numpy tridiagonal solve) in
// tests/fixtures/meteo_splines/make_reference.py.
TEST_F(SplineMesh, CurvedFieldAgainstIndependentNaturalSplines) {
  BuildMesh();
  Interpolate([](double x, double y) { return (x / 10000) * (x / 10000) + std::cos(y / 7000); });
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/meteo_splines/reference.txt");
  ASSERT_TRUE(in);
  int cells = 0;
  long i, j;
  double expected;
  while (in >> i >> j >> expected) {
    EXPECT_NEAR(target_[i][j], expected, 1e-9) << i << "," << j;
    ++cells;
  }
  EXPECT_EQ(cells, 441);
}

TEST_F(SplineMesh, MissingNodesSplitTheColumnsAndCellsOutsideGetNodata) {
  BuildMesh();
  // The middle station of the western column (station 4) has no value: that column has no spline
  // anywhere, and only the cells from the middle column eastwards get a value (a line between
  // the middle and the eastern column).
  const auto f = [](double x, double y) { return 3 + 2e-4 * x - 1e-4 * y + 1e-8 * x * y; };
  Interpolate([&](double x, double y) { return x == 500 && y == 10500 ? -9999 : f(x, y); });
  for (long i = 1; i <= kCells; ++i) {
    for (long j = 1; j <= kCells; ++j) {
      if (j < 11) {
        EXPECT_EQ(target_[i][j], G) << i << "," << j;
      } else {
        EXPECT_NEAR(target_[i][j], f(cellX_[i][j], cellY_[i][j]), 1e-9) << i << "," << j;
      }
    }
  }
  // A value below -N of an interpolator with a small bound is no node either.
  std::vector<double> values{0};
  for (int k = 1; k <= Count(); ++k) values.push_back(k == 4 ? -51 : 1);
  mesh_.TakeValues(values, 50);
  EXPECT_EQ(mesh_.nodeValue[2][1], StationMesh::kNodeNodata);
  EXPECT_EQ(mesh_.nodeValue[1][1], 1);
}

TEST_F(SplineMesh, CellsOutsideTheMeshGetTheGridNodata) {
  // The mesh shifted 5 cells east: the 5 western cell columns lie outside it.
  for (std::size_t k = 1; k < x_.size(); ++k) x_[k] += 5000;
  BuildMesh();
  Interpolate([](double x, double) { return x / 1000; });
  for (long i = 1; i <= kCells; ++i) {
    for (long j = 1; j <= 5; ++j) EXPECT_EQ(target_[i][j], G) << i << "," << j;
    for (long j = 6; j <= kCells; ++j) EXPECT_NEAR(target_[i][j], j - 0.5, 1e-9) << i << "," << j;
  }
}

TEST_F(SplineMesh, EqualAbscissaeStopWithCode82) {
  BuildMesh();
  const double xs[] = {0, 5, 5, 9};
  const double ys[] = {0, 1, 2, G};
  double y2[] = {0, 0, 0, 0};
  EXPECT_EQ(CodeOf([&] { splines_->SecondDerivatives(1e30, 1e30, xs, ys, 1, 2, y2); }), 82);
  EXPECT_TRUE(FatalLogged("The two input coordinates 5 (index 1) \nand 5 (index 2) for the 1-D-Splineevaluation are "
                          "the same!"));
  long klo = 1, khi = 2;
  EXPECT_EQ(CodeOf([&] { splines_->Evaluate1D(5, G, G, xs, ys, klo, khi, y2, 2); }), 82);
}

TEST(SplineEvaluation, NaturalSplineThroughThreePointsAndNoExtrapolation) {
  Matrix none(1, 1, 1);
  DiagnosticsLog* no_log = nullptr;
  TSplines s(no_log, none, none, none, none, 0, 0, 0, 1, 1, -9999, 0, 0, 1, 0, 0, 0, -9999, 0, 1, 0, nullptr);
  // Natural spline through (0, 0), (1, 1), (2, 0): y2 = (0, -3, 0); at 0.5: 0.5 + (0.125 - 0.5) * -3 / 6.
  const double xs[] = {0, 0, 1, 2, 0};
  const double ys[] = {0, 0, 1, 0, -9999};
  double y2[] = {0, 0, 0, 0, -9999};
  s.SecondDerivatives(1e30, 1e30, xs, ys, 1, 3, y2);
  EXPECT_DOUBLE_EQ(y2[2], -3);
  long klo = 1, khi = 2;
  EXPECT_DOUBLE_EQ(s.Evaluate1D(0.5, -9999, -1, xs, ys, klo, khi, y2, 3), 0.6875);
  EXPECT_DOUBLE_EQ(s.Evaluate1D(2, -9999, -1, xs, ys, klo, khi, y2, 3), 0) << "the last abscissa is inside";
  EXPECT_EQ(s.Evaluate1D(2.5, -9999, -1, xs, ys, klo, khi, y2, 3), -1) << "beyond the last";
  EXPECT_EQ(s.Evaluate1D(-0.5, -9999, -1, xs, ys, klo, khi, y2, 3), -1) << "before the first";
  // Downward abscissae give the same second derivatives.
  const double down_x[] = {0, 2, 1, 0};
  const double down_y[] = {0, 0, 1, 0};
  double down_y2[] = {0, 0, 0, 0};
  s.SecondDerivatives(1e30, 1e30, down_x, down_y, 1, 3, down_y2);
  EXPECT_DOUBLE_EQ(down_y2[2], -3);
}

// Through the interpolator: a 3 x 3 mesh of stations at 100 m spacing on the cell centres of the
// three western columns of the test grid.
TEST_F(InterpolatorTest, SplineMethodsOnAStationMesh) {
  std::vector<Station> mesh;
  for (double y : {50.0, 150.0, 250.0})
    for (double x : {50.0, 150.0, 250.0}) mesh.push_back({x, y, 0});
  const auto f = [](double x, double y) { return 1 + 0.01 * x + 0.02 * y; };
  std::vector<double> values, gradients;
  for (const Station& s : mesh) {
    values.push_back(f(s.x, s.y));
    gradients.push_back(0.001 * s.x);
  }
  const std::string file = StationFile("mesh.txt", mesh, {values});
  const std::string gradient_file = StationFile("gradients.txt", mesh, {gradients});
  {
    Section s;
    s.method = 7;
    s.stationLines = {file};
    meteointerpol& m = Build(s);
    ASSERT_NE(m.Mesh(), nullptr);
    EXPECT_EQ(m.Mesh()->ColumnCount(), 3);
    Step(m);
    const Matrix& r = m.ResultGrid();
    // Inside the mesh the linear field is exact; column 4 lies east of it: inverse distance weighting.
    for (long i = 1; i <= 3; ++i) {
      for (long j = 1; j <= 3; ++j) {
        if (zones_[i][j] == G) continue;
        EXPECT_NEAR(r[i][j], f((j - 0.5) * 100, (3.5 - i) * 100), 1e-9) << i << "," << j;
      }
    }
    EXPECT_NE(r[2][4], G);
    EXPECT_LT(r[2][4], f(350, 150)) << "idw stays within the station values";
    m.Release();
  }
  {
    Section s;
    s.method = 8;
    s.stationLines = {file, gradient_file};
    meteointerpol& m = Build(s);
    Step(m);
    // Spline of the first file plus elevation times the spline of the second.
    EXPECT_NEAR(m.ResultGrid()[2][2], f(150, 150) + 1000 * 0.15, 1e-9);
    EXPECT_NEAR(m.SecondSplineGrid()[2][2], 0.15, 1e-12);
    EXPECT_NEAR(m.ResultGrid()[1][1], f(50, 250) + 1500 * 0.05, 1e-9);
    m.Release();
  }
  {
    // The centre station missing from the mesh: columns of different length.
    std::vector<Station> holed = mesh;
    holed.erase(holed.begin() + 4);
    std::vector<double> v(holed.size(), 1.0);
    Section s;
    s.method = 7;
    s.stationLines = {StationFile("holed.txt", holed, {v})};
    EXPECT_EQ(SetUpCode(s), 70);
    EXPECT_TRUE(FatalLogged("Error converting the station coordinates into a grid:\nThe actual version of Flumo-ZEV "
                            "accepts only station meshs"));
  }
}

}  // namespace

}  // namespace splines_test
