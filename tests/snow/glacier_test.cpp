// Glacier records of the dynamic glacier model: volume-area scaling against the independent
// computation of tests/fixtures/snow/glacier/make_reference.py (Chen and Ohmura 1990, Bahr et al.
// 1997), elevation bands, the band-wise change of the glacierized fractions, and the list.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "snow/glacier.h"
#include "snow/glacier_list.h"

namespace glacier_test {

namespace {

const std::filesystem::path kReference =
    std::filesystem::path(FLUMO_FIXTURES) / "snow" / "glacier" / "volume_area.txt";

TEST(Glacier, VolumeAreaScalingFollowsThePublishedRelation) {
  std::ifstream in(kReference);
  ASSERT_TRUE(in) << kReference;
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double area = 0, volume = 0, back = 0, chen = 0;
    fields >> area >> volume >> back >> chen;
    Glacier g(1, 3, 0, 1, 28.5, 1.36, 0, area, 100);
    g.VolumeFromArea();
    EXPECT_NEAR(g.volume, volume, 1e-9 * volume) << area;
    // The model's rounded exponent stays within 2% of Chen and Ohmura's 1.357 over these sizes.
    EXPECT_NEAR(g.volume / chen, 1, 0.02) << area;
    g.area = 0;
    g.AreaFromVolume();
    EXPECT_NEAR(g.area, back, 1e-9 * back) << area;
    ++rows;
  }
  EXPECT_EQ(rows, 7);
  Glacier one(1, 3, 0, 1, 28.5, 1.36, 0, 1.0, 100);
  one.VolumeFromArea();
  EXPECT_DOUBLE_EQ(one.volume, 28.5) << "1 km2 holds 28.5 * 10^6 m3";
}

TEST(Glacier, FloorsOfAreaAndVolume) {
  const struct {
    double area, volume;
    double expect_area, expect_volume;
    bool from_area;
  } cases[] = {
      {0, 0, 0.01, 28.5 * std::pow(0.01, 1.36), true},    // a glacier of area 0 gets 0.01 km2
      {0.005, 0, 0.01, 28.5 * std::pow(0.01, 1.36), true},
      {0, -3, std::pow(0.0543 / 28.5, 1 / 1.36), 0.0543, false},  // a vanished glacier
      {0, 0.0543, std::pow(0.0543 / 28.5, 1 / 1.36), 0.0543, false},
  };
  for (const auto& c : cases) {
    Glacier g(1, 1, 0, 1, 28.5, 1.36, c.volume, c.area, 100);
    if (c.from_area) {
      g.VolumeFromArea();
    } else {
      g.AreaFromVolume();
    }
    EXPECT_NEAR(g.area, c.expect_area, 1e-12) << c.area << " " << c.volume;
    EXPECT_NEAR(g.volume, c.expect_volume, 1e-12) << c.area << " " << c.volume;
  }
  EXPECT_NEAR(std::pow(0.0543 / 28.5, 1 / 1.36), 0.01, 1e-4) << "the vanished glacier keeps about 0.01 km2";
  Glacier old(1, 1, 0, 1, 28.5, 1.36, 0.01, 5, 100);
  old.OldAreaFromOldVolume();
  EXPECT_EQ(old.oldVolume, 0.0543);
  EXPECT_NEAR(old.oldArea, 0.01, 1e-4);
}

TEST(Glacier, CellsToChangeCountsWholeCells) {
  Glacier g(1, 1, 0, 1, 28.5, 1.36, 0, 0.5, 100);  // 100 m cells: 0.01 km2 each
  g.area = 0.47;
  g.ComputeCellsToChange();
  EXPECT_NEAR(g.cellsToChange, -3, 1e-9);
  EXPECT_EQ(g.rest, 0);
}

// Cells of a glacier in value grids (fractions and codes), assigned to the glacier's bands.
struct BandedGlacier {
  std::deque<double> fractions, codes;
  Glacier g;
  BandedGlacier(int bands, int extra_weight, std::initializer_list<std::pair<double, double>> cells)
      : g(7, bands, extra_weight, 1, 28.5, 1.36, 0, 0, 100) {
    for (const auto& [fraction, elevation] : cells) g.AddCell(true, fraction, elevation, 100 * 100);
    g.BuildBands();
    std::size_t k = 0;
    for (const auto& [fraction, elevation] : cells) {
      fractions.push_back(fraction);
      codes.push_back(7);
      g.AddCellToBand(fractions[k], codes[k], elevation);
      ++k;
    }
  }
};

TEST(Glacier, BandsSplitTheElevationRangeAndTakeTheirCells) {
  BandedGlacier b(3, 0, {{0.5, 2000}, {0.5, 2300}, {0.5, 2150}, {0.5, 2100}, {0.5, 2200}});
  ASSERT_EQ(b.g.bands.size(), 3u);
  EXPECT_DOUBLE_EQ(b.g.bands[0].lowerElevation, 2000);
  EXPECT_DOUBLE_EQ(b.g.bands[1].lowerElevation, 2100);
  EXPECT_DOUBLE_EQ(b.g.bands[2].upperElevation, 2300);
  EXPECT_EQ(b.g.bands[0].cellCount, 1);
  EXPECT_EQ(b.g.bands[1].cellCount, 2);
  EXPECT_EQ(b.g.bands[2].cellCount, 2) << "the top of the range goes to the last band";
  EXPECT_EQ(b.g.assignedCells, 5);
  EXPECT_NEAR(b.g.area, 5 * 0.5 * 0.01, 1e-12);

  // One cell: all bands of height 0, the cell in band 0.
  BandedGlacier single(3, 0, {{1, 2500}});
  EXPECT_EQ(single.g.bands[0].cellCount, 1);
  EXPECT_EQ(single.g.bands[0].height, 0);
  // No bands: nothing is assigned.
  BandedGlacier none(0, 0, {{1, 2500}, {1, 2600}});
  EXPECT_TRUE(none.g.bands.empty());
  EXPECT_EQ(none.g.assignedCells, 0);
  // Building the bands again replaces them.
  b.g.BuildBands();
  EXPECT_EQ(b.g.bands.size(), 3u);
  EXPECT_EQ(b.g.bands[1].cellCount, 0);
  b.g.ClearBands();
  EXPECT_EQ(b.g.assignedCells, 0);
}

TEST(Glacier, APassChangesTheBandsWeightedTowardsTheLowest) {
  const struct {
    int extra_weight;
    double w;
    double denominator;
    double ratio[3];
  } cases[] = {
      {0, -0.6, 6, {3, 2, 1}},   // bands 0, 1, 2 in the ratio 3 : 2 : 1
      {2, -0.6, 12, {9, 2, 1}},  // extra weight 2: 9 : 2 : 1
      {0, 0.3, 6, {3, 2, 1}},    // growing the same way
  };
  for (const auto& c : cases) {
    BandedGlacier b(3, c.extra_weight, {{0.8, 2000}, {0.8, 2150}, {0.8, 2300}});
    b.g.cellsToChange = c.w;
    EXPECT_EQ(b.g.CountChangeableCells(c.w), 3);
    const double d = b.g.FractionPerIteration();
    EXPECT_DOUBLE_EQ(d, c.w / c.denominator) << c.extra_weight;
    const double unplaced = b.g.ApplyChangePass(d);
    EXPECT_NEAR(unplaced, 0, 1e-12);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.fractions[static_cast<std::size_t>(k)] - 0.8, c.ratio[k] * d, 1e-12) << c.extra_weight << " " << k;
    }
    EXPECT_EQ(b.g.incompleteBandChanges, 0);
  }
}

