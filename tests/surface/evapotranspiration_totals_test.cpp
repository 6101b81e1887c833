// Snow evaporation and the real evapotranspiration totals of evapotranspiration: the drawing of the
// potentials from the snow pack (by hand), the energy-balance snow methods, the glacier snow
// storage, and the cell totals with their glacier-weighted tables.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/log_capture.h"
#include "surface/evapotranspiration_model.h"
#include "temp_dir.h"

namespace evapotranspiration_totals_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

TEST(SnowEvaporation, PotentialsAreDrawnFromThePackByHand) {
  const struct {
    const char* what;
    double snow, transpiration, soil;              // mm before
    bool present;                                  // the layer has land use
    double evaporation, snow_after, tr_after, soil_after;  // mm
  } cases[] = {
      {"pack smaller than the demand", 2, 1.5, 1, true, 2, 0, 0, 0.5},
      {"no snow", 0, 1.5, 1, true, 0, 0, 1.5, 1},
      {"pack larger than the demand", 5, 1.5, 1, true, 2.5, 2.5, 0, 0},
      {"absent layer keeps its potential", 2, 1.5, 1, false, 1, 1, 1.5, 0},
  };
  for (const auto& c : cases) {
    LayerPotential layer{c.transpiration, c.present};
    double soil = c.soil;
    double snow = c.snow;
    EXPECT_DOUBLE_EQ(DrawPotentialsFromSnow(std::span<LayerPotential>(&layer, 1), soil, snow), c.evaporation)
        << c.what;
    EXPECT_DOUBLE_EQ(snow, c.snow_after) << c.what;
    EXPECT_DOUBLE_EQ(layer.potential_mm, c.tr_after) << c.what;
    EXPECT_DOUBLE_EQ(soil, c.soil_after) << c.what;
  }
  EXPECT_TRUE(SnowMethodEvaporatesItself(6));
  EXPECT_FALSE(SnowMethodEvaporatesItself(1));
}

