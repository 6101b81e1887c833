#include "meteo/record_step_check.h"

#include "framework/diagnostics_log.h"

namespace {

constexpr int kRecordError = 49;

void LogDate(DiagnosticsLog& log, const ModelDate& d) {
  log << d.day << "." << d.month << "." << d.year << " " << d.hour << " h";
}

}  // namespace

void CheckRecordDateRange(DiagnosticsLog& log, const std::string& file_name, std::int64_t line_number,
                          const ModelDate& date, const char* unit) {
  if (DateFieldsInRange(date)) return;
  log << "FATAL: " << unit << " " << line_number << " of " << file_name << " holds the date " << date.year << " " << date.month
      << " " << date.day << " " << date.hour << " (year month day hour); a record needs a year from 0 to "
      << kMaxRecordYear << ", a month from 0 to 12, a day from 0 to 31 that its month holds (29 February in leap "
         "years only) and an hour from 0 to 24"
      << "[end-entry]";
  throw kRecordError;
}

void RecordStepCheck::Check(DiagnosticsLog& log, const std::string& file_name, std::int64_t line_number,
                            const ModelDate& date, const char* unit) {
  const std::int64_t minutes = DateMinutes(date);
  if (havePrevious_) {
    const std::int64_t distance = minutes - previousMinutes_;
    const bool in_step = stepMinutes_ == 0 ? distance > 0 : distance == stepMinutes_;
    if (!in_step) {
      log << "FATAL: " << unit << " " << line_number << " of " << file_name << ": the record of ";
      LogDate(log, date);
      log << " is not one time step";
      if (stepMinutes_ > 0) log << " (" << stepMinutes_ << " minutes)";
      log << " after the record before it, of ";
      LogDate(log, previous_);
      log << " (a record missing, repeated or out of order)"
          << "[end-entry]";
      throw kRecordError;
    }
    if (stepMinutes_ == 0) stepMinutes_ = distance;
  }
  havePrevious_ = true;
  previous_ = date;
  previousMinutes_ = minutes;
}
