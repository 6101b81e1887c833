#pragma once

#include <cstdint>
#include <string>

#include "framework/model_date.h"

class DiagnosticsLog;

// Keeps the records of a station file or grid list one time step apart. The step is the distance
// between the first two records a run uses (the start record and the one after it); every later
// record must follow the one before it by exactly that step, so a missing or repeated record stops
// the run where it is instead of shifting every later value by one step.
class RecordStepCheck {
 public:
  // The next record checked is taken as it is (after the start record was found or rewound to).
  void Restart() { havePrevious_ = false; }

  // Code 49 naming file_name, the line and both dates when date is not one step after the
  // record before.
  // unit names what line_number counts ("record" for a binary file).
  void Check(DiagnosticsLog& log, const std::string& file_name, std::int64_t line_number, const ModelDate& date,
             const char* unit = "line");
  // Minutes between the first two records checked; 0 until then.
  std::int64_t StepMinutes() const { return stepMinutes_; }

 private:
  bool havePrevious_ = false;
  ModelDate previous_;
  std::int64_t previousMinutes_ = 0;
  std::int64_t stepMinutes_ = 0;  // 0 until the second record was read
};

// Code 49 naming file_name and the line when a record's date fields lie outside
// DateFieldsInRange (a year such as 99999999999999 would overflow the date key).
void CheckRecordDateRange(DiagnosticsLog& log, const std::string& file_name, std::int64_t line_number,
                          const ModelDate& date, const char* unit = "line");
