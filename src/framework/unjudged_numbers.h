#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The numbers a set-up took from the control file without judging them by a row of the table of
// units and ranges (framework/value_range.h). The control file's number reader notes every number
// it takes, with the item it reads and where its word began; the judge of a row takes the note of
// the number it judges back. What is left after a set-up names readers that take a number past
// the table. The parameter tables' readers note the fields they parse the same way, keyed by table,
// entry and field, and the judge of a field takes its note back. Tests query it, the run never does (it changes nothing a run shows), so that a reader
// added without a row makes a test fail.
class UnjudgedNumbers {
 public:
  // A number read for item of module, its word beginning at offset of file.
  static void NoteRead(std::string_view item, std::string_view module, const std::FILE* file, long offset);
  // The number judged is the one noted of file nearest at or after line_start (the start of its
  // line, or blanks before it) on the line of the first word there: its note is taken back. Nothing
  // when there is none (a number read past the reader, judged without a note).
  static void NoteJudged(std::FILE* file, long line_start);
  // A number of a parameter table's field (table "[landuse_table]", entry "3" for its code, field
  // "LAI"), parsed from the entry's text: noted once however many numbers the field holds.
  static void NoteField(std::string_view table, std::string_view entry, std::string_view field);
  // The field judged by its row: its note is taken back (nothing when there is none: a default).
  static void NoteFieldJudged(std::string_view table, std::string_view entry, std::string_view field);
  // The notes left, "module: item" each for the control file's numbers, "table, field name" for
  // the fields of a table, oldest first; the registry is empty afterwards.
  static std::vector<std::string> Take();

  // Notes kept at most: a reader looping over a long list must not grow the registry without end.
  static constexpr std::size_t kMostNotes = 10000;
};
