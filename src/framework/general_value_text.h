#pragma once

#include <cstddef>
#include <string>

// A double as "%g" (and "%lg", "%.6g") writes it in the C locale: six significant digits, the
// fixed form for decimal exponents -4..5 and the exponent form otherwise, trailing zeros and a
// bare point dropped. Grids and tables write millions of values a run: the common magnitudes
// (|value| from 1e-4 to below 999999.5, and zero) are formatted here directly; every other value,
// and one whose seventh digit onward lies too close to a half to round here with certainty, goes
// through the standard library's conversion. The text is the same either way.
class GeneralValueText {
 public:
  // The longest text ("-2.22507e-308" has 13 characters).
  static constexpr std::size_t kMaxLength = 16;

  // Writes the text of value from out and returns its end (no NUL added). out has room for
  // kMaxLength characters; those after the text's end may be overwritten. Safe from many threads
  // at once.
  static char* Write(char* out, double value);

  static void Append(std::string& text, double value) {
    char buffer[kMaxLength];
    text.append(buffer, Write(buffer, value));
  }
};
