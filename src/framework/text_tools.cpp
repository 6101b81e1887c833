#include "framework/text_tools.h"

#include <cctype>
#include <cstdlib>

int Tokenize(const std::string& line, const std::string& delimiters, std::vector<std::string>& tokens,
             bool keep_empty_last) {
  auto is_delim = [&](std::size_t i) { return delimiters.find(line[i]) != std::string::npos; };
  const bool quotes_delimit = delimiters.find('"') != std::string::npos;
  std::size_t pos = line.find_first_not_of(delimiters);
  if (pos == std::string::npos) {
    if (!keep_empty_last) return static_cast<int>(tokens.size());
    pos = 0;  // scan from the first delimiter: an all-delimiter line yields an empty token
  }
  while (pos < line.size()) {
    std::size_t end;
    if (line[pos] == '"' && !quotes_delimit) {
      // Find the closing quote that is not escaped by a single backslash.
      std::size_t q = pos + 1;
      for (; q < line.size(); ++q) {
        if (line[q] != '"') continue;
        const bool escaped = q >= 1 && line[q - 1] == '\\' && !(q >= 2 && line[q - 2] == '\\');
        if (!escaped) break;
      }
      if (q >= line.size()) {
        tokens.push_back(line.substr(pos));
        pos = line.size();
        break;
      }
      tokens.push_back(line.substr(pos, q - pos + 1));
      end = q + 1;
    } else {
      end = pos;
      while (end < line.size() && !is_delim(end)) ++end;
      tokens.push_back(line.substr(pos, end - pos));
    }
    pos = end < line.size() ? line.find_first_not_of(delimiters, end) : line.size();
    if (pos == std::string::npos) pos = line.size();
  }
  if (keep_empty_last && (line.empty() || is_delim(line.size() - 1))) tokens.emplace_back();
  return static_cast<int>(tokens.size());
}

int strpos(const std::string& text, const std::string& pattern) {
  const std::size_t p = text.find(pattern);
  return p == std::string::npos ? 0 : static_cast<int>(p);
}

std::string& substr_inplace(std::string& text, int start, int length) {
  if (start < 0 || length < 0) return text;
  if (static_cast<std::size_t>(start) >= text.size()) {
    text.clear();
    return text;
  }
  text = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length) + 1);
  return text;
}

bool DecimalCommaFollows(const char* after_number) {
  return after_number[0] == ',' && std::isdigit(static_cast<unsigned char>(after_number[1])) != 0;
}

std::size_t DecimalCommaIn(const std::string& line) {
  const char* text = line.c_str();
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '=')) ++at;
    char* end = nullptr;
    std::strtod(text + at, &end);
    if (end != text + at && DecimalCommaFollows(end)) return static_cast<std::size_t>(end - text);
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(text[at])) && text[at] != '=') ++at;
  }
  return std::string::npos;
}
