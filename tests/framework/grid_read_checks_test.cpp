// What the grid and stack readers refuse before a run can use it: a header no grid of the model can
// have, a cell that is no finite number, a header announcing more cells than the file holds (within
// bounded memory), and names that can never open (not tried again). And what they take: a text
// file that begins with a UTF-8 byte-order mark.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "grid_test_support.h"
#include "peak_memory.h"

namespace grid_read_checks_test {

using grid_test::Fixture;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A binary grid of the fixture geometry (4 x 3 cells of 100 at 1000, 2000) with header values
// changed by header and cells 1..12, one of them (at index bad_cell, row-major from 0) set to bad.
template <typename T>
std::string BinaryGrid(std::vector<double> header, long bad_cell = -1, double bad = 0) {
  header.resize(12, 0);
  std::vector<T> v(header.begin(), header.end());
  for (int k = 0; k < 12; ++k) v.push_back(static_cast<T>(k == bad_cell ? bad : k + 1));
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

const std::vector<double> kHeader = {4, 3, 1000, 2000, 100, -9999};

std::vector<double> HeaderWith(std::size_t index, double value) {
  std::vector<double> h = kHeader;
  h[index] = value;
  return h;
}

std::string AsciiGrid(const std::string& cellsize, const std::string& x = "1000", const std::string& ncols = "4") {
  return "ncols " + ncols + "\nnrows 3\nxllcorner " + x + "\nyllcorner 2000\ncellsize " + cellsize +
         "\nnodata_value -9999\n1 2 3 4\n5 6 7 8\n9 10 11 12\n";
}

struct RefusedCase {
  const char* name;
  std::string bytes;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class GridReadChecks : public GridFixture {
 protected:
  int ReadCode(const std::string& path) {
    Matrix target;
    return CodeOf([&] { obj_->ReadGrid(path, target, 0, true, false, 0, false, true); });
  }
};

class RefusedGridFile : public GridReadChecks, public ::testing::WithParamInterface<RefusedCase> {};

// The console shows the FATAL entries without their prefix. Every case once gave a run of exit 0 (nan or inf in the tables) or a message that named neither
// the file nor the value.
TEST_P(RefusedGridFile, StopsWithCode22NamingTheFileAndTheValue) {
  const RefusedCase& c = GetParam();
  WriteFile(dir_ / "g.grd", c.bytes);
  EXPECT_EQ(ReadCode("g.grd"), 22);
  EXPECT_TRUE(Logged(c.message)) << Console();
}

const std::string kCellSizeRange = ": the cell size of a grid lies within 0.001 and 100000 m";
const std::string kNotFinite = ", which is no finite number";

INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedGridFile,
    ::testing::Values(
        RefusedCase{"AsciiTinyCellSize", AsciiGrid("1e-300"),
                    "the header of the grid g.grd holds cellsize 1e-300" + kCellSizeRange},
        RefusedCase{"AsciiHugeCellSize", AsciiGrid("1e300"),
                    "the header of the grid g.grd holds cellsize 1e+300" + kCellSizeRange},
        RefusedCase{"AsciiCellSizeBeyondDouble", AsciiGrid("1e400"),
                    "the header of the grid g.grd holds cellsize inf" + kNotFinite},
        RefusedCase{"AsciiNanCellSize", AsciiGrid("nan"), "the header of the grid g.grd holds cellsize nan" + kNotFinite},
        RefusedCase{"AsciiCornerFarOut", AsciiGrid("100", "1e300"),
                    "the header of the grid g.grd holds xllcorner 1e+300: the grid spans x from 1e+300 to 1e+300 m, "
                    "where corners and extent of a grid lie within -100000000 and 100000000 m"},
        RefusedCase{"AsciiExtentFarOut", AsciiGrid("100000", "99900000"),
                    "the header of the grid g.grd holds xllcorner 99900000: the grid spans x from 99900000 to "
                    "100300000 m"},
        RefusedCase{"AsciiNoColumns", AsciiGrid("100", "1000", "-4"),
                    "the header of the grid g.grd holds ncols -4: a grid has a whole number of at least one column"},
        RefusedCase{"DoubleInfiniteCellSize", BinaryGrid<double>(HeaderWith(4, kInf)),
                    "the header of the grid g.grd holds cellsize inf" + kNotFinite},
        RefusedCase{"DoubleNanCorner", BinaryGrid<double>(HeaderWith(2, kNan)),
                    "the header of the grid g.grd holds xllcorner nan" + kNotFinite},
        RefusedCase{"DoubleFractionalRows", BinaryGrid<double>(HeaderWith(1, 2.5)),
                    "the header of the grid g.grd holds nrows 2.5: a grid has a whole number of at least one row"},
        RefusedCase{"DoubleTinyCellSize", BinaryGrid<double>(HeaderWith(4, 1e-300)),
                    "the header of the grid g.grd holds cellsize 1e-300" + kCellSizeRange},
        RefusedCase{"SingleInfiniteCellSize", BinaryGrid<float>(HeaderWith(4, kInf)),
                    "the header of the grid g.grd holds cellsize inf" + kNotFinite},
        RefusedCase{"SingleNanCorner", BinaryGrid<float>(HeaderWith(3, kNan)),
                    "the header of the grid g.grd holds yllcorner nan" + kNotFinite}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cells, RefusedGridFile,
    ::testing::Values(
        RefusedCase{"DoubleNan", BinaryGrid<double>(kHeader, 6, kNan),
                    "error reading double grid g.grd in row 2, col 3: the value nan is not a finite number"},
        RefusedCase{"DoubleMinusInf", BinaryGrid<double>(kHeader, 11, -kInf),
                    "error reading double grid g.grd in row 3, col 4: the value -inf is not a finite number"},
        RefusedCase{"SingleNan", BinaryGrid<float>(kHeader, 0, kNan),
                    "error reading single grid g.grd in row 1, col 1: the value nan is not a finite number"},
        RefusedCase{"SingleInf", BinaryGrid<float>(kHeader, 4, kInf),
                    "error reading single grid g.grd in row 2, col 1: the value inf is not a finite number"},
        RefusedCase{"AsciiNan",
                    "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n"
                    "1 2 3 4\n5 nan 7 8\n9 10 11 12\n",
                    "error reading ascii grid g.grd in ASCII-Format in row 2, col 2: the value nan is not a finite "
                    "number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A GIF's values come from the mapping of its palette indices: factors that overflow give inf.
TEST_F(GridReadChecks, AGifWhoseMappingOverflowsIsRefused) {
  obj_->ncols = 10;
  obj_->nrows = 10;
  obj_->xllcorner = 1000;
  obj_->yllcorner = 2000;
  obj_->SetGifGeometry(950, 1950, 100, nullptr);
  obj_->GifThreshold = 1;
  obj_->GifF1 = 1e308;
  obj_->GifX1 = 800;
  obj_->GifF2 = 1;
  obj_->GifX2 = 0;
  const std::string gif = std::string(FLUMO_FIXTURES) + "/gif/sample_4colour_89a.gif";
  EXPECT_EQ(ReadCode(gif), 22);
  EXPECT_TRUE(Logged("error reading GIF " + gif + " in row 1, col 1: the value inf is not a finite number"))
      << Console();
}

// Stacks: a value that is no finite number names the row, column and level.
TEST_F(GridReadChecks, AStackCellThatIsNoFiniteNumberIsRefused) {
  Matrix3D stack = obj_->matrix_3d(1, 3, 0, 4, 1);
  stack[2][3][1] = kNan;
  for (const auto& [name, text, double_precision, kind] :
       {std::tuple{"s.stk", true, false, "ascii"}, std::tuple{"s.dbl", false, true, "double"},
        std::tuple{"s.flt", false, false, "float"}}) {
    SCOPED_TRACE(name);
    obj_->WriteStack(name, stack, 1, text, double_precision);
    Matrix3D back;
    EXPECT_EQ(CodeOf([&] { obj_->ReadStack(name, back, true); }), 22);
    EXPECT_TRUE(Logged("error reading " + std::string(kind) + " stack " + name +
                       " at row 2, column 3, level 1: the value nan is not a finite number"))
        << Console();
  }
}

// A header announcing far more cells than its file of 100 bytes holds: the reader stops before it
// allocates the grid (an 8000 x 8000 grid took 500 MB before its first row failed; 9999999 x
// 9999999 ended in "memory allocation error 2 in matrix()", naming no file).
TEST_F(GridReadChecks, AnnouncedSizesStopWithinBoundedMemory) {
  const struct {
    const char* name;
    int model_columns;  // the model grid the file is read for (the zone grid gives its own header)
    std::string bytes;
    std::string message;
  } cases[] = {
      {"ascii_8000", 8000,
       "ncols 8000\nnrows 8000\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n1 2 3 4 5\n",
       "error reading ascii grid g.grd in ASCII-Format in row 1, col 6: the file ends there, after 5 values, "
       "while its header announces 8000 columns x 8000 rows (ncols 8000, nrows 8000), 64000000 values"},
      {"double_8000", 8000, BinaryGrid<double>({8000, 8000, 1000, 2000, 100, -9999}).substr(0, 100),
       "error reading double grid g.grd: its header announces 8000 columns x 8000 rows (ncols 8000, nrows "
       "8000), 64000000 values of 8 bytes, but the file holds 4 bytes after its 96-byte header, room for 0 values"},
      {"ascii_9999999", 4,
       "ncols 9999999\nnrows 9999999\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n1 2\n",
       "the header of the grid g.grd announces 9999999 columns x 9999999 rows (ncols 9999999, nrows 9999999), "
       "99999980000001 cells: a grid of a run holds at most 268435456 cells"},
      {"single_9999999", 4, BinaryGrid<float>({9999999, 9999999, 1000, 2000, 100, -9999}).substr(0, 100),
       "the header of the grid g.grd announces 9999999 columns x 9999999 rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.bytes.size(), 130u);
    WriteFile(dir_ / "g.grd", c.bytes);
    obj_->ncols = c.model_columns;
    obj_->nrows = c.model_columns == 8000 ? 8000 : 3;
    obj_->xllcorner = 1000;
    obj_->yllcorner = 2000;
    const ChildMemory run = RunInChild([&] {
      const int code = ReadCode("g.grd");
      return code == 22 && Logged(c.message) ? 22 : 100 + code;
    });
    EXPECT_EQ(run.code, 22);
    EXPECT_LT(run.growth_mb, 300);
  }
}

// Editors may begin a text with a UTF-8 byte-order mark; it was "could not recognise file format".
TEST_F(GridReadChecks, ATextWithAByteOrderMarkIsRead) {
  const std::string mark = "\xEF\xBB\xBF";
  WriteFile(dir_ / "g.asc", mark + AsciiGrid("100"));
  Matrix grid;
  obj_->xllcorner = 1000;
  obj_->yllcorner = 2000;
  obj_->ReadGrid("g.asc", grid, 0, true, false, 0, false, true);
  EXPECT_EQ(grid[1][1], 1);
  EXPECT_EQ(grid[3][4], 12);

  Matrix3D stack = obj_->matrix_3d(1, 3, 0, 4, 1);
  stack[3][4][1] = 7.5;
  obj_->WriteStack("s.stk", stack, 1, true, false);
  WriteFile(dir_ / "s.stk", mark + ReadFile(dir_ / "s.stk"));
  Matrix3D back;
  EXPECT_EQ(obj_->ReadStack("s.stk", back, true), 1);
  EXPECT_EQ(back[3][4][1], 7.5);
}

// A name that can never open is not tried again; a quoted name with a blank (read up to the blank)
// says why it fails.
TEST_F(GridReadChecks, ANameThatCannotOpenIsNotTriedAgain) {
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"missing.asc", "error opening missing.asc (No such file or directory); relative names are taken from "},
      {"\"grids/soil", "error opening \"grids/soil (No such file or directory)"},
      {"g.asc/inside", "error opening g.asc/inside (Not a directory)"},
  };
  WriteFile(dir_ / "g.asc", AsciiGrid("100"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadCode(c.name), 21);
    EXPECT_TRUE(Logged(c.message)) << Console();
  }
  // Every further attempt is announced (and waited for) with this entry.
  EXPECT_FALSE(Logged("Will try again")) << Console();
  EXPECT_TRUE(Logged("; the name holds a double quote: file names in the control file are single words without "
                     "blanks, and a quote is taken as part of the name"));
}

// An open that fails for a while (here: no file descriptor left) is tried five more times.
TEST_F(GridReadChecks, AnOpenThatMayPassIsTriedAgain) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan's type check of a member access opens a pipe to probe the memory: with no descriptor
  // left it takes every object for a wrong one.
  GTEST_SKIP() << "needs file descriptors that the sanitizers' runtime takes too";
#endif
  WriteFile(dir_ / "g.asc", AsciiGrid("100"));
  const ChildMemory run = RunInChild([&] {
    // No descriptor left: at most one beyond those open, and every free one taken.
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    }
    const rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 99;
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    const int code = ReadCode("g.asc");
    const bool retried = Logged("error opening g.asc (Too many open files). Will try again in 200 ms... "
                                "(retriesleft = 1)") &&
                         Logged("still error opening g.asc - no retry. (Too many open files)");
    return retried ? code : 100 + code;
  });
  EXPECT_EQ(run.code, 21);
}

}  // namespace

}  // namespace grid_read_checks_test
