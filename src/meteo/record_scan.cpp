#include "meteo/record_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/diagnostics_log.h"
#include "framework/midnight_date.h"
#include "framework/model_object.h"
#include "meteo/ctrl_c_ignored.h"
#include "meteo/input_text_fields.h"
#include "meteo/record_step_check.h"

namespace {

constexpr int kRecordError = 49;
constexpr int kDatesDisagree = 52;
// Longest part of a line shown in a message.
constexpr std::size_t kShownLine = 200;

std::string Shown(const std::string& line) {
  return line.size() <= kShownLine ? line : line.substr(0, kShownLine) + " ...";
}

void LogDate(DiagnosticsLog& log, const ModelDate& d) {
  log << d.day << "." << d.month << "." << d.year << " " << d.hour << " h";
}

// The last record a scan found within the run's period: its line (or record number) and date.
void LogLastRecord(DiagnosticsLog& log, const RecordScan& s) {
  if (s.lastLineText.empty()) {
    log << "record " << s.lastLine;
  } else {
    log << "line " << s.lastLine << " (\"" << Shown(s.lastLineText) << "\")";
  }
  log << ", of ";
  LogDate(log, s.lastDate);
}

// A record line of found fields where a record has expected: none of its values can be placed
// (the values after a gap would move to the station before), code 49.
[[noreturn]] void ShortRecord(DiagnosticsLog& log, const std::string& file_name, std::int64_t line_number,
                              const std::string& line, std::size_t found, std::size_t expected,
                              std::size_t station_fields_from) {
  const std::size_t values = found > station_fields_from ? found - station_fields_from : 0;
  log << "FATAL: line " << line_number << " of " << file_name << " (\"" << Shown(line) << "\") holds " << values
      << (values == 1 ? " value" : " values") << " for the " << expected - station_fields_from
      << " stations of the file (after " << station_fields_from
      << " fields of date and further columns): no value can be told to its station. Write every station's value, "
         "a missing one as a value outside the nodata limits (-9999)"
      << "[end-entry]";
  throw kRecordError;
}

}  // namespace

RecordScan ScanRecordLines(DiagnosticsLog& log, const std::string& interpolator, const std::string& file_name,
                           std::int64_t start_position, std::int64_t start_line, std::int64_t end_key,
                           std::size_t fields_per_record, std::int64_t years_from_1900,
                           std::size_t station_fields_from, const RecordVisitor& on_record,
                           std::int64_t hours_to_step_end) {
  RecordScan scan;
  scan.interpolator = interpolator;
  scan.fileName = file_name;
  CtrlCIgnored no_ctrl_c;
  FilePtr file(std::fopen(file_name.c_str(), "r"));
  if (!file || !SeekFilePosition(file.get(), start_position)) {
    log << "FATAL: \nerror opening file " << file_name << "[end-entry]";
    throw kRecordError;
  }
  RecordStepCheck steps;
  std::int64_t line_number = start_line - 1;
  std::string line;
  bool ended = false;
  while (ReadTextLine(file.get(), line, ended)) {
    ++line_number;
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.empty()) continue;
    if (!ended && fields.size() < fields_per_record) {
      log << "FATAL: " << file_name << " ends in the middle of a record: its last line " << line_number << " (\""
          << Shown(line) << "\") has no line end and holds " << fields.size() << " of the " << fields_per_record
          << " fields of a record (date, further columns and values); the file was cut short. Complete or remove "
             "that line."
          << "[end-entry]";
      throw kRecordError;
    }
    ModelDate date;
    if (!ParseRecordDate(fields, date, hours_to_step_end)) break;  // the data end here, as in the run
    CheckRecordDateRange(log, file_name, line_number, date);
    if (date.year == 0 && date.month == 0 && date.day == 0) break;  // end marker
    if (station_fields_from > 0 && fields.size() < fields_per_record) {
      ShortRecord(log, file_name, line_number, line, fields.size(), fields_per_record, station_fields_from);
    }
    if (date.year < years_from_1900) date.year += 1900;
    steps.Check(log, file_name, line_number, date);
    if (on_record) on_record(line_number, line, fields, date);
    if (scan.lastLine > 0 && steps.StepMinutes() > 0 && scan.stepMinutes == 0) {
      scan.stepMinutes = steps.StepMinutes();
      scan.secondDate = date;
    }
    scan.lastDate = date;
    scan.lastLine = line_number;
    scan.lastLineText = line;
    if (DateKey(date) >= end_key) {
      scan.reachesEnd = true;
      break;
    }
  }
  return scan;
}

