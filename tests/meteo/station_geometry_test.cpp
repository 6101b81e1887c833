#include "meteo/station_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/log_capture.h"
#include "framework/model_object.h"
#include "framework/row_bounds.h"
#include "framework/value_range.h"
#include "meteo/interpolation_methods.h"
#include "meteo/station_fixture.h"

namespace station_geometry_test {

namespace {

constexpr double kG = -9999;

// A 4 x 4 grid of 500 m cells with its lower-left corner at (0, 0); cell centres at 250, 750,
// 1250 and 1750 m. The zone grid (entry 1) has the upper right cell outside the domain.
class StationGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obj_ = std::make_unique<modelobject>(capture_.log.get(), "control.ini");
    obj_->ModuleName = "temperature";
    obj_->ncols = 4;
    obj_->nrows = 4;
    obj_->xllcorner = 0;
    obj_->yllcorner = 0;
    obj_->cellsize = 500;
    obj_->nodata = kG;
    obj_->Store = &store_;
    bounds_.first.assign(5, 1);
    bounds_.last.assign(5, 4);
    obj_->Bounds = &bounds_;
    zones_ = Matrix(1, 4, 4);
    regions_ = Matrix(1, 4, 4);
    elevation_ = Matrix(1, 4, 4);
    coordX_ = Matrix(1, 4, 4);
    coordY_ = Matrix(1, 4, 4);
    for (long i = 1; i <= 4; ++i) {
      for (long j = 1; j <= 4; ++j) {
        zones_[i][j] = 1;
        elevation_[i][j] = 100 * i + j;
        coordX_[i][j] = (j - 0.5) * 500;
        coordY_[i][j] = (4 - i + 0.5) * 500;
      }
    }
    zones_[1][4] = kG;
    coordX_[1][4] = kG;
    coordY_[1][4] = kG;
    obj_->RegisterGrid(1, "zones.asc", &zones_, nullptr, 1, "zones", 0, 1, 4);
    obj_->RegisterGrid(2, "elevation.asc", &elevation_, nullptr, 1, "elevation", 0, 1, 4);
    obj_->RegisterGrid(3, "mpi.asc", &regions_, nullptr, 1, "MPIRegions", 0, 1, 4);
    geometry_ = std::make_unique<StationGeometry>(*obj_, "temperature", coordX_, coordY_);
  }

  void TearDown() override { geometry_->Release(); }

  std::string Log() const { return capture_.Text(); }

  LogCapture capture_;
  GridStore store_;
  RowBounds bounds_;
  Matrix zones_, regions_, elevation_, coordX_, coordY_;
  std::unique_ptr<modelobject> obj_;
  std::unique_ptr<StationGeometry> geometry_;
};

// Stations on a 1000 m square: 1 lower left, 2 lower right, 3 upper left, 4 upper right.
TestStations Square() {
  TestStations st;
  st.Add(500, 500, 10).Add(1500, 500, 20).Add(500, 1500, 30).Add(1500, 1500, 40);
  return st;
}

TEST_F(StationGeometryTest, WithoutAnisotropyThePlainCoordinatesServe) {
  const TestStations st = Square();
  const StationView files[] = {st.View()};
  geometry_->Prepare(1, 2, files, 0, 1);
  EXPECT_EQ(&geometry_->CoordX(), &coordX_);
  EXPECT_EQ(&geometry_->CoordY(), &coordY_);
  EXPECT_EQ(store_.IndexOf("CoordXRot_temperature"), 0);
  EXPECT_EQ(geometry_->WeightCode(), 2000);
  const StationView view = geometry_->FrameView(1, st.View());
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(view.rotatedX[i], st.x[i]);
    EXPECT_EQ(view.rotatedY[i], st.y[i]);
  }
}

