#include "setup/control_file_lines.h"

bool ReadControlLine(std::FILE* file, std::string& line) {
  line.clear();
  if (!file) return false;
  for (int c; line.size() < kMaxControlLineRead && (c = std::fgetc(file)) != EOF;) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}
