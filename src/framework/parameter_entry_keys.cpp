#include "framework/parameter_entry_keys.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '*' || c == '.';
}

long ClampToInt(long v) { return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v); }

}  // namespace

bool FindEntryKey(const std::string& text, const std::string& key, std::string& value) {
  if (key.empty()) return false;
  for (std::size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 1)) {
    if (pos > 0 && IsWordCharacter(text[pos - 1])) continue;
    std::size_t after = pos + key.size();
    while (after < text.size() && std::isspace(static_cast<unsigned char>(text[after]))) ++after;
    if (after >= text.size() || text[after] != '=') continue;
    const std::size_t start = after + 1;
    const std::size_t end = text.find(';', start);
    value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
  }
  return false;
}

double EntryNumber(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

int EntryInteger(const std::string& value) {
  errno = 0;
  return static_cast<int>(ClampToInt(std::strtol(value.c_str(), nullptr, 10)));
}

int EntryNumbers(const std::string& value, double* values, int count) {
  const char* p = value.c_str();
  int read = 0;
  while (read < count) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    values[++read] = v;
    p = end;
  }
  return read;
}

bool LeadingInteger(const std::string& token, int& result) {
  const char* p = token.c_str();
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  result = static_cast<int>(ClampToInt(v));
  return true;
}
