#include "framework/soil_type_record.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace soil_type_record_test {

namespace {

// Van Genuchten parameters of one layer (Carsel and Parrish 1988 class means).
struct VanGenuchten {
  double theta_res;
  double theta_sat;
  double alpha_per_m;
  double n;
  double m() const { return 1.0 - 1.0 / n; }
};
constexpr VanGenuchten kLoam{0.078, 0.43, 3.6, 1.56};
constexpr VanGenuchten kSand{0.045, 0.43, 14.5, 2.68};
constexpr double kTau = 0.5;
constexpr double kTableTolerance = 1e-12;  // relative, values at the suction steps

// Closed-form water content at suction h (m).
double ClosedTheta(const VanGenuchten& p, double h) {
  return p.theta_res + (p.theta_sat - p.theta_res) * std::pow(1.0 + std::pow(p.alpha_per_m * h, p.n), -p.m());
}
// Closed-form Mualem relative conductivity at suction h (m).
double ClosedKrel(const VanGenuchten& p, double h) {
  const double se = std::pow(1.0 + std::pow(p.alpha_per_m * h, p.n), -p.m());
  const double bracket = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / p.m()), p.m());
  return std::pow(se, kTau) * bracket * bracket;
}
// Closed-form suction (m) at water content theta.
double ClosedSuction(const VanGenuchten& p, double theta) {
  const double se = (theta - p.theta_res) / (p.theta_sat - p.theta_res);
  return std::pow(std::pow(se, -1.0 / p.m()) - 1.0, 1.0 / p.n) / p.alpha_per_m;
}
// Liquid relative saturation at temperature t (degC < 0) with x m of suction per K.
double ClosedLiquid(const VanGenuchten& p, double x, double t) {
  const double u = std::fabs(x * t) * p.alpha_per_m;
  return std::pow(1.0 / (std::pow(u, p.n) + 1.0), p.m());
}

// A record of two layers: loam on top, sand below (layer 0 is a copy of layer 1).
SoilTypeRecord LoamOverSand() {
  SoilTypeRecord r(7);
  r.LayerCount = 2;
  r.theta_res = {kLoam.theta_res, kLoam.theta_res, kSand.theta_res};
  r.theta_sat = {kLoam.theta_sat, kLoam.theta_sat, kSand.theta_sat};
  r.alpha = {kLoam.alpha_per_m, kLoam.alpha_per_m, kSand.alpha_per_m};
  r.Par_n = {kLoam.n, kLoam.n, kSand.n};
  r.Par_m = {kLoam.m(), kLoam.m(), kSand.m()};
  r.Par_tau = {kTau, kTau, kTau};
  r.DryDensity = {0, 1500, 1600};
  r.DryHeatCapacity = {0, 800, 900};
  r.AllocateLayerTables();
  for (int layer = 0; layer <= 2; ++layer) r.MakeHydraulicTables(layer);
  return r;
}

struct LayerCase {
  int layer;
  VanGenuchten soil;
};
const LayerCase kLayers[] = {{1, kLoam}, {2, kSand}};

TEST(SoilHydraulicTables, MatchClosedFormVanGenuchtenAtEverySuctionStep) {
  const SoilTypeRecord r = LoamOverSand();
  EXPECT_EQ(r.KTableSize, 30);
  EXPECT_EQ(r.SuctionTableSize, 30);
  for (const LayerCase& c : kLayers) {
    SCOPED_TRACE(c.layer);
    const auto& theta = r.ThetaTable[c.layer];
    const auto& krel = r.KrelTable[c.layer];
    for (int i = 1; i <= 29; ++i) {
      const double h = r.SuctionTable[c.layer][i];
      EXPECT_NEAR(theta[i], ClosedTheta(c.soil, h), kTableTolerance * theta[i]) << i;
      EXPECT_NEAR(krel[i], ClosedKrel(c.soil, h), kTableTolerance * krel[i] + 1e-300) << i;
      EXPECT_EQ(r.ThetaTableK[c.layer][i], theta[i]);
    }
    EXPECT_EQ(theta[0], c.soil.theta_sat);
    EXPECT_EQ(theta[30], c.soil.theta_res);  // not theta at 150 m
    EXPECT_EQ(krel[30], 0.0);
    EXPECT_EQ(krel[1], 1.0);  // suction 0
    EXPECT_EQ(r.SuctionTable[c.layer][22], 3.45);
    EXPECT_EQ(r.SuctionTable[c.layer][30], 150.0);
  }
}

