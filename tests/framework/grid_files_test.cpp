#include <gtest/gtest.h>
#include <omp.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "framework/row_bounds.h"
#include "framework/signal_control.h"
#include "grid_test_support.h"

namespace grid_files_test {

using grid_test::Fixture;

namespace {

class GridFilesTest : public GridFixture {
 protected:
  Matrix Read(const std::string& name, int fill_code = 0, double default_value = 0, bool report_fills = false) {
    Matrix target;
    obj_->ReadGrid(name, target, fill_code, true, true, default_value, report_fills, true, 0, true);
    return target;
  }
  template <typename T>
  std::vector<T> Values(const std::string& name, std::size_t offset, std::size_t count) {
    const std::string bytes = ReadFile(dir_ / name);
    std::vector<T> v(count);
    EXPECT_GE(bytes.size(), offset + count * sizeof(T));
    std::memcpy(v.data(), bytes.data() + offset, count * sizeof(T));
    return v;
  }
};

// Values representable in six significant digits and in single precision.
double Sample(long i, long j) { return i == 2 && j == 3 ? -9999 : (i * 10 + j) * 0.25 - 7; }

struct FormatCase {
  const char* name;
  bool text;
  bool double_precision;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatRoundTrip : public GridFilesTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatRoundTrip, ReadsBackEveryValue) {
  const FormatCase& c = GetParam();
  obj_->xllcorner = 3456789.5;  // projected coordinates need more than six digits
  obj_->yllcorner = 5432109.5;  // representable in the header of single grids too
  obj_->cellsize = 12.5;
  const Matrix grid = MakeGrid(Sample);
  obj_->WriteGrid(c.name, grid, c.text, c.double_precision);
  const Matrix back = Read(c.name);
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j) EXPECT_EQ(back[i][j], grid[i][j]) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatRoundTrip,
                         ::testing::Values(FormatCase{"g.asc", true, false}, FormatCase{"g.dbl", false, true},
                                           FormatCase{"g.flt", false, false}),
                         [](const auto& info) {
                           return std::string(info.param.text               ? "Ascii"
                                              : info.param.double_precision ? "Double"
                                                                            : "Single");
                         });

TEST_F(GridFilesTest, AsciiGridLayout) {
  obj_->xllcorner = 3456789.5;
  const Matrix grid = MakeGrid([](long i, long j) { return i == 1 ? j * 1.5 : 1234567.0 * j; });
  obj_->WriteGrid("g.asc", grid, true, false);
  EXPECT_EQ(ReadFile(dir_ / "g.asc"),
            "ncols\t4\nnrows\t3\nxllcorner\t3456789.5\nyllcorner\t2000.25\ncellsize\t100\nnodata_value\t-9999\n"
            "1.5\t3\t4.5\t6\n1.23457e+06\t2.46913e+06\t3.7037e+06\t4.93827e+06\n"
            "1.23457e+06\t2.46913e+06\t3.7037e+06\t4.93827e+06\n");
}

TEST_F(GridFilesTest, AbsentRowsAreWrittenAsNodata) {
  obj_->nodata = -99;
  Matrix rows12(1, 2, 4);
  obj_->WriteGrid("g.asc", rows12, true, false);
  obj_->WriteGridL("l.asc", rows12, true, false);
  obj_->WriteGrid("g.dbl", rows12, false, true);
  EXPECT_NE(ReadFile(dir_ / "g.asc").find("0\t0\t0\t0\n-9999\t-9999\t-9999\t-9999\n"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ / "l.asc").find("0\t0\t0\t0\n-99\t-99\t-99\t-99\n"), std::string::npos);
  EXPECT_EQ(Values<double>("g.dbl", 96 + 8 * 8, 4), std::vector<double>(4, -99));
  EXPECT_EQ(Values<double>("g.dbl", 48, 1)[0], 8);  // only the present cells count
}

TEST_F(GridFilesTest, BinaryHeaderCarriesTheStatistics) {
  // Active columns 2..3 in row 1, 1..4 in row 2, none in row 3 (all its cells count with weight 1).
  RowBounds bounds{{0, 2, 1, 0}, {-1, 3, 4, -1}};
  Matrix weights(1, 3, 4);
  weights.Fill(0.5);
  obj_->Bounds = &bounds;
  obj_->RelCellArea = &weights;
  const Matrix grid = MakeGrid([](long i, long j) { return i == 2 && j == 4 ? -9999.0 : static_cast<double>(i * j); });
  obj_->WriteGrid("g.dbl", grid, false, true);
  obj_->WriteGrid("g.flt", grid, false, false);

  // Counted: row 1 cols 2,3 (2, 3) w 0.5; row 2 cols 1..3 (2, 4, 6) w 0.5; row 3 all (3, 6, 9, 12) w 1.
  const double count = 2.5 + 4;
  const double sum = 0.5 * (2 + 3 + 2 + 4 + 6) + (3 + 6 + 9 + 12);
  const double squares = 0.5 * (4 + 9 + 4 + 16 + 36) + (9 + 36 + 81 + 144);
  const double mean = sum / count;
  const double sd = std::sqrt((squares - sum * sum / count) / (count - 1));
  const std::vector<double> stats = Values<double>("g.dbl", 48, 6);
  EXPECT_EQ(stats[0], count);
  EXPECT_EQ(stats[1], 2);
  EXPECT_EQ(stats[2], 12);
  EXPECT_DOUBLE_EQ(stats[3], sum);
  EXPECT_DOUBLE_EQ(stats[4], mean);
  EXPECT_DOUBLE_EQ(stats[5], sd);
  EXPECT_EQ(Values<double>("g.dbl", 0, 6), (std::vector<double>{4, 3, 1000.5, 2000.25, 100, -9999}));

  const std::vector<float> fstats = Values<float>("g.flt", 24, 6);
  EXPECT_EQ(fstats[0], static_cast<float>(count));
  EXPECT_FLOAT_EQ(fstats[3], static_cast<float>(sum));
  EXPECT_FLOAT_EQ(fstats[5], static_cast<float>(sd));
  EXPECT_EQ(Values<float>("g.flt", 48, 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(ReadFile(dir_ / "g.flt").size(), 48u + 12 * 4);
}

// A cell between active columns but outside the domain has the nodata value as relative area:
// its value must not enter the statistics with that weight.
TEST_F(GridFilesTest, BinaryStatisticsSkipCellsWithoutArea) {
  Matrix weights(1, 3, 4);
  weights.Fill(1.0);
  weights[2][3] = -9999;
  obj_->RelCellArea = &weights;
  const Matrix grid = MakeGrid([](long i, long j) { return i == 2 && j == 3 ? 98.0 : 1.0; });
  obj_->WriteGrid("g.dbl", grid, false, true);
  const std::vector<double> stats = Values<double>("g.dbl", 48, 6);
  EXPECT_EQ(stats[0], 11);  // count
  EXPECT_EQ(stats[2], 1);   // maximum
  EXPECT_EQ(stats[3], 11);  // sum
  EXPECT_EQ(stats[4], 1);   // mean
}

TEST_F(GridFilesTest, WriteGridLMasksTheCallersGridOutsideTheActiveColumns) {
  RowBounds bounds{{0, 2, 1, 0}, {-1, 3, 4, -1}};
  obj_->Bounds = &bounds;
  Matrix grid = MakeGrid([](long, long) { return 5.0; });
  obj_->WriteGridL("l.asc", grid, true, false);
  const double n = -9999;
  const std::vector<double> expected = {n, 5, 5, n, 5, 5, 5, 5, n, n, n, n};
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j) EXPECT_EQ(grid[i][j], expected[(i - 1) * 4 + j - 1]) << i << "," << j;
  EXPECT_NE(ReadFile(dir_ / "l.asc").find("-9999\t5\t5\t-9999\n5\t5\t5\t5\n-9999\t-9999\t-9999\t-9999\n"),
            std::string::npos);
}

// A text grid large enough to be written by the threads (300 x 250 cells; rows 1, 2 and 300
// absent, nodata cells among the values): at one and four threads both writers give the same
// bytes, every value as "%g" prints it and absent rows as -9999 or the model's nodata, and the file
// reads back exactly.
TEST_F(GridFilesTest, LargeAsciiGridIsTheSameAtOneAndFourThreads) {
  obj_->ncols = 250;
  obj_->nrows = 300;
  obj_->nodata = -99;
  auto value = [](long i, long j) { return (i * 7 + j) % 13 == 0 ? -9999.0 : (i * 7 + j) * 0.25 - 100; };
  Matrix grid(3, 299, 250);
  for (long i = 3; i <= 299; ++i)
    for (long j = 1; j <= 250; ++j) grid[i][j] = value(i, j);
  auto expected = [&](const char* absent) {
    std::string text = "ncols\t250\nnrows\t300\nxllcorner\t1000.5\nyllcorner\t2000.25\ncellsize\t100\n"
                       "nodata_value\t-99\n";
    for (long i = 1; i <= 300; ++i) {
      for (long j = 1; j <= 250; ++j) {
        char cell[32];
        if (i >= 3 && i <= 299) {
          std::snprintf(cell, sizeof cell, "%g", value(i, j));
        } else {
          std::snprintf(cell, sizeof cell, "%s", absent);
        }
        text += cell;
        text += j < 250 ? '\t' : '\n';
      }
    }
    return text;
  };
  const std::string expected_grid = expected("-9999");
  const std::string expected_l = expected("-99");
  const int threads_before = omp_get_max_threads();
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    obj_->WriteGrid("g.asc", grid, true, false);
    obj_->WriteGridL("l.asc", grid, true, false);
    EXPECT_TRUE(ReadFile(dir_ / "g.asc") == expected_grid) << threads << " threads";
    EXPECT_TRUE(ReadFile(dir_ / "l.asc") == expected_l) << threads << " threads";
  }
  omp_set_num_threads(threads_before);
  const Matrix back = Read("g.asc");
  for (long i = 1; i <= 300; ++i)
    for (long j = 1; j <= 250; ++j) ASSERT_EQ(back[i][j], i >= 3 && i <= 299 ? value(i, j) : -9999) << i << "," << j;
}

// Shapes of large text grids that the threads format in batches and one thread writes: more rows
// than one system call takes (3000 x 30), and rows so long that a batch holds only two of them
// (5 x 300000: three batches). Both give the bytes "%g" prints, at one and four threads.
TEST_F(GridFilesTest, LargeAsciiGridsOfManyRowsOrLongRowsAreWrittenWhole) {
  struct Shape {
    int rows, columns;
  };
  const int threads_before = omp_get_max_threads();
  for (const Shape shape : {Shape{3000, 30}, Shape{5, 300000}}) {
    obj_->ncols = shape.columns;
    obj_->nrows = shape.rows;
    obj_->nodata = -9999;
    Matrix grid(1, shape.rows, shape.columns);
    std::string expected = "ncols\t" + std::to_string(shape.columns) + "\nnrows\t" + std::to_string(shape.rows) +
                           "\nxllcorner\t1000.5\nyllcorner\t2000.25\ncellsize\t100\nnodata_value\t-9999\n";
    for (long i = 1; i <= shape.rows; ++i) {
      for (long j = 1; j <= shape.columns; ++j) {
        grid[i][j] = (i * 31 + j) % 1000 * 0.5;
        char cell[32];
        std::snprintf(cell, sizeof cell, "%g", grid[i][j]);
        expected += cell;
        expected += j < shape.columns ? '\t' : '\n';
      }
    }
    for (int threads : {1, 4}) {
      omp_set_num_threads(threads);
      obj_->WriteGrid("big.asc", grid, true, false);
      const std::string written = ReadFile(dir_ / "big.asc");
      EXPECT_EQ(written.size(), expected.size()) << shape.rows << " x " << shape.columns << ", " << threads;
      EXPECT_TRUE(written == expected) << shape.rows << " x " << shape.columns << ", " << threads << " threads";
    }
  }
  omp_set_num_threads(threads_before);
}

TEST_F(GridFilesTest, ReadsTheAsciiFixture) {
  const Matrix g = Read(Fixture("small.asc"));
  EXPECT_EQ(g[1][1], 1);
  EXPECT_EQ(g[2][2], -9999);
  EXPECT_EQ(g[3][3], 11.5);
  EXPECT_EQ(g[3][4], -12);
  EXPECT_TRUE(Logged("reading " + Fixture("small.asc") + " for testmodule..."));
  EXPECT_EQ(obj_->GridHeader[2], 1000);  // the corner's fraction is dropped
}

struct GeometryCase {
  const char* what;
  int ncols, nrows;
  double x, y, cellsize, nodata;
  int code;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.what; }

class GeometryCheck : public GridFilesTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryCheck, ComparesTheFileWithTheModelGrid) {
  const GeometryCase& c = GetParam();
  obj_->WriteGrid("g.dbl", MakeGrid(Sample), false, true);
  obj_->ncols = c.ncols;
  obj_->nrows = c.nrows;
  obj_->xllcorner = c.x;
  obj_->yllcorner = c.y;
  obj_->cellsize = c.cellsize;
  obj_->nodata = c.nodata;
  EXPECT_EQ(CodeOf([&] { Read("g.dbl"); }), c.code) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, GeometryCheck,
                         ::testing::Values(GeometryCase{"same", 4, 3, 1000.5, 2000.25, 100, -9999, 0},
                                           GeometryCase{"fraction of x", 4, 3, 1000.7, 2000.9, 100, -9999, 0},
                                           GeometryCase{"lower model nodata", 4, 3, 1000.5, 2000.25, 100, -99999, 24},
                                           GeometryCase{"higher model nodata", 4, 3, 1000.5, 2000.25, 100, 0, 0},
                                           GeometryCase{"columns", 5, 3, 1000.5, 2000.25, 100, -9999, 24},
                                           GeometryCase{"rows", 4, 2, 1000.5, 2000.25, 100, -9999, 24},
                                           GeometryCase{"x", 4, 3, 1001.5, 2000.25, 100, -9999, 24},
                                           GeometryCase{"y", 4, 3, 1000.5, 1999.25, 100, -9999, 24},
                                           // Float noise of a header written by another program is the
                                           // same grid; a cell size a millionth off is not.
                                           GeometryCase{"cell size in the last digit", 4, 3, 1000.5, 2000.25,
                                                        100.00000000000001, -9999, 0},
                                           GeometryCase{"cell size a millionth off", 4, 3, 1000.5, 2000.25,
                                                        100.0001, -9999, 24},
                                           GeometryCase{"corner in the last digit", 4, 3, 1000.4999999999999,
                                                        2000.2500000000002, 100, -9999, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GridFilesTest, GeometryMismatchNamesBothGrids) {
  Matrix zone(1, 3, 4);
  obj_->RegisterGrid(1, "/data/basins/very_long_directory_name/zone_grid_of_the_basin.asc", &zone, nullptr, 1,
                     "[zone_grid]", 0, 1, 3);
  obj_->WriteGrid("g.asc", MakeGrid(Sample), true, false);
  obj_->cellsize = 50;
  EXPECT_EQ(CodeOf([&] { Read("g.asc"); }), 24);
  EXPECT_TRUE(
      Logged("g.asc has not the specified grid measures (in testmodule)!\n"
             "ory_name/zone_grid_of_the_basin.asc g.asc\n4 4\n3 3\n1000.5 1000.5\n2000.25 2000.25\n"
             "50 100\n-9999 -9999"));
}

struct BadFileCase {
  const char* what;
  std::string fixture;  // in tests/fixtures/grids, or the bytes of a file made here
  std::string bytes;
  int code;
  std::string message;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.what; }

class BadGridFile : public GridFilesTest, public ::testing::WithParamInterface<BadFileCase> {};

std::string DoubleGridBytes(double nodata, std::size_t values) {
  std::vector<double> v = {4, 3, 1000, 2000, 100, nodata, 0, 0, 0, 0, 0, 0};
  v.resize(12 + values, 1.0);
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

std::string SingleGridBytes(std::size_t values) {
  std::vector<float> v = {4, 3, 1000, 2000, 100, -9999, 0, 0, 0, 0, 0, 0};
  v.resize(12 + values, 1.0f);
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

TEST_P(BadGridFile, StopsWithItsCode) {
  const BadFileCase& c = GetParam();
  std::string path = c.fixture.empty() ? "bad.grd" : Fixture(c.fixture);
  if (c.fixture.empty()) WriteFile(dir_ / path, c.bytes);
  EXPECT_EQ(CodeOf([&] { Read(path); }), c.code) << c.what;
  EXPECT_TRUE(Logged(c.message)) << Console();
}

const std::string kUnknown = "could not recognise file format (neither ascii, nor single, double, or GIF) for ";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadGridFile,
    ::testing::Values(
        BadFileCase{"no ESRI key", "", "ncols 4\nnrows 3\nxorigin 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n",
                    22, "the ascii grid bad.grd: \"xorigin\" is no key of an ESRI ASCII grid"},
        BadFileCase{"key twice", "", "ncols 4\nnrows 3\nxllcorner 1000.5\nxllcenter 1050.5\ncellsize 100\nnodata_value -9999\n",
                    22, "the ascii grid bad.grd: \"xllcenter\" is given twice"},
        BadFileCase{"fractional ncols", "",
                    "ncols 4.5\nnrows 3\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n", 22,
                    "the ascii grid bad.grd: ncols 4.5 is not a whole number"},
        BadFileCase{"fractional nrows", "",
                    "ncols 4\nnrows 3.25\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n", 22,
                    "the ascii grid bad.grd: nrows 3.25 is not a whole number"},
        BadFileCase{"NaN cell size", "", "ncols 4\nnrows 3\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize nan\nnodata_value -9999\n",
                    22, "the header of the grid bad.grd holds cellsize nan, which is no finite number"},
        BadFileCase{"NaN value", "",
                    "ncols 4\nnrows 3\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n"
                    "1 2 3 4\n5 nan 7 8\n9 10 11 12\n",
                    22, "bad.grd in ASCII-Format in row 2, col 2: the value nan is not a finite number"},
        BadFileCase{"infinite value", "",
                    "ncols 4\nnrows 3\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n"
                    "1 2 3 4\n5 6 7 8\n9 10 11 -inf\n",
                    22, "bad.grd in ASCII-Format in row 3, col 4: the value -inf is not a finite number"},
        BadFileCase{"binary nodata not -9999", "", DoubleGridBytes(-9998, 12), 22, kUnknown},
        BadFileCase{"empty file", "", "", 22, kUnknown},
        BadFileCase{"word in the header", "bad_header.asc", "", 22, "error reading ascii value #3 from "},
        BadFileCase{"word among the values", "bad_value.asc", "", 22, "in ASCII-Format in row 2, col 3"},
        BadFileCase{"ascii ends early", "short.asc", "", 22, "in ASCII-Format in row 3, col 3"},
        BadFileCase{"double ends early", "", DoubleGridBytes(-9999, 11), 22, "error reading double grid bad.grd"},
        BadFileCase{"single ends early", "", SingleGridBytes(7), 22, "error reading double grid bad.grd"},
        BadFileCase{"double header ends early", "", DoubleGridBytes(-9999, 0).substr(0, 60), 22,
                    "error reading double value from the header of bad.grd"},
        BadFileCase{"single header ends early", "", SingleGridBytes(0).substr(0, 30), 22,
                    "error reading double value #8 from the header of bad.grd"},
        BadFileCase{"negative size", "",
                    "ncols -4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n", 22,
                    "the header of the grid bad.grd holds ncols -4: a grid has a whole number of at least one column"},
        BadFileCase{"huge size", "",
                    "ncols 4e300\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n", 22,
                    "the header of the grid bad.grd announces 4e+300 columns x 3 rows"},
        BadFileCase{"unusable GIF", "bad_block.gif", "", 22, "error reading GIF " + Fixture("bad_block.gif") + " ("}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GridFilesTest, AGifNeedsImageGeometry) {
  EXPECT_EQ(CodeOf([&] { Read(Fixture("bad_block.gif")); }), 22);
  EXPECT_TRUE(Logged("error reading GIF " + Fixture("bad_block.gif") + " (no image geometry: pixel size 0)"));
}

TEST_F(GridFilesTest, ReadingIntoExistingRows) {
  obj_->WriteGrid("g.dbl", MakeGrid(Sample), false, true);
  Matrix none;
  EXPECT_EQ(CodeOf([&] { obj_->ReadGrid("g.dbl", none, 0, false, false, 0, false, true); }), 22);
  EXPECT_TRUE(Logged("error reading grid g.dbl no memory allocated (pointer given to function is NULL)"));
  Matrix narrow(1, 3, 3);
  EXPECT_EQ(CodeOf([&] { obj_->ReadGrid("g.dbl", narrow, 0, false, false, 0, false, true); }), 22);
  // Without fill and without the whole-grid flag the values are read all the same.
  Matrix rows(1, 3, 4);
  obj_->ReadGrid("g.dbl", rows, 0, false, false, 0, false, false);
  EXPECT_EQ(rows[3][4], Sample(3, 4));
}

TEST_F(GridFilesTest, PathsTakeTheDirectories) {
  std::filesystem::create_directories(dir_ / "in");
  std::filesystem::create_directories(dir_ / "out");
  obj_->InitialStateDirectory = "in/";
  obj_->DefaultOutputDirectory = "out/";
  obj_->WriteGrid("g.asc", MakeGrid(Sample), true, false);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out/g.asc"));
  std::filesystem::rename(dir_ / "out/g.asc", dir_ / "in/g.asc");
  EXPECT_EQ(Read("g.asc")[1][1], Sample(1, 1));
  EXPECT_EQ(CodeOf([&] { obj_->WriteGrid("missing_dir/g.asc", MakeGrid(Sample), true, false); }), 26);
  EXPECT_TRUE(Logged("error creating out/missing_dir/g.asc for writing in text mode: No such file or directory"));
  EXPECT_EQ(CodeOf([&] { obj_->WriteGrid("missing_dir/g.dbl", MakeGrid(Sample), false, true); }), 26);
  EXPECT_TRUE(Logged("error creating out/missing_dir/g.dbl for writing in binary mode: No such file or directory"));
}

// Fill of nodata cells: the zone grid marks the domain; cell (3,1) lies outside it.
class FillTest : public GridFilesTest {
 protected:
  void SetUp() override {
    GridFilesTest::SetUp();
    zone_ = MakeGrid([](long i, long j) { return i == 3 && j == 1 ? -9999.0 : 1.0; });
    obj_->RegisterGrid(1, "zone.asc", &zone_, nullptr, 1, "[zone_grid]", 0, 1, 3);
  }
  void WriteAscii(const std::string& body, const std::string& nodata = "-9999") {
    WriteFile(dir_ / "h.asc", "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value " +
                                       nodata + "\n" + body);
  }
  Matrix zone_;
};

TEST_F(FillTest, DefaultValueFillsTheDomain) {
  WriteAscii("1 -99999 3 4\n5 6 -99999 8\n-99999 10 11 12\n", "-99999");
  const Matrix g = Read("h.asc", 2, 0);
  EXPECT_EQ(g[1][2], 0);
  EXPECT_EQ(g[2][3], 0);
  EXPECT_EQ(g[3][1], -9999);  // outside the domain
  EXPECT_EQ(g[3][2], 10);
  EXPECT_TRUE(Logged("h.asc checking nodata values and replace"));
  EXPECT_TRUE(Logged("In h.asc: 2 nodata values replaced!"));
  EXPECT_NE(ReadFile(dir_ / "modell_0.log").find("in h.asc: 2 nodata values replaced!\n\n"), std::string::npos);
}

TEST_F(FillTest, RingsSearchTheValuesAsRead) {
  // (2,2): ring 1 begins straight above with 2. (1,1) and (1,2): ring 1 finds nothing above,
  // then row 1 from the left: (1,2) is nodata as read, so (1,1) takes ring 1's next value, (2,?)...
  WriteAscii("-9999 -9999 3 4\n5 -9999 7 8\n9 10 11 12\n");
  const Matrix g = Read("h.asc", 1, -1, true);
  // (1,1): ring 1 = row 0 (outside), row 1 cols 0..2 -> (1,2) nodata, row 2 cols -1..3 -> (2,1) = 5.
  EXPECT_EQ(g[1][1], 5);
  // (1,2): row 1 cols 1..3 -> (1,3) = 3 (the fill of (1,1) is not looked at).
  EXPECT_EQ(g[1][2], 3);
  // (2,2): straight above is (1,2), nodata as read; then row 2 cols 1..3 -> (2,1) = 5.
  EXPECT_EQ(g[2][2], 5);
  EXPECT_TRUE(Logged("y: 1 x: 2in h.asc: -9999 replaced by 3"));
  EXPECT_NE(ReadFile(dir_ / "modell_0.log").find("y: 1 x: 2  in h.asc -9999.000000 replaced by 3.000000!\n"),
            std::string::npos);
}

TEST_F(FillTest, StraightAboveComesFirst) {
  WriteAscii("1 2 3 4\n5 -9999 7 8\n9 10 11 12\n");
  EXPECT_EQ(Read("h.asc", 1)[2][2], 2);
}

TEST_F(FillTest, AHoleBeyondTenRings) {
  obj_->ncols = 12;
  obj_->nrows = 12;
  zone_ = Matrix(1, 12, 12);
  std::string body;
  for (int i = 1; i <= 12; ++i) {
    for (int j = 1; j <= 12; ++j) body += (i == 12 && j == 12 ? "7 " : "-9999 ");
    body += "\n";
  }
  WriteFile(dir_ / "h.asc",
                 "ncols 12\nnrows 12\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n" + body);
  EXPECT_EQ(Read("h.asc", 1, 4)[1][1], 4);  // without reports the default value
  EXPECT_EQ(CodeOf([&] { Read("h.asc", 1, 4, true); }), 25);
  EXPECT_TRUE(Logged("In h.asc is a too big hole at x/y = 1/1!"));
  EXPECT_NE(ReadFile(dir_ / "modell_0.log").find("In h.asc is a too big hole at x/y = 1/1\n!\n"),
            std::string::npos);
}

// Headers as GIS tools write them: keys in any case and order, centre keys for the lower-left
// cell. Each gives the geometry and values of the corner-key file the program writes.
TEST_F(GridFilesTest, GisHeadersReadAsTheirCornerKeyTwin) {
  const std::string values = "1 2 3 4\n5 6 7 8\n9 10 11 12\n";
  WriteFile(dir_ / "twin.asc",
            "ncols 4\nnrows 3\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n" + values);
  const Matrix twin = Read("twin.asc");
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"upper-case keys", ReadFile(Fixture("capital_header.asc"))},
      {"centre keys", "ncols 4\nnrows 3\nxllcenter 1050.5\nyllcenter 2050.25\ncellsize 100\nnodata_value -9999\n" +
                          values},
      {"mixed case centre keys in another order",
       "NRows 3\nNCols 4\nCellSize 100\nYLLCENTER 2050.25\nXllCenter 1050.5\nNODATA_value -9999\n" + values},
  };
  for (const auto& [what, text] : headers) {
    SCOPED_TRACE(what);
    WriteFile(dir_ / "gis.asc", text);
    const Matrix m = Read("gis.asc");
    EXPECT_EQ(obj_->GridHeader[0], 4);
    EXPECT_EQ(obj_->GridHeader[1], 3);
    EXPECT_EQ(obj_->GridHeader[4], 100);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) EXPECT_EQ(m[i][j], twin[i][j]) << i << " " << j;
  }
  // Half a cell off: a centre key that is the corner does not fit the model grid.
  WriteFile(dir_ / "gis.asc",
            "ncols 4\nnrows 3\nxllcenter 1000.5\nyllcenter 2000.25\ncellsize 100\nnodata_value -9999\n" + values);
  EXPECT_EQ(CodeOf([&] { Read("gis.asc"); }), 24);
}

TEST_F(GridFilesTest, SigintIsIgnoredWhileWorkingAndRestoredAfterwards) {
  static volatile std::sig_atomic_t hits = 0;
  auto handler = +[](int) { hits = hits + 1; };
  RegisterCtrlCHandler(handler);
  std::signal(SIGINT, SIG_DFL);
  obj_->WriteGrid("g.asc", MakeGrid(Sample), true, false);
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), handler);  // a writer arms the handler
  Read("g.asc");
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);  // a reader restores what was there
  std::signal(SIGINT, handler);
  EXPECT_EQ(CodeOf([&] { Read(Fixture("bad_header.asc")); }), 22);
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), handler);  // also after a failure
  RegisterCtrlCHandler(nullptr);
}

}  // namespace

