#include "framework/text_file_reading.h"

#include <cctype>

bool ReadWord(std::FILE* file, std::string& word, std::size_t max_chars) {
  word.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return false;
  do {
    if (word.size() < max_chars) word.push_back(static_cast<char>(c));
  } while ((c = std::fgetc(file)) != EOF && !std::isspace(c));
  if (c != EOF) std::ungetc(c, file);
  return true;
}

void SkipRestOfLine(std::FILE* file, std::string* rest, std::size_t max_chars) {
  if (rest) rest->clear();
  for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) {
    if (rest && rest->size() < max_chars) rest->push_back(static_cast<char>(c));
  }
}

bool ReadLine(std::FILE* file, std::string& line, std::size_t max_chars) {
  line.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
    if (line.size() < max_chars) line.push_back(static_cast<char>(c));
  }
  return c != EOF || !line.empty();
}

bool SkipByteOrderMark(std::FILE* file) {
  std::fpos_t start;
  if (std::fgetpos(file, &start) != 0) return false;
  unsigned char mark[3] = {};
  if (std::fread(mark, 1, sizeof mark, file) == sizeof mark && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    return true;
  }
  std::clearerr(file);
  std::fsetpos(file, &start);
  return false;
}
