#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// The number one word of a control file holds. The whole word must be the number, within the
// range of the type it is read into: "2=5" is not 2, "5e−1" (a typographic minus, U+2212) is not
// 5, and 4294967298 read as a whole number is not 2.
enum class WordNumberFault {
  kNone,
  kNoNumber,          // the word does not begin with a number
  kTrailing,          // a number followed by more characters within the word
  kTypographicMinus,  // a minus sign of typesetting (U+2212) in the word
  kOutOfRange,        // a number beyond the range of the type
};

// Reads word into value (left as it was when the word begins with no number or with one beyond the
// range). prefix: the number of characters the number was read from (0 when none), where a reader
// that takes the number alone would have stopped.
WordNumberFault ParseWordNumber(std::string_view word, double& value, std::size_t& prefix);
// base: that of strtol (0 reads "011" as octal and "0x1f" as hexadecimal, as "%i" does).
WordNumberFault ParseWordNumber(std::string_view word, long& value, std::size_t& prefix, int base = 10);
WordNumberFault ParseWordNumber(std::string_view word, int& value, std::size_t& prefix, int base = 10);

// What is wrong with word, for a message after "holds \"<word>\"": ", which is no number as a
// whole (the number \"2\" followed by \"=5\") ..."; empty for kNone. range: the range of the type
// ("-2147483648 .. 2147483647"), named for kOutOfRange.
std::string WordNumberProblem(WordNumberFault fault, std::string_view word, std::size_t prefix,
                              std::string_view range);

// The range of T as a message names it.
template <typename T>
std::string WordNumberRange() {
  if constexpr (std::numeric_limits<T>::is_integer) {
    return std::to_string(std::numeric_limits<T>::lowest()) + " .. " + std::to_string(std::numeric_limits<T>::max());
  } else {
    return "-1.8e308 .. 1.8e308";
  }
}
