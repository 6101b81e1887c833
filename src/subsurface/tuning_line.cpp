#include "subsurface/tuning_line.h"

#include <cstdlib>

namespace {

// The number after the first '=' of text; false when there is none.
bool NumberAfterEquals(const std::string& text, double& value) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  const char* begin = text.c_str() + eq + 1;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin) return false;
  value = v;
  return true;
}

}  // namespace

bool ApplyTuningLine(const std::string& line, double& max_error, double& max_iterations) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  std::string text = line.substr(first);
  if (!text.empty() && text.back() == '\r') text.pop_back();  // a file written on Windows
  if (text.empty()) return false;
  if (text.find("max_error") != std::string::npos) {
    NumberAfterEquals(text, max_error);
  } else if (text.find("max_iterations") != std::string::npos) {
    NumberAfterEquals(text, max_iterations);
  }
  return true;
}