TEST_F(StationGeometryTest, RotatedCoordinateGrids) {
  TestStations st;
  st.Add(100, 0, 1).Add(0, 0, 2).Add(0, 100, 3);
  const StationView files[] = {st.View()};
  // Entry 5 is taken: the second grid must not be registered there.
  Matrix other(1, 4, 4);
  obj_->RegisterGrid(5, "other.asc", &other, nullptr, 1, "other", 0, 1, 4);
  geometry_->Prepare(1, 2, files, 30, 0.5);

  const int xe = store_.IndexOf("CoordXRot_temperature");
  const int ye = store_.IndexOf("CoordYRot_temperature");
  EXPECT_EQ(xe, 4);
  EXPECT_EQ(ye, 6);
  EXPECT_EQ(*store_[xe].FileName, "CoordXRot_temperature");
  EXPECT_EQ(store_[5].DataSetName, "other");
  EXPECT_EQ(store_[xe].Data, &geometry_->CoordX());
  EXPECT_EQ(store_[ye].Data, &geometry_->CoordY());

  // A point 100 m east of the corner maps to (86.6, -50); the corner stays.
  const StationView view = geometry_->FrameView(1, st.View());
  EXPECT_NEAR(view.rotatedX[1], 86.6025, 1e-3);
  EXPECT_NEAR(view.rotatedY[1], -50, 1e-6);
  EXPECT_EQ(view.rotatedX[2], 0);
  EXPECT_EQ(view.rotatedY[2], 0);
  EXPECT_NEAR(view.rotatedX[3], 50, 1e-6);  // straight north: 60 degrees from the new x axis
  EXPECT_NEAR(view.rotatedY[3], 86.6025, 1e-3);

  // Cells: the lower left centre (250, 250) lies at 45 degrees, 15 degrees in the frame.
  const double r = std::sqrt(2.0) * 250;
  EXPECT_NEAR(geometry_->CoordX()[4][1], r * std::cos(15 * 0.017453292519944444), 1e-9);
  EXPECT_NEAR(geometry_->CoordY()[4][1], r * std::sin(15 * 0.017453292519944444), 1e-9);
  EXPECT_EQ(geometry_->CoordX()[1][4], kG);
  EXPECT_EQ(geometry_->CoordY()[1][4], kG);

  geometry_->Release();
  EXPECT_EQ(store_.IndexOf("CoordXRot_temperature"), 0);
  EXPECT_EQ(store_.IndexOf("CoordYRot_temperature"), 0);
  EXPECT_EQ(&geometry_->CoordX(), &coordX_);
}

TEST_F(StationGeometryTest, InvalidAnisotropyStopsWith54) {
  struct Case {
    double angle, ratio;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, "[temperature]: anisotropy ratio = 0 is not above 0 (the short axis of the anisotropy ellipse over its "
             "long axis, above 0 and up to 1 (1: none))"},
      {0, 1.5, "anisotropy ratio = 1.5 lies above 1 ("},
      {0, 50, "anisotropy ratio = 50 lies above 1 (the short axis of the anisotropy ellipse over its long axis, above 0 "
              "and up to 1 (1: none)): it looks like % (50 % = 0.5)"},
      {95, 1, "[temperature]: anisotropy direction = 95 degrees lies above 90 degrees (the main axis of the anisotropy "
              "ellipse is a direction from -90 to 90 degrees)"},
      {-95, 0.5, "anisotropy direction = -95 degrees lies below -90 degrees"}};
  const TestStations st = Square();
  const StationView files[] = {st.View()};
  for (const Case& c : cases) {
    StationGeometry g(*obj_, "temperature", coordX_, coordY_);
    EXPECT_EQ(CodeThrown([&] { g.Prepare(1, 2, files, c.angle, c.ratio); }), 54) << c.angle << " " << c.ratio;
    EXPECT_NE(Log().find(c.message), std::string::npos) << c.message;
    // The system's own text stands first, with the value, the table's explanation after it.
    const std::string own = c.angle != 0 ? "anisotropy slope has to range from -90 to +90 degree \n" +
                                               RangeNumber(c.angle) + "; [temperature]: anisotropy direction"
                                         : "ratio of anisotropy has to range from +1 to >0 liegen " +
                                               RangeNumber(c.ratio) + "; [temperature]: anisotropy ratio";
    EXPECT_NE(Log().find(own), std::string::npos) << own;
    g.Release();
  }
  // Methods without stations are not checked.
  StationGeometry g(*obj_, "temperature", coordX_, coordY_);
  EXPECT_EQ(CodeThrown([&] { g.RotateStationCoordinates(2, 2, files); }), 0);
}

TEST_F(StationGeometryTest, FullStoreStopsWith12) {
  std::vector<Matrix> grids(GridStore::kRefusedIndex);
  for (int i = 4; i < GridStore::kRefusedIndex; ++i)
    obj_->RegisterGrid(i, "g.asc", &grids[i], nullptr, 1, "g" + std::to_string(i), 0, 1, 4);
  const TestStations st = Square();
  const StationView files[] = {st.View()};
  EXPECT_EQ(CodeThrown([&] { geometry_->Prepare(1, 2, files, 10, 0.5); }), 12);
  EXPECT_NE(Log().find("no more free grids in memeory, (max. 1000)!"), std::string::npos);
}

// Stations of a rectangular mesh (1000 m along the main axis, 1400 m across) turned by angle_deg.
TestStations TurnedMesh(double angle_deg) {
  TestStations st;
  const double a = angle_deg * 3.14159265358979 / 180;
  for (int u = 0; u < 4; ++u) {
    for (int v = 0; v < 3; ++v) {
      const double along = 1000 * u, across = 1400 * v;
      st.Add(5000 + along * std::cos(a) - across * std::sin(a), 5000 + along * std::sin(a) + across * std::cos(a), 1);
    }
  }
  return st;
}

