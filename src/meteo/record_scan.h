#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model_date.h"

class DiagnosticsLog;

// What the set-up learns from the dates of one input file of an interpolator over the run's
// period, before any step runs: the distance between its records and where its data end.
struct RecordScan {
  std::string interpolator;  // name of the interpolator the file feeds
  std::string fileName;
  std::int64_t stepMinutes = 0;  // distance between the first two records; 0 with a single record
  ModelDate secondDate;          // date of the record after the start record (stepMinutes > 0)
  ModelDate lastDate;            // date of the last record the run takes
  std::int64_t lastLine = 0;     // its line number, from 1
  std::string lastLineText;      // that line as written
  bool reachesEnd = false;       // a record at or after the end date was found
};

// Reads the record lines of a station file or grid list from its start record (at byte
// start_position, line start_line) up to the first record dated at or after end_key (the run's
// end, or where another file of the same interpolator ends its data), as the run will take them: blank lines are passed over, a line without a date or the end marker (year,
// month and day 0) ends the data. Stops with code 49 naming the file and the line when a record
// is not one time step after the one before it, when a date lies outside the valid ranges, and
// when the file ends in the middle of a record (its last line has no line end and fewer than
// fields_per_record fields: the file was cut short).
// For a station file, station_fields_from is the number of fields before the first station's value
// (the date and further columns), and a whole record line with fewer fields than a record has is
// code 49 naming the file, the line and the values found and expected: its values would go to the
// wrong stations. 0 for other files (a short text regression record counts as one without
// regression).
// Years below years_from_1900 get 1900 added (100 for station files and grid lists, 1000 for
// regression files).
// on_record, when given, sees every record the run takes (line number, line, its fields and its
// date with 1900 added), after its date was checked: the check of the values of a station file.
using RecordVisitor = std::function<void(std::int64_t line_number, const std::string& line,
                                         const std::vector<std::string_view>& fields, const ModelDate& date)>;
RecordScan ScanRecordLines(DiagnosticsLog& log, const std::string& interpolator, const std::string& file_name,
                           std::int64_t start_position, std::int64_t start_line, std::int64_t end_key,
                           std::size_t fields_per_record, std::int64_t years_from_1900 = 100,
                           std::size_t station_fields_from = 0, const RecordVisitor& on_record = {},
                           std::int64_t hours_to_step_end = 0);

// The same for a binary regression file: records of record_bytes from byte 0, each beginning with
// year, month, day and hour as little-endian 64-bit integers; the start record at start_position.
// Places are counted in records from 1; a partial record at the end ends the data.
RecordScan ScanBinaryRecords(DiagnosticsLog& log, const std::string& interpolator, const std::string& file_name,
                             std::int64_t start_position, std::int64_t end_key, std::size_t record_bytes,
                             std::int64_t hours_to_step_end = 0);

// The inputs of all interpolators must end together: the run takes the model date from the first
// and stops when every interpolator is finished, so one whose data end before another's would
// leave steps without its values. An interpolator's data end with those of its file that ends
// first (scans of one interpolator carry its name). Code 52 naming the file whose data end first,
// its last line and date, and the input that goes on.
void CheckRecordsEndTogether(DiagnosticsLog& log, const std::vector<RecordScan>& scans);

// Inputs that end together (CheckRecordsEndTogether) but before end_date, the end of [model_time]:
// the run ends with its data, at their last record, which may be meant (a file may close its data
// with the end marker), so this is no error. One WARNING names every file whose data end, its last
// record and end_date; data_end receives the date of that record. False when the data reach
// end_date (or there is no input).
bool WarnDataEndBeforeEndDate(DiagnosticsLog& log, const std::vector<RecordScan>& scans, const ModelDate& end_date,
                              ModelDate& data_end);