TEST(Glacier, BandChangesLetCellsLeaveAndFillUp) {
  // Shrinking by more than a cell holds: it leaves the glacier, only its fraction counts as placed.
  {
    BandedGlacier b(1, 0, {{0.1, 2000}, {0.5, 2000}});
    b.g.CountChangeableCells(-1);
    const GlacierBand::Change change = b.g.bands[0].ChangeCells(-0.3);
    EXPECT_EQ(b.fractions[0], 0);
    EXPECT_EQ(b.codes[0], -9999) << "the cell left the glacier";
    // Sweep 1: 0.1 and 0.3 placed; the other 0.2 go to the remaining cell in sweep 2.
    EXPECT_NEAR(b.fractions[1], 0.0, 1e-12);
    EXPECT_NEAR(change.rest, 0, 1e-12);
    EXPECT_FALSE(change.incomplete);
  }
  // Growing beyond 1: the cell stays full and the rest goes to the others.
  {
    BandedGlacier b(1, 0, {{0.9, 2000}, {0.2, 2000}});
    b.g.CountChangeableCells(1);
    const GlacierBand::Change change = b.g.bands[0].ChangeCells(0.3);
    EXPECT_EQ(b.fractions[0], 1);
    EXPECT_NEAR(b.fractions[1], 0.7, 1e-12);
    EXPECT_NEAR(change.rest, 0, 1e-12);
  }
  // Nothing can take the change: a sweep that changes nothing hands it back to the pass, which
  // counts it towards the next one; that is no failure of the band.
  {
    BandedGlacier b(1, 0, {{0.9, 2000}});
    b.g.CountChangeableCells(1);
    const GlacierBand::Change change = b.g.bands[0].ChangeCells(0.5);
    EXPECT_EQ(b.fractions[0], 1);
    EXPECT_NEAR(change.rest, 0.4, 1e-12);
    EXPECT_FALSE(change.incomplete);
  }
  // A full glacier has no changeable cell for growing.
  {
    BandedGlacier b(2, 0, {{1, 2000}, {1, 2100}});
    EXPECT_EQ(b.g.CountChangeableCells(0.5), 0);
    EXPECT_EQ(b.g.CountChangeableCells(0), 0);
  }
}

TEST(GlacierList, CodesMapToTheirIndexInTheOrderFound) {
  GlacierList list;
  list.Append(Glacier(12, 1, 0, 3, 28.5, 1.36, 0, 0, 100));
  list.Append(Glacier(4, 1, 0, 3, 28.5, 1.36, 0, 0, 100));
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list[1].code, 4);
  ASSERT_NE(list.Find(4), nullptr);
  EXPECT_EQ(list.Find(4), &list[1]);
  EXPECT_EQ(list.Find(5), nullptr);
  EXPECT_EQ(list.LargestCode(), 12);
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
  EXPECT_FALSE(list.Contains(12));
}

}  // namespace

}  // namespace glacier_test