namespace {

TEST_F(FillTest, AnUnwritableRunLogStopsTheFill) {
  std::filesystem::create_directories(dir_ / "modell_0.log");
  WriteAscii("1 -9999 3 4\n5 6 7 8\n9 10 11 12\n");
  EXPECT_EQ(CodeOf([&] { Read("h.asc", 2); }), 5);
  EXPECT_TRUE(Logged("error opening log file modell_0.log"));
}

// Large text grids and stacks are written at offsets by the threads: a disk that fills in the
// middle of a row (a file size limit: a short write, then none) still stops the run with code 18,
// at four threads.
struct FullDiskCase {
  const char* name;
  const char* path;
  bool stack;
  long size_limit;  // bytes; 0 for none
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public GridFilesTest, public ::testing::WithParamInterface<FullDiskCase> {};

// Sets a file size limit for the test process and ignores the signal that exceeding it raises.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(long bytes) {
    if (bytes == 0) return;
    active_ = getrlimit(RLIMIT_FSIZE, &before_) == 0;
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = active_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    if (active_) setrlimit(RLIMIT_FSIZE, &before_);
    if (signal_before_ != SIG_ERR) std::signal(SIGXFSZ, signal_before_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Active() const { return active_; }

 private:
  rlimit before_{};
  bool active_ = false;
  void (*signal_before_)(int) = SIG_ERR;
};

TEST_P(FullDisk, LargeTextFilesStopWithTheWriteError) {
  const FullDiskCase& c = GetParam();
  obj_->ncols = 250;
  obj_->nrows = 300;
  Matrix grid(1, 300, 250);
  grid.Fill(1234.5);
  Matrix3D stack = obj_->matrix_3d(1, 300, 0, 250, 2);
  const int threads_before = omp_get_max_threads();
  omp_set_num_threads(4);
  int code = 0;
  {
    const FileSizeLimit limit(c.size_limit);
    if (c.size_limit > 0) {
      ASSERT_TRUE(limit.Active());
    }
    code = CodeOf([&] {
      if (c.stack) {
        obj_->WriteStack(c.path, stack, 2, true, false);
      } else {
        obj_->WriteGrid(c.path, grid, true, false);
      }
    });
  }
  omp_set_num_threads(threads_before);
  EXPECT_EQ(code, 18);
  EXPECT_TRUE(Logged("write error " + std::string(c.path) + " ! (18)"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Values(FullDiskCase{"GridFillingTheDisk", "g.asc", false, 100003},
                                           FullDiskCase{"StackFillingTheDisk", "s.stk", true, 100003}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridFilesTest, FailedWritesStopTheRun) {
  // A device at the name is refused, never opened.
  EXPECT_EQ(CodeOf([&] { obj_->WriteGrid("/dev/full", MakeGrid(Sample), true, false); }), 26);
  EXPECT_TRUE(Logged("/dev/full for writing in text mode: a device stands at its name"));
  // A full disk (a file size limit): a small grid fails when the file is closed, a large one while
  // rows are written.
  {
    const FileSizeLimit limit(16);
    ASSERT_TRUE(limit.Active());
    EXPECT_EQ(CodeOf([&] { obj_->WriteGrid("small.asc", MakeGrid(Sample), true, false); }), 27);
  }
  EXPECT_TRUE(Logged("error closing small.asc"));
  obj_->ncols = 5000;
  obj_->nrows = 2;
  Matrix wide(1, 2, 5000);
  {
    const FileSizeLimit limit(16);
    EXPECT_EQ(CodeOf([&] { obj_->WriteGrid("wide.asc", wide, false, true); }), 18);
  }
  EXPECT_TRUE(Logged("write error wide.asc ! (18)"));
}

}  // namespace

namespace {

TEST_F(FillTest, FillingExistingRowsKeepsTheirStorage) {
  WriteAscii("1 -9999 3 4\n5 6 7 8\n-9999 10 11 12\n");
  Matrix rows(1, 3, 4);
  const double* storage = rows.Data();
  obj_->ReadGrid("h.asc", rows, 2, false, false, 42, false, true);
  EXPECT_EQ(rows.Data(), storage);
  EXPECT_EQ(rows[1][2], 42);
  EXPECT_EQ(rows[3][1], -9999);  // outside the domain
}

}  // namespace

}  // namespace grid_files_test
