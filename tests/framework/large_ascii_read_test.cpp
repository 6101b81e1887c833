// Large ASCII grids and stacks, whose numbers the threads convert: the values and the messages are
// those of reading the text number by number (as one thread alone reads it) at four threads too,
// whatever the text looks like: any whitespace between the values, signs and exponents, numbers beyond the double
// range, text after the last value; and the texts the threads cannot take as one number per word (numbers glued
// together, letters after a number, "+-", a value missing where the text is cut among the threads) end as reading
// number by number ends: each word must be one number whole, and the cell of the first that is not is
// named.
#include <gtest/gtest.h>
#include <omp.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <string>

#include "framework/ascii_value_text.h"
#include "grid_test_support.h"

namespace large_ascii_read_test {

namespace {

// 300 x 300 cells: enough for the threads.
constexpr long kSide = 300;
constexpr long kCells = kSide * kSide;

// Cell k (0-based, row by row) of row k / 300 + 1, column k % 300 + 1.
constexpr long CellOf(long row, long column) { return (row - 1) * kSide + column - 1; }

// Values of up to 17 significant digits, negative and positive.
double ValueOf(long k) { return (k % 1000) * 0.125 - 60 + static_cast<double>(k / 1000) * 1.0e-3; }

// Every digit, so that the text reads back as exactly the value.
std::string Exact(double value, const char* format = "%.17g") {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct LargeTextCase {
  const char* name;
  // The word of cell k and what follows it (an empty word leaves the cell out of the text).
  std::function<std::string(long k)> word;
  std::function<std::string(long k)> separator;
  std::string tail;                        // after the last value
  std::function<double(long k)> expected;  // the value read into cell k, when the grid is read
  std::string message;                     // when it is refused (code 22)
};

void PrintTo(const LargeTextCase& c, std::ostream* os) { *os << c.name; }

std::string ExactWord(long k) { return Exact(ValueOf(k)); }
std::string Blank(long) { return " "; }

class LargeAsciiRead : public GridFixture, public ::testing::WithParamInterface<LargeTextCase> {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    threads_before_ = omp_get_max_threads();
    obj_->ncols = kSide;
    obj_->nrows = kSide;
  }
  void TearDown() override {
    omp_set_num_threads(threads_before_);
    GridFixture::TearDown();
  }
  std::string Body(const LargeTextCase& c) const {
    std::string body;
    for (long k = 0; k < kCells; ++k) {
      const std::string word = c.word(k);
      if (!word.empty()) body += word + c.separator(k);
    }
    return body + c.tail;
  }
  int threads_before_ = 1;
};

TEST_P(LargeAsciiRead, GridGivesTheValuesOrTheMessageOfReadingNumberByNumber) {
  const LargeTextCase& c = GetParam();
  WriteFile(dir_ / "g.asc",
            "ncols 300\nnrows 300\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\nnodata_value -9999\n" + Body(c));
  std::string console_at_one;
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    omp_set_num_threads(threads);
    console_.str("");
    Matrix grid;
    const int code = CodeOf([&] { obj_->ReadGrid("g.asc", grid, 0, true, false, 0, false, true); });
    if (c.message.empty()) {
      ASSERT_EQ(code, 0) << Console();
      for (long k = 0; k < kCells; ++k) ASSERT_EQ(grid[k / kSide + 1][k % kSide + 1], c.expected(k)) << k;
      // Read into the rows of a grid that exists.
      grid.Fill(12345);
      obj_->ReadGrid("g.asc", grid, 0, false, false, 0, false, true);
      for (long k = 0; k < kCells; ++k) ASSERT_EQ(grid[k / kSide + 1][k % kSide + 1], c.expected(k)) << k;
    } else {
      EXPECT_EQ(code, 22);
      EXPECT_TRUE(Logged(c.message)) << Console();
    }
    if (threads == 1) console_at_one = Console();
    EXPECT_EQ(Console(), console_at_one);
  }
}

const std::string kRefused = "error reading ascii grid g.asc in ASCII-Format in row ";

INSTANTIATE_TEST_SUITE_P(
    Read, LargeAsciiRead,
    ::testing::Values(
        LargeTextCase{"MixedWhitespace", ExactWord,
                      [](long k) {
                        static const char* const kSeparators[] = {" ", "\t", "\r\n", "   ", "\n", " \t\r\n", "\v\f"};
                        return std::string(kSeparators[k % 7]);
                      },
                      "", ValueOf, ""},
        LargeTextCase{"OneValuePerLine", ExactWord, [](long) { return std::string("\n"); }, "", ValueOf, ""},
        LargeTextCase{"AllValuesOnOneLine", ExactWord, Blank, "\n", ValueOf, ""},
        LargeTextCase{"SignsAndExponents",
                      [](long k) {
                        switch (k % 4) {
                          case 0:
                            return Exact(ValueOf(k), "%+.17g");
                          case 1:
                            return Exact(ValueOf(k), "%.16e");
                          case 2:
                            return Exact(ValueOf(k), "%+.16E");
                          default:
                            return Exact(ValueOf(k));
                        }
                      },
                      Blank, "", ValueOf, ""},
        // Beyond the double range towards zero a number is 0 (with its sign), as strtod gives it.
        LargeTextCase{"NodataAndTheEdgesOfTheDoubleRange",
                      [](long k) {
                        if (k == 12345) return std::string("1e-400");
                        if (k == 12346) return std::string("-1e-400");
                        if (k == 12347) return std::string("1.7976931348623157e308");
                        if (k == 12348) return std::string("4.9e-324");
                        return k % 7 == 0 ? std::string("-9999") : ExactWord(k);
                      },
                      Blank, "",
                      [](long k) {
                        if (k == 12345 || k == 12346) return 0.0;
                        if (k == 12347) return DBL_MAX;
                        if (k == 12348) return 4.9e-324;
                        return k % 7 == 0 ? -9999.0 : ValueOf(k);
                      },
                      ""},
        LargeTextCase{"TextAfterTheLastValue", ExactWord, Blank, "\n1 2 3 and words after the grid\n", ValueOf, ""},
        // "1.5-2.3" and "+4+5" are not one number each: the first in row order is named.
        LargeTextCase{"NumbersGluedTogether",
                      [](long k) {
                        if (k == 45000) return std::string("1.5-2.3");
                        if (k == 7) return std::string("+4+5");
                        return ExactWord(k);
                      },
                      Blank, "", ValueOf, kRefused + "1, col 8: the word \"+4+5\" is not one number\n"},
        // The first cell in row order that is no finite number is named.
        LargeTextCase{"BeyondTheDoubleRange",
                      [](long k) {
                        if (k == CellOf(151, 78)) return std::string("1e400");
                        if (k == CellOf(251, 1)) return std::string("-1e400");
                        return ExactWord(k);
                      },
                      Blank, "", ValueOf, kRefused + "151, col 78: the value inf is not a finite number"},
        // The cell of the word is named, not the one after it.
        LargeTextCase{"LettersAfterANumber",
                      [](long k) { return k == CellOf(121, 34) ? std::string("1.5abc") : ExactWord(k); }, Blank, "",
                      ValueOf, kRefused + "121, col 34: the word \"1.5abc\" is not one number\n"},
        LargeTextCase{"PlusBeforeMinus",
                      [](long k) { return k == CellOf(150, 150) ? std::string("+-5") : ExactWord(k); }, Blank, "",
                      ValueOf, kRefused + "150, col 150: the word \"+-5\" is not one number\n"},
        // Where the text is cut among the threads: the file then ends one value early.
        LargeTextCase{"OneValueMissingInTheMiddle",
                      [](long k) { return k == kCells / 2 ? std::string() : ExactWord(k); }, Blank, "", ValueOf,
                      kRefused +
                          "300, col 300: the values end before this cell (the file holds fewer values than its "
                          "header's rows x columns: a row short of values, or an empty cell, which is no value)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class LargeAsciiStack : public GridFixture {};

// A large text stack (300 x 250 cells, levels 0 and 1) as its threads read it: the values, the
// first value in row order that is no finite number, and a word that is no number where reading
// number by number finds it.
TEST_F(LargeAsciiStack, GivesTheValuesOrTheMessageOfReadingNumberByNumber) {
  obj_->ncols = 250;
  obj_->nrows = 300;
  const long values = 300L * 250 * 2;
  const auto value = [](long n) { return ValueOf(n); };
  const struct {
    const char* name;
    long bad_value;  // the number of the value (row by row, cell by cell, level by level) replaced
    const char* word;
    std::string message;
  } cases[] = {
      {"every value a number", -1, "", ""},
      {"1e400 at row 100, column 5, level 1", (99L * 250 + 4) * 2 + 1, "1e400",
       "error reading ascii stack s.stk at row 100, column 5, level 1: the value inf is not a finite number"},
      {"letters after a number at row 200, column 17, level 1", (199L * 250 + 16) * 2 + 1, "7.5abc",
       "error reading ascii stack s.stkat row 200, column 17, level 1: the word \"7.5abc\" is not one number\n"},
  };
  const int threads_before = omp_get_max_threads();
  for (const auto& c : cases) {
    std::string text =
        "stack_ncols 250\nnrows 300\nxll 1000.5\nyll 2000.25\ncs 100\nnodata -9999\ncnt 0\nmin 0\nmax 0\nsum 0\n"
        "average 0\nnumlevels 1\n";
    for (long n = 0; n < values; ++n) text += (n == c.bad_value ? std::string(c.word) : Exact(value(n))) + "\n";
    WriteFile(dir_ / "s.stk", text);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      omp_set_num_threads(threads);
      console_.str("");
      Matrix3D back;
      const int code = CodeOf([&] { obj_->ReadStack("s.stk", back, true); });
      if (c.message.empty()) {
        ASSERT_EQ(code, 0) << Console();
        long n = 0;
        for (long i = 1; i <= 300; ++i)
          for (long j = 1; j <= 250; ++j)
            for (long l = 0; l <= 1; ++l, ++n) ASSERT_EQ(back[i][j][l], value(n)) << i << "," << j << "," << l;
      } else {
        EXPECT_EQ(code, 22);
        EXPECT_TRUE(Logged(c.message)) << Console();
      }
    }
  }
  omp_set_num_threads(threads_before);
}

// A word that begins with a number but is not one ("9.0d2" read as 9, "1094..7" as two cells) is
// refused with its own row and column wherever it stands: in the middle of a grid, in its last cell
// (where nothing follows to stop the reading), in a stack's middle and last value; at one thread
// (number by number) and at eight (the threads' conversion, then number by number). A number with
// a decimal comma says so.
TEST_F(LargeAsciiStack, WordsThatAreNotOneNumberAreRefusedWhereverTheyStand) {
  const struct {
    const char* word;
    const char* says;
  } words[] = {
      {"9.0d2", ": the word \"9.0d2\" is not one number\n"},
      {"900,7",
       ": the word \"900,7\" is not one number (the file seems to use a decimal comma: the values need a decimal "
       "point, \"900.7\")\n"},
      {"1e", ": the word \"1e\" is not one number\n"},
      {"0x1p3", ": the word \"0x1p3\" is not one number\n"},
      {"1094..7", ": the word \"1094..7\" is not one number\n"},
  };
  const int threads_before = omp_get_max_threads();
  // Grid: 300 x 300 cells; stack: 300 rows x 250 columns, levels 0 and 1.
  const long stack_values = 300L * 250 * 2;
  const struct {
    const char* where;
    bool stack;
    long index;  // the value replaced, row by row (cell by cell, level by level)
    const char* cell;
  } places[] = {
      {"grid, middle cell", false, CellOf(151, 78), "row 151, col 78"},
      {"grid, last cell", false, kCells - 1, "row 300, col 300"},
      {"stack, middle value", true, (149L * 250 + 99) * 2 + 1, "at row 150, column 100, level 1"},
      {"stack, last value", true, stack_values - 1, "at row 300, column 250, level 1"},
  };
  for (const auto& place : places) {
    for (const auto& w : words) {
      obj_->ncols = place.stack ? 250 : kSide;
      obj_->nrows = 300;
      std::string text = place.stack ? "stack_ncols 250\nnrows 300\nxll 1000.5\nyll 2000.25\ncs 100\nnodata -9999\n"
                                       "cnt 0\nmin 0\nmax 0\nsum 0\naverage 0\nnumlevels 1\n"
                                     : "ncols 300\nnrows 300\nxllcorner 1000.5\nyllcorner 2000.25\ncellsize 100\n"
                                       "nodata_value -9999\n";
      const long values = place.stack ? stack_values : kCells;
      for (long n = 0; n < values; ++n) text += (n == place.index ? std::string(w.word) : ExactWord(n)) + "\n";
      WriteFile(dir_ / "w.txt", text);
      const std::string expected = std::string(place.stack ? "error reading ascii stack w.txt"
                                                           : "error reading ascii grid w.txt in ASCII-Format in ") +
                                   place.cell + w.says;
      for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::string(place.where) + ", " + w.word + ", " + std::to_string(threads) + " threads");
        omp_set_num_threads(threads);
        console_.str("");
        int code = 0;
        if (place.stack) {
          Matrix3D back;
          code = CodeOf([&] { obj_->ReadStack("w.txt", back, true); });
        } else {
          Matrix grid;
          code = CodeOf([&] { obj_->ReadGrid("w.txt", grid, 0, true, false, 0, false, true); });
        }
        EXPECT_EQ(code, 22);
        EXPECT_TRUE(Logged(expected)) << expected << "\n" << Console();
      }
    }
  }
  omp_set_num_threads(threads_before);
}

}  // namespace

// Why a word is no value, as the FATAL entry of its cell says it: a decimal comma only with a
// digit on either side ("13," is a separator after the number), bytes that are no text by their
// code (a NUL would cut the message short), and the end of the values before the cell (an empty
// cell between two tabs is no word).
TEST(AsciiValueText, WordFaultSaysWhyAWordIsNoValue) {
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"900,7 1", ": the word \"900,7\" is not one number (the file seems to use a decimal comma: the values need a "
                  "decimal point, \"900.7\")"},
      {" 13, 14", ": the word \"13,\" is not one number (a comma after the number: the values of a grid are separated "
                  "by blanks, tabs or line ends, not by commas)"},
      {",5", ": the word \",5\" is not one number"},
      {std::string("1\0" "2 3", 5), ": the word \"1\\x002\" is not one number"},
      {"\t\t\n", ": the values end before this cell (the file holds fewer values than its header's rows x columns: a "
                  "row short of values, or an empty cell, which is no value)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiValueText::WordFault(c.text.data(), c.text.data() + c.text.size()), c.says) << c.text;
  }
}

}  // namespace large_ascii_read_test