TEST(SoilHydraulicTables, LookupsAtTablePointsReturnTheTabulatedValues) {
  const SoilTypeRecord r = LoamOverSand();
  for (const LayerCase& c : kLayers) {
    SCOPED_TRACE(c.layer);
    const auto& theta = r.ThetaTable[c.layer];
    const auto& steps = r.SuctionTable[c.layer];
    for (int i = 2; i <= 29; ++i) {
      EXPECT_EQ(r.SuctionFromTheta(c.layer, theta[i]), steps[i]) << i;
      EXPECT_EQ(r.RelConductivityFromTheta(c.layer, theta[i], theta[i]), r.KrelTable[c.layer][i]) << i;
      // The two finest steps are not interpolated (see the edge cases).
      if (i >= 4) {
        EXPECT_EQ(r.ThetaFromSuction(c.layer, steps[i]), theta[i]) << i;
      }
    }
  }
}

TEST(SoilHydraulicTables, LookupsBetweenTablePointsInterpolateTheClosedFormLinearly) {
  const SoilTypeRecord r = LoamOverSand();
  for (const LayerCase& c : kLayers) {
    SCOPED_TRACE(c.layer);
    const auto& steps = r.SuctionTable[c.layer];
    for (int i = 3; i <= 28; ++i) {
      const double h0 = steps[i], h1 = steps[i + 1];
      const double t0 = ClosedTheta(c.soil, h0), t1 = ClosedTheta(c.soil, h1);
      const double k0 = ClosedKrel(c.soil, h0), k1 = ClosedKrel(c.soil, h1);
      for (double w : {0.25, 0.5, 0.9}) {
        // Water content at a suction between two steps.
        const double h = h0 + w * (h1 - h0);
        const double theta = r.ThetaFromSuction(c.layer, h);
        EXPECT_NEAR(theta, t0 + w * (t1 - t0), 1e-12) << i << " " << w;
        // Suction and conductivity at a water content between two steps. The interpolation
        // weight comes from a water-content difference that is tiny at the dry end, so the
        // tolerance is 1e-9 of the bracket.
        const double th = t0 + w * (t1 - t0);
        EXPECT_NEAR(r.SuctionFromTheta(c.layer, th), h0 + w * (h1 - h0), 1e-9 * (h1 - h0)) << i << " " << w;
        EXPECT_NEAR(r.RelConductivityFromTheta(c.layer, th, th), k0 + w * (k1 - k0), 1e-9 * (k0 - k1));
        // The exact curve passes through the same bracket.
        const double exact_h = ClosedSuction(c.soil, th);
        EXPECT_GE(exact_h, h0);
        EXPECT_LE(exact_h, h1);
      }
    }
  }
}

