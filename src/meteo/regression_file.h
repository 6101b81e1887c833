#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "meteo/regression_record.h"

class DiagnosticsLog;

// The regression file of an interpolator (methods 2 and 3): for every time record the
// coefficients of an elevation regression. Two forms, told apart by the first five bytes:
//
//   text    bytes 1, 2, 4 and 5 are "j", "r", "m", "o"; line 1 is a header; every further line is
//           year month day hour a1 b1 zlow a2 b2 zup a3 b3 c0 cx cy
//   binary  from byte 0 on, records of 120 bytes: year, month, day, hour as little-endian signed
//           64-bit integers, then the eleven numbers as little-endian IEEE doubles
//
// A year up to 999 gets 1900 added; year, month and day 0 end the data. After the start record is
// found the file is read in blocks of 16384 records; it is open only while it is read, with SIGINT
// ignored.
class RegressionFile {
 public:
  static constexpr std::int64_t kCapacity = 16384;
  static constexpr std::size_t kBinaryRecordBytes = 120;

  // name: the interpolator's name, for messages; nodata: its bound N.
  RegressionFile(DiagnosticsLog* log, std::string name, std::string file_name, double nodata,
                 std::int64_t capacity = kCapacity);

  // Detects the form and makes the record of start_date current. Codes 49, 50, 51.
  void OpenRegressionFile(const ModelDate& start_date);
  // Reads the next block from readPosition. Codes 49, 50.
  void FillRegressionCache();
  // Makes the next record current (fileDate and coefficients), or sets finished at the end marker
  // or when the records are used up; does nothing when finished is set. The end-date check of the
  // interpolator's first regression file is the caller's.
  void NextRegressionRecord(bool& finished);
  // Back to the start record: the next NextRegressionRecord reads a block beginning with it.
  void Rewind(const ModelDate& start_date);

  std::int64_t capacity() const { return capacity_; }
  std::int64_t blockCount() const { return blockCount_; }
  std::int64_t cacheIndex() const { return cacheIndex_; }
  std::int64_t readPosition() const { return readPosition_; }
  std::int64_t startPosition() const { return startPosition_; }
  std::int64_t startLine() const { return startLine_; }  // text form: line of the start record, from 1

  const std::string name;
  const std::string fileName;
  // Whole hours from the hour of a record to the end of its step, added to every date read
  // (StepEndDate; the run's [output_interval] line 4).
  std::int64_t hoursToStepEnd = 0;
  const double nodata;  // N

  bool textForm = false;
  ModelDate fileDate;                   // date of the current record, year with 1900 added
  RegressionCoefficients coefficients;  // of the current record

 private:
  // One record from a text line; a number that is missing, no number or not finite makes it a
  // record without regression. false when the line holds no date.
  bool ParseTextRecord(const std::string& line, RegressionRecord& record, bool& complete) const;
  // One record from 120 bytes.
  bool DecodeBinaryRecord(const unsigned char* bytes, RegressionRecord& record) const;
  void MarkWithoutRegression(RegressionRecord& record) const;

  DiagnosticsLog* log_;
  std::int64_t readPosition_ = 0;
  std::int64_t readLine_ = 0;  // text form: lines before readPosition
  std::int64_t startPosition_ = 0;
  std::int64_t startLine_ = 0;
  // Records 0..capacity; record 0 is the empty end-of-data record.
  std::int64_t capacity_;
  std::int64_t blockCount_ = 0;
  std::int64_t cacheIndex_ = 1;
  std::vector<RegressionRecord> cache_;
};
