#include "setup/hru_classification.h"

#include <cmath>
#include <cstdio>

namespace {

// printf of one double into a string of any length.
std::string Format(const char* format, double value) {
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, value);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

}  // namespace

double HruClass(double value, double class_width, bool square_root) {
  const double t = square_root ? std::sqrt(std::fabs(value)) : value;
  return std::floor(t / class_width);
}

std::string HruKeyPart(double hru_class) { return Format("%04.0f'", hru_class); }

std::string HruGridKey(double value) { return Format("%0.f", value); }