TEST(SoilHydraulicTables, LookupsAreMonotone) {
  const SoilTypeRecord r = LoamOverSand();
  for (const LayerCase& c : kLayers) {
    SCOPED_TRACE(c.layer);
    double last_suction = 1e30, last_krel = -1, last_theta = 1e30;
    for (int i = 0; i <= 4000; ++i) {
      const double theta = c.soil.theta_res - 0.01 + i * (c.soil.theta_sat - c.soil.theta_res + 0.02) / 4000;
      const double suction_m = r.SuctionFromTheta(c.layer, theta);
      const double krel = r.RelConductivityFromTheta(c.layer, theta, 1.0);
      ASSERT_LE(suction_m, last_suction) << theta;
      ASSERT_GE(krel, last_krel) << theta;
      ASSERT_GE(suction_m, 0.0);
      ASSERT_LE(suction_m, 150.0);
      ASSERT_GE(krel, 0.0);
      ASSERT_LE(krel, 1.0);
      last_suction = suction_m;
      last_krel = krel;
    }
    for (int i = 0; i <= 4000; ++i) {
      const double h = std::pow(10.0, -5 + i * 7.5 / 4000);  // 1e-5 .. 3e2 m
      const double theta = r.ThetaFromSuction(c.layer, h);
      ASSERT_LE(theta, last_theta) << h;
      last_theta = theta;
    }
  }
}

