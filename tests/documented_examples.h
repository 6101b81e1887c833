#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

// The example sections of docs/control-file.md: every indented block that begins with a section
// line ("    [ice_firn]"), as (that line, the block's text as a control file holds it), so that
// tests can feed each example to the reader of its section.
inline std::vector<std::pair<std::string, std::string>> DocumentedExamples() {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/../../docs/control-file.md");
  std::vector<std::pair<std::string, std::string>> examples;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    const bool indented = line.rfind("    ", 0) == 0;
    if (indented && !inside && line.size() > 4 && line[4] == '[') {
      examples.emplace_back(line.substr(4), "");
      inside = true;
    } else if (!indented) {
      inside = false;
    }
    if (inside) examples.back().second += line.substr(4) + "\n";
  }
  return examples;
}

// The examples of one section.
inline std::vector<std::string> DocumentedExamples(const std::string& section) {
  std::vector<std::string> texts;
  for (const auto& [first, text] : DocumentedExamples()) {
    if (first.rfind(section, 0) == 0) texts.push_back(text);
  }
  return texts;
}
