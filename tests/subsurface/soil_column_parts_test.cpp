#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "soil_column_test_support.h"
#include "subsurface/root_water_uptake.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_infiltration.h"
#include "subsurface/soil_layer_fluxes.h"

namespace soil_column_parts_test {

namespace {

using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeSoil;

// Feddes-type stress: no reduction between the dry threshold and the wet threshold, linear to full
// reduction at theta_res, linear to 1 - limit_redu_wet at saturation.
TEST(RootWaterUptake, StressHasFeddesShape) {
  struct Case {
    double theta, limit_wet, expected;
  } cases[] = {
      {0.25, 0.0, 0.0},  // optimum
      {0.40, 0.0, 0.0},  // at the wet threshold 0.8*0.5
      {0.45, 0.0, 0.5},  // halfway to saturation
      {0.50, 0.0, 1.0},  // saturated, nothing left
      {0.50, 1.0, 0.0},  // LimitReduWet 1: no wet stress
      {0.45, 0.4, 0.3},  // halfway, 0.4 left at saturation
      {0.15, 0.0, 0.5},  // halfway between theta_res 0.1 and theta_dry 0.2
      {0.10, 0.0, 1.0},  // at theta_res
      {0.05, 0.0, 1.0},  // below theta_res
      {0.20, 0.0, 0.0},  // at theta_dry
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(RootWaterUptake::StressReduction(k.theta, 0.1, 0.5, 0.2, 0.8, k.limit_wet), k.expected, 1e-12)
        << "theta " << k.theta << " limit " << k.limit_wet;
  }
}

// The root distribution spreads the demand over the rooted layers; a stressed layer passes its
// share to the next, and the last layer's untaken share becomes soil-evaporation demand.
TEST(RootWaterUptake, SharesShiftDownwardAndUntakenDemandEvaporates) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.25);
  SoilColumn c;
  MakeColumn(c, soil, 0.3);
  LanduseLayerInput lu{true, 0.0, 3.45, 0.95, 0.0, 0.5, 1.0, 0};
  const double rate = 1e-7;
  EXPECT_EQ(RootWaterUptake::DistributeRootUptake(c, lu, rate, 0.0, 60), 2);
  const double unstressed2 = c.step_uptake[2];
  EXPECT_NEAR(c.step_uptake[1] + c.step_uptake[2], rate, 1e-18);
  EXPECT_GT(c.step_uptake[1], c.step_uptake[2]);  // shape (1 - H/R): more near the surface
  // A root depth below the first layer is raised to it: one rooted layer.
  lu.root_depth_m = 0.1;
  EXPECT_EQ(RootWaterUptake::DistributeRootUptake(c, lu, rate, 0.0, 60), 1);
  // Layer 1 at theta_res passes its whole share on; as it is more than twice the share of layer 2,
  // layer 2 takes three times its own share and the rest becomes soil-evaporation demand.
  lu.root_depth_m = 0.5;
  c.theta[1] = kLoam.theta_res;
  RootWaterUptake::DistributeRootUptake(c, lu, rate, 0.0, 60);
  EXPECT_EQ(c.step_uptake[1], 0.0);
  EXPECT_NEAR(c.step_uptake[2], 3 * unstressed2, 1e-18);
  EXPECT_GT(c.step_evap[1], 0.0);
  // Both rooted layers dry: the whole demand goes to soil evaporation.
  c.theta[2] = kLoam.theta_res;
  RootWaterUptake::DistributeRootUptake(c, lu, rate, 0.0, 60);
  EXPECT_EQ(c.step_uptake[2], 0.0);
  EXPECT_GT(c.step_evap[1], 0.0);
}

