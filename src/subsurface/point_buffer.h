#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Lines of one point file of the control cell, collected in memory and appended to the file when
// the buffer is full, at the Ctrl-C flush and at the end of the run. A line holds the date (year,
// month, day, hour) and ValuesPerLine values.
struct PointBuffer {
  static constexpr std::int64_t kBufferBytes = 2097152;

  std::string FileName;  // empty: no point file
  int ValuesPerLine = 0;
  std::int64_t Capacity = 0;        // lines: kBufferBytes / (8 values + 32 bytes of date), at least 1
  std::int64_t LineCount = 0;       // lines held
  // Lines 0..LineCount-1 are written whole before they are read; the rest is left uninitialised, so
  // that a buffer of 2 MB takes memory pages only as its lines fill (a run with dozens of point
  // files zeroed them all at set-up, serially).
  std::unique_ptr<std::int64_t[]> Dates;  // 4 per line
  std::unique_ptr<double[]> Values;       // ValuesPerLine per line

  static std::int64_t CapacityFor(int values_per_line) {
    const std::int64_t lines = kBufferBytes / (8 * static_cast<std::int64_t>(values_per_line) + 32);
    return lines < 1 ? 1 : lines;
  }
  // Sizes the buffer for capacity lines of values_per_line values; no line held.
  void Allocate(const std::string& file_name, int values_per_line) {
    FileName = file_name;
    ValuesPerLine = values_per_line;
    Capacity = CapacityFor(values_per_line);
    LineCount = 0;
    Dates = std::make_unique_for_overwrite<std::int64_t[]>(static_cast<std::size_t>(Capacity) * 4);
    Values = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(Capacity) *
                                                       static_cast<std::size_t>(values_per_line));
  }
  bool Active() const { return Capacity > 0; }
};
