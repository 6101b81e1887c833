#include "framework/ascii_value_text.h"

#include <cctype>

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Values from which the threads convert a text.
constexpr double kParallelValues = 65536;
// Pieces of text per thread: a thread that is done takes the next piece, so a slow core holds no
// one up.
constexpr int kPiecesPerThread = 4;
// Bytes below which a piece is not cut further: cutting costs more than it gains.
constexpr std::ptrdiff_t kMinPieceBytes = 1 << 14;

// The whitespace-delimited words of [first, last).
long long CountWords(const char* first, const char* last) {
  long long words = 0;
  bool in_word = false;
  for (const char* p = first; p != last; ++p) {
    const bool space = AsciiValueText::IsSpace(*p);
    words += !space && !in_word;
    in_word = !space;
  }
  return words;
}

// The words of one piece of text as values number_of_first .. of the rows (cells counted row by row
// from 0), up to the last of cells; false at a word that is not one number whole. The piece ends
// at a separator or at the end of the text, so a number cannot go on past it.
bool ConvertPiece(const char* first, const char* last, long long number_of_first, long long cells, long row_length,
                  const std::function<double*(long)>& row_of) {
  long long k = number_of_first;
  if (k >= cells) return true;
  long i = static_cast<long>(k / row_length) + 1;
  long j = static_cast<long>(k % row_length);
  double* row = row_of(i);
  const char* p = first;
  while (k < cells) {
    while (p != last && AsciiValueText::IsSpace(*p)) ++p;
    if (p == last) break;
    const char* end = AsciiValueText::ConvertNumber(p, last, row[j]);
    if (end == nullptr || (end != last && !AsciiValueText::IsSpace(*end))) return false;
    p = end;
    ++k;
    if (++j == row_length && k < cells) {
      j = 0;
      row = row_of(++i);
    }
  }
  return true;
}

}  // namespace

std::string AsciiValueText::WordFault(const char* first, const char* last) {
  while (first != last && IsSpace(*first)) ++first;
  // Cells are words between separators: an empty cell (two tabs in a row) or a short row leaves
  // the text without a word for the last cells.
  if (first == last) {
    return ": the values end before this cell (the file holds fewer values than its header's rows x columns: a "
           "row short of values, or an empty cell, which is no value)";
  }
  const char* end = first;
  while (end != last && !IsSpace(*end)) ++end;
  const std::string word(first, end);
  constexpr std::size_t kShown = 40;
  std::string text = ": the word \"";
  // Bytes that are no printable text (a NUL would end the message) are shown by their code.
  for (std::size_t k = 0; k < word.size() && k < kShown; ++k) {
    const auto c = static_cast<unsigned char>(word[k]);
    if (c < 0x20 || c == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 0xF];
    } else {
      text += word[k];
    }
  }
  if (word.size() > kShown) text += "...";
  text += "\" is not one number";
  // A number with a comma for its point (a digit on either side): the file seems written with a
  // decimal comma. A comma after the number ("13,") separates values instead.
  const std::size_t comma = word.find(',');
  if (comma == std::string::npos) return text;
  const auto digit = [&](std::size_t k) { return k < word.size() && std::isdigit(static_cast<unsigned char>(word[k])); };
  if (word.find(',', comma + 1) == std::string::npos && comma > 0 && digit(comma - 1) && digit(comma + 1)) {
    std::string with_point = word;
    with_point[comma] = '.';
    double value = 0;
    if (IsWholeNumber(with_point.data(), with_point.data() + with_point.size(), value)) {
      text += " (the file seems to use a decimal comma: the values need a decimal point, \"";
      text += with_point;
      text += "\")";
    }
  } else if (comma + 1 == word.size()) {
    text += " (a comma after the number: the values of a grid are separated by blanks, tabs or line ends, not by "
            "commas)";
  }
  return text;
}

bool AsciiValueText::WorthThreads(double values) { return values >= kParallelValues && omp_get_max_threads() > 1; }

double AsciiValueText::BeyondTheRange(const char* first, const char* last) {
  // The number's text needs an end of its own; such numbers are rare, and a long one takes a string.
  const std::size_t length = static_cast<std::size_t>(last - first);
  char buffer[64];
  if (length < sizeof buffer) {
    std::memcpy(buffer, first, length);
    buffer[length] = '\0';
    return std::strtod(buffer, nullptr);
  }
  return std::strtod(std::string(first, last).c_str(), nullptr);
}

bool AsciiValueText::ConvertInParallel(long rows, long row_length, const std::function<double*(long)>& row) const {
  const long long cells = static_cast<long long>(rows) * row_length;
  if (cells <= 0) return false;
  const std::ptrdiff_t bytes = last_ - first_;
  const int pieces = static_cast<int>(
      std::clamp<std::ptrdiff_t>(bytes / kMinPieceBytes, 1, std::max(omp_get_max_threads(), 1) * kPiecesPerThread));

  // Piece p is [cut[p], cut[p + 1]); each cut moved forward onto a separator, so no word is split.
  std::vector<const char*> cut(static_cast<std::size_t>(pieces) + 1);
  cut[0] = first_;
  for (int p = 1; p < pieces; ++p) {
    const char* c = std::max(first_ + bytes / pieces * p, cut[static_cast<std::size_t>(p) - 1]);
    while (c != last_ && !IsSpace(*c)) ++c;
    cut[static_cast<std::size_t>(p)] = c;
  }
  cut[static_cast<std::size_t>(pieces)] = last_;

  // words_before[p]: the words of the pieces before p, that is the number of p's first word.
  std::vector<long long> words_before(static_cast<std::size_t>(pieces) + 1, 0);
  int failed_pieces = 0;
#pragma omp parallel
  {
#pragma omp for schedule(dynamic, 1)
    for (int p = 0; p < pieces; ++p) {
      words_before[static_cast<std::size_t>(p) + 1] =
          CountWords(cut[static_cast<std::size_t>(p)], cut[static_cast<std::size_t>(p) + 1]);
    }
#pragma omp single
    for (std::size_t p = 1; p < words_before.size(); ++p) words_before[p] += words_before[p - 1];
    // (every thread waits at the end of single, then all see the same total)
    if (words_before.back() >= cells) {
#pragma omp for schedule(dynamic, 1) reduction(+ : failed_pieces)
      for (int p = 0; p < pieces; ++p) {
        const auto q = static_cast<std::size_t>(p);
        if (!ConvertPiece(cut[q], cut[q + 1], words_before[q], cells, row_length, row)) ++failed_pieces;
      }
    }
  }
  return words_before.back() >= cells && failed_pieces == 0;
}
