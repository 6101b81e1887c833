#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class DiagnosticsLog;

// Finds the routing descriptions of "[routing_model]" in the control file and joins their lines.
// A description is a line containing "TG" followed by every immediately following line that
// contains no "TG" but at least one of "SUMTRIB", "OL", "AL", "ZL", "SP"; its lines are joined
// without their line breaks and without separator.
class RoutingDescriptionReader {
 public:
  static constexpr int kEndOfFile = 38;
  static constexpr int kTooLong = 40;
  static constexpr std::size_t kLineBuffer = 1200;       // a line holds at most 1198 characters and its newline
  static constexpr std::size_t kMaxDescription = 12000;  // characters of one joined description

  // Counts of the first pass over all descriptions.
  struct Totals {
    int stretches = 0;
    int ol = 0;
    int ampersand = 0;
    int sumtrib = 0;
    int zl = 0;
    int al = 0;
    int sp = 0;
  };

  // Occurrences of pattern in text, each search starting one character after the previous match's
  // first character.
  static int CountPattern(const std::string& text, const std::string& pattern);
  static bool ContainsElementKeyword(const std::string& line);
  // Reads at most kLineBuffer - 1 characters up to and including the next newline; false at the end
  // of the file when nothing was read.
  static bool ReadLine(std::FILE* file, std::string& line);

  RoutingDescriptionReader(std::FILE* file, DiagnosticsLog& log) : file_(file), log_(log) {}

  // First pass, from the line after the R-square offset: counts the descriptions and their
  // elements until the first line that belongs to none. End of file: code 38.
  Totals CountDescriptions();
  // Second pass: takes the first line after the skipped section lines (end of file: code 38).
  void Start();
  // Whether the held line starts another description (contains "TG").
  bool HasNext() const;
  // Joins the next description into text; false when the held line contains no "TG". A line
  // without newline within kLineBuffer - 1 characters: code 40; end of file inside a description:
  // code 38. number is the 1-based number of the description, for the messages.
  bool Next(std::string& text, int number);

 private:
  std::FILE* file_;
  DiagnosticsLog& log_;
  std::string held_;
};