// Uptake and soil evaporation end at the residual content: a day's demand far above the water of
// two loam layers just above theta_res takes only that water, from every layer the first included
// (uptake took layer 1 down to 0, evaporation every layer). Cases: uptake alone, evaporation alone,
// both; dry and moist starts.
TEST(RootWaterUptake, WithdrawalStopsAtResidualContent) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.1);
  const double day_s = 86400;
  const struct {
    const char* name;
    double theta;
    double transpiration_m_s, evaporation_m_s;
  } cases[] = {
      {"uptake, dry", kLoam.theta_res + 0.002, 1e-7, 0},
      {"evaporation, dry", kLoam.theta_res + 0.002, 0, 1e-7},
      {"both, dry", kLoam.theta_res + 0.002, 1e-7, 1e-7},
      {"both, moist", 0.25, 2e-6, 2e-6},
  };
  for (const auto& t : cases) {
    SoilColumn c;
    MakeColumn(c, soil, t.theta);
    for (int j = 1; j <= 4; ++j) c.theta_fc[j] = soil.ThetaFromSuction(j, 3.45);
    LanduseLayerInput lu;
    lu.valid = true;
    lu.root_depth_m = 0.35;
    lu.coverage = 0.7;
    const double before = c.StoredWater_mm();
    RootWaterUptake::DistributeRootUptake(c, lu, t.transpiration_m_s, t.evaporation_m_s, day_s);
    const double taken_mm = 1000 * (RootWaterUptake::WithdrawUptake(c, day_s) + RootWaterUptake::WithdrawEvaporation(c, day_s));
    for (int j = 1; j <= 4; ++j) EXPECT_GE(c.theta[j], kLoam.theta_res - 1e-15) << t.name << " layer " << j;
    EXPECT_NEAR(before - c.StoredWater_mm(), taken_mm, 1e-9) << t.name;
    EXPECT_GT(taken_mm, 0) << t.name;
  }
}

TEST(SoilLayerFluxes, DarcyFluxBetweenLayerCentres) {
  // Upper head 1 m higher over 0.5 m between the centres: downward flux of 2 K.
  EXPECT_DOUBLE_EQ(SoilLayerFluxes::LayerFlux(1e-6, 10.0, 9.0, 0.4, 0.6), -2e-6);
  EXPECT_DOUBLE_EQ(SoilLayerFluxes::LayerFlux(1e-6, 9.0, 10.0, 0.4, 0.6), 2e-6);
  EXPECT_DOUBLE_EQ(SoilLayerFluxes::LayerFlux(0.0, 9.0, 10.0, 0.4, 0.6), 0.0);
}

TEST(SoilLayerFluxes, IntegrateOverDepthCases) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.25);
  SoilColumn c;
  MakeColumn(c, soil, 0.2);
  for (int j = 1; j <= 4; ++j) c.d[j] = 0.25;
  c.theta[3] = 0.4;
  EXPECT_NEAR(SoilLayerFluxes::IntegrateOverDepth(c, 1, 0, 9999, -9999), 0.25 * (0.2 * 3 + 0.4), 1e-7);
  EXPECT_NEAR(SoilLayerFluxes::IntegrateOverDepth(c, 1, 0, 0.6, -9999), 0.5 * 0.2 + 0.1 * 0.4, 1e-12);
  EXPECT_NEAR(SoilLayerFluxes::IntegrateOverDepth(c, 0, 0, 0.5, -9999), 0.2 / 0.43, 1e-12);
  EXPECT_EQ(SoilLayerFluxes::IntegrateOverDepth(c, 0, 0.3, 0.3, -9999), 1.0);
  EXPECT_EQ(SoilLayerFluxes::IntegrateOverDepth(c, 1, 0, 0, -9999), -9999);
  EXPECT_EQ(SoilLayerFluxes::IntegrateOverDepth(c, 1, -0.01, 0.5, -9999), -9999);
}

// A moist loam layer above a layer at, below or just above theta_res, one hour: the dry layer
// draws water in (downward flux), with the integral mean of the conductivity over the two suctions
// (above the layer over the groundwater layer) and with their harmonic mean (next to it, the dry
// one's raised to the moist one's over maxratio). The interface is continuous at theta_res: a
// layer at theta_res takes what one 1e-7 above it takes. A moist layer below conducts as well.
TEST(SoilLayerFluxes, InterfaceConductivityIsContinuousAtResidualContent) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 4, 0.1);
  const double tau_s = 3600;
  auto water_into_layer_2 = [&](double lower_theta, int gw_level) {
    SoilColumn c;
    MakeColumn(c, soil, 0.3);
    c.theta[2] = lower_theta;
    c.gw_level = gw_level;
    for (int j = 0; j <= 4; ++j) {
      c.theta_start[j] = c.theta_relaxed[j] = c.theta[j];
      c.theta_fc[j] = soil.ThetaFromSuction(1, 3.45);
      c.ksat[j] = kLoam.ksat_m_s;
    }
    SoilLayerFluxes::InterfaceHeads(c, 4);
    SoilLayerFluxes::LayerConductivities(c, SoilColumnSettings{}, 1, 0, 0.0, tau_s);
    return -c.q[1] * tau_s;  // m, downward positive
  };
  const double k_moist = soil.RelConductivityFromTheta(1, 0.3, 0.3) * kLoam.ksat_m_s;
  for (int gw_level : {4, 2}) {  // 4: the larger conductivity at interface 1; 2: the harmonic mean
    const double at = water_into_layer_2(kLoam.theta_res, gw_level);
    const double above = water_into_layer_2(kLoam.theta_res + 1e-7, gw_level);
    const double below = water_into_layer_2(kLoam.theta_res - 0.01, gw_level);
    // At least the moist layer's conductivity under unit gradient over the hour, cut as the rule
    // cuts it (harmonic mean with the dry side raised to 1/maxratio).
    const double least = (gw_level == 4 ? 1.0 : 1.0 / 1000) * k_moist * tau_s;
    EXPECT_GT(at, least) << gw_level;
    EXPECT_GT(below, least) << gw_level;
    EXPECT_NEAR(at, above, 1e-3 * at) << gw_level;
  }
  EXPECT_GT(water_into_layer_2(0.25, 4), 1e-4);
}

