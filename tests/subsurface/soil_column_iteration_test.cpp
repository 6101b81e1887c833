// The iteration of an internal step: Anderson mixing on its own, and columns whose steps must end
// where their layer balances hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/soil_type_record.h"
#include "soil_column_test_support.h"
#include "subsurface/anderson_mixing.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_layer_fluxes.h"

namespace soil_column_iteration_test {

namespace {

// Iterates x -> g(x) with the mixing from x0 until |g(x) - x| <= 1e-12; returns the passes (0:
// not within max_passes) and leaves the last iterate in x.
template <class Map>
int MixToFixedPoint(std::vector<double>& x, Map g, int max_passes) {
  const int n = static_cast<int>(x.size()) - 1;
  AndersonMixing mixing;
  mixing.Resize(n);
  std::vector<double> gx(x.size());
  for (int pass = 1; pass <= max_passes; ++pass) {
    g(x, gx);
    double residual = 0;
    for (int j = 1; j <= n; ++j) residual = std::max(residual, std::fabs(gx[j] - x[j]));
    if (residual <= 1e-12) return pass;
    mixing.Next(x, gx, n);
  }
  return 0;
}

}  // namespace

// Maps whose fixed point is known: a scalar map that alternates about it (slope -4: the plain
// iteration and the mean of its last two iterates circle), a linear contraction in three unknowns
// that the plain iteration approaches by 0.95 a pass (about 600 passes to 1e-12), and a smooth
// coupled nonlinear map (its fixed point from 2000 plain passes, which need more than 30 to reach
// 1e-12). Linear maps are solved exactly once the history spans them (in one unknown that is a
// secant step).
TEST(AndersonMixing, ReachesTheFixedPointOfSmoothMaps) {
  using Map = std::function<void(const std::vector<double>&, std::vector<double>&)>;
  const Map alternating = [](const std::vector<double>& in, std::vector<double>& out) {
    out[1] = 0.125 - 4.0 * (in[1] - 0.125);
  };
  const Map contraction = [](const std::vector<double>& in, std::vector<double>& out) {
    // x* + A (x - x*), A upper triangular with eigenvalues 0.95, 0.5 and -0.3.
    const double e1 = in[1] - 1.0, e2 = in[2] + 2.0, e3 = in[3] - 0.5;
    out[1] = 1.0 + 0.95 * e1 + 0.1 * e2;
    out[2] = -2.0 + 0.5 * e2 + 0.2 * e3;
    out[3] = 0.5 - 0.3 * e3;
  };
  const Map coupled = [](const std::vector<double>& in, std::vector<double>& out) {
    out[1] = 0.5 * std::sin(in[1] + in[2]);
    out[2] = 0.5 * std::sin(in[2] - in[3]) + 0.3 * std::tanh(in[1]) + 0.2;
    out[3] = 0.4 * std::cos(in[1]) - 0.4;
  };
  std::vector<double> coupled_point(4, 0.0), next(4, 0.0);
  int plain_passes = 0;
  for (int i = 1; i <= 2000; ++i) {
    coupled(coupled_point, next);
    double step = 0;
    for (int j = 1; j <= 3; ++j) step = std::max(step, std::fabs(next[j] - coupled_point[j]));
    if (plain_passes == 0 && step <= 1e-12) plain_passes = i;
    coupled_point = next;
  }
  ASSERT_GT(plain_passes, 30);  // the plain iteration's passes to the same residual
  struct Case {
    const char* name;
    const Map* map;
    std::vector<double> start;  // index 0 unused
    std::vector<double> fixed_point;
    int most_passes;
  };
  const Case cases[] = {
      {"alternating scalar", &alternating, {0, 0.104}, {0, 0.125}, 4},
      {"slow linear contraction", &contraction, {0, 0, 0, 0}, {0, 1.0, -2.0, 0.5}, 6},
      {"coupled nonlinear", &coupled, {0, 0, 0, 0}, coupled_point, 20},
  };
  for (const Case& k : cases) {
    std::vector<double> x = k.start;
    const int passes = MixToFixedPoint(x, *k.map, 50);
    ASSERT_GT(passes, 0) << k.name;
    EXPECT_LE(passes, k.most_passes) << k.name;
    for (std::size_t j = 1; j < x.size(); ++j) EXPECT_NEAR(x[j], k.fixed_point[j], 1e-10) << k.name << " unknown " << j;
  }
}

// Without a history (the first step and after Restart) the step is half-way to g(x); the same
// inputs give the same iterates bit for bit.
TEST(AndersonMixing, FirstStepIsHalfWayAndRestartForgets) {
  AndersonMixing mixing;
  mixing.Resize(2);
  std::vector<double> x = {0, 0.2, 0.3};
  const std::vector<double> g1 = {0, 0.3, 0.1};
  mixing.Next(x, g1, 2);
  EXPECT_DOUBLE_EQ(x[1], 0.25);
  EXPECT_DOUBLE_EQ(x[2], 0.2);
  EXPECT_EQ(mixing.Stored(), 0);
  const std::vector<double> g2 = {0, 0.26, 0.18};
  std::vector<double> again = x;
  mixing.Next(x, g2, 2);
  EXPECT_EQ(mixing.Stored(), 1);
  mixing.Restart();
  mixing.Next(again, g2, 2);
  EXPECT_DOUBLE_EQ(again[1], 0.255);
  EXPECT_DOUBLE_EQ(again[2], 0.19);

  AndersonMixing one, two;
  one.Resize(2);
  two.Resize(2);
  std::vector<double> a = {0, 0.2, 0.3}, b = a;
  for (const std::vector<double>& g : {g1, g2, std::vector<double>{0, 0.27, 0.2}}) {
    one.Next(a, g, 2);
    two.Next(b, g, 2);
  }
  EXPECT_EQ(a, b);
}

namespace {

// Largest residual max|G(x) - x| at the contents x that a converged internal step kept: one more
// pass of the fluxes from them (the kept contents are the iterate of that pass).
double worst_kept_residual = 0;
void KeptResidual(const SoilColumn& kept, const SoilColumnSettings& s, const SoilColumnSolver::IterationEnd& end) {
  if (!end.converged) return;
  SoilColumn c = kept;
  const int n = c.Layers();
  const int lowest_interface = SoilLayerFluxes::LowestInterface(c, end.kept);
  const int last_layer = std::min(n, lowest_interface + 1);
  for (int j = 1; j <= n; ++j) c.theta_relaxed[j] = c.theta[j];
  SoilLayerFluxes::InterfaceHeads(c, last_layer);
  SoilLayerFluxes::LayerConductivities(c, s, lowest_interface, end.clay_layer, end.input_rate, end.tau_s);
  SoilLayerFluxes::UpdateLayerBalance(c, std::max(10, 2 * last_layer + 2), last_layer, lowest_interface, end.tau_s);
  for (int j = 1; j <= last_layer; ++j) {
    const double g = c.theta_start[j] +
                     (c.q[j] - c.q[j - 1] - c.interflow[j] - c.river_sink[j] + c.river_source[j]) * end.tau_s / c.d[j];
    worst_kept_residual = std::max(worst_kept_residual, std::fabs(g - kept.theta[j]));
  }
}

}  // namespace

// A dry top layer of 0.05 m under light rain at steps of half a day and a day is stiff: its content
// answers its flux many times over, so that the plain iteration swings between two contents, and
// the running mean of the contents crept towards the solution by a smaller part each pass until its
// change passed the test with the balance still off (in these columns up to 1.4e-4 m3/m3 at the
// contents kept; in a sand column of the bench basin the first passes' mean of two alternating
// contents stood still and a step kept its top layer 0.078 from its balance). With the mixing every
// converged step ends where a further pass moves no content by more than ten times max_error.
TEST(SoilColumnIteration, ThinDryTopLayersEndWhereTheirBalanceHolds) {
  // The chain basin's sand (Carsel and Parrish's curve, Ks 1e-4 m/s) and Carsel and Parrish loam,
  // in the layers of a soil table without horizons: 0.05 m on 0.45 m on eight of 0.5 m.
  constexpr soil_test::UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 1e-4};
  const std::vector<double> layers_m = {0.05, 0.45, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  struct Case {
    const char* soil_name;
    soil_test::UniformSoil soil;
    double top, second, below;  // contents of layer 1, layer 2 and layers 3 to 5 at the start, m3/m3
    double rain_mm_per_day;
    double step_min;
  };
  const Case cases[] = {
      {"sand", kSand, 0.104, 0.055, 0.045, 6.3, 720},  {"sand", kSand, 0.104, 0.055, 0.045, 6.3, 1440},
      {"sand", kSand, 0.08, 0.05, 0.046, 12.0, 720},   {"sand", kSand, 0.15, 0.06, 0.05, 3.0, 720},
      {"loam", soil_test::kLoam, 0.2, 0.15, 0.12, 6.3, 720},
  };
  SoilColumnSolver::iteration_probe = KeptResidual;
  for (const Case& k : cases) {
    const SoilTypeRecord soil = soil_test::LayeredSoil(k.soil, layers_m);
    SoilColumn c;
    soil_test::MakeColdStartColumn(c, soil, 6);
    c.theta[1] = k.top;
    c.theta[2] = k.second;
    for (int j = 3; j <= 5; ++j) c.theta[j] = k.below;
    SoilColumnSettings s;
    s.time_step_min = k.step_min;
    s.method = 2;
    const SoilColumnSolver solver(s);
    worst_kept_residual = 0;
    const int steps = static_cast<int>(8 * 1440 / k.step_min);
    for (int step = 0; step < steps; ++step) {
      c.water_input_mm = (step % 4 == 3 ? 0.0 : k.rain_mm_per_day) * k.step_min / 1440;
      const double before_mm = soil_test::StoredWithPond(c);
      solver.Solve(c);
      ASSERT_FALSE(c.restored);
      EXPECT_TRUE(c.converged) << k.soil_name << ", step " << step;
      EXPECT_NEAR(soil_test::StoredWithPond(c) - before_mm, c.water_input_mm - soil_test::Outflows(c), 1e-9);
    }
    EXPECT_LE(worst_kept_residual, 10 * s.max_error)
        << k.soil_name << ", " << k.rain_mm_per_day << " mm a day, steps of " << k.step_min << " min";
  }
  SoilColumnSolver::iteration_probe = nullptr;
}

// A sand column whose table stands 0.5 to 0.6 m down takes days of heavy rain in one internal step
// each. Its top layer fills: for every iterate below some content the layer balance keeps it at
// theta_s, so two passes on that flat part give the same contents. The mixing passes stopped there
// on the unchanged contents, with the fluxes of an iterate far below saturation: one more pass from
// the contents kept drained the layer by 0.385 m3/m3. The mixing passes stop on the residual
// alone. (Elsewhere such columns still end steps well above max_error at their kept contents: the
// sand's conductivity falls so steeply below theta_s that contents within max_error of their
// iterate give fluxes that move them far; hence the loose bound.)
TEST(SoilColumnIteration, HeavyRainOnSandDoesNotStopOnTheFlatPartOfASaturatedLayer) {
  // Carsel and Parrish's sand in fourteen layers of 0.1 m, a cold start with the table in layer 6.
  constexpr soil_test::UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 8.25e-5};
  const SoilTypeRecord soil = soil_test::LayeredSoil(kSand, std::vector<double>(14, 0.1));
  SoilColumnSolver::iteration_probe = KeptResidual;
  for (const double rain_mm : {60.0, 120.0}) {
    SoilColumn c;
    soil_test::MakeColdStartColumn(c, soil, 6);
    SoilColumnSettings s;
    s.time_step_min = 1440;
    s.method = 3;
    s.min_dynamic_step_s = 86400;
    const SoilColumnSolver solver(s);
    worst_kept_residual = 0;
    for (int day = 0; day < 20; ++day) {
      c.water_input_mm = day % 5 < 3 ? rain_mm : 0.0;
      const double before_mm = soil_test::StoredWithPond(c);
      solver.Solve(c);
      ASSERT_FALSE(c.restored);
      EXPECT_TRUE(c.converged) << rain_mm << " mm, day " << day;
      EXPECT_NEAR(soil_test::StoredWithPond(c) - before_mm, c.water_input_mm - soil_test::Outflows(c), 1e-9);
    }
    EXPECT_LE(worst_kept_residual, 1e-2) << rain_mm << " mm a day on three days of five";
  }
  SoilColumnSolver::iteration_probe = nullptr;
}

}  // namespace soil_column_iteration_test