class EvapotranspirationTotals : public ::testing::Test {
 protected:
  Matrix& Input(const std::string& name, double value) {
    Matrix& m = grids_[name];
    m = Matrix(1, 3, 4);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) m[i][j] = world_.zone_grid[i][j] == N ? N : value;
    world_.Publish(world_.store.FirstFreeIndex(), name, name + ".asc", &m);
    return m;
  }
  // Wendling, daily; real transpiration and real evaporation tables of every step.
  std::unique_ptr<verdunstungsmodellklasse> Make() {
    Input("temperature", 5);
    Input("[elevation_model]", 500);
    Input("landuse1", 1);
    Input("albedo", 0.2);
    Input("sunshine_duration", 0.5);
    const std::string d = dir_.string() + "/";
    const std::string text =
        "[evapotranspiration]\n1\n1440\n3\n1 1 1 1 1 1 1 1 1 1 1 1\n0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 "
        "0.2\n0.6\netp.asc\n0\netp.tab 0\netr.asc\n0\n" +
        d + "etr.tab 2001\nevap.asc\n0\nevap.tab 0\nevar.asc\n0\n" + d +
        "evar.tab 2001\nevs.asc\n0\n" + d +
        "evs.tab 2001\neip.asc\n0\neip.tab 0\nrgex.tab 0\n0.23 0.5 0.27 0.0\n0.072 -0.808 1.749 -0.239\n0.7 "
        "0.05\n1000\n5 6 7 8 9 10 10 10 9 8 6 5\n0.5 0.0\n";
    const std::string path = (dir_ / "control.ini").string();
    std::ofstream(path) << text;
    int code = -1;
    auto et = std::make_unique<verdunstungsmodellklasse>(code, capture_.log.get(), &world_.registry, 200,
                                                         "evapotranspiration", path, &world_.store, world_.settings,
                                                         0, nullptr);
    EXPECT_EQ(code, 0) << capture_.Text();
    return et;
  }
  // Zone values (3, 5, 7) of the last row of a table.
  std::vector<double> LastRow(const std::string& table) const {
    std::istringstream in(ReadFile(dir_ / table));
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    std::istringstream fields(last);
    std::vector<double> values;
    double v = 0;
    for (int k = 0; k < 4; ++k) fields >> v;
    while (fields >> v) values.push_back(v);
    return values;
  }

  std::filesystem::path dir_ =
      TestDir(std::string("et_totals_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  LogCapture capture_;
  ComponentWorld world_;
  std::map<std::string, Matrix> grids_;
};

TEST_F(EvapotranspirationTotals, SnowEvaporationDrawsOnTheSnowModelsStorage) {
  auto et = Make();
  Matrix snow(1, 3, 4);
  snow[1][1] = 2;
  snow[1][2] = 0;
  et->SetSnowStorage(&snow);
  et->SetSnowMethod(1);
  et->EtpGrids[1][1][1] = et->EtpGrids[1][1][2] = 1.5;
  et->PotentialEvaporation[1][1] = et->PotentialEvaporation[1][2] = 1;
  et->RunSnowEvaporation(24, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(et->SnowEvaporation[1][1], 2);
  EXPECT_DOUBLE_EQ(et->EtpGrids[1][1][1], 0);
  EXPECT_DOUBLE_EQ(et->PotentialEvaporation[1][1], 0.5);
  EXPECT_DOUBLE_EQ(snow[1][1], 0);
  EXPECT_DOUBLE_EQ(et->SnowEvaporation[1][2], 0) << "no snow";
  EXPECT_DOUBLE_EQ(et->EtpGrids[1][1][2], 1.5);
  EXPECT_TRUE(capture_.Text().find("    snow_evaporation 1.1.2021 24. h (time of meteo data)") != std::string::npos);

  // An energy-balance method with snow on the ground: the potentials go, the pack computes its own.
  snow[1][1] = 3;
  et->SetSnowMethod(6);
  et->SnowEvaporation[1][1] = 0.7;
  et->EtpGrids[1][1][1] = 1.5;
  et->PotentialEvaporation[1][1] = 1;
  et->RunSnowEvaporation(24, 2, 1, 2021);
  EXPECT_EQ(et->EtpGrids[1][1][1], 0);
  EXPECT_EQ(et->PotentialEvaporation[1][1], 0);
  EXPECT_EQ(snow[1][1], 3);
  EXPECT_EQ(et->SnowEvaporation[1][1], 0.7) << "left to the snow model";
  et->Release();
}

TEST_F(EvapotranspirationTotals, GlacierSnowPaysTheFullPotentialsOfAGlacierizedCell) {
  Matrix& glacier = Input("GlacierizedCells", 0);
  glacier[1][1] = 1;
  Input("SnowEvaporation_onGlacier", 0);
  Input("TotalSnowStorage_onGlacier", 10);
  Matrix& glacier_snow = Input("SolidSnowStorage_onGlacier", 10);
  auto et = Make();
  Matrix snow(1, 3, 4);
  snow[1][1] = 5;
  et->SetSnowStorage(&snow);
  et->SetSnowMethod(1);
  et->EtpGrids[1][1][1] = 1.5;
  et->PotentialEvaporation[1][1] = 1;
  et->RunSnowEvaporation(24, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(grids_["SnowEvaporation_onGlacier"][1][1], 2.5);
  EXPECT_DOUBLE_EQ(glacier_snow[1][1], 7.5);
  EXPECT_EQ(et->EtpGrids[1][1][1], 1.5) << "the cell's potentials stay";
  EXPECT_EQ(et->PotentialEvaporation[1][1], 1);
  EXPECT_EQ(snow[1][1], 5) << "no part of the cell is free of glacier";
  et->Release();
}

TEST_F(EvapotranspirationTotals, CellTotalsAndTheirGlacierWeightedTables) {
  Matrix& glacier = Input("GlacierizedCells", 0);
  glacier[2][3] = 0.25;  // zone 5 with (2, 4) and (3, 1)
  auto et = Make();
  Matrix& interception = Input("interception_evaporation0", 0.4);
  et->BeginRealEvaporation(24, 1, 1, 2021);
  for (long i = 1; i <= 3; ++i) {
    for (long j = 1; j <= 4; ++j) {
      if (world_.zone_grid[i][j] == N) continue;
      et->EtrGrids[1][i][j] = 1;
      et->RealEvaporation[i][j] = 0.5;
      et->SnowEvaporation[i][j] = 0.1;
    }
  }
  interception[2][3] = 0.2;
  et->FinishRealEvaporation(24, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(et->EtrGrids[0][1][1], 0.4 + 0.1 + 0.5 + 1);
  EXPECT_DOUBLE_EQ(et->EtrGrids[0][2][3], 0.2 + 0.1 + 0.5 + 1) << "the grid is not weighted";
  EXPECT_TRUE(capture_.Text().find("real evapotranspir. 1.1.2021 24. h") != std::string::npos);
  et->Release();
  // Zone 5: the layer's 1 with weight 0.75 and 0 with weight 0.25 in one cell, 1 in the others.
  EXPECT_NEAR(LastRow("etr_Layer_1.tab")[1], 2.75 / 3, 1e-5);
  EXPECT_NEAR(LastRow("evar.tab")[1], 0.5 * 2.75 / 3, 1e-5);
  // The total: 1.8 * 0.75 + 0.25 * 0.1 (the snow evaporation of the glacier part) with weight 1.
  EXPECT_NEAR(LastRow("etr.tab")[1], (1.8 * 0.75 + 0.025 + 2 * 2) / 3, 1e-5);
  EXPECT_NEAR(LastRow("etr.tab")[2], 2, 1e-5);
}

TEST_F(EvapotranspirationTotals, WithoutInterceptionTheTotalStillHoldsSoilAndTranspiration) {
  auto et = Make();
  et->BeginRealEvaporation(24, 1, 1, 2021);
  et->EtrGrids[1][1][1] = 1;
  et->RealEvaporation[1][1] = 0.5;
  et->SnowEvaporation[1][1] = 0.1;
  et->FinishRealEvaporation(24, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(et->EtrGrids[0][1][1], 1.6);
  et->Release();
}

// A demand taken from a relative soil store: the whole demand from 60 % filling on, linearly less
// below it, never more than the store holds, nothing from a store without capacity.
TEST(SoilStore, DemandTakenFromTheStore) {
  const struct {
    const char* what;
    double demand, filling, store, capacity;  // mm, 0..1, 0..1, mm
    double taken, store_after;
  } cases[] = {
      {"full demand above 60 %", 2, 0.8, 0.8, 100, 2, 0.78},
      {"reduced below 60 %", 2, 0.3, 0.3, 100, 1, 0.29},
      {"at most what the store holds", 5, 0.8, 0.01, 100, 1, 0},
      {"no capacity", 2, 1, 0.5, 0, 0, 0.5},
      {"no demand", 0, 0.8, 0.8, 100, 0, 0.8},
      {"an empty store gives nothing", 2, 0, 0, 100, 0, 0},
  };
  for (const auto& c : cases) {
    double store = c.store;
    EXPECT_NEAR(TakeFromSoilStore(c.demand, c.filling, store, c.capacity), c.taken, 1e-12) << c.what;
    EXPECT_NEAR(store, c.store_after, 1e-12) << c.what;
  }
}

// The real evapotranspiration of its own from the soil store: code 33 without the store's grids;
// each cell's layers transpire from the store and then the soil evaporates from it; a cell whose
// store has no capacity evaporates nothing (and no NaN); the totals include snow evaporation.
TEST_F(EvapotranspirationTotals, SoilStoreEvapotranspiration) {
  auto et = Make();
  try {
    et->LinkSoilStorage();
    FAIL() << "no soil store";
  } catch (int code) {
    EXPECT_EQ(code, 33);
  }
  Matrix& store = Input("soil_storage", 0.3);
  Matrix& capacity = Input("available_soil_moisture", 100);
  capacity[1][2] = 0;
  et->LinkSoilStorage();
  et->EtpGrids[1][1][1] = et->EtpGrids[1][1][2] = 2;
  et->PotentialEvaporation[1][1] = et->PotentialEvaporation[1][2] = 1;
  et->SnowEvaporation[1][1] = 0.25;
  et->RunRealEvaporation(24, 10, 7, 2021);
  EXPECT_NEAR(et->EtrGrids[1][1][1], 1.0, 1e-12) << "2 mm at half the full filling";
  EXPECT_NEAR(et->RealEvaporation[1][1], 0.5, 1e-12);
  EXPECT_NEAR(store[1][1], 0.3 - 0.015, 1e-12);
  EXPECT_NEAR(et->EtrGrids[0][1][1], 1.0 + 0.5 + 0.25, 1e-12);
  EXPECT_EQ(et->EtrGrids[1][1][2], 0.0);
  EXPECT_EQ(et->RealEvaporation[1][2], 0.0);
  EXPECT_EQ(store[1][2], 0.3);
  EXPECT_EQ(et->EtrGrids[0][1][4], N) << "outside the domain";
}

}  // namespace

}  // namespace evapotranspiration_totals_test