// One pass of a six-layer column whose contents are set (one minute, no input, the groundwater
// layer at its bottom): the downward flux across interface 1, in units of ks.
double OnePass(SoilColumn& c, const SoilTypeRecord& soil, double ks) {
  for (int j = 0; j <= 6; ++j) {
    c.theta_start[j] = c.theta_relaxed[j] = c.theta[j];
    c.theta_fc[j] = soil.ThetaFromSuction(1, 3.45);
    c.ksat[j] = ks;
  }
  SoilLayerFluxes::InterfaceHeads(c, 6);
  SoilLayerFluxes::LayerConductivities(c, SoilColumnSettings{}, 5, 0, 0.0, 60);
  return -c.q[1] / ks;
}

// Flux across interface 1 between two unsaturated loam layers (0.05 m over 0.05 or 0.45 m, deep
// column, no input), m/s downward: a uniform column drains at the conductivity of its content
// (unit gradient); a column in hydrostatic equilibrium (suction growing by the distance of the
// layer centres upward) stays at rest, since the integral mean of the conductivity over the two
// suctions balances gravity and the capillary pull exactly; a saturated layer passes at least Ks
// into a dry layer below, thin or thick; in a thick layer the pull of a wetting front weakens as
// the front gets deeper (more water in the layer), and never below Ks while the layer above
// stays saturated. With the upper layer saturated the interface carries at least Ks and at least
// what it carries now.
TEST(SoilLayerFluxes, UnsaturatedInterfaceFluxCases) {
  const double ks = kLoam.ksat_m_s;
  struct Case {
    const char* what;
    double lower_m;          // thickness of layer 2
    double upper_suction_m;  // suction of layer 1
    double lower_suction_m;  // suction of layer 2 (negative: from the hydrostatic offset)
    double least, most;      // bounds of the downward flux, in Ks
  };
  const Case cases[] = {
      {"uniform, moist", 0.05, 0.5, 0.5, 0, 0},
      {"uniform, thick layer", 0.45, 0.5, 0.5, 0, 0},
      {"hydrostatic, thin", 0.05, 2.0, -1, -1e-3, 1e-3},
      {"hydrostatic, thick", 0.45, 2.0, -1, -1e-3, 1e-3},
      {"saturated over dry, thin", 0.05, 0.0, 10.0, 1.0, 3.0},
      {"saturated over dry, thick", 0.45, 0.0, 10.0, 1.0, 3.0},
  };
  for (const Case& k : cases) {
    const SoilTypeRecord soil = MakeSoil(kLoam, 6, 0.05);
    SoilTypeRecord layered = soil;
    layered.thickness[2] = k.lower_m;
    SoilColumn c;
    MakeColumn(c, layered, 0.2);
    const double distance = 0.5 * (0.05 + k.lower_m);
    const double lower_suction = k.lower_suction_m < 0 ? k.upper_suction_m - distance : k.lower_suction_m;
    c.theta[1] = layered.ThetaFromSuction(1, k.upper_suction_m);
    c.theta[2] = layered.ThetaFromSuction(2, lower_suction);
    for (int j = 3; j <= 6; ++j) c.theta[j] = c.theta[2];
    const double down = OnePass(c, layered, ks);
    if (k.least == k.most) {
      const double expected = layered.RelConductivityFromTheta(1, c.theta[1], c.theta[1]);
      EXPECT_NEAR(down, expected, 0.02 * expected) << k.what;
    } else {
      EXPECT_GE(down, k.least) << k.what;
      EXPECT_LE(down, k.most) << k.what;
    }
    EXPECT_GE(-SoilLayerFluxes::UnsaturatedFlux(c, 1, true) / ks, std::max(1.0, down) - 1e-9) << k.what;
  }
  // A front moving into a 0.45 m layer below a saturated layer.
  const SoilTypeRecord soil = MakeSoil(kLoam, 6, 0.05);
  SoilTypeRecord layered = soil;
  layered.thickness[2] = 0.45;
  const double dry = layered.ThetaFromSuction(2, 10.0);
  double previous = 1e9;
  for (double wetted : {0.0, 0.2, 0.5, 0.9}) {
    SoilColumn c;
    MakeColumn(c, layered, dry);
    c.theta[1] = kLoam.theta_sat;
    c.theta[2] = dry + wetted * (kLoam.theta_sat - dry);
    const double down = OnePass(c, layered, ks);
    EXPECT_GE(down, 1.0 - 1e-9) << "wetted " << wetted;
    EXPECT_LT(down, previous) << "wetted " << wetted;
    previous = down;
  }
}

