// The interception bucket of one layer and of the layers of a cell against steps computed by hand,
// the water balance of a cell over many steps, and the glacierized cell.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "surface/interception_bucket.h"

namespace interception_bucket_test {

namespace {

TEST(InterceptionBucket, OneLayerAgainstHandComputedSteps) {
  const struct {
    const char* what;
    int method;
    double water, coverage, capacity, transpiration, interception, storage;  // inputs, mm and fractions
    double throughfall, storage_after, evaporation, transpiration_after;     // expected, mm
  } cases[] = {
      // 2 through the gaps, 8 caught and spilled at once: nothing evaporates.
      {"capacity 0", 1, 10, 0.8, 0, 2, 2, 0, 10, 0, 0, 2},
      // What the bucket held spills with the new water.
      {"capacity 0 with water left", 1, 10, 0.8, 0, 2, 2, 3, 13, 0, 0, 2},
      // Nothing caught; the bucket only loses its 1 mm demand.
      {"coverage 0", 1, 10, 0, 5, 1, 9, 3, 10, 2, 1, 0},
      // 2 through, 1 + 2 held; a demand of 4 empties it: E = 3.
      {"demand above the storage", 1, 4, 0.5, 5, 4, 0, 1, 2, 0, 3, 1},
      // 5 through, 1 + 5 held, 4 spill, 0.5 evaporates from the 2 left.
      {"overflow then evaporation", 1, 10, 0.5, 2, 0.5, 9, 1, 9, 1.5, 0.5, 0},
      {"method 11 as 1", 11, 10, 0.5, 2, 0.5, 9, 1, 9, 1.5, 0.5, 0},
      // Demand of the interception potential 3 from 4 held; the transpiration loses min(1, 3).
      {"method 2 never below 0", 2, 4, 1, 5, 1, 3, 0, 0, 1, 3, 0},
      {"method 12 cuts by E", 12, 4, 1, 5, 5, 2, 0, 0, 2, 2, 3},
      // Any other method fills and spills but evaporates nothing.
      {"method 5", 5, 4, 1, 5, 2, 2, 0, 0, 4, 0, 2},
  };
  for (const auto& c : cases) {
    InterceptionLayer layer;
    layer.coverage = c.coverage;
    layer.capacity_mm = c.capacity;
    layer.pot_transpiration = c.transpiration;
    layer.pot_interception = c.interception;
    layer.storage = c.storage;
    const double cut = FillAndEmptyLayer(c.method, c.water, layer);
    EXPECT_DOUBLE_EQ(layer.throughfall, c.throughfall) << c.what;
    EXPECT_DOUBLE_EQ(layer.storage, c.storage_after) << c.what;
    EXPECT_DOUBLE_EQ(layer.evaporation, c.evaporation) << c.what;
    EXPECT_DOUBLE_EQ(layer.pot_transpiration, c.transpiration_after) << c.what;
    EXPECT_DOUBLE_EQ(cut, c.transpiration - c.transpiration_after) << c.what;
    EXPECT_DOUBLE_EQ(layer.pot_interception, c.interception) << c.what << ": the interception potential stays";
  }
}

TEST(InterceptionBucket, WithOneLayerTheTotalsRepeatIt) {
  std::vector<InterceptionLayer> cell(2);
  cell[0].pot_transpiration = 7;  // layer sum plus soil potential: replaced by the layer's
  cell[1].coverage = 0.5;
  cell[1].capacity_mm = 2;
  cell[1].pot_transpiration = 0.5;
  cell[1].storage = 1;
  FillAndEmptyCell(1, 10, cell);
  EXPECT_DOUBLE_EQ(cell[0].throughfall, 9);
  EXPECT_DOUBLE_EQ(cell[0].storage, 1.5);
  EXPECT_DOUBLE_EQ(cell[0].evaporation, 0.5);
  EXPECT_DOUBLE_EQ(cell[0].pot_transpiration, 0);
}

// Three layers; the middle one has no land-use code in the cell.
std::vector<InterceptionLayer> ThreeLayersWithGap() {
  std::vector<InterceptionLayer> cell(4);
  cell[0].pot_transpiration = 4;
  for (int n : {1, 3}) {
    cell[n].coverage = 0.5;
    cell[n].capacity_mm = 1;
    cell[n].pot_transpiration = 0.5;
    cell[n].pot_interception = 0.2;
  }
  cell[2].present = false;
  cell[2].storage = 9;  // left from before: an absent layer holds nothing
  return cell;
}

TEST(InterceptionBucket, AnAbsentLayerPassesItsWaterToTheLayersBelow) {
  std::vector<InterceptionLayer> cell = ThreeLayersWithGap();
  FillAndEmptyCell(1, 6, cell);
  // Top: 3 through, 3 caught, 2 spill: 5 leave, 0.5 of the 1 held evaporates.
  EXPECT_DOUBLE_EQ(cell[1].throughfall, 5);
  EXPECT_DOUBLE_EQ(cell[1].storage, 0.5);
  // Middle: passes the 5 on unchanged.
  EXPECT_DOUBLE_EQ(cell[2].throughfall, 5);
  EXPECT_DOUBLE_EQ(cell[2].storage, 0);
  EXPECT_DOUBLE_EQ(cell[2].evaporation, 0);
  // Lowest: 2.5 through, 2.5 caught, 1.5 spill; the ground gets 4.
  EXPECT_DOUBLE_EQ(cell[3].throughfall, 4);
  EXPECT_DOUBLE_EQ(cell[3].storage, 0.5);
  EXPECT_DOUBLE_EQ(cell[0].throughfall, 4);
  EXPECT_DOUBLE_EQ(cell[0].storage, 1);
  EXPECT_DOUBLE_EQ(cell[0].evaporation, 1);
  EXPECT_DOUBLE_EQ(cell[0].pot_transpiration, 3) << "the cell's potential loses both evaporations";
}

TEST(InterceptionBucket, TheLayersOfACellConserveWater) {
  for (int method : {1, 2, 11, 12}) {
    std::vector<InterceptionLayer> cell = ThreeLayersWithGap();
    cell[2].storage = 0;
    double input = 0, throughfall = 0, evaporation = 0;
    const double start = 0;
    for (int step = 0; step < 50; ++step) {
      // Showers and dry spells of 0 to 4.5 mm with potentials of 0 to 0.6 mm.
      const double water = (step * 7 % 10) * 0.5 * (step % 3 != 0);
      for (int n : {1, 3}) {
        cell[n].pot_transpiration = (step % 4) * 0.2;
        cell[n].pot_interception = (step % 5) * 0.15;
      }
      cell[0].pot_transpiration = 1;
      FillAndEmptyCell(method, water, cell);
      input += water;
      throughfall += cell[0].throughfall;
      evaporation += cell[0].evaporation;
      EXPECT_GE(cell[1].pot_transpiration, 0) << method;
      EXPECT_GE(cell[3].pot_transpiration, 0) << method;
    }
    EXPECT_GT(evaporation, 0) << method;
    EXPECT_NEAR(input, throughfall + evaporation + (cell[0].storage - start), 1e-12) << method;
  }
}

TEST(InterceptionBucket, AFullyGlacierizedCellHoldsAndPassesNothing) {
  std::vector<InterceptionLayer> cell = ThreeLayersWithGap();
  FillAndEmptyCell(1, 6, cell);
  ClearGlacierizedCell(cell);
  for (const InterceptionLayer& layer : cell) {
    EXPECT_EQ(layer.storage, 0);
    EXPECT_EQ(layer.evaporation, 0);
  }
  EXPECT_EQ(cell[0].throughfall, 0);
  EXPECT_EQ(cell[3].throughfall, 4) << "the layers keep their throughfall";
}

}  // namespace

}  // namespace interception_bucket_test
