// Snow slides: the maximum deposition, the elevation order, and the slide pass on small fields
// (zone boundaries, capacity, travel in elevation order, glacier packs, mass conservation).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "snow/snow_slides.h"

namespace snow_slides_test {

namespace {

constexpr double N = -9999;

using Rows = std::vector<std::vector<double>>;

// A field of nrows x ncols cells with every grid of the slide pass; zones, elevations and the
// cell values come as rows.
struct Field {
  long nrows, ncols;
  std::deque<Matrix> grids;
  RowBounds bounds;
  snow::SlideGrids g;
  Matrix *zones, *elevation, *slope, *capacity, *order_row, *order_col, *solid, *liquid, *total;
  Matrix *glacier_fraction = nullptr, *glacier_solid = nullptr, *glacier_liquid = nullptr, *glacier_total = nullptr;
  Matrix* shares[4];

  Field(const Rows& zone_rows, const Rows& elevation_rows)
      : nrows(static_cast<long>(zone_rows.size())), ncols(static_cast<long>(zone_rows[0].size())) {
    std::vector<int> first(1, 0), last(1, -1);
    for (long i = 1; i <= nrows; ++i) {
      first.push_back(1);
      last.push_back(static_cast<int>(ncols));
    }
    bounds = RowBounds{first, last};
    zones = Grid(zone_rows);
    elevation = Grid(elevation_rows);
    slope = Grid(40);
    capacity = Grid(1000);
    order_row = Grid(0);
    order_col = Grid(0);
    solid = Grid(0);
    liquid = Grid(0);
    total = Grid(0);
    for (Matrix*& s : shares) s = Grid(0);
    snow::BuildElevationOrder(*zones, *elevation, nrows, ncols, N, *order_row, *order_col);
    g.nrows = nrows;
    g.ncols = ncols;
    g.nodata = N;
    g.zones = zones;
    g.bounds = &bounds;
    g.slope = slope;
    for (int k = 0; k < 4; ++k) g.shares[k] = shares[k];
    g.max_deposition = capacity;
    g.order_row = order_row;
    g.order_col = order_col;
    g.input_mass = Grid(0);
    g.mobile_mass = Grid(0);
    g.deposition = Grid(0);
    g.pack = {solid, liquid, total};
  }
  Matrix* Grid(double value) {
    Matrix& m = grids.emplace_back(1, nrows, ncols);
    m.Fill(value);
    return &m;
  }
  Matrix* Grid(const Rows& rows) {
    Matrix* m = Grid(0);
    for (long i = 1; i <= nrows; ++i)
      for (long j = 1; j <= ncols; ++j) (*m)[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return m;
  }
  void WithGlacier() {
    glacier_fraction = Grid(0);
    glacier_solid = Grid(0);
    glacier_liquid = Grid(0);
    glacier_total = Grid(0);
    g.glacier_fraction = glacier_fraction;
    g.glacier_pack = {glacier_solid, glacier_liquid, glacier_total};
  }
  void Snow(long i, long j, double s, double l) {
    (*solid)[i][j] = s;
    (*liquid)[i][j] = l;
    (*total)[i][j] = s + l;
  }
  // Snow of the domain, each pack weighted with its share of the cell, mm summed over cells.
  double DomainSnow() const {
    double sum = 0;
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) {
        if ((*zones)[i][j] == N) continue;
        const double w = glacier_fraction ? std::fmin(1, std::fmax(0, (*glacier_fraction)[i][j])) : 0;
        sum += (*total)[i][j] * (1 - w) + (glacier_total ? (*glacier_total)[i][j] * w : 0);
      }
    }
    return sum;
  }
};

enum Direction { kNorth, kWest, kEast, kSouth };

TEST(SnowSlides, MaxDepositionFallsWithTheSlope) {
  const struct {
    double slope, max_slope, factor, expected;
  } cases[] = {
      {0, 30, 2, 2},    // flat ground takes the full factor
      {30, 30, 2, 0},   // at the limit nothing
      {45, 30, 2, -1},  // steeper: negative, not clipped
      {10, 0, 2, 0},    // a limit of 0 degrees: no deposition anywhere, no division by zero
      {0, 0, 2, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(snow::MaxDepositionAt(c.slope, c.max_slope, c.factor), c.expected) << c.slope << " " << c.max_slope;
  }
}

TEST(SnowSlides, ElevationOrderIsStableAndSkipsCellsOutsideTheDomain) {
  Field f({{1, 1, 1}, {N, 1, 1}}, {{5, 3, 3}, {9, 1, 3}});
  // By rising elevation: (2,2) 1 m, then the three cells of 3 m in row-major order, then (1,1).
  const double rows[2][3] = {{2, 1, 1}, {N, 2, 1}};
  const double cols[2][3] = {{2, 2, 3}, {N, 3, 1}};
  for (long i = 1; i <= 2; ++i) {
    for (long j = 1; j <= 3; ++j) {
      EXPECT_EQ((*f.order_row)[i][j], rows[i - 1][j - 1]) << i << " " << j;
      EXPECT_EQ((*f.order_col)[i][j], cols[i - 1][j - 1]) << i << " " << j;
    }
  }
}

TEST(SnowSlides, SnowMovesToNeighboursOfItsZoneInElevationOrder) {
  const struct {
    const char* name;
    Rows zones, elevation;
    double slope;                   // of the sliding cell (1,2)
    std::vector<Direction> shares;  // of (1,2), each 1
    double capacity_13;             // max_deposition of (1,3)
    std::vector<double> totals, input, mobile, deposition;
  } cases[] = {
      // East lies in another zone: all goes west, and only the west share counts.
      {"zone boundary", {{1, 1, 2}}, {{1, 3, 2}}, 40, {kWest, kEast}, 1000, {50, 50, 0}, {0, 50, 0}, {0, 0, 0},
       {50, 0, 0}},
      // Nowhere to go: the mobilised snow rests in the cell and returns to its pack.
      {"no neighbour", {{N, 1, 2}}, {{1, 3, 2}}, 40, {kWest, kEast, kNorth}, 1000, {0, 100, 0}, {N, 50, 0},
       {N, 50, 0}, {N, 0, 0}},
      // A slope at the limit slides, one below it does not.
      {"slope at limit", {{1, 1, 1}}, {{1, 3, 2}}, 30, {kWest}, 1000, {50, 50, 0}, {0, 50, 0}, {0, 0, 0},
       {50, 0, 0}},
      {"slope below limit", {{1, 1, 1}}, {{1, 3, 2}}, 29.99, {kWest}, 1000, {0, 100, 0}, {0, 0, 0}, {0, 0, 0},
       {0, 0, 0}},
      // Half west, half east.
      {"two shares", {{1, 1, 1}}, {{1, 3, 2}}, 40, {kWest, kEast}, 1000, {25, 50, 25}, {0, 50, 0}, {0, 0, 0},
       {25, 0, 25}},
      // (1,3) takes nothing and comes later in the order: the snow travels on to (1,4).
      {"travels on", {{1, 1, 1, 1}}, {{4, 1, 2, 3}}, 40, {kEast}, 0, {0, 50, 0, 50}, {0, 50, 0, 0}, {0, 0, 0, 0},
       {0, 0, 0, 50}},
      // (1,3) takes 10 but comes earlier in the order: the rest stays there as mobile mass.
      {"rests when passed", {{1, 1, 1}}, {{1, 3, 2}}, 40, {kEast}, 10, {0, 50, 50}, {0, 50, 0}, {0, 0, 40},
       {0, 0, 10}},
      // A negative capacity (slope above the deposition limit) takes nothing and draws nothing.
      {"negative capacity", {{1, 1, 1}}, {{1, 3, 2}}, 40, {kEast}, -5, {0, 50, 50}, {0, 50, 0}, {0, 0, 50},
       {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Field f(c.zones, c.elevation);
    f.Snow(1, 2, 80, 20);
    (*f.slope)[1][2] = c.slope;
    for (Direction d : c.shares) (*f.shares[d])[1][2] = 1;
    (*f.capacity)[1][3] = c.capacity_13;
    // (1,3) hands what it passes on eastwards; in one row it has no other neighbour.
    (*f.shares[kEast])[1][3] = 1;
    const double before = f.DomainSnow();
    snow::SlideSnow(f.g, 30, 0.5);
    for (long j = 1; j <= f.ncols; ++j) {
      const auto k = static_cast<std::size_t>(j - 1);
      EXPECT_DOUBLE_EQ((*f.total)[1][j], c.totals[k]) << c.name << " total " << j;
      EXPECT_DOUBLE_EQ((*f.g.input_mass)[1][j], c.input[k]) << c.name << " input " << j;
      EXPECT_DOUBLE_EQ((*f.g.mobile_mass)[1][j], c.mobile[k]) << c.name << " mobile " << j;
      EXPECT_DOUBLE_EQ((*f.g.deposition)[1][j], c.deposition[k]) << c.name << " deposition " << j;
    }
    EXPECT_NEAR(f.DomainSnow(), before, 1e-12) << c.name;
  }
}

TEST(SnowSlides, LiquidAndSolidKeepTheirRatio) {
  Field f({{1, 1}}, {{1, 2}});
  f.Snow(1, 2, 80, 20);
  f.Snow(1, 1, 30, 10);
  (*f.shares[kWest])[1][2] = 1;
  snow::SlideSnow(f.g, 30, 0.5);
  EXPECT_DOUBLE_EQ((*f.solid)[1][2], 40);
  EXPECT_DOUBLE_EQ((*f.liquid)[1][2], 10);
  // (1,1) held 40 mm with a quarter liquid and gains 50: 90 mm, still a quarter liquid.
  EXPECT_DOUBLE_EQ((*f.total)[1][1], 90);
  EXPECT_DOUBLE_EQ((*f.liquid)[1][1], 22.5);
  EXPECT_DOUBLE_EQ((*f.solid)[1][1], 67.5);
}

TEST(SnowSlides, GlacierizedCellsSlideAndTakeSnowOnTheirGlacierPack) {
  Field f({{1, 1, 1}}, {{1, 3, 2}});
  f.WithGlacier();
  // (1,2) fully glacierized: only its glacier pack slides; (1,1) fully, (1,3) half glacierized.
  (*f.glacier_fraction)[1][1] = 1;
  (*f.glacier_fraction)[1][2] = 1;
  (*f.glacier_fraction)[1][3] = 0.5;
  f.Snow(1, 2, 100, 0);
  (*f.glacier_solid)[1][2] = 80;
  (*f.glacier_total)[1][2] = 80;
  (*f.shares[kWest])[1][2] = 1;
  (*f.shares[kEast])[1][2] = 1;
  const double before = f.DomainSnow();
  snow::SlideSnow(f.g, 30, 0.5);
  EXPECT_DOUBLE_EQ((*f.g.input_mass)[1][2], 40);
  EXPECT_DOUBLE_EQ((*f.total)[1][2], 100) << "the pack beside the glacier of a full glacier cell stays";
  EXPECT_DOUBLE_EQ((*f.glacier_total)[1][2], 40);
  EXPECT_DOUBLE_EQ((*f.glacier_total)[1][1], 20);
  EXPECT_DOUBLE_EQ((*f.total)[1][1], 0) << "a full glacier cell takes slides on its glacier only";
  EXPECT_DOUBLE_EQ((*f.glacier_total)[1][3], 20);
  EXPECT_DOUBLE_EQ((*f.total)[1][3], 20) << "a half glacier cell takes them on both packs";
  EXPECT_NEAR(f.DomainSnow(), before, 1e-12);
}

TEST(SnowSlides, DomainSnowIsConservedOnARuggedField) {
  // Three zones, mixed slopes, shares and capacities (some negative), partly glacierized cells.
  const Rows zones = {{1, 1, 1, 2, 2, N}, {1, 1, 2, 2, 2, 2}, {N, 3, 3, 2, 2, 2}, {3, 3, 3, 3, N, 2},
                      {3, 3, N, 3, 3, 3}};
  Rows elevation = zones;
  Field* field = nullptr;
  unsigned state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 10000) / 10000.0;
  };
  for (auto& row : elevation)
    for (double& e : row) e = std::floor(next() * 6) * 100;  // many equal elevations
  Field f(zones, elevation);
  field = &f;
  f.WithGlacier();
  for (long i = 1; i <= f.nrows; ++i) {
    for (long j = 1; j <= f.ncols; ++j) {
      f.Snow(i, j, 200 * next(), next() < 0.5 ? 0 : 20 * next());
      (*f.slope)[i][j] = 60 * next();
      (*f.capacity)[i][j] = 60 * next() - 20;
      for (Matrix* s : f.shares) (*s)[i][j] = next() < 0.3 ? 0 : next();
      const double w = next();
      (*f.glacier_fraction)[i][j] = w < 0.5 ? 0 : (w < 0.75 ? w : 1);
      (*f.glacier_solid)[i][j] = 100 * next();
      (*f.glacier_total)[i][j] = (*f.glacier_solid)[i][j];
    }
  }
  const double before = field->DomainSnow();
  for (int step = 0; step < 5; ++step) snow::SlideSnow(f.g, 25, 0.4);
  EXPECT_NEAR(f.DomainSnow(), before, 1e-9 * before);
  double moved = 0;
  for (long i = 1; i <= f.nrows; ++i) {
    for (long j = 1; j <= f.ncols; ++j) {
      if (zones[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] == N) {
        EXPECT_EQ((*f.g.input_mass)[i][j], N);
        continue;
      }
      EXPECT_GE((*f.total)[i][j], 0) << i << " " << j;
      EXPECT_GE((*f.glacier_total)[i][j], 0) << i << " " << j;
      EXPECT_NEAR((*f.solid)[i][j] + (*f.liquid)[i][j], (*f.total)[i][j], 1e-9);
      moved += (*f.g.input_mass)[i][j];
    }
  }
  EXPECT_GT(moved, 0) << "the field is steep enough to slide";
}

}  // namespace

}  // namespace snow_slides_test
