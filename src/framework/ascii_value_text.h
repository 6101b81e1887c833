#pragma once

#include <charconv>
#include <functional>
#include <string>
#include <system_error>

// The values of an ASCII grid or stack after its header: numbers separated by whitespace, each
// word one number whole (a number read as fscanf reads "%lf", and nothing glued to it). One rule converts a number
// wherever the readers take one, so the parallel conversion of a large grid and the reading number by number cannot
// give different values.
class AsciiValueText {
 public:
  // The text [first, last), which outlives this object.
  AsciiValueText(const char* first, const char* last) : first_(first), last_(last) {}

  // The separators of numbers and words (those of isspace in the C locale).
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

  // Converts the number that begins at first (the text ends at last) and returns where it ends, or
  // nullptr (value untouched) when no number begins there. A '+' before the number is passed over
  // unless a '-' follows it; a number beyond the double range becomes inf or 0 with its sign, as
  // strtod gives it. A number ends where its form ends, also without a separator ("1.5-2.3" is 1.5,
  // and then -2.3 begins).
  // (Defined here: a grid read number by number calls it for every cell.)
  static const char* ConvertNumber(const char* first, const char* last, double& value) {
    const char* start = first;
    if (start != last && *start == '+') {
      ++start;
      if (start != last && *start == '-') return nullptr;
    }
    double converted = 0;
    const auto [end, error] = std::from_chars(start, last, converted);
    if (error == std::errc::invalid_argument) return nullptr;
    if (error == std::errc::result_out_of_range) converted = BeyondTheRange(start, end);
    value = converted;
    return end;
  }

  // Whether the word that begins at first (after any separators; the text ends at last) is one
  // number whole, as every value of a grid or stack must be: "9.0d2", "900,7", "1e", "0x1p3",
  // "1094..7" and "1.5-2.3" are not, though a number begins them.
  static bool IsWholeNumber(const char* first, const char* last, double& value) {
    const char* end = ConvertNumber(first, last, value);
    return end != nullptr && (end == last || IsSpace(*end));
  }
  // What is wrong with the word that begins at first, for a message after the cell's row and
  // column: ": the word "900,7" is not one number (...)", naming a decimal comma when the word is a
  // number with a comma for its point; empty at the end of the text.
  static std::string WordFault(const char* first, const char* last);

  // Whether a text of this many values is converted by the threads: from 65,536 values on, when
  // there is more than one thread. A smaller one costs more in the parallel region than it saves,
  // and one thread alone reads faster number by number, in one pass over the text.
  static bool WorthThreads(double values);

  // Converts the first rows * row_length words of the text into rows 1..rows (row(i) gives the
  // first of its row_length values), row after row, the threads of a parallel region each taking
  // pieces of the text. True when the text holds that many words and each of them is one number
  // whole; words after them are ignored. False in every other case, with the rows partly written:
  // the caller then reads the text number by number, which finds the fault where it is. The same
  // values at any number of threads. Called outside a parallel region.
  bool ConvertInParallel(long rows, long row_length, const std::function<double*(long)>& row) const;

 private:
  // A number [first, last) beyond the double range: inf or 0 with its sign, as strtod gives it.
  static double BeyondTheRange(const char* first, const char* last);

  const char* first_;
  const char* last_;
};
