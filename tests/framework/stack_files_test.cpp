#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grid_test_support.h"

namespace stack_files_test {

using grid_test::Fixture;

namespace {

class StackFilesTest : public GridFixture {
 protected:
  // Rows 1..3, cells 1..4, levels 0..2.
  Matrix3D MakeStack() {
    Matrix3D s = obj_->matrix_3d(1, 3, 0, 4, 2);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j)
        for (long l = 0; l <= 2; ++l) s[i][j][l] = i * 100 + j * 10 + l + 0.5;
    return s;
  }
};

struct StackFormat {
  const char* name;
  bool text;
  bool double_precision;
};

void PrintTo(const StackFormat& c, std::ostream* os) { *os << c.name; }

class StackRoundTrip : public StackFilesTest, public ::testing::WithParamInterface<StackFormat> {};

TEST_P(StackRoundTrip, ReadsBackEveryLevelOfEveryCell) {
  obj_->xllcorner = 3456789.5;
  obj_->yllcorner = 5432109.5;
  const Matrix3D stack = MakeStack();
  obj_->WriteStack(GetParam().name, stack, 2, GetParam().text, GetParam().double_precision);
  Matrix3D back;
  EXPECT_EQ(obj_->ReadStack(GetParam().name, back, true), 2);
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j)
      for (long l = 0; l <= 2; ++l) EXPECT_EQ(back[i][j][l], stack[i][j][l]) << i << "," << j << "," << l;
  EXPECT_TRUE(Logged("reading " + std::string(GetParam().name) + " for testmodule..."));
}

INSTANTIATE_TEST_SUITE_P(Formats, StackRoundTrip,
                         ::testing::Values(StackFormat{"s.stk", true, false}, StackFormat{"s.dbl", false, true},
                                           StackFormat{"s.flt", false, false}),
                         [](const auto& info) {
                           return std::string(info.param.text               ? "Ascii"
                                              : info.param.double_precision ? "Double"
                                                                            : "Single");
                         });

TEST_F(StackFilesTest, AsciiStackLayout) {
  obj_->ncols = 2;
  obj_->nrows = 1;
  Matrix3D s = obj_->matrix_3d(1, 1, 0, 2, 1);
  s[1][1][0] = 1;
  s[1][1][1] = 2.5;
  s[1][2][0] = 3;
  s[1][2][1] = 1234567;
  obj_->WriteStack("s.stk", s, 1, true, false);
  EXPECT_EQ(ReadFile(dir_ / "s.stk"),
            "stack_ncols\t2\nnrows\t1\nxll\t1000.5\nyll\t2000.25\ncs\t100\nnodata\t-9999\ncnt\t0\nmin\t0\nmax\t0\n"
            "sum\t0\naverage\t0\nnumlevels\t1\n1\n2.5\n3\n1.23457e+06\n");
}

