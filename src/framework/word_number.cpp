#include "framework/word_number.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace {

constexpr std::string_view kTypographicMinus = "\xE2\x88\x92";

template <typename T>
WordNumberFault Parse(std::string_view word, T& value, std::size_t& prefix, int base) {
  const std::string text(word);
  char* end = nullptr;
  errno = 0;
  bool out_of_range = false;
  T read{};
  if constexpr (std::is_floating_point_v<T>) {
    read = std::strtod(text.c_str(), &end);
    // Underflow to a tiny number is no fault; only a magnitude beyond the type is.
    out_of_range = errno == ERANGE && std::isinf(read);
  } else {
    const long long whole = std::strtoll(text.c_str(), &end, base);
    out_of_range = errno == ERANGE || whole < static_cast<long long>(std::numeric_limits<T>::min()) ||
                   whole > static_cast<long long>(std::numeric_limits<T>::max());
    if (!out_of_range) read = static_cast<T>(whole);
  }
  prefix = static_cast<std::size_t>(end - text.c_str());
  // value keeps what it held when no number was read.
  if (prefix > 0 && !out_of_range) value = read;
  if (word.find(kTypographicMinus) != std::string_view::npos) return WordNumberFault::kTypographicMinus;
  if (prefix == 0) return WordNumberFault::kNoNumber;
  if (prefix < word.size()) return WordNumberFault::kTrailing;
  if (out_of_range) return WordNumberFault::kOutOfRange;
  return WordNumberFault::kNone;
}

}  // namespace

WordNumberFault ParseWordNumber(std::string_view word, double& value, std::size_t& prefix) {
  return Parse(word, value, prefix, 10);
}
WordNumberFault ParseWordNumber(std::string_view word, long& value, std::size_t& prefix, int base) {
  return Parse(word, value, prefix, base);
}
WordNumberFault ParseWordNumber(std::string_view word, int& value, std::size_t& prefix, int base) {
  return Parse(word, value, prefix, base);
}

std::string WordNumberProblem(WordNumberFault fault, std::string_view word, std::size_t prefix,
                              std::string_view range) {
  switch (fault) {
    case WordNumberFault::kNone:
      return {};
    case WordNumberFault::kNoNumber:
      return ", which is no number";
    case WordNumberFault::kTypographicMinus:
      return ", which holds a typographic minus (U+2212) that no reader takes for a minus sign; write it as "
             "\"-\"";
    case WordNumberFault::kTrailing:
      return ", which is no number as a whole (the number \"" + std::string(word.substr(0, prefix)) +
             "\" followed by \"" + std::string(word.substr(prefix)) + "\"); write the number alone";
    case WordNumberFault::kOutOfRange:
      return ", a number beyond the range the value is read in (" + std::string(range) + ")";
  }
  return {};
}