TEST_F(StationGeometryTest, MeshOrientation) {
  struct Case {
    double mesh_angle, angle, ratio;
  };
  for (const Case c : {Case{0, 0, 1}, Case{20, 20, 0.995}, Case{60, -30, 0.995}, Case{-30, 60, 0.995},
                       Case{90, 0, 1}}) {
    const TestStations st = TurnedMesh(c.mesh_angle);
    StationGeometry g(*obj_, "temperature", coordX_, coordY_);
    g.FindStationMeshOrientation(st.View());
    EXPECT_NEAR(g.AnisotropyAngle(), c.angle, 1e-6) << c.mesh_angle;
    EXPECT_EQ(g.AnisotropyRatio(), c.ratio) << c.mesh_angle;
  }
  // Two stations: the second has no neighbour left, the first gives the direction.
  TestStations two;
  two.Add(0, 0, 1).Add(1000, 1000 * std::tan(0.2), 1);
  StationGeometry g(*obj_, "temperature", coordX_, coordY_);
  g.FindStationMeshOrientation(two.View());
  EXPECT_NEAR(g.AnisotropyAngle(), 0.2 * 180 / 3.14159265359, 1e-6);
  // No stations at all.
  const TestStations none;
  g.FindStationMeshOrientation(none.View());
  EXPECT_EQ(g.AnisotropyAngle(), 0);
  EXPECT_EQ(g.AnisotropyRatio(), 1);
}

TEST_F(StationGeometryTest, BilinearMethodsIgnoreTheSectionAnisotropy) {
  const TestStations st = Square();
  const StationView files[] = {st.View()};
  // An aligned mesh: angle 0 and ratio 1 whatever the section says, so no rotated grids.
  geometry_->Prepare(5, 2, files, 95, 0.3);
  EXPECT_EQ(geometry_->AnisotropyAngle(), 0);
  EXPECT_EQ(geometry_->AnisotropyRatio(), 1);
  EXPECT_EQ(store_.IndexOf("CoordXRot_temperature"), 0);
}

TEST_F(StationGeometryTest, StationSpacingReport) {
  TestStations st;
  for (int u = 0; u < 3; ++u)
    for (int v = 0; v < 3; ++v) st.Add(1000 * u, 1000 * v, 1);
  const StationView files[] = {st.View()};
  geometry_->Prepare(1, 2, files, 0, 1);
  EXPECT_DOUBLE_EQ(geometry_->MeshSpacingX(), 1000);
  EXPECT_DOUBLE_EQ(geometry_->MeshSpacingY(), 1000);
  EXPECT_NE(Log().find("calculating average horizontal and vertical distance to the next station...\n"
                       "avg. horizontal distance: 1000 m\navg. vertical   distance: 1000 m\n"),
            std::string::npos)
      << Log();

  // One station: no spacing.
  TestStations one;
  one.Add(0, 0, 1);
  const StationView single[] = {one.View()};
  StationGeometry g(*obj_, "temperature", coordX_, coordY_);
  g.Prepare(1, 2, single, 0, 1);
  EXPECT_EQ(g.MeshSpacingX(), -9999);
  EXPECT_EQ(g.MeshSpacingY(), -9999);

  // Stations along a north-south valley: no neighbour within 45 degrees of east, said as such.
  TestStations valley;
  valley.Add(0, 0, 1).Add(300, 2000, 1).Add(-200, 4000, 1);
  const StationView in_line[] = {valley.View()};
  StationGeometry v(*obj_, "temperature", coordX_, coordY_);
  v.Prepare(1, 2, in_line, 0, 1);
  EXPECT_EQ(v.MeshSpacingX(), -9999);
  EXPECT_GT(v.MeshSpacingY(), 2000);
  EXPECT_NE(Log().find("avg. horizontal distance: none (no station has another within 45 degrees of east of it"),
            std::string::npos)
      << Log();
}

TEST_F(StationGeometryTest, LookupStationsAroundEveryCell) {
  const TestStations st = Square();
  const StationView files[] = {st.View(), st.View()};
  geometry_->Prepare(6, 2, files, 0, 1);
  ASSERT_TRUE(geometry_->HasLookupStations());
  // The four inner cells have their nearest station in each of the four quadrants; all find
  // the square (upper right 4, upper left 3, lower left 1, lower right 2).
  for (int k = 1; k <= 2; ++k)
    for (long i : {2, 3})
      for (long j : {2, 3}) EXPECT_EQ(geometry_->Lookup(k, i, j), (LookupStations{4, 3, 1, 2})) << i << j;
  // Lower left corner cell: station 1 lies upper right; no station to the left or below.
  EXPECT_EQ(geometry_->Lookup(1, 4, 1), (LookupStations{1, 0, 0, 0}));
  // Upper left corner cell: station 3 lies lower right; nothing above it or to its left.
  EXPECT_EQ(geometry_->Lookup(1, 1, 1), (LookupStations{0, 0, 0, 3}));
  EXPECT_EQ(geometry_->Lookup(1, 1, 4), (LookupStations{0, 0, 0, 0}));  // outside the domain
  EXPECT_EQ(geometry_->Lookup(1, 9, 1), (LookupStations{0, 0, 0, 0}));  // outside the grid
  EXPECT_NE(Log().find("choosing look-up-stations.......\n....\n"), std::string::npos) << Log();
}