// Steady flow out of wetter into drier soil is at least as fast as the wetter soil conducts, or
// the suction would fall with depth. Clay (n = 1.09) loses most of its conductivity within
// centimetres of suction below saturation, where the integral mean over the two suctions held a
// nearly saturated layer's water back at a tenth of its conductivity. Layer 2 is thinner than a
// quarter of clay's capillary length, so no front rule applies.
TEST(SoilLayerFluxes, WetterSoilPassesAtLeastItsConductivityDownward) {
  const soil_test::UniformSoil clay{0.068, 0.38, 0.8, 1.09, 5.56e-7};
  const double ks = clay.ksat_m_s;
  struct Case {
    double upper_suction_m, lower_suction_m;
  };
  const Case cases[] = {{0.001, 0.004}, {0.002, 0.006}, {0.005, 0.3}, {0.3, 10.0}};
  for (const Case& k : cases) {
    SoilTypeRecord soil = MakeSoil(clay, 6, 0.05);
    soil.thickness[2] = 0.005;
    SoilColumn c;
    MakeColumn(c, soil, 0.2);
    c.theta[1] = soil.ThetaFromSuction(1, k.upper_suction_m);
    for (int j = 2; j <= 6; ++j) c.theta[j] = soil.ThetaFromSuction(j, k.lower_suction_m);
    const double down = OnePass(c, soil, ks);
    const double k_upper = soil.RelConductivityFromTheta(1, c.theta[1], c.theta[1]);
    EXPECT_GE(down, k_upper * (1 - 1e-12)) << k.upper_suction_m << " m over " << k.lower_suction_m << " m";
  }
  // Loam over clay at nearly the same suction: the clay conducts far less there, so the flux may
  // stay below the loam's conductivity (water perches on the clay). The clay layer, 0.02 m, is
  // thick enough to hold a front as a sharp front: that front, too, moves at the clay's
  // conductivity, not the loam's.
  SoilTypeRecord layered = MakeSoil(kLoam, 6, 0.05);
  for (int j = 2; j <= 6; ++j) {
    const auto at = static_cast<std::size_t>(j);
    layered.theta_res[at] = clay.theta_res;
    layered.theta_sat[at] = clay.theta_sat;
    layered.alpha[at] = clay.alpha_per_m;
    layered.Par_n[at] = clay.n;
    layered.Par_m[at] = 1 - 1 / clay.n;
    layered.MakeHydraulicTables(j);
  }
  layered.thickness[2] = 0.02;
  SoilColumn c;
  MakeColumn(c, layered, 0.2);
  c.theta[1] = layered.ThetaFromSuction(1, 0.3);
  for (int j = 2; j <= 6; ++j) c.theta[j] = layered.ThetaFromSuction(j, 0.31);
  const double down = OnePass(c, layered, kLoam.ksat_m_s);
  const double clay_at_loam_suction = layered.RelConductivityFromTheta(2, layered.ThetaFromSuction(2, 0.3), 1.0);
  EXPECT_GE(down, clay_at_loam_suction * (1 - 1e-12));
  EXPECT_LT(down, layered.RelConductivityFromTheta(1, c.theta[1], c.theta[1]));
}

