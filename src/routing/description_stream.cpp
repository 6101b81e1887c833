#include "routing/description_stream.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

bool DescriptionStream::Skip(const std::string& keyword) {
  const std::size_t at = text_.find(keyword, pos_);
  if (at == std::string::npos) return false;
  pos_ = at + keyword.size();
  return true;
}

bool DescriptionStream::ReadInt(int& value) {
  const char* begin = text_.c_str() + pos_;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  pos_ += static_cast<std::size_t>(end - begin);
  return true;
}

bool DescriptionStream::ReadNumber(double& value) {
  const char* begin = text_.c_str() + pos_;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return false;
  value = v;
  pos_ += static_cast<std::size_t>(end - begin);
  return true;
}

bool DescriptionStream::ReadWord(std::string& word) {
  std::size_t p = pos_;
  while (p < text_.size() && std::isspace(static_cast<unsigned char>(text_[p]))) ++p;
  if (p >= text_.size()) return false;
  const std::size_t start = p;
  while (p < text_.size() && !std::isspace(static_cast<unsigned char>(text_[p]))) ++p;
  word = text_.substr(start, p - start);
  pos_ = p;
  return true;
}

bool DescriptionStream::NextValue(double& value) {
  const std::size_t saved = pos_;
  if (!Skip("=") || !ReadNumber(value)) {
    pos_ = saved;
    return false;
  }
  return true;
}

bool DescriptionStream::NextWord(std::string& word) {
  const std::size_t saved = pos_;
  if (!Skip("=") || !ReadWord(word)) {
    pos_ = saved;
    return false;
  }
  return true;
}