TEST(SoilHydraulicTables, EdgeCases) {
  const SoilTypeRecord r = LoamOverSand();
  const int l = 1;
  const auto& theta = r.ThetaTable[l];
  struct Case {
    const char* what;
    double got;
    double expected;
  };
  const Case cases[] = {
      {"theta at 3.45 m", r.ThetaFromSuction(l, 3.45), theta[22]},
      {"theta at 150 m", r.ThetaFromSuction(l, 150), kLoam.theta_res},
      {"theta at 1000 m", r.ThetaFromSuction(l, 1000), kLoam.theta_res},
      {"theta at 0 m", r.ThetaFromSuction(l, 0), kLoam.theta_sat},
      {"theta at -1 m", r.ThetaFromSuction(l, -1), kLoam.theta_sat},
      {"theta at 0.0004 m", r.ThetaFromSuction(l, 0.0004), theta[1]},
      {"theta at 0.0008 m", r.ThetaFromSuction(l, 0.0008), theta[2]},
      {"suction at theta_res", r.SuctionFromTheta(l, kLoam.theta_res), 150},
      {"suction below theta_res", r.SuctionFromTheta(l, 0.01), 150},
      {"suction at theta_sat", r.SuctionFromTheta(l, kLoam.theta_sat), 0},
      {"suction above theta_sat", r.SuctionFromTheta(l, 0.6), 0},
      {"krel of the smaller theta", r.RelConductivityFromTheta(l, 0.3, 0.2), r.RelConductivityFromTheta(l, 0.2, 0.2)},
      {"krel of the smaller theta, swapped", r.RelConductivityFromTheta(l, 0.2, 0.3),
       r.RelConductivityFromTheta(l, 0.2, 0.2)},
      {"krel at theta_sat", r.RelConductivityFromTheta(l, kLoam.theta_sat, kLoam.theta_sat), 1},
      {"krel above theta_sat", r.RelConductivityFromTheta(l, 0.5, 0.6), 1},
      {"krel at theta_res", r.RelConductivityFromTheta(l, kLoam.theta_res, 0.3), 0},
      {"krel below theta_res", r.RelConductivityFromTheta(l, 0.01, 0.3), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_NEAR(r.ThetaFromSuction(l, 0.0004), kLoam.theta_sat, 1e-15);
  EXPECT_EQ(r.GetKsat().size(), r.ksat.size());
}

// The lookups interpolate in the bracket a scan from the wet end finds: the last entry above the
// water content (below the suction) and the next one, also where neighbouring entries are equal,
// as in a soil whose content stays at saturation over the first suction steps.
TEST(SoilHydraulicTables, LookupsUseTheBracketOfALinearScan) {
  SoilTypeRecord r = LoamOverSand();
  auto& theta = r.ThetaTable[1];
  for (int i = 1; i <= 4; ++i) theta[i] = theta[0];
  theta[15] = theta[16] = theta[17];
  r.ThetaTableK[1] = theta;
  const auto& steps = r.SuctionTable[1];
  const auto& krel = r.KrelTable[1];
  auto scanned = [](const SoilTypeRecord::HydraulicTable& table, auto before) {
    int hi = 1;
    while (hi + 1 < 30 && before(table[hi + 1])) ++hi;
    return hi;
  };
  for (int k = 0; k <= 3000; ++k) {
    const double th = kLoam.theta_res + 1e-9 + k * (kLoam.theta_sat - kLoam.theta_res - 2e-9) / 3000;
    const double value = k % 7 == 0 ? theta[1 + k % 29] : th;  // table entries and values between them
    if (!(value > theta[30] && value < theta[1])) continue;
    const int hi = scanned(theta, [&](double entry) { return entry > value; });
    const double w = (value - theta[hi + 1]) / (theta[hi] - theta[hi + 1]);
    ASSERT_EQ(r.SuctionFromTheta(1, value), steps[hi] * w + (1 - w) * steps[hi + 1]) << value;
    ASSERT_EQ(r.RelConductivityFromTheta(1, value, value), krel[hi] * w + (1 - w) * krel[hi + 1]) << value;
  }
  for (int k = 0; k <= 3000; ++k) {
    const double h = std::pow(10.0, -4 + k * 6.1 / 3000);  // 1e-4 .. 126 m
    const int hi = scanned(steps, [&](double entry) { return entry < h; });
    const double delta = steps[hi + 1] - steps[hi];
    const double w = (h - steps[hi]) / delta;
    ASSERT_EQ(r.ThetaFromSuction(1, h), delta < 0.001 ? theta[hi] : theta[hi + 1] * w + (1 - w) * theta[hi]) << h;
  }
}

// The pass of the soil column takes a layer's suction and relative conductivity from one search
// of the content table: both are to the bit what the two lookups give, at every content, the table
// entries, theta_res and theta_sat and beyond them included.
TEST(SoilHydraulicTables, SuctionAndConductivityTogetherEqualTheTwoLookups) {
  const SoilTypeRecord r = LoamOverSand();
  for (const LayerCase& l : kLayers) {
    std::vector<double> contents = {l.soil.theta_res - 0.01, l.soil.theta_res, l.soil.theta_sat,
                                    l.soil.theta_sat + 0.01, std::nan("")};
    for (double entry : r.ThetaTable[l.layer]) contents.push_back(entry);
    for (int k = 0; k <= 2000; ++k) {
      contents.push_back(l.soil.theta_res + k * (l.soil.theta_sat - l.soil.theta_res) / 2000);
    }
    for (const double theta : contents) {
      const SoilTypeRecord::SuctionAndConductivity both = r.SuctionAndRelConductivityAt(l.layer, theta);
      const double suction = r.SuctionFromTheta(l.layer, theta);
      const double krel = r.RelConductivityFromTheta(l.layer, theta, theta);
      if (std::isnan(theta)) {
        EXPECT_TRUE(std::isnan(both.suction_m) && std::isnan(both.krel));
        continue;
      }
      ASSERT_EQ(both.suction_m, suction) << "layer " << l.layer << ", theta " << theta;
      ASSERT_EQ(both.krel, krel) << "layer " << l.layer << ", theta " << theta;
    }
  }
}

// The column keeps each layer's last bracket as the guess of its next lookup: whatever the guess,
// right, a neighbour, far off or outside the table, the lookups give the search's numbers to the
// bit and leave the bracket of the content, also in a table with repeated entries.
TEST(SoilHydraulicTables, LookupsFromAGuessedBracketGiveTheSearchsNumbers) {
  SoilTypeRecord r = LoamOverSand();
  auto& repeated = r.ThetaTable[1];
  for (int i = 1; i <= 4; ++i) repeated[i] = repeated[0];
  repeated[15] = repeated[16] = repeated[17];
  auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  const int guesses[] = {-7, -1, 0, 1, 2, 3, 9, 14, 15, 16, 17, 18, 28, 29, 30, 31, 99};
  for (const LayerCase& l : kLayers) {
    const auto& theta = r.ThetaTable[l.layer];
    std::vector<double> contents = {l.soil.theta_res - 0.01, l.soil.theta_res, l.soil.theta_sat,
                                    l.soil.theta_sat + 0.01, std::nan("")};
    for (double entry : theta) contents.push_back(entry);
    for (int k = 0; k <= 1000; ++k)
      contents.push_back(l.soil.theta_res + k * (l.soil.theta_sat - l.soil.theta_res) / 1000);
    for (const double content : contents) {
      const double suction = r.SuctionFromTheta(l.layer, content);
      const SoilTypeRecord::SuctionAndConductivity both = r.SuctionAndRelConductivityAt(l.layer, content);
      const bool inside = content > theta[30] && content < theta[1];
      for (const int guess : guesses) {
        int bracket = guess;
        ASSERT_TRUE(same(r.SuctionFromTheta(l.layer, content, bracket), suction))
            << "layer " << l.layer << ", theta " << content << ", guess " << guess;
        if (inside) {
          ASSERT_TRUE(theta[bracket] > content && content >= theta[bracket + 1]) << content;
        }
        bracket = guess;
        const SoilTypeRecord::SuctionAndConductivity guessed = r.SuctionAndRelConductivityAt(l.layer, content, bracket);
        ASSERT_TRUE(same(guessed.suction_m, both.suction_m) && same(guessed.krel, both.krel))
            << "layer " << l.layer << ", theta " << content << ", guess " << guess;
      }
    }
    std::vector<double> suctions = {-1.0, 0.0, 150.0, 200.0, std::nan("")};
    for (double step : r.SuctionTable[l.layer]) suctions.push_back(step);
    for (int k = 0; k <= 1000; ++k) suctions.push_back(std::pow(10.0, -4 + k * 6.2 / 1000));
    for (const double h : suctions) {
      const double content = r.ThetaFromSuction(l.layer, h);
      for (const int guess : guesses) {
        ASSERT_TRUE(same(r.ThetaFromSuction(l.layer, h, guess), content))
            << "layer " << l.layer << ", suction " << h << ", guess " << guess;
      }
    }
  }
}

// Layers that repeat an earlier layer's parameters take its tables; a layer that differs in one
// parameter builds its own. Every layer's tables are the numbers a record of that layer alone
// builds, bit for bit.
TEST(SoilHydraulicTables, LayersOfOneHorizonHoldTheTablesTheyWouldBuildAlone) {
  struct Layer {
    VanGenuchten soil;
    double tau;
  };
  const VanGenuchten kSandOtherAlpha{kSand.theta_res, kSand.theta_sat, 14.0, kSand.n};
  const Layer layers[] = {{kLoam, kTau}, {kSand, kTau},           {kLoam, kTau},
                          {kLoam, 1.0},  {kSandOtherAlpha, kTau}, {kSand, kTau}};
  const int count = static_cast<int>(std::size(layers));
  auto record = [](std::initializer_list<Layer> list) {
    SoilTypeRecord r(1);
    r.LayerCount = static_cast<int>(list.size());
    auto push = [&r](const Layer& l) {
      r.theta_res.push_back(l.soil.theta_res);
      r.theta_sat.push_back(l.soil.theta_sat);
      r.alpha.push_back(l.soil.alpha_per_m);
      r.Par_n.push_back(l.soil.n);
      r.Par_m.push_back(l.soil.m());
      r.Par_tau.push_back(l.tau);
    };
    push(*list.begin());  // layer 0 is a copy of layer 1
    for (const Layer& l : list) push(l);
    r.AllocateLayerTables();
    for (int layer = 0; layer <= r.LayerCount; ++layer) r.MakeHydraulicTables(layer);
    return r;
  };
  const SoilTypeRecord all = record({layers[0], layers[1], layers[2], layers[3], layers[4], layers[5]});
  for (int j = 1; j <= count; ++j) {
    const SoilTypeRecord alone = record({layers[j - 1]});
    const auto u = static_cast<std::size_t>(j);
    EXPECT_EQ(all.ThetaTable[u], alone.ThetaTable[1]) << "layer " << j;
    EXPECT_EQ(all.ThetaTableK[u], alone.ThetaTableK[1]) << "layer " << j;
    EXPECT_EQ(all.KrelTable[u], alone.KrelTable[1]) << "layer " << j;
    EXPECT_EQ(all.SuctionTable[u], alone.SuctionTable[1]) << "layer " << j;
    EXPECT_EQ(all.MatricFluxTable[u], alone.MatricFluxTable[1]) << "layer " << j;
  }
  // The layers that differ in one parameter do differ.
  EXPECT_NE(all.KrelTable[3], all.KrelTable[4]);
  EXPECT_NE(all.ThetaTable[2], all.ThetaTable[5]);
}

// The column reads a layer's table for its neighbour's lookups where the two share them. Layers
// share while they hold one set of tables built from the same parameters: a layer rebuilt with
// other parameters shares no more with its former copies.
TEST(SoilHydraulicTables, LayersShareTablesOnlyWhileTheyHoldTheSameNumbers) {
  SoilTypeRecord r(1);
  r.LayerCount = 4;
  const VanGenuchten soils[] = {kLoam, kLoam, kSand, kLoam, kSand};
  for (const VanGenuchten& p : soils) {
    r.theta_res.push_back(p.theta_res);
    r.theta_sat.push_back(p.theta_sat);
    r.alpha.push_back(p.alpha_per_m);
    r.Par_n.push_back(p.n);
    r.Par_m.push_back(p.m());
    r.Par_tau.push_back(kTau);
  }
  r.AllocateLayerTables();
  for (int layer = 0; layer <= 4; ++layer) r.MakeHydraulicTables(layer);
  auto sharing = [&r] {
    std::vector<std::vector<bool>> m(5, std::vector<bool>(5));
    for (int a = 0; a <= 4; ++a) {
      for (int b = 0; b <= 4; ++b) m[a][b] = r.SharesHydraulicTables(a, b);
    }
    return m;
  };
  auto check = [&r](const std::vector<std::vector<bool>>& m) {
    for (std::size_t a = 0; a < m.size(); ++a) {
      for (std::size_t b = 0; b < m.size(); ++b) {
        // Sharing is only ever said of layers with the same tables.
        if (m[a][b]) {
          EXPECT_TRUE(r.ThetaTable[a] == r.ThetaTable[b] && r.MatricFluxTable[a] == r.MatricFluxTable[b]);
        }
      }
    }
  };
  auto built = sharing();
  check(built);
  EXPECT_TRUE(built[0][1] && built[1][3] && built[2][4]);
  EXPECT_FALSE(built[1][2] || built[3][4]);
  // Layer 0 becomes sand: layers 1 and 3, which held copies of its loam tables, share no more with it.
  r.theta_res[0] = kSand.theta_res;
  r.theta_sat[0] = kSand.theta_sat;
  r.alpha[0] = kSand.alpha_per_m;
  r.Par_n[0] = kSand.n;
  r.Par_m[0] = kSand.m();
  r.MakeHydraulicTables(0);
  auto rebuilt = sharing();
  check(rebuilt);
  EXPECT_FALSE(rebuilt[0][1] || rebuilt[0][3]);
  EXPECT_TRUE(rebuilt[2][4]);
  // A record whose tables were filled without building them shares none.
  SoilTypeRecord copied;
  copied.ThetaTable = r.ThetaTable;
  copied.MatricFluxTable = r.MatricFluxTable;
  EXPECT_FALSE(copied.SharesHydraulicTables(1, 3));
  EXPECT_TRUE(copied.SharesHydraulicTables(1, 1));
}

TEST(SoilHydraulicTables, NanArgumentsStayInsideTheTables) {
  const SoilTypeRecord r = LoamOverSand();
  EXPECT_TRUE(std::isnan(r.SuctionFromTheta(1, std::nan(""))));
  EXPECT_TRUE(std::isnan(r.ThetaFromSuction(1, std::nan(""))));
  EXPECT_TRUE(std::isnan(r.RelConductivityFromTheta(1, std::nan(""), std::nan(""))));
}

// Frozen-soil tables with 1 m of suction per K below 0 degC.
constexpr double kX = 1.0;

SoilTypeRecord FrozenLoamOverSand() {
  SoilTypeRecord r = LoamOverSand();
  for (int layer = 1; layer <= 2; ++layer) r.MakeFreezingTables(layer, kX);
  return r;
}

TEST(SoilFrozenTables, LiquidSaturationAndSlopeFollowTheClosedForm) {
  const SoilTypeRecord r = FrozenLoamOverSand();
  for (const LayerCase& c : kLayers) {
    SCOPED_TRACE(c.layer);
    const auto& a = r.LiquidSaturationTable[c.layer];
    const auto& b = r.LiquidSaturationSlopeTable[c.layer];
    ASSERT_EQ(a.size(), 1001u);
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(b[0], 0.0);
    for (int i = 1; i <= 1000; i += 37) {
      const double t = i * (-10.0 / 1000);
      EXPECT_NEAR(a[i], ClosedLiquid(c.soil, kX, t), 1e-12) << i;
      // The slope is dA/dT: compare with a central difference of the closed form.
      const double dt = 1e-6;
      const double slope = (ClosedLiquid(c.soil, kX, t + dt) - ClosedLiquid(c.soil, kX, t - dt)) / (2 * dt);
      EXPECT_NEAR(b[i], slope, 1e-6 * slope) << i;
      EXPECT_GE(b[i], 0.0);
    }
    for (int i = 1; i <= 1000; ++i) ASSERT_LE(a[i], a[i - 1]) << i;
  }
}

TEST(SoilFrozenTables, FreezingShiftIsZeroWhenSaturatedAndLargestWhenDry) {
  const SoilTypeRecord r = FrozenLoamOverSand();
  for (const LayerCase& c : kLayers) {
    SCOPED_TRACE(c.layer);
    const auto& shift = r.FreezingShiftTable[c.layer];
    EXPECT_EQ(shift[1000], 0.0);
    EXPECT_LT(shift[0], 0.0);
    for (int i = 1; i <= 1000; ++i) {
      ASSERT_LE(shift[i], 0.0) << i;
      ASSERT_LE(std::fabs(shift[i]), std::fabs(shift[i - 1])) << i;
    }
  }
}

TEST(SoilFrozenTables, LiquidFractionAndSlopeAroundZeroDegrees) {
  const SoilTypeRecord r = FrozenLoamOverSand();
  const double sat = kLoam.theta_sat;
  const auto& a = r.LiquidSaturationTable[1];
  const auto& b = r.LiquidSaturationSlopeTable[1];
  const double dry_shift = std::fabs(r.FreezingShiftTable[1][0]);
  struct Case {
    const char* what;
    double t_degC;
    double theta;
    double fraction;
    double slope;
  };
  const Case cases[] = {
      {"above 0 degC", 0.1, sat, 1, 0},
      {"at 0 degC", 0.0, sat, 1, 0},
      {"at a table step", -0.5, sat, a[50], b[50]},
      {"between table steps", -0.505, sat, 0.5 * (a[50] + a[51]), 0.5 * (b[50] + b[51])},
      {"at the freeze limit", -10.0, sat, 0, b[1000]},
      {"below the freeze limit", -10.01, sat, 0, 0},
      {"dry, shifted above 0 degC", -0.5 * dry_shift, kLoam.theta_res, 1, 0},
      {"above saturation, shifted like saturation", -0.5, 0.5, a[50], b[50]},
  };
  for (const Case& c : cases) {
    // The case goes to layer 1; layer 2 holds a different soil to catch layer mix-ups.
    const std::vector<double> t = {0, c.t_degC, -20};
    const std::vector<double> theta = {0, c.theta, kSand.theta_sat};
    std::vector<double> fraction(3, -1), slope(3, -1);
    r.LiquidFraction(fraction, t, theta);
    r.LiquidSaturationSlope(slope, t, theta);
    EXPECT_NEAR(fraction[1], c.fraction, 1e-12) << c.what;
    EXPECT_NEAR(slope[1], c.slope, 1e-12 * c.slope) << c.what;
    EXPECT_EQ(fraction[0], -1) << c.what;  // index 0 is not written
    EXPECT_EQ(fraction[2], 0) << c.what;
  }
  EXPECT_GT(b[1000], 0.0);
  // A dry layer holds more liquid water than a saturated one at the same temperature.
  std::vector<double> out(3);
  r.LiquidFraction(out, std::vector<double>{0, -2, -2}, std::vector<double>{0, kLoam.theta_res, sat});
  EXPECT_GT(out[1], r.LiquidSaturationTable[1][200]);
  // Without temperatures nothing is written.
  std::vector<double> untouched(3, -1);
  r.LiquidFraction(untouched, {}, std::vector<double>{0, sat, sat});
  EXPECT_EQ(untouched, std::vector<double>(3, -1));
}

TEST(SoilFrozenTables, HeatCapacityUsesTheIceTermOfTheTemperature) {
  const SoilTypeRecord r = LoamOverSand();
  const double b = 2, c = 4.2, d = 2.1, e = 1.0;
  struct Case {
    double t_degC;
    double ice;
  };
  const Case cases[] = {{5, d}, {0, d}, {-10, (d + e) / 2}, {-20, e}, {-25, e}, {-5, 0.25 * e + 0.75 * d}};
  for (const Case& k : cases) {
    const std::vector<double> t = {0, k.t_degC, k.t_degC};
    const std::vector<double> liquid = {0, 0.25, 1.0};
    const std::vector<double> extra = {0, 7, 0};
    const std::vector<double> water = {0, 0.3, 0.1};
    std::vector<double> out(3);
    r.HeatCapacity(t, out, liquid, extra, water, b, c, d, e);
    EXPECT_NEAR(out[1], 0.3 * b * (0.25 * c + 0.75 * k.ice) + 1500 * 800 + 7, 1e-9) << k.t_degC;
    EXPECT_NEAR(out[2], 0.1 * b * c + 1600 * 900, 1e-9) << k.t_degC;
  }
}

TEST(SoilTypeRecordThreads, ParallelLookupsGiveTheSerialResults) {
  const SoilTypeRecord r = FrozenLoamOverSand();
  const int count = 20000;
  std::vector<double> serial(count * 4), parallel(count * 4);
  auto fill = [&](std::vector<double>& out, int i) {
    const double theta = 0.05 + 0.4 * i / count;
    const double h = std::pow(10.0, -4 + 6.5 * i / count);
    const int layer = 1 + i % 2;
    out[i * 4] = r.SuctionFromTheta(layer, theta);
    out[i * 4 + 1] = r.RelConductivityFromTheta(layer, theta, 0.4);
    out[i * 4 + 2] = r.ThetaFromSuction(layer, h);
    double fraction[3];
    const double t[3] = {0, -10.0 * i / count, -10.0 * i / count};
    const double th[3] = {0, theta, theta};
    r.LiquidFraction(fraction, t, th);
    out[i * 4 + 3] = fraction[layer];
  };
  for (int i = 0; i < count; ++i) fill(serial, i);
#pragma omp parallel for schedule(dynamic, 64) num_threads(4)
  for (int i = 0; i < count; ++i) fill(parallel, i);
  EXPECT_EQ(serial, parallel);
}

}  // namespace

}  // namespace soil_type_record_test
