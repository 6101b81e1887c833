#include "meteo/idw_weight_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "meteo/station_fixture.h"

namespace idw_weight_table_test {

namespace {

constexpr double kMissing = -10000;  // -N-1 for N = 9999
constexpr long kRows = 3;
constexpr long kColumns = 4;

struct WeightCase {
  const char* name;
  double weight;
  double radius;  // as held by the interpolator (squared for weight 2)
  double ratio;   // anisotropy b/a
};

class KeptIdwWeights : public ::testing::TestWithParam<WeightCase> {};

// Frame coordinates of a 3 x 4 grid of 50-m cells; the cell at row 2, column 2 lies on station 1.
void FillFrame(Matrix& x, Matrix& y) {
  for (long i = 1; i <= kRows; ++i) {
    for (long j = 1; j <= kColumns; ++j) {
      x[i][j] = 50.0 * static_cast<double>(j);
      y[i][j] = 50.0 * static_cast<double>(i);
    }
  }
}

// Every cell's kept weights equal the ones computed afresh, and the weighted mean of the kept
// weights equals the inverse distance weighting at the cell bit for bit.
void ExpectKeptEqualsComputed(const IdwWeightTable& table, const InterpolationMethods& m, const TestStations& st,
                              const Matrix& x, const Matrix& y, const char* when) {
  std::vector<double> fresh(static_cast<std::size_t>(st.Count()));
  for (long i = 1; i <= kRows; ++i) {
    for (long j = 1; j <= kColumns; ++j) {
      const double* kept = table.CellWeights(i, j);
      m.IdwWeights(st.View(), x[i][j], y[i][j], fresh);
      for (int k = 0; k < st.Count(); ++k) {
        EXPECT_EQ(kept[k], fresh[static_cast<std::size_t>(k)]) << when << " cell " << i << "," << j << " station " << k + 1;
      }
      EXPECT_EQ(m.IdwOfWeights(st.View(), kept), m.Idw(st.View(), x[i][j], y[i][j])) << when << " cell " << i << "," << j;
    }
  }
}

}  // namespace

TEST_P(KeptIdwWeights, FollowMovedAddedStationsAndNewValues) {
  const WeightCase c = GetParam();
  InterpolationMethods::Settings s;
  s.method = 1;
  s.nodata = 9999;
  s.idwWeight = c.weight;
  s.maxDistance = c.radius;
  s.anisotropyRatio = c.ratio;
  const InterpolationMethods m(s);
  Matrix x(1, kRows, kColumns);
  Matrix y(1, kRows, kColumns);
  FillFrame(x, y);

  TestStations st;
  st.Add(100, 100, 10).Add(300, 0, 20).Add(0, 250, kMissing).Add(120, 60, 5);
  IdwWeightTable table;
  ASSERT_TRUE(table.Refresh(m, st.View(), x, y, 1, kRows, kColumns));
  ExpectKeptEqualsComputed(table, m, st, x, y, "first set");

  // New values at the same places: the weights stay, a missing station drops out, one returns.
  st.value = {0, kMissing, 25, 12, 7};
  ASSERT_TRUE(table.Refresh(m, st.View(), x, y, 1, kRows, kColumns));
  ExpectKeptEqualsComputed(table, m, st, x, y, "new values");

  // A station moved, in the plain and in the rotated frame.
  st.x[2] = st.rotatedX[2] = 160;
  st.y[2] = st.rotatedY[2] = 140;
  ASSERT_TRUE(table.Refresh(m, st.View(), x, y, 1, kRows, kColumns));
  ExpectKeptEqualsComputed(table, m, st, x, y, "station moved");

  // A station more.
  st.Add(200, 150, 40);
  ASSERT_TRUE(table.Refresh(m, st.View(), x, y, 1, kRows, kColumns));
  ExpectKeptEqualsComputed(table, m, st, x, y, "station added");
}

INSTANTIATE_TEST_SUITE_P(Weightings, KeptIdwWeights,
                         ::testing::Values(WeightCase{"inverse_square", 2, 1e12, 1},
                                           WeightCase{"inverse_square_radius", 2, 120 * 120, 1},
                                           WeightCase{"inverse", 1, 150, 1},
                                           WeightCase{"power", 2.5, 1e12, 1},
                                           WeightCase{"power_radius", 0.5, 100, 1},
                                           WeightCase{"anisotropic", 2, 1e12, 0.5},
                                           WeightCase{"anisotropic_power", 1.5, 200, 0.25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdwWeightTable, KeepsNothingBeyondItsSizeOrOutsideTheFrame) {
  InterpolationMethods::Settings s;
  const InterpolationMethods m(s);
  TestStations st;
  for (int k = 0; k < 9; ++k) st.Add(100.0 * k, 0, 1);
  IdwWeightTable table;
  // One row of a million cells with nine stations: more weights than kept.
  const long wide = 1000000;
  Matrix x(1, 1, wide);
  Matrix y(1, 1, wide);
  EXPECT_FALSE(table.Refresh(m, st.View(), x, y, 1, 1, wide));
  // Rows or columns beyond the frame grids.
  Matrix fx(1, kRows, kColumns);
  Matrix fy(1, kRows, kColumns);
  EXPECT_FALSE(table.Refresh(m, st.View(), fx, fy, 1, kRows + 1, kColumns));
  EXPECT_FALSE(table.Refresh(m, st.View(), fx, fy, 1, kRows, kColumns + 1));
  EXPECT_TRUE(table.Refresh(m, st.View(), fx, fy, 1, kRows, kColumns));
  // No station.
  EXPECT_FALSE(table.Refresh(m, TestStations{}.View(), fx, fy, 1, kRows, kColumns));
}

}  // namespace idw_weight_table_test
