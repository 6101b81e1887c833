// The heat model inside the unsaturated zone's sub-step: the initial temperature profile of the
// first step, cooling from a cold surface through both schemes, frozen water slowing infiltration,
// the thread count, and a blown-up explicit scheme kept from carrying on.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/log_capture.h"
#include "soil_column_test_support.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace soil_heat_column_test {

namespace {

namespace fs = std::filesystem;

// "[heat_transfer]" with the given method, lower boundary dTModLowBoundBase = t_lower (no lapse
// rate) and the given longest heat step.
std::string HeatSection(int method, double t_lower, double longest_s = 1800, double shortest_s = 60) {
  std::ostringstream s;
  s << "\n[heat_transfer]\n1\n" << method << "\n0\n0\n"
    << t_lower << "\n0\n800\n1500\n2.0\n1e-10\n0.5562\n2.33\n4187\n1940\n2090\n334000\n1000\n1.22\n0.5\n"
    << shortest_s << "\n" << longest_s << "\n1\n1\n"
    << "temper.txt\nthaw.tab 2001\ntemper.stk\n0\nthaw.grd\n0\n";
  return s.str();
}

class SoilHeatColumns : public ::testing::Test {
 protected:
  SoilHeatColumns()
      : cwd_(std::string("soil_heat_columns_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  std::unique_ptr<unsatzonmodellklasse> Build(const std::string& heat, double t_air, double rain_mm = 0) {
    worlds_.push_back(std::make_unique<UnsatzonWorld>(capture_.log.get()));
    UnsatzonWorld& w = *worlds_.back();
    air_ = &w.Add("temperature", t_air);
    std::ifstream in(kUnsatzonFixture);
    std::stringstream text;
    text << in.rdbuf();
    const fs::path path = cwd_.Dir() / ("control" + std::to_string(worlds_.size()) + ".ini");
    std::ofstream(path) << text.str() << heat;
    int code = -1;
    auto m = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &w.registry, 200, "unsatzon_model",
                                                    path.string(), &w.store, w.settings, 0, nullptr, 1);
    EXPECT_EQ(code, 0) << capture_.Text();
    rain_ = &w.Add("precipitation", rain_mm);
    return m;
  }
  static void Steps(unsatzonmodellklasse& m, int count) {
    for (int step = 0; step < count; ++step) {
      m.PrepareStep(step % 24, 1 + step / 24, 1, 2021);
      m.RunStep(step % 24, 1 + step / 24, 1, 2021);
    }
  }
  static double ColumnWater(const unsatzonmodellklasse& m, long row, long col) {
    double sum = 0;
    for (int j = 1; j <= m.LayerCount; ++j) {
      sum += m.Theta[row][col][j] * (m.GeodeticHeads[row][col][j - 1] - m.GeodeticHeads[row][col][j]);
    }
    return 1000 * sum;
  }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  std::vector<std::unique_ptr<UnsatzonWorld>> worlds_;
  Matrix* air_ = nullptr;
  Matrix* rain_ = nullptr;
};

// First step: the profile runs linearly in height from the air temperature at the surface to the
// lower boundary temperature at the column bottom, slot 0 holds the lower boundary.
TEST_F(SoilHeatColumns, FirstStepInterpolatesTheInitialProfile) {
  auto m = Build(HeatSection(11, 6), -4);
  m->PrepareStep(0, 1, 1, 2021);
  const double* z = m->GeodeticHeads[1][1];
  const double* t = m->SoilTemperature[1][1];
  const int L = m->LayerCount;
  EXPECT_EQ(t[0], 6);
  for (int k = 1; k <= L; ++k) {
    const double c = (z[0] - 0.5 * (z[k - 1] + z[k])) / (z[0] - z[L]);
    EXPECT_NEAR(t[k], c * 6 + (1 - c) * -4, 1e-12) << k;
  }
  EXPECT_FALSE(m->SoilTemperaturesPending);
}

// A column set up between -10 degC air and a 2 degC lower boundary, then air at -20 degC: both
// schemes cool the top layer, no layer leaves the range of its boundaries and the column water is
// unchanged without input.
TEST_F(SoilHeatColumns, ColdAirCoolsTheColumnWithinItsBoundaries) {
  for (const int method : {2, 11}) {
    auto m = Build(HeatSection(method, 2), -10);
    m->PrepareStep(0, 1, 1, 2021);
    const double start_top = m->SoilTemperature[1][1][1];
    const double water = ColumnWater(*m, 1, 1);
    air_->Fill(-20);
    Steps(*m, 72);
    const double* t = m->SoilTemperature[1][1];
    EXPECT_LT(t[1], start_top) << method;
    for (int k = 1; k <= m->LayerCount; ++k) {
      EXPECT_GE(t[k], -20 - 1e-9) << method << " layer " << k;
      EXPECT_LE(t[k], 2 + 1e-9) << method << " layer " << k;
    }
    EXPECT_GE(m->ThawDepth[1][1], 0.0);
    EXPECT_NEAR(ColumnWater(*m, 1, 1), water, 0.5) << "no input: only slow drainage";
    EXPECT_EQ(capture_.Text().find("WARNING"), std::string::npos) << capture_.Text();
  }
}

// Rain on frozen soil: the frozen pore water lowers the conductivity, so less infiltrates than into
// the same soil thawed.
TEST_F(SoilHeatColumns, FrozenSoilTakesLessRain) {
  auto frozen = Build(HeatSection(11, -5), -5, 20);
  auto thawed = Build(HeatSection(11, 5), 5, 20);
  Steps(*frozen, 12);
  Steps(*thawed, 12);
  EXPECT_GT(frozen->DirectFlow[1][1] + frozen->InfiltrationExcess[1][1],
            thawed->DirectFlow[1][1] + thawed->InfiltrationExcess[1][1]);
  EXPECT_LT(ColumnWater(*frozen, 1, 1), ColumnWater(*thawed, 1, 1));
}

// The same run at 1 and at 4 threads: identical temperatures and water, bit for bit.
TEST_F(SoilHeatColumns, ThreadCountDoesNotChangeTheTemperatures) {
  auto one = Build(HeatSection(2, 3), -8, 2);
  auto four = Build(HeatSection(2, 3), -8, 2);
  const int threads = omp_get_max_threads();
  for (int step = 0; step < 24; ++step) {
    StepOnThreads(*one, 1, step);
    StepOnThreads(*four, 4, step);
  }
  omp_set_num_threads(threads);
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 4; ++c) {
      for (int j = 0; j <= one->LayerCount; ++j) {
        EXPECT_EQ(one->SoilTemperature[r][c][j], four->SoilTemperature[r][c][j]);
        EXPECT_EQ(one->Theta[r][c][j], four->Theta[r][c][j]);
      }
      EXPECT_EQ(one->ThawDepth[r][c], four->ThawDepth[r][c]);
    }
  }
}