RecordScan ScanBinaryRecords(DiagnosticsLog& log, const std::string& interpolator, const std::string& file_name,
                             std::int64_t start_position, std::int64_t end_key, std::size_t record_bytes,
                             std::int64_t hours_to_step_end) {
  RecordScan scan;
  scan.interpolator = interpolator;
  scan.fileName = file_name;
  CtrlCIgnored no_ctrl_c;
  FilePtr file(std::fopen(file_name.c_str(), "rb"));
  if (!file || !SeekFilePosition(file.get(), start_position)) {
    log << "FATAL: error opening regression file " << file_name << " in binary mode"
        << "[end-entry]";
    throw kRecordError;
  }
  RecordStepCheck steps;
  std::int64_t record_number = start_position / static_cast<std::int64_t>(record_bytes);
  std::vector<unsigned char> bytes(record_bytes);
  while (std::fread(bytes.data(), 1, record_bytes, file.get()) == record_bytes) {
    ++record_number;
    std::int64_t fields[4];
    std::memcpy(fields, bytes.data(), sizeof fields);  // little-endian on the target
    ModelDate date = StepEndDate(ModelDate{fields[3], fields[2], fields[1], fields[0]}, hours_to_step_end);
    CheckRecordDateRange(log, file_name, record_number, date, "record");
    if (date.year == 0 && date.month == 0 && date.day == 0) break;  // end marker
    if (date.year <= 999) date.year += 1900;
    steps.Check(log, file_name, record_number, date, "record");
    if (scan.lastLine > 0 && steps.StepMinutes() > 0 && scan.stepMinutes == 0) {
      scan.stepMinutes = steps.StepMinutes();
      scan.secondDate = date;
    }
    scan.lastDate = date;
    scan.lastLine = record_number;
    if (DateKey(date) >= end_key) {
      scan.reachesEnd = true;
      break;
    }
  }
  return scan;
}

void CheckRecordsEndTogether(DiagnosticsLog& log, const std::vector<RecordScan>& scans) {
  // An interpolator's data end with those of its file that ends first (the others are then no
  // longer read).
  std::vector<const RecordScan*> ends;
  for (const RecordScan& s : scans) {
    auto same = std::find_if(ends.begin(), ends.end(),
                             [&](const RecordScan* e) { return e->interpolator == s.interpolator; });
    if (same == ends.end()) {
      ends.push_back(&s);
    } else if (DateKey(s.lastDate) < DateKey((*same)->lastDate)) {
      *same = &s;
    }
  }
  const RecordScan* longest = nullptr;
  for (const RecordScan* s : ends) {
    if (!longest || DateKey(s->lastDate) > DateKey(longest->lastDate)) longest = s;
  }
  for (const RecordScan* end : ends) {
    const RecordScan& s = *end;
    if (DateKey(s.lastDate) == DateKey(longest->lastDate)) continue;
    log << "FATAL: the data of " << s.interpolator << " end before those of " << longest->interpolator
        << ": the last record of " << s.fileName << " within the run's period is ";
    LogLastRecord(log, s);
    log << ", but " << longest->fileName << " goes on to ";
    LogDate(log, longest->lastDate);
    log << (longest->reachesEnd ? " (the end of the run's period)" : "")
        << ". Every meteorological input must hold the records of the same steps; complete the file or end the run "
           "earlier in [model_time]."
        << "[end-entry]";
    throw kDatesDisagree;
  }
}

bool WarnDataEndBeforeEndDate(DiagnosticsLog& log, const std::vector<RecordScan>& scans, const ModelDate& end_date,
                              ModelDate& data_end) {
  const RecordScan* first_end = nullptr;
  for (const RecordScan& s : scans) {
    if (s.lastLine > 0 && (!first_end || DateKey(s.lastDate) < DateKey(first_end->lastDate))) first_end = &s;
  }
  if (!first_end || !DateFieldsInRange(end_date)) return false;
  // Minutes, not keys: hour 24 of one day is hour 0 of the next.
  if (DateMinutes(first_end->lastDate) >= DateMinutes(end_date)) return false;
  data_end = first_end->lastDate;
  log << "WARNING: the station data end before the end of [model_time], ";
  LogDate(log, end_date);
  log << ":";
  for (const RecordScan& s : scans) {
    // Files scanned up to the end of another file of their interpolator reach that end.
    if (s.reachesEnd || s.lastLine == 0) continue;
    log << "\n  the last record of " << s.fileName << " (" << s.interpolator << ") is ";
    LogLastRecord(log, s);
  }
  log << "\nThe run simulates up to ";
  LogDate(log, data_end);
  log << " and ends there. Extend the station files or end the run there in [model_time]."
      << "[end-entry]";
  return true;
}