// A text stack large enough to be written by the threads holds the same text at one and four
// threads: every value as "%g" prints it, nodata cells as they are, the cells of absent rows (1, 2
// and 600) as nodata; it reads back as written.
TEST_F(StackFilesTest, AsciiStackOfManyRowsIsTheSameAtOneAndFourThreads) {
  obj_->ncols = 100;
  obj_->nrows = 600;
  Matrix3D s = obj_->matrix_3d(3, 599, 0, 100, 2);  // rows 1, 2 and 600 are absent
  std::string expected;
  std::vector<double> printed;
  for (long i = 1; i <= 600; ++i) {
    for (long j = 1; j <= 100; ++j) {
      for (long l = 0; l <= 2; ++l) {
        const bool present = i >= 3 && i < 600;
        const double v = !present || (i + j + l) % 11 == 0 ? -9999 : i * 0.001 + j * 1.25 + l * 1e6;
        if (present) s[i][j][l] = v;
        char text[32];
        std::snprintf(text, sizeof text, "%g\n", v);
        expected += text;
        printed.push_back(std::strtod(text, nullptr));
      }
    }
  }
  const int threads_before = omp_get_max_threads();
  for (int threads : {1, 4}) {
    omp_set_num_threads(threads);
    obj_->WriteStack("s.stk", s, 2, true, false);
    const std::string written = ReadFile(dir_ / "s.stk");
    const std::size_t body = written.find("numlevels\t2\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_TRUE(written.substr(body + 12) == expected) << threads << " threads";
  }
  omp_set_num_threads(threads_before);
  Matrix3D back;
  ASSERT_EQ(obj_->ReadStack("s.stk", back, true), 2);
  std::size_t k = 0;
  for (long i = 1; i <= 600; ++i)
    for (long j = 1; j <= 100; ++j)
      for (long l = 0; l <= 2; ++l, ++k) ASSERT_EQ(back[i][j][l], printed[k]) << i << "," << j << "," << l;
}

TEST_F(StackFilesTest, BinaryStackLayoutAndAbsentRows) {
  Matrix3D rows12 = obj_->matrix_3d(1, 2, 0, 4, 2);
  rows12[2][4][2] = 7;
  obj_->WriteStack("s.flt", rows12, 2, false, false);
  const std::string bytes = ReadFile(dir_ / "s.flt");
  ASSERT_EQ(bytes.size(), 48u + 3 * 4 * 3 * 4);
  std::vector<float> v(12 + 36);
  std::memcpy(v.data(), bytes.data(), bytes.size());
  EXPECT_EQ(v[11], 2);  // number of levels
  EXPECT_EQ(v[12 + 12 + 11], 7);
  EXPECT_EQ(v[12 + 24], -9999);  // row 3 is absent
}

TEST_F(StackFilesTest, GeometryMustMatchExactly) {
  obj_->WriteStack("s.dbl", MakeStack(), 2, false, true);
  obj_->xllcorner = 1000.7;  // grids would pass, stacks do not
  Matrix3D back;
  EXPECT_EQ(CodeOf([&] { obj_->ReadStack("s.dbl", back, true); }), 24);
  EXPECT_TRUE(Logged("s.dbl has not the specified grid measures (in testmodule)\n"));
}

struct BadStackCase {
  const char* what;
  std::string file;  // fixture name, or empty for bytes made here
  std::string bytes;
  int code;
  std::string message;
};

void PrintTo(const BadStackCase& c, std::ostream* os) { *os << c.what; }

std::string DoubleStackBytes(double levels, std::size_t values) {
  std::vector<double> v = {4, 3, 1000.5, 2000.25, 100, -9999, 0, 0, 0, 0, 0, levels};
  v.resize(12 + values, 1.0);
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

std::string SingleStackBytes(float levels, std::size_t values) {
  std::vector<float> v = {4, 3, 1000.5, 2000.25, 100, -9999, 0, 0, 0, 0, 0, levels};
  v.resize(12 + values, 1.0f);
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

class BadStackFile : public StackFilesTest, public ::testing::WithParamInterface<BadStackCase> {};

TEST_P(BadStackFile, StopsWithItsCode) {
  const BadStackCase& c = GetParam();
  const std::string path = c.file.empty() ? "bad.stk" : Fixture(c.file);
  if (c.file.empty()) WriteFile(dir_ / path, c.bytes);
  if (c.file == "bad_value.stk") {
    obj_->ncols = 2;
    obj_->nrows = 1;
  }
  Matrix3D back;
  EXPECT_EQ(CodeOf([&] { obj_->ReadStack(path, back, true); }), c.code) << c.what;
  EXPECT_TRUE(Logged(c.message)) << Console();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadStackFile,
    ::testing::Values(

        BadStackCase{"too short for a header", "", "stac", 22, "error reading from bad.stk"},
        BadStackCase{"shorter than twelve doubles", "", std::string(60, 'x'), 22, "error reading from bad.stk"},
        BadStackCase{"unknown", "", std::string(200, 'x'), 22,
                     "could not recognise file format (ascii, double or double) for stack bad.stk"},
        BadStackCase{"double ends early", "", DoubleStackBytes(1, 2 * 8 + 3), 22,
                     "error reading double stack bad.stkat row 3, column 2"},
        BadStackCase{"single ends early", "", SingleStackBytes(1, 5), 22,
                     "error reading float stack bad.stkat row 1, column 3"},
        BadStackCase{"huge level count", "", DoubleStackBytes(1e12, 24), 22, "invalid number of levels"},
        BadStackCase{"negative level count", "", DoubleStackBytes(-3, 24), 22, "invalid number of levels"},
        BadStackCase{"word among the values", "bad_value.stk", "", 22,
                     "error reading ascii stack " + Fixture("bad_value.stk") + "at row 1, column 2, level 1"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StackFilesTest, AsciiStackEndingEarlyNamesWhere) {
  WriteFile(dir_ / "s.stk",
                 "stack_ncols 4\nnrows 3\nxll 1000.5\nyll 2000.25\ncs 100\nnodata -9999\ncnt 0\nmin 0\nmax 0\nsum 0\n"
                 "average 0\nnumlevels 1000\n1\n2\n3\n");
  Matrix3D back;
  EXPECT_EQ(CodeOf([&] { obj_->ReadStack("s.stk", back, true); }), 22);
  EXPECT_TRUE(Logged("error reading ascii stack s.stkat row 1, column 1, level 3"));
}

}  // namespace

namespace {

TEST_F(StackFilesTest, AMissingStackIsNotRetried) {
  obj_->InitialStateDirectory = "state/";
  Matrix3D back;
  EXPECT_EQ(CodeOf([&] { obj_->ReadStack("s.stk", back, true); }), 21);
  EXPECT_TRUE(Logged("error opening state/s.stk"));
  EXPECT_FALSE(Logged("Will try again"));
  obj_->DefaultOutputDirectory = "out/";
  EXPECT_EQ(CodeOf([&] { obj_->WriteStack("s.stk", back, 1, true, false); }), 26);
  EXPECT_TRUE(Logged("error creating the stack out/s.stk: No such file or directory"));
}

}  // namespace

}  // namespace stack_files_test
