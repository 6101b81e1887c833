#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

// One <line> element of a diagnostics file.
struct DiagLine {
  int level = -1;
  std::string description;  // as written, escaped
  bool operator==(const DiagLine&) const = default;
};

// True when text is well-formed UTF-8 (no stray bytes, no overlong forms, no surrogates, nothing
// above U+10FFFF), as the declaration of a diagnostics file promises.
inline bool IsUtf8(const std::string& text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = b(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + n > text.size() || b(i + 1) < lo || b(i + 1) > hi) return false;
    for (std::size_t k = 2; k < n; ++k)
      if ((b(i + k) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Parses a diagnostics file in the PI "Diag" 1.2 layout the program writes and checks that it is
// well-formed: valid UTF-8, the XML declaration, the root element with namespace and schema location, the start
// line, one <line> element per line with a properly escaped description, the finish line and the
// closing tag as the last line. On success fills lines with the entries between start and finish
// line and returns an empty text; otherwise returns what is wrong.
inline std::string ParseDiagXml(const std::string& xml, std::vector<DiagLine>& lines) {
  lines.clear();
  const char* header[] = {
      "<?xml version='1.0' encoding='UTF-8'?>",
      "<Diag version=\"1.2\" xmlns=\"http://www.wldelft.nl/fews/PI\" ",
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ",
      "xsi:schemaLocation=\"http://www.wldelft.nl/fews/PI "
      "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd\">",
  };
  if (xml.empty() || xml.back() != '\n') return "file does not end with a line break";
  if (!IsUtf8(xml)) return "file is not valid UTF-8";
  std::vector<std::string> text;
  std::istringstream in(xml);
  for (std::string l; std::getline(in, l);) text.push_back(l);
  if (text.size() < 7) return "too few lines";
  for (int i = 0; i < 4; ++i)
    if (text[i] != header[i]) return "header line " + std::to_string(i + 1) + " is '" + text[i] + "'";
  // Attribute text: no raw '<' or '"', every '&' starts one of the five entities.
  static const std::regex element(
      "\t<line level=\"([0-4])\" description= \"((?:[^\"<&]|&amp;|&lt;|&gt;|&apos;|&quot;)*)\"/>");
  static const std::regex stamp("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}");
  std::vector<DiagLine> all;
  for (std::size_t i = 4; i + 1 < text.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(text[i], m, element)) return "malformed line " + std::to_string(i + 1) + ": '" + text[i] + "'";
    all.push_back({std::stoi(m[1]), m[2]});
  }
  if (text.back() != "</Diag>") return "last line is '" + text.back() + "'";
  const DiagLine& start = all.front();
  const DiagLine& finish = all.back();
  if (start.level != 3 || start.description.rfind("Flumo start at ", 0) != 0 ||
      !std::regex_match(start.description.substr(15), stamp))
    return "bad start line '" + start.description + "'";
  if (all.size() < 2 || finish.level != 3 || finish.description.rfind("Flumo finished at ", 0) != 0 ||
      !std::regex_match(finish.description.substr(18), stamp))
    return "bad finish line '" + finish.description + "'";
  lines.assign(all.begin() + 1, all.end() - 1);
  return "";
}

// The descriptions of the entries of a well-formed file (empty when the file is malformed).
inline std::vector<std::string> DiagDescriptions(const std::vector<DiagLine>& lines) {
  std::vector<std::string> d;
  for (const DiagLine& l : lines) d.push_back(l.description);
  return d;
}
