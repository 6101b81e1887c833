#include "framework/special_output_keys.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "framework/text_tools.h"

namespace {

// Value of the key found at key_pos: from the first '=' after it to the next ';' or the end.
std::string ValueAt(const std::string& text, const std::string& key, std::size_t key_pos) {
  const std::size_t equals = text.find('=', key_pos + key.size());
  if (equals == std::string::npos) throw std::out_of_range("no '=' after the key \"" + key + "\"");
  const std::size_t end = text.find(';', equals + 1);
  return text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
}

std::string FirstValue(const std::string& text, const std::string& key) {
  const std::size_t pos = text.find(key);
  if (pos == std::string::npos) throw std::out_of_range("the key \"" + key + "\" is missing");
  return ValueAt(text, key, pos);
}

std::vector<std::string> ListTokens(const std::string& text, const std::string& key) {
  std::vector<std::string> tokens;
  const std::size_t pos = text.rfind(key);
  if (pos == std::string::npos) return tokens;
  // Line ends separate like blanks, so that a list may run over several lines.
  Tokenize(ValueAt(text, key, pos), " \t\r\n;,", tokens, false);
  return tokens;
}

[[noreturn]] void NotANumber(const std::string& token, const std::string& key) {
  throw std::invalid_argument("\"" + token + "\" in the value of \"" + key + "\" is not a number");
}

}  // namespace

int ReadKeyInt(const std::string& text, const std::string& key) {
  const std::string value = FirstValue(text, key);
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str() || errno == ERANGE || n < -2147483647L || n > 2147483647L) {
    std::string word = ReadKeyText(text, key);
    NotANumber(word, key);
  }
  return static_cast<int>(n);
}

std::string ReadKeyText(const std::string& text, const std::string& key) {
  const std::string value = FirstValue(text, key);
  std::size_t begin = 0;
  while (begin < value.size() && std::isspace(static_cast<unsigned char>(value[begin]))) ++begin;
  std::size_t end = begin;
  while (end < value.size() && !std::isspace(static_cast<unsigned char>(value[end]))) ++end;
  return value.substr(begin, end - begin);
}

std::vector<double> ReadKeyRealList(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (const std::string& token : ListTokens(text, key)) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0' || !std::isfinite(v)) NotANumber(token, key);
    values.push_back(v);
  }
  return values;
}

std::vector<int> ReadKeyIntList(const std::string& text, const std::string& key) {
  std::vector<int> values;
  for (const std::string& token : ListTokens(text, key)) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != '\0' || errno == ERANGE || v < -2147483647L || v > 2147483647L) {
      NotANumber(token, key);
    }
    values.push_back(static_cast<int>(v));
  }
  return values;
}

std::string CutBraceBlock(std::string& text) {
  const std::size_t open = text.find('{');
  if (open == std::string::npos) throw std::out_of_range("a \"{\" is missing");
  const std::size_t close = text.find('}', open + 1);
  if (close == std::string::npos) throw std::out_of_range("a \"}\" is missing");
  std::string block = text.substr(open + 1, close - open);
  text.erase(0, close + 1);
  return block;
}