// The infiltration capacity of the surface while the front is inside the top layer, over a step
// from the top layer's content at its start: a rain below Ks enters in full; under a ponded top
// the capacity falls as the top layer fills and never below Ks; and an hour takes what twelve
// five-minute steps take, each from the water the one before took (the step follows the capacity
// through the hour instead of holding it at one point of it).
TEST(SoilLayerFluxes, SurfaceCapacityFollowsTheFrontInTheTopLayer) {
  // A top layer of 0.3 m: the front stays inside it for the hour.
  const SoilTypeRecord soil = MakeSoil(kLoam, 6, 0.3);
  const double ks = kLoam.ksat_m_s;
  const double dry = soil.ThetaFromSuction(1, 10.0);
  const double ponded = 100 * ks;
  auto capacity = [&](double top, double input, double tau_s) {
    SoilColumn c;
    MakeColumn(c, soil, dry);
    c.theta[1] = top;
    OnePass(c, soil, ks);
    return SoilLayerFluxes::SurfaceCapacity(c, input, tau_s);
  };
  EXPECT_DOUBLE_EQ(capacity(dry, 0.9 * ks, 3600), 0.9 * ks);
  double previous = 1e300;
  for (double share : {0.0, 0.1, 0.3, 0.6, 1.0}) {
    const double cap = capacity(dry + share * (kLoam.theta_sat - dry), ponded, 300) / ks;
    EXPECT_LT(cap, previous) << share;
    EXPECT_GE(cap, 1.0) << share;
    previous = cap;
  }
  for (double input : {3 * ks, ponded}) {
    const double hour_mm = capacity(dry, input, 3600) * 3600 * 1000;
    double top = dry, steps_mm = 0;
    for (int k = 0; k < 12; ++k) {
      const double mm = capacity(top, input, 300) * 300 * 1000;
      steps_mm += mm;
      top += mm / 1000 / 0.3;
    }
    EXPECT_NEAR(steps_mm, hour_mm, 1e-9 * hour_mm) << input / ks << " Ks";
    EXPECT_LT(hour_mm, input * 3600 * 1000) << input / ks << " Ks";
  }
}

// Flux limit of interface 1 between two 0.1 m loam layers over one hour: a flux that keeps the heads
// from passing each other stays; one that would carry them past each other is scaled, with the
// interflow, to the largest share at which they still meet within 0.001 m (an upward flux as
// well: it would fill the upper layer long before); a downward flux out of a layer whose head lies
// below the one beneath it even without the flux passes nothing. Only the heads after the step
// count, not those the pass computed the flux from (there a groundwater table raises the head of
// its layer): a flux into a layer whose table lies higher is limited like any other. Heads after
// the step are computed here from the contents.
TEST(SoilLayerFluxes, LimitLayerFluxCases) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 3, 0.1);
  const double tau_s = 3600;
  enum class Expect { kUnchanged, kHeadsMeet, kNothing };
  const struct {
    const char* name;
    double upper, lower;  // contents at the start, m3/m3
    double q1_m_s;        // flux to limit, positive upward
    double interflow_m_s;
    double raise_lower_head_m;  // the head of the pass, as a groundwater table raises it
    Expect expect;
  } cases[] = {
      {"keeps the heads apart", 0.30, 0.20, -1e-8, 0, 0, Expect::kUnchanged},
      {"into a layer whose table lies higher", 0.35, 0.15, -1e-7, 0, 5.0, Expect::kUnchanged},
      {"would carry the heads past each other", 0.35, 0.15, -1e-5, 1e-7, 0, Expect::kHeadsMeet},
      {"upward, past the heads", 0.25, 0.42, 1e-5, 0, 0, Expect::kHeadsMeet},
      {"out of the lower head", 0.15, 0.35, -1e-7, 1e-8, 0, Expect::kNothing},
  };
  for (const auto& t : cases) {
    SoilColumn c;
    MakeColumn(c, soil, 0.3);
    c.theta_start[1] = t.upper;
    c.theta_start[2] = t.lower;
    c.theta_start[3] = 0.3;
    for (int j = 1; j <= 3; ++j) c.heads[j] = 0.5 * (c.z[j - 1] + c.z[j]) - soil.SuctionFromTheta(j, c.theta_start[j]);
    c.heads[2] += t.raise_lower_head_m;
    c.q[0] = c.q[2] = 0;
    c.q[1] = t.q1_m_s;
    c.interflow[1] = t.interflow_m_s;
    c.interflow[2] = 0;
    const double q = SoilLayerFluxes::LimitLayerFlux(c, 1, tau_s);
    const double upper_after = t.upper + (q - c.interflow[1]) * tau_s / 0.1;
    const double lower_after = t.lower - q * tau_s / 0.1;
    // Head of the upper layer less that of the lower one after the step, m.
    const double head_gap_m = (0.1 - soil.SuctionFromTheta(1, upper_after)) + soil.SuctionFromTheta(2, lower_after);
    switch (t.expect) {
      case Expect::kUnchanged:
        EXPECT_EQ(q, t.q1_m_s) << t.name;
        EXPECT_EQ(c.interflow[1], t.interflow_m_s) << t.name;
        break;
      case Expect::kHeadsMeet:
        // The largest share: the heads meet at the edge of the tolerance, the flux's side.
        EXPECT_NEAR(head_gap_m, t.q1_m_s < 0 ? -0.001 : 0.001, 1e-6) << t.name;
        EXPECT_GT(q / t.q1_m_s, 0.01) << t.name;  // still a real flux
        EXPECT_LT(q / t.q1_m_s, 1.0) << t.name;
        if (t.interflow_m_s != 0) {
          EXPECT_NEAR(c.interflow[1] / t.interflow_m_s, q / t.q1_m_s, 1e-12) << t.name;
        }
        break;
      case Expect::kNothing:
        EXPECT_LT(std::fabs(q) * tau_s, 1e-12) << t.name;
        EXPECT_LT(c.interflow[1] * tau_s, 1e-12) << t.name;
        break;
    }
  }
}

