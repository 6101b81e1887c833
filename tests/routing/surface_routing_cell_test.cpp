#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "routing/surface_routing_cell.h"

namespace surface_routing_cell_test {

namespace {

// Row/column offsets of the directions 1..8 (N, NE, E, SE, S, SW, W, NW).
constexpr int kRowOffset[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kColOffset[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

// A neighbourhood from a 3 x 3 window of ground levels [m] (row 0 the northern row) with a uniform
// water depth added to the levels; all neighbours valid.
CellNeighbourhood Window(const double ground[3][3], double depth_m = 0) {
  CellNeighbourhood n;
  for (int j = 0; j <= 8; ++j) {
    n.ground[j] = ground[1 + kRowOffset[j]][1 + kColOffset[j]];
    n.level[j] = n.ground[j] + depth_m;
    n.valid[j] = n.present[j] = true;
  }
  n.interior = true;
  return n;
}

// A plane falling by slope per metre toward the direction with the given row/column step.
CellNeighbourhood Plane(double slope, double cell_size_m, int row_step, int col_step, double depth_m = 0) {
  double g[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g[r][c] = 100.0 - slope * cell_size_m * ((r - 1) * row_step + (c - 1) * col_step);
  return Window(g, depth_m);
}

FlowResistanceParameters ReadParameters(std::istream& in, FlowResistanceSettings& s, double& v, double& h, double& c,
                                        double& r) {
  FlowResistanceParameters p;
  in >> p.cultivation >> p.k_st >> p.coeff1[0] >> p.coeff1[1] >> p.coeff1[2] >> p.coeff2[0] >> p.coeff2[1] >>
      p.coeff2[2] >> p.stem_diameter_m >> p.crop_dist_x_m >> p.crop_dist_y_m >> p.c_wr >> v >> h >> c >> r >>
      s.anl_tolerance_m >> s.anl_limit >> s.min_crop_depth_m;
  return p;
}

// Reference from tests/fixtures/surface_routing/make_reference.py (the friction laws evaluated
// independently): plain soil, the Reynolds law on both sides of Re 20000 (20000 itself uses the
// second set), crops below the minimum depth or with thin stems (soil roughness only), stem drag
// with and without the wake iteration, slow flow (Froude number held at 0.05) and dense rows.
TEST(SurfaceRoutingFlowResistance, MatchesIndependentFrictionLaws) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/surface_routing/resistance_reference.txt");
  std::string name;
  int cases = 0;
  while (in >> name) {
    FlowResistanceSettings s;
    double v = 0, h = 0, c = 0, r = 0, expected = 0;
    const FlowResistanceParameters p = ReadParameters(in, s, v, h, c, r);
    in >> expected;
    SCOPED_TRACE(name);
    EXPECT_NEAR(FlowResistance(p, s, v, h, c, r), expected, 1e-9 * expected);
    ++cases;
  }
  EXPECT_EQ(cases, 11);
}

// Manning-Strickler on a uniform plane (reference: make_reference.py, v = kS sqrt(S) d^(2/3)): with
// plain soil roughness the depth-capped iteration ends at the Manning velocity of the water depth,
// and all water leaves eastward.
TEST(SurfaceRoutingCellOutflow, ManningVelocityOnUniformPlane) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/surface_routing/manning_reference.txt");
  double ks = 0, slope = 0, depth = 0, L = 0, v_ref = 0, q_ref = 0;
  int cases = 0;
  while (in >> ks >> slope >> depth >> L >> v_ref >> q_ref) {
    SCOPED_TRACE(ks);
    for (int method : {2, 4}) {
      const CellNeighbourhood n = Plane(slope, L, 0, 1, method == 4 ? depth : 0);
      const SlopeAspect sa = CellSlopeAspect(n, false, L);
      EXPECT_EQ(sa.kind, kInteriorCell);
      EXPECT_DOUBLE_EQ(sa.aspect_deg, 90.0);
      const FlowPathResult fp = FlowPathWeights(n, sa, method, 0.0, DirectionValues{}, 0);
      EXPECT_EQ(fp.main_direction, 3);
      EXPECT_EQ(fp.weights[3], 1.0);
      CellOutflowSettings s;
      s.method = method;
      s.cell_size_m = L;
      s.dt_min_s = 1;
      s.dt_max_s = 10;
      s.velocity_tolerance_ms = 1e-10;
      s.velocity_limit = 100;
      DirectionValues velocities{}, fluxes{};
      CellOutflow(n, fp.kind, depth, fp.weights, s, ks, 0.9, [&](double, double, double) { return ks; }, velocities,
                  fluxes);
      FinishCellFluxes(fp.main_direction, fluxes);
      // The model's exponent 0.66667 instead of 2/3 shifts d^(2/3) by below 2e-5 (relative) at these depths.
      EXPECT_NEAR(velocities[3], v_ref, 2e-5 * v_ref);
      EXPECT_NEAR(fluxes[3], q_ref, 2e-5 * q_ref);
      EXPECT_DOUBLE_EQ(fluxes[0], fluxes[3]);
      for (int j : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(fluxes[j], 0.0);
    }
    ++cases;
  }
  EXPECT_EQ(cases, 3);
}

struct AspectCase {
  const char* name;
  double ground[3][3];
  int kind;
  double slope;  // NaN: not checked
  double aspect_deg;
};

// Steepest descent: the largest drop wins in the order N..NW; equal drops in N and one other
// direction are no tie (north is not counted), two equal others are, and the aspect then comes from
// central differences.
TEST(SurfaceRoutingCellSlopeAspect, DirectionTiesAndAspect) {
  const double nan = std::nan("");
  const std::vector<AspectCase> cases = {
      {"east steepest", {{10, 10, 10}, {10, 10, 9}, {10, 10, 10}}, kInteriorCell, 1.0 / 50, 90},
      {"north and east equal: no tie", {{10, 9, 10}, {10, 10, 9}, {10, 10, 10}}, kInteriorCell, 1.0 / 50, 0},
      // E and S equal: A = (9 - 10) / 100, B = (10 - 9) / 100 -> 180 - atan(-1) deg - 90 = 135.
      {"east and south equal: tie", {{10, 10, 10}, {10, 10, 9}, {10, 9, 10}}, kInteriorCell, 1.0 / 50, 135},
      {"south-west diagonal", {{10, 10, 10}, {10, 10, 10}, {8, 10, 10}}, kInteriorCell, 2.0 / (1.414 * 50), 225},
      {"flat", {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}}, kInteriorCell, 0, nan},
  };
  for (const AspectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SlopeAspect sa = CellSlopeAspect(Window(c.ground), false, 50);
    EXPECT_EQ(sa.kind, c.kind);
    EXPECT_NEAR(sa.slope, c.slope, 1e-12);
    if (!std::isnan(c.aspect_deg)) {
      EXPECT_NEAR(sa.aspect_deg, c.aspect_deg, 1e-9);
    }
  }
  // A river cell is only classified.
  EXPECT_EQ(CellSlopeAspect(Window(cases[0].ground), true, 50).kind, kRiverCell);
}

// Border cell with a tie: the missing west neighbour is mirrored from the east ground, and the
// slope becomes an angle in degrees.
TEST(SurfaceRoutingCellSlopeAspect, BorderTieMirrorsMissingNeighbour) {
  const double g[3][3] = {{10, 10, 10}, {10, 10, 9}, {10, 9, 10}};
  CellNeighbourhood n = Window(g);
  n.interior = false;
  for (int j : {6, 7, 8}) n.valid[j] = n.present[j] = false;
  const SlopeAspect sa = CellSlopeAspect(n, false, 50);
  EXPECT_EQ(sa.kind, kBorderCell);
  // E = 9, W mirrored = 2 * 10 - 9 = 11: A = -2 / 100; N = 10, S = 9: B = 1 / 100.
  const double a = -0.02, b = 0.01;
  EXPECT_NEAR(sa.slope, std::atan(std::sqrt(a * a + b * b)) * 57.29577951307855, 1e-12);
  EXPECT_NEAR(sa.aspect_deg, 180 - std::atan(b / a) * 57.29577951307855 - 90, 1e-12);
}

struct WeightCase {
  const char* name;
  int method;
  double aspect_deg;
  double curvature;
  DirectionValues expected;
  int main_direction;
};

// The aspect split of methods 1 and 3 (shares of main, counterclockwise and clockwise directions
// from the cosine rule, computed by hand for aspect 10 deg), side directions only where the plan
// curvature is not positive, and the sector of an aspect lying exactly between two directions.
TEST(SurfaceRoutingFlowPathWeights, AspectSplitTable) {
  const double main10 = 0.41793335888770466, ccw10 = 0.34235341955880005, cw10 = 0.23971322155349528;
  const std::vector<WeightCase> cases = {
      {"method 1 aspect 10", 1, 10, 0, {0, main10, cw10, 0, 0, 0, 0, 0, ccw10}, 1},
      {"method 3 aspect -10 (350)", 3, 350, -1, {0, main10, ccw10, 0, 0, 0, 0, 0, cw10}, 1},
      {"method 1 convex: main only", 1, 10, 0.5, {0, 1, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"method 2 aspect 22.5 is NE", 2, 22.5, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0}, 2},
      {"method 4 aspect 100 is E", 4, 100, 0, {0, 0, 0, 1, 0, 0, 0, 0, 0}, 3},
  };
  // A bowl-shaped rise to the south-east: every northern and western neighbour is lower.
  const double g[3][3] = {{9, 9, 9.5}, {9, 10, 10.5}, {9.5, 10.5, 11}};
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    SlopeAspect sa{0.1, c.aspect_deg, kInteriorCell};
    double ground[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int col = 0; col < 3; ++col) ground[r][col] = c.aspect_deg == 100 ? 10 - 0.5 * (col - 1) : g[r][col];
    }
    const FlowPathResult fp = FlowPathWeights(Window(ground), sa, c.method, c.curvature, DirectionValues{}, 0);
    EXPECT_EQ(fp.main_direction, c.main_direction);
    EXPECT_EQ(fp.kind, kInteriorCell);
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(fp.weights[j], c.expected[j], 1e-12) << "direction " << j;
  }
}

// The drop rule: directions in proportion to the drop (diagonals divided by sqrt 2) for methods 1
// and 3, the steepest alone for 2, 4 and 5; a pit keeps all weights 0 and main direction 0; the
// stable-direction count compares with the previous weights from the second inner sub-step on.
TEST(SurfaceRoutingFlowPathWeights, DropRuleAndStableCount) {
  const double g[3][3] = {{10, 9, 10}, {10, 10, 10}, {10, 10, 8.5}};
  const CellNeighbourhood n = Window(g);
  const SlopeAspect flat{0, 0, kBorderCell};
  const FlowPathResult proportional = FlowPathWeights(n, flat, 1, 0, DirectionValues{}, 0);
  const double se = 1.5 / 1.4142135;
  EXPECT_NEAR(proportional.weights[1], 1 / (1 + se), 1e-12);
  EXPECT_NEAR(proportional.weights[4], se / (1 + se), 1e-12);
  EXPECT_EQ(proportional.main_direction, 4);
  EXPECT_EQ(proportional.weights[0], 0);
  const FlowPathResult steepest = FlowPathWeights(n, flat, 5, 0, proportional.weights, 3);
  EXPECT_EQ(steepest.weights[4], 1.0);
  EXPECT_EQ(steepest.weights[1], 0.0);
  EXPECT_EQ(steepest.weights[0], 6);  // N and SE changed by more than 0.01

  const double pit[3][3] = {{11, 11, 11}, {11, 10, 11}, {11, 11, 11}};
  const FlowPathResult none = FlowPathWeights(Window(pit), SlopeAspect{0, 0, kInteriorCell}, 1, 0, DirectionValues{}, 0);
  EXPECT_EQ(none.main_direction, 0);
  for (int j = 0; j <= 8; ++j) EXPECT_EQ(none.weights[j], 0.0);

  // An interior aspect pointing uphill falls back to the drop rule and becomes a border cell.
  const double g_rise[3][3] = {{10, 9, 10}, {10, 10, 10}, {10, 11, 8.5}};
  const FlowPathResult uphill =
      FlowPathWeights(Window(g_rise), SlopeAspect{0.1, 180, kInteriorCell}, 2, 0, DirectionValues{}, 0);
  EXPECT_EQ(uphill.kind, kBorderCell);
  EXPECT_EQ(uphill.main_direction, 4);
}

CellOutflowSettings OutflowSettings(int method) {
  CellOutflowSettings s;
  s.method = method;
  s.cell_size_m = 50;
  s.dt_min_s = 10;
  s.dt_max_s = 600;
  s.velocity_tolerance_ms = 1e-6;
  s.velocity_limit = 50;
  return s;
}

// A river cell or a cell without weights moves nothing; a depth below 0.1 mm gives velocity and
// flux 0; method 5 uses its fixed formula unscaled; methods 1 to 4 never send more than the head
// and depth limits allow.
TEST(SurfaceRoutingCellOutflow, EdgeCases) {
  const CellNeighbourhood plane = Plane(0.02, 50, 0, 1);
  DirectionValues east{};
  east[3] = 1;
  const auto ks20 = [](double, double, double) { return 20.0; };
  DirectionValues v{}, q{};
  CellOutflow(plane, kRiverCell, 0.01, DirectionValues{}, OutflowSettings(1), 20, 0.9, ks20, v, q);
  for (int j = 0; j <= 8; ++j) EXPECT_EQ(q[j], 0.0);

  v = {};
  CellOutflow(plane, kInteriorCell, 0.00005, east, OutflowSettings(1), 20, 0.9, ks20, v, q);
  EXPECT_EQ(v[3], 0.0);
  EXPECT_EQ(q[3], 0.0);

  v = {};
  const double d = 0.01;
  CellOutflow(plane, kInteriorCell, d, east, OutflowSettings(5), 20, 0.9, ks20, v, q);
  const double v5 = std::min(50.0 / 200, 10 * std::pow(d, 0.66667) * std::sqrt(0.02));
  EXPECT_NEAR(v[3], v5, 1e-12);
  EXPECT_NEAR(q[3], v5 * 50 * d, 1e-12);

  // Long maximum sub-step: the flux is bounded by the depth limit L^2 d / dt_max.
  v = {};
  CellOutflow(plane, kInteriorCell, d, east, OutflowSettings(2), 20, 0.9, ks20, v, q);
  EXPECT_LE(q[3], 50.0 * 50 * d / 600 * (1 + 1e-12));
  EXPECT_GT(q[3], 0.0);
}

// The velocity iteration starts from the velocity the cell holds: with no step allowed it keeps
// that velocity and the depth h0 that carries the limited flux q = L^2 d / dt_max at it; one step
// gives the Strickler velocity at h0 with the resistance at the held velocity. A resistance that
// grows with the velocity (10 + 100 v) tells the start from the steps. East on a plane of slope
// 0.02, 0.01 m deep, held velocity 0.3 m/s. Expected values from python3: h0 = q / (0.3 * 50),
// v1 = sqrt(0.02) (10 + 100 * 0.3) h0^0.66667, flux v L h0.
TEST(SurfaceRoutingCellOutflow, VelocityIterationStartsAtTheHeldVelocity) {
  const CellNeighbourhood plane = Plane(0.02, 50, 0, 1);
  DirectionValues east{};
  east[3] = 1;
  const auto growing = [](double v, double, double) { return 10 + 100 * v; };
  const struct {
    int limit;
    double velocity, flux;
  } cases[] = {
      {0, 0.3, 0.041666666666666664},
      {1, 0.11178017905980699, 0.015525024869417635},
  };
  for (const auto& c : cases) {
    CellOutflowSettings s = OutflowSettings(2);
    s.velocity_limit = c.limit;
    DirectionValues v{}, q{};
    v[3] = 0.3;
    CellOutflow(plane, kInteriorCell, 0.01, east, s, 20, 0.9, growing, v, q);
    EXPECT_NEAR(v[3], c.velocity, 1e-14 * c.velocity) << "limit " << c.limit;
    EXPECT_NEAR(q[3], c.flux, 1e-14 * c.flux) << "limit " << c.limit;
  }
}

// Courant bound and the rounding of the sub-step to whole fractions of the step.
TEST(SurfaceRoutingSubSteps, CourantBoundAndWholeFractions) {
  DirectionValues w{}, v{};
  w[3] = 1;
  v[3] = 2;
  v[5] = 5;  // no weight: does not count for methods 1 to 5
  EXPECT_EQ(CellStableTimeStep(w, v, 50, false), 25.0);
  EXPECT_EQ(CellStableTimeStep(w, v, 50, true), 10.0);
  v[5] = -5;
  EXPECT_EQ(CellStableTimeStep(w, v, 50, true), 10.0);
  EXPECT_EQ(CellStableTimeStep(DirectionValues{}, DirectionValues{}, 50, false), 1e36);

  const InnerSubSteps fast = ChooseInnerSubStep(3600, 25, 10, 600);
  EXPECT_DOUBLE_EQ(fast.length_s, 3600.0 / 145);
  EXPECT_EQ(fast.fit, 146);
  EXPECT_EQ(ChooseInnerSubStep(3600, 1e36, 10, 600).length_s, 600.0);
  EXPECT_EQ(ChooseInnerSubStep(3600, 1e36, 10, 3600).length_s, 3600.0);
  EXPECT_EQ(ChooseInnerSubStep(3600, 1, 10, 600).length_s, 10.0);

  EXPECT_EQ(SubStepBound(3600, 700), 720.0);
  EXPECT_EQ(SubStepBound(3600, 600), 600.0);
  EXPECT_EQ(SubStepBound(3600, 5000), 3600.0);
  EXPECT_EQ(SubStepBound(3600, 7), 3600.0 / 514);
}

}  // namespace

}  // namespace surface_routing_cell_test