// The explicit scheme with one heat step of a whole hour on layers of 1 cm is unstable: the
// column keeps the temperatures of the start of the sub-step and is marked, instead of carrying
// values far outside the possible range on.
TEST(SoilHeatSolver, UnstableExplicitSchemeKeepsTheStartProfile) {
  const SoilTypeRecord soil = soil_test::MakeHeatSoil(soil_test::kLoam, 10, 0.01);
  SoilColumnSettings s;
  s.time_step_min = 60;
  s.heat.on = true;
  s.heat.method = 2;
  s.heat.shortest_step_s = s.heat.longest_step_s = 1e9;
  for (const double t_air : {5.0, -30.0}) {
    SoilColumn c;
    soil_test::MakeColumn(c, soil, 0.3);
    c.heat.t_air = t_air;
    c.heat.t_lower = 5;
    for (int k = 1; k <= 10; ++k) c.heat.t[k] = 5;
    SoilColumnSolver(s).Solve(c);
    if (t_air == 5) {
      EXPECT_FALSE(c.heat.blown_up);
      continue;
    }
    EXPECT_TRUE(c.heat.blown_up);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(c.heat.t[k], 5.0) << k;
  }
}

// A column with the heat model whose iteration does not settle computes its internal step again in
// halves; their temperatures start again from the step's start, so that cold air cools it as much
// as in a sub-step computed once (a pass limit of 2 leaves every attempt unsettled; kept from every
// attempt, the cooling would add up over each).
TEST(SoilHeatSolver, StepComputedAgainStartsFromTheSameTemperatures) {
  const SoilTypeRecord soil = soil_test::MakeHeatSoil(soil_test::kLoam, 10, 0.1);
  auto cooled = [&](double max_iterations, int& refinements) {
    SoilColumnSettings s;
    s.time_step_min = 60;
    s.heat.on = true;
    s.heat.method = 2;
    s.max_iterations = max_iterations;
    SoilColumn c;
    soil_test::MakeColumn(c, soil, 0.3);
    c.water_input_mm = 2;
    c.heat.t_air = -10;
    c.heat.t_lower = 5;
    for (int k = 1; k <= 10; ++k) c.heat.t[k] = 5;
    SoilColumnSolver(s).Solve(c);
    refinements = c.refinements;
    EXPECT_FALSE(c.heat.blown_up);
    return 5 - c.heat.t[1];
  };
  int once = 0, again = 0;
  const double cooling_once = cooled(100, once);
  const double cooling_again = cooled(2, again);
  ASSERT_EQ(once, 0);
  ASSERT_GT(again, 0);
  EXPECT_GT(cooling_once, 0.1);
  EXPECT_NEAR(cooling_again, cooling_once, 0.1 * cooling_once);
}

}  // namespace

}  // namespace soil_heat_column_test