// A pass on a column whose last layer holds the groundwater table near its bottom, under a layer
// drier than the table's head asks for: the flux across their interface may close the gap between
// the two layers' heads after the step, not reverse it (within the limit's 0.001 m), whichever way
// it flows, as across the upper interface of any other groundwater layer. Left unlimited, the
// table's head drew the groundwater layer below theta_r in one pass of 30 minutes (to -1.06 m3/m3
// under the driest layer, the heads 150 m past each other). Heads after the step from the contents.
TEST(SoilLayerFluxes, FluxAboveAGroundwaterLayerAtTheBottomKeepsTheHeadsInOrder) {
  constexpr soil_test::UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 712.8 / 8.64e6};
  const SoilTypeRecord soil = MakeSoil(kSand, 4, 0.01);
  const double tau_s = 1800;
  for (const double upper : {0.15, 0.19, 0.25}) {
    SoilColumn c;
    MakeColumn(c, soil, 0.2);
    c.theta[3] = upper;
    c.theta[4] = 0.17;
    c.gw_distance_m = c.z[4] + 0.0024 - c.z[0];  // the table 2.4 mm above the column's bottom
    for (int j = 1; j <= 4; ++j) {
      c.theta_start[j] = c.theta_relaxed[j] = c.theta[j];
      c.ksat[j] = soil.ksat[j];
      c.d[j] = 0.01;
    }
    c.ksat[5] = 0;
    SoilColumnSettings s;
    SoilLayerFluxes::InterfaceHeads(c, 4);
    SoilLayerFluxes::LayerConductivities(c, s, SoilLayerFluxes::LowestInterface(c, 4), 0, 0.0, tau_s);
    const double upper_after = c.theta_start[3] + (c.q[3] - c.q[2] - c.interflow[3]) * tau_s / 0.01;
    const double lower_after = c.theta_start[4] - c.q[3] * tau_s / 0.01;
    EXPECT_GE(lower_after, soil.theta_res[4]) << upper;
    // Head of the upper layer less that of the lower one after the step, m.
    const double head_gap_m = (0.01 - soil.SuctionFromTheta(3, upper_after)) + soil.SuctionFromTheta(4, lower_after);
    if (c.q[3] > 0) {
      EXPECT_LE(head_gap_m, 0.001 + 1e-6) << upper;
    } else if (c.q[3] < 0) {
      EXPECT_GE(head_gap_m, -0.001 - 1e-6) << upper;
    }
  }
}

