#include "framework/expression_parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace expression_parser_test {

namespace {

struct ParserCase {
  const char* expression;
  const char* result;
};

// Results of single evaluations on a fresh variable list.
const ParserCase kCases[] = {
    {"1+2*3", "Ans = 7"},
    {"(1+2)*3", "Ans = 9"},
    {"1 + 2 = 3", "Ans = 1"},  // the comparison binds more loosely than the sum
    {"-2^2", "Ans = 4"},       // the minus binds tighter than the power
    {"2^3^2", "Ans = 64"},     // the power is left-associative
    {"(3!)!", "Ans = 720"},
    {"0!", "Ans = 1"},
    {"(-3)!", "Ans = -3"},
    {"2.5!", "Error: Integer value expected in function factorial (col -1)"},
    {"FACTORIAL(2.5)", "Error: Integer value expected in function factorial (col 15)"},
    {"FACTORIAL(5)", "Ans = 120"},
    {"3!!", "Error: Unknown operator !! (col 2)"},
    {"5!+1", "Error: Unknown operator !+ (col 2)"},
    {"2*+3", "Error: Unknown operator *+ (col 2)"},
    {"5! + 1", "Ans = 121"},
    {"2*-3", "Ans = -6"},
    {"7 % 3", "Ans = 1"},
    {"-7 % 3", "Ans = -1"},
    {"7.9 % 3", "Ans = 1"},
    {"5 || 3", "Ans = 6"},
    {"6 & 3", "Ans = 2"},
    {"6 | 3", "Ans = 7"},
    {"1 << 4", "Ans = 16"},
    {"-8 >> 1", "Ans = -4"},
    {"1 << 33", "Ans = 2"},  // the shift count is the low five bits
    {"3 <> 4", "Ans = 1"},
    {"3 <= 3", "Ans = 1"},
    {"3 >= 4", "Ans = 0"},
    {"1/0", "Error: Result is no finite number: inf (col 1)"},
    {"1/(1/0)", "Ans = 0"},  // inf inside an expression may vanish again
    {"SQRT(-1) = SQRT(-1)", "Ans = 0"},
    {"SQRT(-1) <> SQRT(-1)", "Ans = 1"},
    {"PI = 3", "Ans = 3"},
    {"", "Error: Empty expression (col 1)"},
    {"   ", "Error: Empty expression (col 4)"},
    {"1 2", "Error: Unexpected part: 2 (col 3)"},
    {"2(3)", "Error: Unknown operator ( (col 2)"},
    {"(1+2", "Error: Parentesis ) missing (col 5)"},
    {"1+", "Error: Unexpected end of expression (col 3)"},
    {"+3", "Error: Value expected (col 1)"},
    {"--3", "Error: Value expected (col 2)"},
    {"2 == 2", "Error: Unknown operator == (col 3)"},
    {"#", "Error: Syntax error in part: # (col 1)"},
    {"1 + #x", "Error: Syntax error in part: #x (col 5)"},
    {"1)", "Error: Unknown operator ) (col 2)"},
    {"SIN (0)", "Ans = 0"},
    {"SIN", "Error: Unknown variable SIN (col 1)"},
    {"FOO(1)+2", "Error: Unknown function FOO (col 7)"},
    {"1.2.3", "Ans = 1.2"},
    {"1e", "Ans = 1"},
    {".", "Ans = 0"},
    {"2.5e-1*4", "Ans = 1"},
    {"-EXP(0)", "Ans = -1"},
    {"abs(-2) + sign(-3) + log10(100) + log(euler)", "Ans = 4"},
    {"COS(0) + TAN(0) + ASIN(0) + ACOS(1) + ATAN(0)", "Ans = 1"},
    // Faults mended: the remainder without a value is an error result instead of a trap.
    {"1 % 0", "Error: Remainder of a division by zero (col 3)"},
    {"5 % 0.5", "Error: Remainder of a division by zero (col 3)"},
    {"(0-2147483648) % (0-1)", "Error: Remainder outside the integer range (col 16)"},
    {"SQRT(-1) % (0-1)", "Error: Remainder outside the integer range (col 10)"},
    {"(0-2147483647) % (0-1)", "Ans = 0"},
    // Factorials far beyond the range of a double end at infinity without counting up to n (and
    // the infinite result is refused).
    {"1e300!", "Error: Result is no finite number: inf (col 1)"},
    {"(1/0)!", "Error: Result is no finite number: inf (col 1)"},
    {"171!", "Error: Result is no finite number: inf (col 1)"},
    {"170! > 0", "Ans = 1"},
    // No result is infinite or not a number: the column is where the refused value begins.
    {"0/0", "Error: Result is no finite number: nan (col 1)"},
    {"-1/0", "Error: Result is no finite number: -inf (col 1)"},
    {"V = 0/0", "Error: Result is no finite number: nan (col 5)"},
    {"V = 1 - LOG(0)", "Error: Result is no finite number: inf (col 5)"},
    {"10^400", "Error: Result is no finite number: inf (col 1)"},
};

TEST(ExpressionParser, EvaluatesTheCaseTable) {
  for (const ParserCase& c : kCases) {
    ExpressionParser parser;
    EXPECT_EQ(parser.Evaluate(c.expression), c.result) << c.expression;
  }
}

// A result that is no finite number is refused, and a refused assignment leaves the variable as
// it was; the parser names the variable each evaluation assigned.
TEST(ExpressionParser, NoResultIsInfiniteOrNotANumber) {
  ParserVariables variables;
  ExpressionParser parser;
  parser.Init(&variables);
  EXPECT_EQ(parser.Evaluate("v = 2"), "Ans = 2");
  EXPECT_EQ(parser.AssignedName(), "v");
  EXPECT_EQ(parser.ErrorCode(), 0);
  EXPECT_EQ(parser.Evaluate("V = SQRT(-1)"), "Error: Result is no finite number: nan (col 5)");
  EXPECT_EQ(parser.ErrorCode(), ExpressionParser::kNotFiniteCode);
  EXPECT_EQ(parser.AssignedName(), "");
  double v = 0;
  EXPECT_TRUE(variables.Get("V", v));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(parser.Evaluate("V + 1"), "Ans = 3");
  EXPECT_EQ(parser.AssignedName(), "") << "no assignment";
}

TEST(ExpressionParser, VariablesAreCaseInsensitiveAndKeepTheirLastSpelling) {
  ParserVariables variables;
  ExpressionParser parser;
  parser.Init(&variables);
  EXPECT_EQ(parser.Evaluate("a = 2"), "Ans = 2");
  EXPECT_EQ(parser.Evaluate("A + 1"), "Ans = 3");
  EXPECT_EQ(variables.IndexOf("A"), 0);
  EXPECT_EQ(parser.Evaluate("Ans * 10"), "Ans = 30") << "every evaluation sets Ans";
  EXPECT_EQ(parser.Evaluate("A = B = 3"), "Error: Unknown variable B (col 5)");
  EXPECT_EQ(parser.Evaluate("B = 3"), "Ans = 3");
  EXPECT_EQ(parser.Evaluate("A = B = 3"), "Ans = 1") << "the second = compares";
  EXPECT_EQ(parser.Evaluate("A = 1 + C"), "Error: Unknown variable C (col 9)");
  double a = -1;
  EXPECT_TRUE(variables.Get("a", a));
  EXPECT_EQ(a, 1) << "a failing right side leaves the variable as it was";
  EXPECT_EQ(parser.Evaluate("A = 7 2"), "Error: Unexpected part: 2 (col 7)");
  EXPECT_TRUE(variables.Get("A", a));
  EXPECT_EQ(a, 7) << "the assignment is made before the trailing part fails";
  EXPECT_EQ(parser.Evaluate("PI = 3"), "Ans = 3");
  EXPECT_EQ(parser.Evaluate("pi"), "Ans = 3.14159") << "the constant comes before the list";
  double x = 42;
  EXPECT_FALSE(variables.Get("X", x));
  EXPECT_EQ(x, 42);
  EXPECT_TRUE(variables.Delete("b"));
  EXPECT_FALSE(variables.Exists("B"));
  variables.Clear();
  EXPECT_EQ(variables.Count(), 0u);
}

TEST(ExpressionParser, LongTokensAndNamesAreHeldWhole) {
  const std::string name(40, 'Q');
  const std::string digits = "0000000000000000000000000000000000000000001.5";
  ExpressionParser parser;
  EXPECT_EQ(parser.Evaluate(name + " = " + digits), "Ans = 1.5");
  EXPECT_EQ(parser.Evaluate(name + " * 2"), "Ans = 3");
  EXPECT_EQ(parser.Evaluate(std::string(60, 'z') + "(1)"),
            "Error: Unknown function " + std::string(60, 'z') + " (col 64)");
  EXPECT_EQ(parser.Evaluate(std::string(256, '1')),
            "Error: Too long expression, maximum number of characters exceeded (col -1)");
  EXPECT_EQ(parser.Evaluate(std::string(255, '1')), "Ans = 1.11111e+254");
}

// Random expressions over the parser's alphabet never crash, never hang and always give one of
// the two result forms. The seed is fixed, so every run evaluates the same expressions.
TEST(ExpressionParser, RandomExpressionsGiveAResultText) {
  static const char kAlphabet[] = "0123456789.eE+-*/%^!&|<>=() \tABCxyzPI_#";
  static const char* const kWords[] = {"SIN(", "FACTORIAL(", "EXP(", "LOG10(", "1e308", "x=",   "2147483648",
                                       "!",    "%0",         "<<31", "-(",     "PI",    "SQRT("};
  std::mt19937 random(20261212);
  ParserVariables variables;
  ExpressionParser parser;
  parser.Init(&variables);
  for (int n = 0; n < 5000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      if (random() % 6 == 0) {
        text += kWords[random() % std::size(kWords)];
      } else {
        text += kAlphabet[random() % (sizeof kAlphabet - 1)];
      }
    }
    const std::string& result = parser.Evaluate(text);
    const bool well_formed = result.rfind("Ans = ", 0) == 0 || result.rfind("Error: ", 0) == 0;
    ASSERT_TRUE(well_formed) << text << " -> " << result;
    if (n % 50 == 0) variables.Clear();
  }
}

}  // namespace

}  // namespace expression_parser_test
