#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid_test_support.h"

namespace gif_grid_read_test {

using grid_test::Fixture;

namespace {

// A GIF image read as a grid: decoded, laid onto a model grid of the image's size and mapped to
// values.
class GifGridReadTest : public GridFixture {};

TEST_F(GifGridReadTest, ReadsTheImageCellByCell) {
  obj_->ncols = 10;
  obj_->nrows = 10;
  obj_->xllcorner = 1000;
  obj_->yllcorner = 2000;
  obj_->cellsize = 100;
  // Pixel centres on the cell corners of the model grid: every cell takes exactly one pixel.
  obj_->SetGifGeometry(950, 1950, 100, nullptr);
  obj_->GifThreshold = 1;
  obj_->GifF1 = 2;
  obj_->GifX1 = 0.5;
  obj_->GifF2 = 3;
  obj_->GifX2 = 0.25;

  Matrix grid;
  obj_->ReadGrid(std::string(FLUMO_FIXTURES) + "/gif/sample_4colour_89a.gif", grid, 0, true, false, 0, false, true);

  // Palette indices of the image, top row first.
  const std::vector<std::string> rows = {"1111122222", "1111122222", "1111122222", "1110000222", "1110000222",
                                         "2220000111", "2220000111", "2222211111", "2222211111", "2222211111"};
  for (long i = 1; i <= 10; ++i) {
    for (long j = 1; j <= 10; ++j) {
      const int index = rows[i - 1][j - 1] - '0';
      const double expected = index == 0 ? 0.0 : index == 1 ? 2 * std::exp(0.5 * 1) : 3 * std::exp(0.25 * 2);
      EXPECT_DOUBLE_EQ(grid[i][j], expected) << "cell " << i << "," << j;
    }
  }
  EXPECT_EQ(obj_->GridHeader[0], 10);  // the header record holds the model geometry
  EXPECT_EQ(obj_->GridHeader[4], 100);
}

}  // namespace

}  // namespace gif_grid_read_test
