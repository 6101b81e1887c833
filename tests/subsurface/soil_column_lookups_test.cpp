#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_layer_fluxes.h"

namespace soil_column_lookups_test {

namespace {

using soil_test::kCelia;
using soil_test::kLoam;
using soil_test::MakeColumn;
using soil_test::MakeSoil;
using soil_test::UniformSoil;

constexpr UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 8.25e-5};
constexpr UniformSoil kClay{0.068, 0.38, 0.8, 1.09, 5.56e-7};
constexpr int kLayers = 8;
constexpr double kTau_s = 3600;

// A soil of kLayers layers of 0.05 m, a second class from layer `from` down (a horizon boundary:
// the layers no longer share their tables there).
SoilTypeRecord TwoClassSoil(const UniformSoil& top, const UniformSoil& sub, int from) {
  SoilTypeRecord soil = MakeSoil(top, kLayers, 0.05);
  for (int j = from; j <= kLayers; ++j) soil_test::SetLayer(soil, j, sub);
  return soil;
}

// Contents given as shares between theta_r (0) and theta_s (1) of each layer's soil, offset by
// `nudge` m3/m3 (toward the inside of the range): the ends, a hair inside them, the middle.
std::vector<double> Contents(const SoilTypeRecord& soil, const std::vector<double>& shares, double nudge) {
  std::vector<double> theta(kLayers + 1, 0.0);
  for (int j = 1; j <= kLayers; ++j) {
    const double share = shares[static_cast<std::size_t>(j - 1)];
    const double inward = share <= 0 ? nudge : share >= 1 ? -nudge : 0.0;
    theta[static_cast<std::size_t>(j)] =
        soil.theta_res[j] + share * (soil.theta_sat[j] - soil.theta_res[j]) + inward;
  }
  return theta;
}

// One pass of the iteration on the contents (no relaxation): heads, then the surface and
// interface fluxes under a rain of 3 Ks of the top layer, with the limits.
void Pass(SoilColumn& c, const SoilTypeRecord& soil, const std::vector<double>& theta) {
  for (int j = 1; j <= kLayers; ++j) {
    c.theta[j] = c.theta_start[j] = c.theta_relaxed[j] = theta[static_cast<std::size_t>(j)];
    c.theta_fc[j] = soil.ThetaFromSuction(j, 3.45);
    c.ksat[j] = soil.ksat[j];
  }
  SoilLayerFluxes::InterfaceHeads(c, kLayers);
  SoilLayerFluxes::LayerConductivities(c, SoilColumnSettings{}, kLayers - 1, 0, 3 * soil.ksat[1], kTau_s);
}

void ExpectSamePass(const SoilColumn& warm, const SoilColumn& fresh, const std::string& what) {
  for (int j = 1; j <= kLayers; ++j) {
    EXPECT_EQ(warm.suction[j], fresh.suction[j]) << what << " layer " << j;
    EXPECT_EQ(warm.step_krel[j], fresh.step_krel[j]) << what << " layer " << j;
    EXPECT_EQ(warm.heads[j], fresh.heads[j]) << what << " layer " << j;
    EXPECT_EQ(warm.flux_coordinate[j], fresh.flux_coordinate[j]) << what << " layer " << j;
    EXPECT_EQ(warm.own_matric_flux[j], fresh.own_matric_flux[j]) << what << " layer " << j;
    EXPECT_EQ(warm.interflow[j], fresh.interflow[j]) << what << " layer " << j;
  }
  for (int j = 0; j < kLayers; ++j) EXPECT_EQ(warm.q[j], fresh.q[j]) << what << " interface " << j;
}

// A pass's lookups start from the brackets the last ones found (a layer's content, the limiter's
// contents after the step, the driest soil below a front and below the surface) and skip tanh
// where it is 1: the numbers are those of a column without brackets, bit for bit. A column that
// ran a pass on other contents, on the same ones, and with a groundwater layer higher up, against
// a fresh column; soils of one class and across a horizon boundary; contents at and next to
// theta_r and theta_s.
TEST(SoilColumnLookups, GuessedBracketsGiveTheNumbersOfAFreshColumn) {
  const struct {
    const char* name;
    SoilTypeRecord soil;
  } soils[] = {
      {"sand", MakeSoil(kSand, kLayers, 0.05)},
      {"loam", MakeSoil(kLoam, kLayers, 0.05)},
      {"clay", MakeSoil(kClay, kLayers, 0.05)},
      {"Celia's soil over clay", TwoClassSoil(kCelia, kClay, 4)},
      {"loam over sand", TwoClassSoil(kLoam, kSand, 3)},
  };
  // Profiles as shares of the pore space: a front below a wet top, a dry column, a wet one, a wet
  // layer under dry ones.
  const std::vector<std::vector<double>> profiles = {
      {1.0, 0.9, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0},
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
      {1.0, 1.0, 1.0, 1.0, 0.99, 0.95, 1.0, 1.0},
      {0.0, 0.2, 1.0, 0.4, 0.0, 0.3, 0.0, 0.1},
  };
  const double nudges[] = {0.0, 1e-12, 1e-4};
  for (const auto& s : soils) {
    for (double nudge : nudges) {
      for (std::size_t a = 0; a < profiles.size(); ++a) {
        for (std::size_t b = 0; b < profiles.size(); ++b) {
          for (int g : {kLayers, 5}) {
            const std::string what = std::string(s.name) + ", nudge " + std::to_string(nudge) + ", profile " +
                                     std::to_string(a) + " then " + std::to_string(b) + ", g " + std::to_string(g);
            const std::vector<double> before = Contents(s.soil, profiles[a], nudge);
            const std::vector<double> after = Contents(s.soil, profiles[b], nudge);
            SoilColumn warm;
            MakeColumn(warm, s.soil, 0.2);
            Pass(warm, s.soil, before);
            warm.gw_level = g;
            Pass(warm, s.soil, after);
            SoilColumn fresh;
            MakeColumn(fresh, s.soil, 0.2);
            fresh.gw_level = g;
            Pass(fresh, s.soil, after);
            ExpectSamePass(warm, fresh, what);
            EXPECT_EQ(SoilLayerFluxes::SurfaceCapacity(warm, 3 * s.soil.ksat[1], kTau_s),
                      SoilLayerFluxes::SurfaceCapacity(fresh, 3 * s.soil.ksat[1], kTau_s))
                << what;
            for (int j = 1; j + 1 < g; ++j) {
              EXPECT_EQ(SoilLayerFluxes::UnsaturatedFlux(warm, j, false), SoilLayerFluxes::UnsaturatedFlux(fresh, j, false))
                  << what << " interface " << j;
              EXPECT_EQ(SoilLayerFluxes::UnsaturatedFlux(warm, j, true), SoilLayerFluxes::UnsaturatedFlux(fresh, j, true))
                  << what << " interface " << j << " saturated";
            }
          }
        }
      }
    }
  }
}

// The thread's column goes from cell to cell: brackets found in another soil's tables are only
// guesses in this one's, and its pass is that of a fresh column of this soil.
TEST(SoilColumnLookups, BracketsOfAnotherSoilAreOnlyGuesses) {
  const SoilTypeRecord loam = MakeSoil(kLoam, kLayers, 0.05);
  const SoilTypeRecord sand = MakeSoil(kSand, kLayers, 0.05);
  const std::vector<double> shares = {1.0, 0.9, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0};
  SoilColumn warm;
  MakeColumn(warm, loam, 0.2);
  Pass(warm, loam, Contents(loam, shares, 0.0));
  // The same contents in the other soil: every bracket is the loam's.
  warm.soil = &sand;
  Pass(warm, sand, Contents(loam, shares, 0.0));
  SoilColumn fresh;
  MakeColumn(fresh, sand, 0.2);
  Pass(fresh, sand, Contents(loam, shares, 0.0));
  ExpectSamePass(warm, fresh, "loam, then sand");
}

// One pass whose heads cover layers 1..heads (the layers below keep what an earlier pass left),
// fluxes down to interface heads - 1, under a rain of 3 Ks of the top layer.
void PassOver(SoilColumn& c, const SoilTypeRecord& soil, const std::vector<double>& theta, int heads) {
  for (int j = 1; j <= kLayers; ++j) {
    c.theta[j] = c.theta_start[j] = c.theta_relaxed[j] = theta[static_cast<std::size_t>(j)];
    c.theta_fc[j] = soil.ThetaFromSuction(j, 3.45);
    c.ksat[j] = soil.ksat[j];
  }
  SoilLayerFluxes::InterfaceHeads(c, heads);
  SoilLayerFluxes::LayerConductivities(c, SoilColumnSettings{}, heads - 1, 0, 3 * soil.ksat[1], kTau_s);
}

// The dry soil ahead of a wetting front (below an interface, and below the surface) is the pass's
// driest layer from there down. Where that layer has its heads in the pass and reads the tables
// of the layer the front enters, the front takes its suction, coordinate and own potential from
// the pass; they are the numbers a lookup of its content gives, bit for bit. Each column is run
// after a pass on other contents (so that layers outside the pass hold stale numbers), then its
// front fluxes and surface capacity are compared with those of the same column that looks the dry
// soil up, and the pass's numbers of the driest layer are spoiled to show whether they are the
// ones taken. Layers of 0.4 m: a front in every soil here.
TEST(SoilColumnLookups, DrySoilTakenFromThePassGivesTheNumbersOfItsLookup) {
  constexpr double kThick_m = 0.4;
  auto two_class = [&](const UniformSoil& top, const UniformSoil& sub, int from) {
    SoilTypeRecord soil = MakeSoil(top, kLayers, kThick_m);
    for (int j = from; j <= kLayers; ++j) soil_test::SetLayer(soil, j, sub);
    return soil;
  };
  const struct {
    const char* name;
    SoilTypeRecord soil;
    std::vector<double> shares;  // of the pore space, layers 1..8
    int g;                       // groundwater layer
    int heads;                   // layers of the pass's heads
    bool from_pass;              // some front takes the dry soil from the pass
  } columns[] = {
      {"loam, wet top over dry soil", MakeSoil(kLoam, kLayers, kThick_m), {1.0, 0.9, 0.5, 0.2, 0.1, 0.15, 0.3, 0.4}, 8,
       8, true},
      {"clay at theta_r below", MakeSoil(kClay, kLayers, kThick_m), {1.0, 0.8, 0.3, 0.0, 0.0, 0.0, 0.0, 0.0}, 8, 8, true},
      {"sand, two layers equally dry", MakeSoil(kSand, kLayers, kThick_m), {0.9, 0.6, 0.3, 0.1, 0.2, 0.1, 0.5, 0.6}, 8,
       8, true},
      {"loam, driest below the groundwater layer", MakeSoil(kLoam, kLayers, kThick_m),
       {1.0, 0.9, 0.5, 0.4, 0.5, 0.6, 0.05, 0.8}, 5, 8, true},
      {"loam, driest below the pass", MakeSoil(kLoam, kLayers, kThick_m), {1.0, 0.9, 0.5, 0.4, 0.5, 0.6, 0.7, 0.05}, 5,
       6, false},
      {"loam over sand, the dry soil in the sand", two_class(kLoam, kSand, 4), {1.0, 0.9, 0.5, 0.3, 0.05, 0.2, 0.4, 0.5},
       4, 8, false},
      {"loam over sand, fronts in the sand", two_class(kLoam, kSand, 4), {1.0, 0.5, 0.1, 0.9, 0.8, 0.05, 0.4, 0.5}, 8, 8,
       true},
      {"Celia's soil over clay", two_class(kCelia, kClay, 3), {1.0, 0.7, 0.9, 0.6, 0.2, 0.1, 0.3, 0.5}, 8, 8, true},
  };
  const std::vector<double> earlier(kLayers, 0.7);
  for (const auto& c : columns) {
    SoilColumn pass;
    MakeColumn(pass, c.soil, 0.2);
    PassOver(pass, c.soil, Contents(c.soil, earlier, 0.0), kLayers);
    pass.gw_level = c.g;
    PassOver(pass, c.soil, Contents(c.soil, c.shares, 0.0), c.heads);
    // The driest layer of the pass holds the driest content from each layer down.
    for (int j = 1; j <= kLayers; ++j) {
      const int k = pass.driest_layer[j];
      ASSERT_GE(k, j) << c.name << " layer " << j;
      EXPECT_EQ(pass.theta_relaxed[k] * pass.heat.liquid[k], pass.driest_below[j]) << c.name << " layer " << j;
    }
    SoilColumn lookup = pass;
    std::fill(lookup.driest_layer.begin(), lookup.driest_layer.end(), 0);
    // The pass's numbers of the layer k spoiled.
    auto spoiled = [&](int k) {
      SoilColumn s = pass;
      s.suction[k] += 0.5;
      s.flux_coordinate[k] += 0.5;
      s.own_matric_flux[k] *= 2;
      return s;
    };
    bool taken = false;
    const double rain = 3 * c.soil.ksat[1];
    const double capacity = SoilLayerFluxes::SurfaceCapacity(pass, rain, kTau_s);
    EXPECT_EQ(capacity, SoilLayerFluxes::SurfaceCapacity(lookup, rain, kTau_s)) << c.name << " surface";
    SoilColumn spoiled_surface = spoiled(pass.driest_layer[2]);
    taken = taken || SoilLayerFluxes::SurfaceCapacity(spoiled_surface, rain, kTau_s) != capacity;
    for (int j = 1; j + 1 < c.g; ++j) {
      SoilColumn spoiled_front = spoiled(pass.driest_layer[j + 2]);
      for (bool saturated : {false, true}) {
        const double flux = SoilLayerFluxes::UnsaturatedFlux(pass, j, saturated);
        EXPECT_EQ(flux, SoilLayerFluxes::UnsaturatedFlux(lookup, j, saturated))
            << c.name << " interface " << j << (saturated ? " saturated" : "");
        taken = taken || SoilLayerFluxes::UnsaturatedFlux(spoiled_front, j, saturated) != flux;
      }
    }
    EXPECT_EQ(taken, c.from_pass) << c.name;
  }
}

}  // namespace

}  // namespace soil_column_lookups_test
