#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model_date.h"

class DiagnosticsLog;

// Text reading shared by the station files, text regression files and grid lists: whole lines
// of any length, fields separated by blanks or tabs, and the search for the record of the start
// date.

// Reads the next line without its line end; false at the end of the file when nothing was read.
bool ReadTextLine(std::FILE* file, std::string& line);
// As above; ended tells whether the line had its line end (a file cut in the middle of its last
// line has none).
bool ReadTextLine(std::FILE* file, std::string& line, bool& ended);

// The fields of line, split at blanks, tabs and carriage returns.
std::vector<std::string_view> SplitFields(std::string_view line);

bool IsBlankLine(std::string_view line);

// A whole field as an integer (a leading '+' allowed).
bool ParseWholeInteger(std::string_view field, std::int64_t& value);

// A whole field as a finite number (a leading '+' allowed).
bool ParseWholeNumber(std::string_view field, double& value);

// The number at the start of field, as a scan of "%lf" converts it; false when none begins there.
bool ParseLeadingNumber(std::string_view field, double& value);

// Year, month, day and hour of a record line (the first four fields) as the end of its step:
// hours_to_step_end whole hours later, midnight as hour 24 of the day before (StepEndDate).
bool ParseRecordDate(const std::vector<std::string_view>& fields, ModelDate& date,
                     std::int64_t hours_to_step_end = 0);

// File offset of the stream, for fseek back to a record.
std::int64_t FilePosition(std::FILE* file);
bool SeekFilePosition(std::FILE* file, std::int64_t position);

// A record line found by FindStartRecord.
struct StartRecord {
  std::string line;             // the whole line
  ModelDate date;               // its date, a year below 100 with 1900 added
  std::int64_t position = 0;    // offset of the line's start
  std::int64_t lineNumber = 0;  // from 1
};

// Searches a station file or grid list, standing at the start of line 5, for the first record
// line (line 6 on) dated start_date, logging "." for every month of data passed (hour 0 or above
// 23 on day 1). A year below 100 gets 1900 added; blank lines and lines without a date are passed
// over. Leaves the file behind the line found. date holds the date of the last record read. A
// date outside DateFieldsInRange is code 49 naming file_name and the line.
bool FindStartRecord(std::FILE* file, const std::string& file_name, const ModelDate& start_date, DiagnosticsLog& log,
                     StartRecord& found, ModelDate& date, std::int64_t hours_to_step_end = 0);

// What a station file or grid list holds when FindStartRecord did not find start_date in it, for
// the message that follows "dosnt contain date": the date looked for, and either the first and last
// record of the file (with their lines) and the likely reason (the start lies before or after its
// records; the records are dated at another hour of the day; a record in line 5, which is never
// read, so that a header line is missing) or that no line
// from line 6 on begins with a date that can be read, with the first such line and, when its
// fields are separated by commas or semicolons, that they are. Reads the file anew; each part
// begins with a line break.
std::string StartDateMissing(const std::string& file_name, const ModelDate& start_date,
                             std::int64_t hours_to_step_end = 0);

// "; its fields are separated by commas: ..." when line line_number (from 1) of the file holds
// fields written with commas or semicolons between numbers instead of blanks or tabs; else empty.
std::string ListSeparatorNote(const std::string& file_name, std::int64_t line_number);
