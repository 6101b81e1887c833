#include "setup/control_file_lines.h"

#include "framework/model_object.h"

bool ReadControlLine(std::FILE* file, std::string& line) {
  line.clear();
  if (!file) return false;
  const auto max_chars = static_cast<std::size_t>(modelobject::kLineLength) - 1;
  for (int c; line.size() < max_chars && (c = std::fgetc(file)) != EOF;) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}