TEST_F(StationGeometryTest, LookupSkipsCellsOfOtherProcessesAndStationsStraightAboveAreUpperLeft) {
  regions_[2][2] = 1;
  TestStations st;
  st.Add(750, 1000, 1);  // straight above the cell centre (750, 750)
  const StationView files[] = {st.View()};
  geometry_->Prepare(5, 2, files, 0, 1);
  EXPECT_EQ(geometry_->Lookup(1, 3, 2), (LookupStations{0, 1, 0, 0}));
  EXPECT_EQ(geometry_->Lookup(1, 2, 2), (LookupStations{0, 0, 0, 0}));

  // A file without stations gives no look-up stations.
  StationGeometry g(*obj_, "temperature", coordX_, coordY_);
  const TestStations none;
  const StationView empty[] = {none.View()};
  g.Prepare(5, 2, empty, 0, 1);
  EXPECT_EQ(g.Lookup(1, 3, 2), (LookupStations{0, 0, 0, 0}));
}

TEST_F(StationGeometryTest, FindStationInBoxIsStrict) {
  const TestStations st = Square();
  const StationView files[] = {st.View()};
  geometry_->Prepare(1, 2, files, 0, 1);
  EXPECT_EQ(geometry_->FindStationInBox(1000, 1000, -600, 0, -600, 0), 1);
  EXPECT_EQ(geometry_->FindStationInBox(1000, 1000, -500, 0, -600, 0), 0);  // on the edge
  EXPECT_EQ(geometry_->FindStationInBox(1000, 1000, -600, 600, -600, 600), 1);  // first in index order
  EXPECT_EQ(geometry_->FindStationInBox(1000, 1000, 0, 600, 0, 600), 4);
}

TEST_F(StationGeometryTest, ValueAtAPoint) {
  TestStations res = Square();
  TestStations grad = Square();
  grad.value = {0, 0.001, 0.002, 0.003, 0.004};
  const StationView files[] = {res.View(), grad.View()};
  geometry_->Prepare(6, 2, files, 0, 1);
  const StationView first = geometry_->FrameView(1, res.View());
  const StationView second = geometry_->FrameView(2, grad.View());
  Matrix result(1, 4, 4);
  result.Fill(7);
  result[4][1] = 3;
  RegressionCoefficients reg;
  reg.a[1] = reg.a[2] = reg.a[3] = 8;
  reg.c0 = -10000;

  InterpolationMethods::Settings s;
  s.nodata = 9999;
  s.gridNodata = kG;
  s.maxDistance = 1e12;
  auto value = [&](int method, double x, double y, double z) {
    s.method = method;
    return InterpolationMethods(s).PointValue(x, y, z, first, second, reg, *geometry_, elevation_, result);
  };
  // Cell (3, 2) holds (750, 750) and lies in the square: bilinear 17.5.
  EXPECT_DOUBLE_EQ(value(5, 700, 800, 0), 10 + 2 + 6);
  // Method 6 takes the elevation of the containing cell (302), not the point's.
  const double gradient = 0.001 + 0.001 * 0.2 + 0.002 * 0.3;
  EXPECT_NEAR(value(6, 700, 800, 5000), 18 + gradient * 302, 1e-12);
  EXPECT_EQ(value(4, 700, 800, 0), 10);
  EXPECT_EQ(value(2, 700, 800, 0), 8);
  // Far below and left of the grid: the lower left cell (4, 1), holding 3 in the result grid.
  EXPECT_EQ(value(9, -1e6, -1e6, 0), 3);
  EXPECT_EQ(value(9, 1e300, 1e300, 0), 7);
  EXPECT_EQ(value(5, -1e6, -1e6, 0), InterpolationMethods(s).IdwIsotropic(first, -1e6, -1e6));
  // Splines at a point: the station nearest to the containing cell's centre.
  EXPECT_EQ(value(7, 1400, 1400, 0), 40);
  s.idwFraction = 0.5;
  EXPECT_DOUBLE_EQ(value(3, 1000, 1000, 0), 0.5 * 25 + 0.5 * 8);
  s.maxDistance = 1;
  EXPECT_EQ(value(3, 1000, 1000, 0), 8);
}

}  // namespace

}  // namespace station_geometry_test
