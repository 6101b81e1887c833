#include "framework/general_value_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The magnitudes formatted directly: from the lowest fixed-form value of "%g" to the first value
// that rounds to 1e+06.
constexpr double kLowest = 1e-4;
constexpr double kHighest = 999999.5;

// 10^k for k = 0..10, all exact doubles: scaling by them rounds once.
constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
// 10^(e + 1) at index e + 5, e = -5..5: the value from which the decimal exponent is above e.
constexpr double kNextPower[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// The scaled value (below 2^20) is the exact product rounded once, off by at most 2^-34. A
// fraction this close to a half (about 17 times that error) may belong to an exact tie or to
// either side of it: the library decides those.
constexpr double kTieMargin = 1e-9;

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* LibraryText(char* out, double value) {
  return std::to_chars(out, out + GeneralValueText::kMaxLength, value, std::chars_format::general, 6).ptr;
}

}  // namespace

char* GeneralValueText::Write(char* out, double value) {
  const double a = std::fabs(value);
  if (!(a >= kLowest && a < kHighest)) {
    if (value != 0) return LibraryText(out, value);  // NaN too
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    *p++ = '0';
    return p;
  }

  // Decimal exponent e of a: first from the binary one (floor(e2 * log10(2)), which is e or e - 1),
  // then one comparison.
  const int e2 = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
  int e = (e2 * 1233) >> 12;
  if (a >= kNextPower[e + 5]) ++e;
  // The six digits: a * 10^(5 - e) in [100000, 1000000). Where the double nearest a power of ten
  // lies below it, a equal to that double counts one exponent too high and scales to just below
  // 100000: the exponent below it is taken instead.
  int k = 5 - e;
  double scaled = a * kScale[k];
  if (scaled < 100000) {
    --e;
    scaled = a * kScale[++k];
  }
  if (e < -4) return LibraryText(out, value);
  auto n = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - n;  // exact
  if (std::fabs(fraction - 0.5) < kTieMargin) return LibraryText(out, value);
  if (fraction > 0.5) ++n;
  if (n == 1000000) {  // rounded up into the next decade
    n = 100000;
    ++e;
  }
  if (e > 5) return LibraryText(out, value);

  // The digits, then padding: the copies below move fixed sizes (single moves, no loops), and what
  // they carry past the text's end is left behind it.
  char digits[16] = {};
  const std::uint32_t high = n / 10000;
  const std::uint32_t rest = n - high * 10000;
  const std::uint32_t middle = rest / 100;
  std::memcpy(digits, kPairs + 2 * high, 2);
  std::memcpy(digits + 2, kPairs + 2 * middle, 2);
  std::memcpy(digits + 4, kPairs + 2 * (rest - middle * 100), 2);
  int last = 5;  // the last digit kept: trailing zeros are dropped (the first digit is not 0)
  while (digits[last] == '0') --last;

  char* p = out;
  if (value < 0) *p++ = '-';
  if (e >= 0) {
    // e + 1 digits before the point, the rest after it.
    std::memcpy(p, digits, 8);
    p[e + 1] = '.';
    std::memcpy(p + e + 2, digits + e + 1, 8);
    return last > e ? p + last + 2 : p + e + 1;
  }
  // "0.", -e - 1 zeros, then the digits.
  const int zeros = -e - 1;
  std::memcpy(p, "0.000", 5);
  std::memcpy(p + 2 + zeros, digits, 8);
  return p + 2 + zeros + last + 1;
}
