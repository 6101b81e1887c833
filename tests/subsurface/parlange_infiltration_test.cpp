#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "subsurface/parlange_infiltration.h"

namespace parlange_infiltration_test {

// Parlange's equation (shape parameter 2) in scaled variables against a quadrature of
// dT = dJ / rate(J) with root finding (tests/fixtures/soilwater/parlange_quadrature.py), which
// uses none of the closed forms. Tolerance: 1e-9 relative.

namespace {

constexpr double kTolerance = 1e-9;

TEST(ParlangeInfiltration, PondedTimeAndWaterMatchTheQuadrature) {
  const struct {
    double j, t;
  } times[] = {{0.01, 4.9999166688888224e-05}, {0.1, 0.0049916888216465305}, {0.5, 0.12011450695827754},
               {1.0, 0.4337808304830271},      {3.0, 2.309328504577785},     {10.0, 9.306852821501208}};
  for (const auto& c : times) {
    EXPECT_NEAR(ParlangeInfiltration::Time(c.j), c.t, kTolerance * c.t) << "J " << c.j;
    EXPECT_NEAR(ParlangeInfiltration::Taken(c.t), c.j, kTolerance * c.j) << "T " << c.t;
  }
  const struct {
    double t, j;
  } taken[] = {{1e-4, 0.014142371327169815}, {0.01, 0.14165717592769494}, {0.3, 0.8138444007119237},
               {1.0, 1.6574544541530774},    {5.0, 5.693135830384267},    {30.0, 30.69314718055994}};
  for (const auto& c : taken) EXPECT_NEAR(ParlangeInfiltration::Taken(c.t), c.j, kTolerance * c.j) << "T " << c.t;
  // Early on the soil takes water by sorption alone (J = sqrt(2 T)); late, at Ks (rate 1).
  EXPECT_NEAR(ParlangeInfiltration::Taken(1e-8), std::sqrt(2e-8), 1e-6 * std::sqrt(2e-8));
  EXPECT_NEAR(ParlangeInfiltration::Rate(20.0), 1.0, 1e-15);
  EXPECT_TRUE(std::isinf(ParlangeInfiltration::Rate(0.0)));
  EXPECT_EQ(ParlangeInfiltration::Time(0.0), 0.0);
  EXPECT_EQ(ParlangeInfiltration::Taken(0.0), 0.0);
  // No overflow far beyond the range a column meets.
  EXPECT_NEAR(ParlangeInfiltration::Taken(800.0), 800.0 + std::log(2.0), 1e-9);
  EXPECT_NEAR(ParlangeInfiltration::Time(800.0), 800.0 - std::log(2.0), 1e-9);
}

// The capacity skips tanh from kTanhIsOne on: there the call gives 1 exactly, so the number kept
// is the one computed (just below it tanh is still computed, and differs from 1; see the next test).
TEST(ParlangeInfiltration, RateWithoutTanhEqualsTheComputedOne) {
  const double from = ParlangeInfiltration::kTanhIsOne;
  for (double j : {from, std::nextafter(from, 100.0), 19.5, 20.0, 22.0, 25.0, 50.0, 1e3, 1e300}) {
    EXPECT_EQ(std::tanh(j), 1.0) << "J " << j;
    EXPECT_EQ(ParlangeInfiltration::Rate(j), 1.0 / std::tanh(j)) << "J " << j;
  }
  EXPECT_LT(std::tanh(19.0), 1.0);
  EXPECT_GT(ParlangeInfiltration::Rate(19.0), 1.0);
}

// Below kTanhIsOne the capacity is 1 / tanh formed from expm1: the library's tanh to within
// 4e-16 (relative; the same number bit for bit where the library forms tanh the same way, as
// glibc does). Both sides of the switch of formula at 1 and of the tiny-argument end at 2^-55,
// points across the range, and a sweep of 1 % steps from 1e-20 to kTanhIsOne.
TEST(ParlangeInfiltration, RateThroughExpm1IsOneOverTanh) {
  constexpr double kRelative = 4e-16;
  const double from = ParlangeInfiltration::kTanhIsOne;
  const double tiny = ParlangeInfiltration::kTanhIsLinear;
  std::vector<double> points = {1e-300, std::nextafter(tiny, 0.0), tiny, std::nextafter(tiny, 1.0), 1e-8, 1e-3,
                                0.5,    std::nextafter(1.0, 0.0),  1.0,  std::nextafter(1.0, 2.0),  3.0,  18.0,
                                19.0,   std::nextafter(from, 0.0)};
  for (double j = 1e-20; j < from; j *= 1.01) points.push_back(j);
  for (double j : points) {
    const double expected = 1.0 / std::tanh(j);
    EXPECT_NEAR(ParlangeInfiltration::Rate(j), expected, kRelative * expected) << "J " << j;
  }
}

// A step under rain: below Ks all of it enters; above, in full until the capacity falls to the
// rain, then along the ponded curve (time compression); from a soil that has taken water already.
TEST(ParlangeInfiltration, StepUnderRainMatchesTheQuadrature) {
  const struct {
    double j0, rain, t_step, taken;
  } steps[] = {
      {0.0, 0.5, 2.0, 1.0},                  {0.0, 3.0, 0.5, 1.0125438540334495},
      {0.0, 3.0, 0.05, 0.15000000000000002}, {0.2, 3.0, 1.0, 1.4682363942898895},
      {1.0, 100.0, 0.3, 0.36357226305195933}, {0.0, 100.0, 1.0, 1.6574006822913183},
      {2.0, 1.5, 4.0, 4.018144002687306},
  };
  for (const auto& c : steps) {
    EXPECT_NEAR(ParlangeInfiltration::Step(c.j0, c.rain, c.t_step), c.taken, kTolerance * c.taken)
        << c.j0 << " " << c.rain << " " << c.t_step;
  }
  EXPECT_EQ(ParlangeInfiltration::Step(0.3, 0.0, 1.0), 0.0);
  EXPECT_EQ(ParlangeInfiltration::Step(0.3, 2.0, 0.0), 0.0);
}

// One step equals the same time in two steps, each from the water the first took: the step is
// exact, so the water a column takes does not depend on how its time is cut.
TEST(ParlangeInfiltration, TwoHalfStepsTakeWhatOneStepTakes) {
  for (double rain : {1.2, 3.0, 10.0, 1e4}) {
    for (double j0 : {0.0, 0.1, 1.0}) {
      const double whole = ParlangeInfiltration::Step(j0, rain, 0.8);
      const double first = ParlangeInfiltration::Step(j0, rain, 0.4);
      const double second = ParlangeInfiltration::Step(j0 + first, rain, 0.4);
      EXPECT_NEAR(first + second, whole, 1e-12 * (1 + whole)) << rain << " " << j0;
    }
  }
}

}  // namespace

}  // namespace parlange_infiltration_test
