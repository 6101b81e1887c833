#include "framework/general_value_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace general_value_text_test {

namespace {

std::string Text(double value) {
  char buffer[GeneralValueText::kMaxLength + 1];
  char* end = GeneralValueText::Write(buffer, value);
  return std::string(buffer, end);
}

std::string Library(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

TEST(GeneralValueText, WritesTheTextOfTheCLibrary) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1, "-1"},
      {-9999, "-9999"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {3.14159265358979, "3.14159"},
      {-273.15, "-273.15"},
      {0.0001, "0.0001"},
      {std::nextafter(0.0001, 0.0), "0.0001"},  // rounds up into the fixed form
      {0.00009999949, "9.99995e-05"},
      {0.00001, "1e-05"},
      {0.000123456789, "0.000123457"},
      {0.001, "0.001"},
      {1e5, "100000"},
      {99999.95, "99999.9"},  // the double lies below the half
      {99999.96, "100000"},
      {123456.4, "123456"},
      {123456.5, "123456"},  // an exact tie: to the even digit
      {123457.5, "123458"},
      {-123456.5, "-123456"},
      {0.5, "0.5"},
      {2.5, "2.5"},
      {1.0000005, "1"},         // the double lies below the half
      {1.0000015, "1"},         // the double lies below the half too
      {1.00000150000001, "1"},  // above the half, but not by enough to show in six digits
      {999999.4999999999, "999999"},
      {std::nextafter(999999.5, 0.0), "999999"},
      {999999.5, "1e+06"},
      {1e6, "1e+06"},
      {1234567, "1.23457e+06"},
      {1e300, "1e+300"},
      {DBL_MAX, "1.79769e+308"},
      {-DBL_MAX, "-1.79769e+308"},
      {DBL_MIN, "2.22507e-308"},
      {DBL_TRUE_MIN, "4.94066e-324"},  // the smallest denormal
      {-DBL_TRUE_MIN, "-4.94066e-324"},
      {inf, "inf"},
      {-inf, "-inf"},
      {nan, "nan"},
      {-nan, "-nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Library(c.value), c.text);
    EXPECT_EQ(Text(c.value), c.text);
  }
}

// Against the library on millions of values (seeded, the same every run): any bit pattern, values
// of the directly formatted magnitudes, short decimals as measured data have them, and values a
// few ulps around the halves between two six-digit texts, where rounding is hardest.
TEST(GeneralValueText, AgreesWithTheCLibraryOnMillionsOfValues) {
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-6, 7);
  std::uniform_int_distribution<int> digits(100000, 999999);
  std::uniform_int_distribution<int> ulps(-8, 8);
  std::uniform_int_distribution<long> decimals(-2000000, 2000000);
  long failures = 0;
  const auto check = [&](double value) {
    const std::string expected = Library(value);
    const std::string text = Text(value);
    if (text != expected && ++failures <= 10) {
      char exact[64];
      std::snprintf(exact, sizeof exact, "%.17g", value);
      ADD_FAILURE() << exact << ": " << text << " instead of " << expected;
    }
  };
  constexpr int kEach = 500000;
  for (int n = 0; n < kEach; ++n) {
    double value = 0;
    const std::uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    check(value);
  }
  for (int n = 0; n < kEach; ++n) {
    const double value = unit(random) * std::pow(10.0, exponent(random));
    check(n % 2 == 0 ? value : -value);
  }
  for (int n = 0; n < kEach; ++n) {
    const double divisor = std::pow(10.0, n % 7);
    check(static_cast<double>(decimals(random)) / divisor);
  }
  for (int n = 0; n < kEach; ++n) {
    // (d + 0.5) * 10^(p - 5): the half between two texts of decimal exponent p, then a few ulps
    // away from the double nearest it.
    const int p = exponent(random) % 6;
    double value = (digits(random) + 0.5) * std::pow(10.0, p - 5);
    for (int u = ulps(random); u != 0; u += u > 0 ? -1 : 1) {
      value = std::nextafter(value, u > 0 ? INFINITY : 0.0);
    }
    check(value);
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace

}  // namespace general_value_text_test
