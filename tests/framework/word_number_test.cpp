#include "framework/word_number.h"

#include <gtest/gtest.h>

#include <string>

namespace word_number_test {

namespace {

// The whole word is the number, in the range of its type; what a reader taking the number alone
// would have read is the prefix.
TEST(WordNumber, TheWholeWordIsTheNumber) {
  const struct {
    const char* word;
    bool whole;  // read as an int
    WordNumberFault fault;
    double value;  // when kNone
    std::size_t prefix;
  } cases[] = {
      {"47", false, WordNumberFault::kNone, 47, 2},
      {"-0.5", false, WordNumberFault::kNone, -0.5, 4},
      {"1e-8", false, WordNumberFault::kNone, 1e-8, 4},
      {"1e-320", false, WordNumberFault::kNone, 1e-320, 6},
      {"2147483647", true, WordNumberFault::kNone, 2147483647, 10},
      {"5e\xE2\x88\x92" "1", false, WordNumberFault::kTypographicMinus, 0, 1},
      {"\xE2\x88\x92" "5", false, WordNumberFault::kTypographicMinus, 0, 0},
      {"2=5", false, WordNumberFault::kTrailing, 0, 1},
      {"2=5", true, WordNumberFault::kTrailing, 0, 1},
      {"4294967298", true, WordNumberFault::kOutOfRange, 0, 10},
      {"-2147483649", true, WordNumberFault::kOutOfRange, 0, 11},
      {"1e400", false, WordNumberFault::kOutOfRange, 0, 5},
      {"abc", false, WordNumberFault::kNoNumber, 0, 0},
      {"", true, WordNumberFault::kNoNumber, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.whole ? " as int" : " as double"));
    std::size_t prefix = 99;
    WordNumberFault fault = WordNumberFault::kNone;
    double value = 0;
    if (c.whole) {
      int v = 0;
      fault = ParseWordNumber(c.word, v, prefix);
      value = v;
    } else {
      fault = ParseWordNumber(c.word, value, prefix);
    }
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(prefix, c.prefix);
    if (c.fault == WordNumberFault::kNone) {
      EXPECT_EQ(value, c.value);
    }
  }
  // "%i" reads the bases of C.
  int octal = 0;
  std::size_t prefix = 0;
  EXPECT_EQ(ParseWordNumber("011", octal, prefix, 0), WordNumberFault::kNone);
  EXPECT_EQ(octal, 9);
}

TEST(WordNumber, TheProblemNamesWhatFollowsTheNumber) {
  EXPECT_EQ(WordNumberProblem(WordNumberFault::kTrailing, "2=5", 1, ""),
            ", which is no number as a whole (the number \"2\" followed by \"=5\"); write the number alone");
  EXPECT_EQ(WordNumberProblem(WordNumberFault::kOutOfRange, "4294967298", 10, WordNumberRange<int>()),
            ", a number beyond the range the value is read in (-2147483648 .. 2147483647)");
  EXPECT_EQ(WordNumberProblem(WordNumberFault::kNone, "2", 1, ""), "");
}

}  // namespace

}  // namespace word_number_test
