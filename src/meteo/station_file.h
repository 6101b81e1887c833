#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model_date.h"
#include "meteo/record_step_check.h"

class DiagnosticsLog;

// One meteorological station file of an interpolator: a text table with one column per station
// and one line per time record.
//
//   line 1      free text
//   lines 2..4  4 + A heading fields, then the altitude (m), x and y of every station
//   line 5      not read
//   line 6 on   year month day hour, A further fields, then one value per station
//
// A = additionalColumns. The header is read once (ReadStationDescription), the record of the
// start date is searched once (FindStartDate); after that the records are read in blocks of about
// 2 MiB into a record cache, and the file is open only while a block is read. A value below -N or
// above N (N = nodata) is held as -N-1; a value is valid when it is not below -N. A record dated
// year, month and day 0 ends the data; other years below 100 get 1900 added. SIGINT is ignored
// while the file is read.
class StationFile {
 public:
  static constexpr std::int64_t kCacheBytes = 2097152;

  // Records one block holds for n stations: floor(cache_bytes / ((n + 1) * 8 + 32)), at least 1.
  static std::int64_t CacheCapacity(std::int64_t n, std::int64_t cache_bytes = kCacheBytes);

  // name: the interpolator's name, for messages. cache_bytes sizes the record cache.
  StationFile(DiagnosticsLog* log, std::string name, std::string file_name, int additional_columns, double nodata,
              std::int64_t cache_bytes = kCacheBytes);

  // Reads lines 1 to 4: stationCount, the station arrays, and every stationValue missing.
  // Codes 49 (open, too few header fields, no station), 50 (close).
  void ReadStationDescription();
  // Makes the record of start_date current (its values in stationValue, allEqual cleared), sizes
  // the cache and marks it used up. Codes 49, 50, 51 (no record of start_date).
  void FindStartDate(const ModelDate& start_date);
  // Reads the next block of records from readPosition. Codes 49, 50.
  void FillStationCache();
  // Makes the next record current; sets finished when fileDate has reached end_key, at the end
  // marker, or when the data are used up.
  void NextStationRecord(std::int64_t end_key, bool& finished);
  // Back to the start record: the next NextStationRecord reads a block beginning with it.
  void Rewind(const ModelDate& start_date);

  double MissingValue() const { return -nodata - 1; }
  bool IsValid(double value) const { return value >= -nodata; }

  std::int64_t capacity() const { return capacity_; }
  std::int64_t blockCount() const { return blockCount_; }
  std::int64_t cacheIndex() const { return cacheIndex_; }
  std::int64_t readPosition() const { return readPosition_; }
  std::int64_t startPosition() const { return startPosition_; }
  std::int64_t startLine() const { return startLine_; }  // line number of the start record, from 1

  const std::string name;
  const std::string fileName;
  // Whole hours from the hour of a record to the end of its step, added to every date read
  // (StepEndDate; the run's [output_interval] line 4).
  std::int64_t hoursToStepEnd = 0;
  const int additionalColumns;
  const double nodata;  // N

  int stationCount = 0;
  // Stations 1..stationCount (entry 0 unused): altitude (m), x and y (grid units), values of the
  // current record.
  std::vector<double> stationAltitude;
  std::vector<double> stationX;
  std::vector<double> stationY;
  std::vector<double> stationValue;
  // Every valid value of the current record is equal (also when none is valid).
  bool allEqual = false;
  // Date of the current record; -M-1 in every field before the first (M = nodata as an integer).
  ModelDate fileDate;

 private:
  // Values of stations 1..n from the fields of a record line into values[1..n]; false when a
  // field is absent or no number (that value is then missing).
  bool ParseValues(const std::vector<std::string_view>& fields, double* values) const;
  double* CachedValues(std::int64_t record) {
    return cacheValues_.get() + record * (static_cast<std::int64_t>(stationCount) + 1);
  }

  DiagnosticsLog* log_;
  std::int64_t cacheBytes_;
  std::int64_t readPosition_ = 0;   // file offset of the next block
  std::int64_t readLine_ = 0;       // lines before readPosition
  std::int64_t startPosition_ = 0;  // file offset of the start record's line
  std::int64_t startLine_ = 0;      // its line number, from 1
  // Records 0..capacity: record 0 is the empty end-of-data record (date all 0).
  std::int64_t capacity_ = 0;
  std::int64_t blockCount_ = 0;
  std::int64_t cacheIndex_ = 1;
  std::vector<ModelDate> cacheDates_;
  std::vector<std::int64_t> cacheLines_;  // line number of each cached record, from 1
  RecordStepCheck stepCheck_;
  // (capacity + 1) x (stationCount + 1), written record by record as a block is read: left
  // unwritten until then, so a short run touches only the pages its records take.
  std::unique_ptr<double[]> cacheValues_;
};