// The limited flux is continuous in the flux offered: a flux from a wet layer into the groundwater
// layer below it, whose table puts its head above the wet layer's, grows smoothly with what is
// offered and never falls as more is offered. Limited from the heads of the pass, it was cut to 0
// until the flux grew large enough to carry the heads after the step into order, then passed in
// full: a jump of the whole flux that left real clay columns without convergence.
TEST(SoilLayerFluxes, LimitedFluxIsContinuousInTheFluxOffered) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 3, 0.1);
  const double tau_s = 86400;
  for (const double lower : {0.30, 0.40}) {
    double previous = 0;
    double largest_jump = 0;
    const double step_m_s = 2e-10;
    for (int k = 1; k <= 500; ++k) {
      SoilColumn c;
      MakeColumn(c, soil, 0.3);
      c.theta_start[1] = 0.41;
      c.theta_start[2] = lower;
      c.theta_start[3] = 0.3;
      for (int j = 1; j <= 3; ++j) {
        c.heads[j] = 0.5 * (c.z[j - 1] + c.z[j]) - soil.SuctionFromTheta(j, c.theta_start[j]);
      }
      c.heads[2] = c.heads[1] + 0.3;  // the table of the lower layer
      c.q[0] = c.q[2] = 0;
      c.interflow[1] = c.interflow[2] = 0;
      c.q[1] = -step_m_s * k;
      const double q = SoilLayerFluxes::LimitLayerFlux(c, 1, tau_s);
      EXPECT_LE(q, previous + 1e-15) << "lower " << lower << ", offered " << c.q[1];
      largest_jump = std::max(largest_jump, std::fabs(q - previous));
      previous = q;
    }
    EXPECT_LE(largest_jump, step_m_s * (1 + 1e-9)) << "lower " << lower;
    EXPECT_LT(previous, -10 * step_m_s) << "lower " << lower;  // water does move
  }
}

// Macropores: nothing at the threshold; above it they fill from the deepest macropore layer up.
TEST(SoilInfiltration, MacroporesFillFromBelowAboveThreshold) {
  SoilTypeRecord soil = MakeSoil(kLoam, 6, 0.2);
  soil.PMacroThresh = 1e-6;
  soil.MacroCapacity = 2e-6;
  soil.MacroDepth = 0.7;
  soil.CapacityRedu = 1;
  SoilColumn c;
  MakeColumn(c, soil, 0.3);
  for (int j = 1; j <= 6; ++j) c.d[j] = 0.2;
  double rate = 1e-6;
  EXPECT_EQ(SoilInfiltration::MacroporeInfiltration(c, rate, 3.6e6), 0.0);
  rate = 2e-6;
  const double mm = SoilInfiltration::MacroporeInfiltration(c, rate, 3.6e6);  // one hour
  EXPECT_NEAR(mm, 1e-6 * 3.6e6, 1e-9);  // min(capacity, input - threshold) for the hour
  EXPECT_NEAR(rate, 1e-6, 1e-15);
  // Layer centres 0.1, 0.3, 0.5 lie above 0.7 - 0.1: the third layer takes it all.
  EXPECT_GT(c.macro[3], 0.0);
  EXPECT_EQ(c.macro[2], 0.0);
  EXPECT_EQ(c.macro[4], 0.0);
}

// A pond at exactly its maximum gives no direct runoff; above it the overflow runs off.
TEST(SoilInfiltration, PondOverflowsOnlyAboveItsMaximum) {
  const SoilTypeRecord soil = MakeSoil(kLoam, 3, 0.2);
  SoilColumn c;
  MakeColumn(c, soil, 0.3);
  c.max_ponding_mm = 5;
  c.q[0] = -1e-3;  // m/s: 1 mm infiltrated over a tau_ms of 1000 ms
  auto s = SoilInfiltration::SurfaceRunoff(c, 6e-3, 0, 0, 0, true, 1000);
  EXPECT_NEAR(s.directflow, 0.0, 1e-12);
  EXPECT_NEAR(c.ponding_mm, 5.0, 1e-12);
  s = SoilInfiltration::SurfaceRunoff(c, 8e-3, 0, 0, 0, true, 1000);
  EXPECT_NEAR(s.directflow, 2.0, 1e-12);
  EXPECT_NEAR(c.ponding_mm, 5.0, 1e-12);
  EXPECT_NEAR(s.total_infiltration, 1.0, 1e-12);
}

}  // namespace

}  // namespace soil_column_parts_test
