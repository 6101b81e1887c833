#include "meteo/grid_list_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/grid_store.h"
#include "framework/matrix.h"
#include "meteo/meteo_test_support.h"

namespace grid_list_file_test {

namespace {

constexpr std::int64_t kNoEnd = DateKey(2100, 1, 1, 0);
const ModelDate kStart{0, 1, 1, 2000};
// The start record "2000 1 1 0" as read: hour 0 is hour 24 of the day before.
const ModelDate kStartRead{24, 31, 12, 1999};

// The reader of the grids: a 4 x 3 model grid at (1000, 2000) with 100 m cells, reading relative
// names from the fixture folder.
class GridListFileTest : public MeteoTest {
 protected:
  void SetUp() override {
    MeteoTest::SetUp();
    reader_ = std::make_unique<modelobject>(log_.get(), "control.ini");
    reader_->ModuleName = "temperature";
    reader_->ncols = 4;
    reader_->nrows = 3;
    reader_->xllcorner = 1000;
    reader_->yllcorner = 2000;
    reader_->cellsize = 100;
    reader_->nodata = -9999;
    reader_->Store = &store_;
    reader_->InitialStateDirectory = MeteoFixture("");
    target_ = Matrix(1, 3, 4);
  }
  void TearDown() override {
    reader_.reset();
    MeteoTest::TearDown();
  }

  GridListFile Open(const std::string& fixture) {
    GridListFile f(log_.get(), "temperature", MeteoFixture(fixture), 0, 999);
    f.ReadStationDescription();
    f.FindStartDateGridList(kStart);
    return f;
  }

  // Grid values row by row.
  std::vector<double> Values() const {
    std::vector<double> v;
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) v.push_back(target_[i][j]);
    return v;
  }

  GridStore store_;
  std::unique_ptr<modelobject> reader_;
  Matrix target_;
};

const std::vector<double> kGridA = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<double> kGridB = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12};

TEST_F(GridListFileTest, GridsOfTheRecordsWithRepeatsAndAGifImage) {
  GridListFile f = Open("gridlist.txt");
  EXPECT_EQ(f.GifPixelSize(), 100);
  EXPECT_EQ(f.GifOriginX(), 750);
  EXPECT_EQ(f.GifOriginY(), 1450);
  EXPECT_EQ(f.fileDate, kStartRead);
  EXPECT_EQ(f.currentGridName, "grid_a.asc");
  EXPECT_FALSE(f.IsOpen());

  // GIF images: pixel 0 -> 0, up to the threshold 1: 5 exp(0.5 v), up to 250: 10 exp(0.1 v).
  reader_->SetGifGeometry(f.GifOriginX(), f.GifOriginY(), f.GifPixelSize(), nullptr);
  reader_->GifF1 = 5;
  reader_->GifX1 = 0.5;
  reader_->GifThreshold = 1;
  reader_->GifF2 = 10;
  reader_->GifX2 = 0.1;
  const double one = 5 * std::exp(0.5);
  const double two = 10 * std::exp(0.2);
  // The cells lie on the centres of pixel rows 3 to 5, columns 3 to 6 of the 10 x 10 sample image.
  const std::vector<double> gif = {one, one, one, two, one, 0, 0, 0, one, 0, 0, 0};

  struct Step {
    std::string name;
    ModelDate date;
    std::vector<double> values;
  };
  const std::vector<Step> steps = {
      {"grid_a.asc", kStartRead, kGridA},
      {"-9999", {1, 1, 1, 2000}, kGridA},
      {"grid_b.asc", {2, 1, 1, 2000}, kGridB},
      {"-9999", {3, 1, 1, 2000}, kGridB},
      {"../gif/sample_4colour_89a.gif", {4, 1, 1, 2000}, gif},
  };
  bool finished = false;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(k);
    if (k > 0) {
      f.NextGridName(kNoEnd, finished);
      ASSERT_FALSE(finished);
      EXPECT_TRUE(f.IsOpen());
    }
    EXPECT_EQ(f.currentGridName, steps[k].name);
    EXPECT_EQ(f.fileDate, steps[k].date);
    target_.Fill(77);  // a repeat reads the grid again
    f.ReadCurrentGrid(*reader_, target_);
    const std::vector<double> values = Values();
    for (std::size_t c = 0; c < values.size(); ++c) EXPECT_NEAR(values[c], steps[k].values[c], 1e-12) << c;
  }
  f.NextGridName(kNoEnd, finished);  // the end marker
  EXPECT_TRUE(finished);
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(GridListFileTest, RewindOpensTheListAtTheStartRecord) {
  GridListFile f = Open("gridlist.txt");
  bool finished = false;
  f.NextGridName(DateKey(2000, 1, 1, 1), finished);
  ASSERT_FALSE(finished);
  f.NextGridName(DateKey(2000, 1, 1, 1), finished);  // the end date is reached
  EXPECT_TRUE(finished);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.currentGridName, "-9999");

  f.Rewind(kStart);
  finished = false;
  f.NextGridName(kNoEnd, finished);
  EXPECT_EQ(f.fileDate, kStartRead);
  EXPECT_EQ(f.currentGridName, "grid_a.asc");
  f.NextGridName(kNoEnd, finished);
  EXPECT_EQ(f.currentGridName, "-9999");
}

TEST_F(GridListFileTest, ARepeatBeforeAnyGridStopsWithCode1050) {
  GridListFile f = Open("gridlist_no_first_grid.txt");
  EXPECT_EQ(CodeOf([&] { f.ReadCurrentGrid(*reader_, target_); }), 1050);
  EXPECT_TRUE(
      FatalLogged("interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) and no last "
                  "valid grid name present (i.e., simulation starts, when input list file contains -9999 only)"));
}

TEST_F(GridListFileTest, BadListsStopWithTheirCodes) {
  {
    GridListFile f(log_.get(), "temperature", MeteoFixture("gridlist.txt"), 0, 999);
    f.ReadStationDescription();
    EXPECT_EQ(CodeOf([&] { f.FindStartDateGridList({7, 1, 1, 2000}); }), 51);
    EXPECT_TRUE(FatalLogged("\nfile " + MeteoFixture("gridlist.txt") + " dosnt contain date 1.1.2000, hour 7(feof)!"));
  }
  {
    GridListFile f(log_.get(), "temperature",
                   Write("names.txt", "t\nh h h h 100\nh h h h 0\nh h h h 0\nh\n2000 1 1 0 a.asc\n2000 1 1 1\n"), 0,
                   999);
    f.ReadStationDescription();
    f.FindStartDateGridList(kStart);
    bool finished = false;
    EXPECT_EQ(CodeOf([&] { f.NextGridName(kNoEnd, finished); }), 49);
    EXPECT_TRUE(FatalLogged("no grid file name in line 7 of " + Path("names.txt")));
  }
  {
    GridListFile f(log_.get(), "temperature", Write("copy.txt", ReadFile(MeteoFixture("gridlist.txt"))), 0, 999);
    f.ReadStationDescription();
    f.FindStartDateGridList(kStart);
    std::filesystem::remove(Path("copy.txt"));
    bool finished = false;
    EXPECT_EQ(CodeOf([&] { f.NextGridName(kNoEnd, finished); }), 49);
    EXPECT_TRUE(FatalLogged("\nerror opening file " + Path("copy.txt")));
  }
}

}  // namespace

}  // namespace grid_list_file_test
