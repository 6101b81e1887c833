#include <gtest/gtest.h>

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

}  // namespace

}  // namespace soil_column_lookups_test
