#include "meteo/station_file.h"

#include <algorithm>
#include <cstdio>

#include "framework/text_file_reading.h"
#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "framework/text_tools.h"
#include "meteo/ctrl_c_ignored.h"
#include "meteo/input_text_fields.h"
#include "meteo/record_step_check.h"
#include "meteo/station_description.h"

namespace {

constexpr std::int64_t kRecordOverheadBytes = 32;

void CloseStationFile(DiagnosticsLog& log, FilePtr& file, const std::string& file_name) {
  if (std::fclose(file.release()) != 0) {
    log << "FATAL: error closing " << file_name << "[end-entry]";
    throw 50;
  }
}

}  // namespace

std::int64_t StationFile::CacheCapacity(std::int64_t n, std::int64_t cache_bytes) {
  const std::int64_t record_bytes = (n + 1) * static_cast<std::int64_t>(sizeof(double)) + kRecordOverheadBytes;
  return std::max<std::int64_t>(cache_bytes / record_bytes, 1);
}

StationFile::StationFile(DiagnosticsLog* log, std::string name, std::string file_name, int additional_columns,
                         double nodata, std::int64_t cache_bytes)
    : name(std::move(name)),
      fileName(std::move(file_name)),
      additionalColumns(additional_columns),
      nodata(nodata),
      log_(log),
      cacheBytes_(cache_bytes) {
  const std::int64_t before_first = -static_cast<std::int64_t>(static_cast<int>(nodata)) - 1;
  fileDate = {before_first, before_first, before_first, before_first};
}

void StationFile::ReadStationDescription() {
  StationDescription d = ::ReadStationDescription(*log_, name, fileName, additionalColumns);
  stationCount = d.stationCount;
  stationAltitude = std::move(d.stationAltitude);
  stationX = std::move(d.stationX);
  stationY = std::move(d.stationY);
  stationValue.assign(static_cast<std::size_t>(stationCount) + 1, MissingValue());
}

bool StationFile::ParseValues(const std::vector<std::string_view>& fields, double* values) const {
  bool all_numbers = true;
  const std::size_t first = 4 + static_cast<std::size_t>(additionalColumns);
  for (int k = 1; k <= stationCount; ++k) {
    const std::size_t f = first + static_cast<std::size_t>(k) - 1;
    double v = 0;
    if (f >= fields.size() || !ParseWholeNumber(fields[f], v)) {
      all_numbers = false;
      v = MissingValue();
    } else if (v < -nodata || v > nodata) {
      v = MissingValue();
    }
    values[k] = v;
  }
  return all_numbers;
}

void StationFile::FindStartDate(const ModelDate& start_date) {
  CtrlCIgnored no_ctrl_c;
  *log_ << "looking for starting date " << start_date.day << "." << start_date.month << "." << start_date.year
        << " for " << name << " in " << fileName << "[end-entry]";
  FilePtr file(std::fopen(fileName.c_str(), "r"));
  if (!file) {
    *log_ << "FATAL: \nerror opening file " << fileName << "[end-entry]";
    throw 49;
  }
  std::string line;
  SkipByteOrderMark(file.get());
  for (int k = 1; k <= 4; ++k) ReadTextLine(file.get(), line);
  std::fill(stationValue.begin() + 1, stationValue.end(), MissingValue());

  StartRecord start;
  if (!FindStartRecord(file.get(), fileName, start_date, *log_, start, fileDate, hoursToStepEnd)) {
    *log_ << "FATAL: \nfile " << fileName << " dosnt contain date " << start_date.day << "." << start_date.month << "."
          << start_date.year << ", hour " << start_date.hour << "(feof)!" << StartDateMissing(fileName, start_date, hoursToStepEnd)
          << "[end-entry]";
    throw 51;
  }
  fileDate = start.date;
  stepCheck_.Restart();
  stepCheck_.Check(*log_, fileName, start.lineNumber, fileDate);
  const bool all_numbers = ParseValues(SplitFields(start.line), stationValue.data());
  allEqual = false;
  *log_ << "[end-entry]";
  // A decimal comma stops the set-up with its own FATAL entry when the records are scanned.
  if (!all_numbers && DecimalCommaIn(start.line) == std::string::npos) {
    *log_ << "WARNING: line " << start.lineNumber << " of " << fileName
          << " holds fields that are no numbers or too few values; these values count as missing"
          << "[end-entry]";
  }
  readPosition_ = FilePosition(file.get());
  readLine_ = start.lineNumber;
  startPosition_ = start.position;
  startLine_ = start.lineNumber;
  CloseStationFile(*log_, file, fileName);

  capacity_ = CacheCapacity(stationCount, cacheBytes_);
  cacheDates_.assign(static_cast<std::size_t>(capacity_) + 1, ModelDate{0, 0, 0, 0});
  cacheLines_.assign(static_cast<std::size_t>(capacity_) + 1, 0);
  cacheValues_ = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(capacity_ + 1) *
                                                         (static_cast<std::size_t>(stationCount) + 1));
  blockCount_ = 0;
  cacheIndex_ = 1;
}

void StationFile::FillStationCache() {
  CtrlCIgnored no_ctrl_c;
  FilePtr file(std::fopen(fileName.c_str(), "r"));
  if (!file) {
    *log_ << "FATAL: \nerror opening file " << fileName << "[end-entry]";
    throw 49;
  }
  if (!SeekFilePosition(file.get(), readPosition_)) {
    *log_ << "FATAL: \nerror opening file " << fileName << " (cannot position it at byte " << readPosition_ << ")"
          << "[end-entry]";
    throw 49;
  }
  blockCount_ = 0;
  std::int64_t line_number = readLine_;
  std::int64_t position = readPosition_;
  std::int64_t first_bad_line = 0;
  std::int64_t bad_lines = 0;
  std::string line;
  while (blockCount_ < capacity_) {
    if (!ReadTextLine(file.get(), line)) break;
    const std::vector<std::string_view> fields = SplitFields(line);
    ModelDate date;
    if (!fields.empty() && !ParseRecordDate(fields, date, hoursToStepEnd)) {
      // The data end at a line without a date; the lines after it are not read.
      if (blockCount_ == 0) {
        *log_ << "WARNING: line " << line_number + 1 << " of " << fileName
              << " holds no date (year, month, day, hour); the data of " << name << " end there"
              << "[end-entry]";
      }
      break;
    }
    ++line_number;
    if (!fields.empty()) CheckRecordDateRange(*log_, fileName, line_number, date);
    position = FilePosition(file.get());
    if (fields.empty()) continue;
    const std::int64_t k = blockCount_ + 1;
    cacheDates_[static_cast<std::size_t>(k)] = date;
    cacheLines_[static_cast<std::size_t>(k)] = line_number;
    if (!ParseValues(fields, CachedValues(k)) && bad_lines++ == 0) first_bad_line = line_number;
    blockCount_ = k;
    if (date.year == 0 && date.month == 0 && date.day == 0) break;  // end marker
  }
  if (bad_lines > 0) {
    *log_ << "WARNING: " << bad_lines << " records of " << fileName << " from line " << first_bad_line
          << " on hold fields that are no numbers or too few values; these values count as missing"
          << "[end-entry]";
  }
  cacheIndex_ = blockCount_ > 0 ? 1 : 0;
  readPosition_ = position;
  readLine_ = line_number;
  CloseStationFile(*log_, file, fileName);
}

void StationFile::NextStationRecord(std::int64_t end_key, bool& finished) {
  if (DateKey(fileDate) >= end_key) {
    finished = true;
    return;
  }
  if (cacheIndex_ > blockCount_) FillStationCache();
  if (finished) return;
  fileDate = cacheDates_[static_cast<std::size_t>(cacheIndex_)];
  if (fileDate.year == 0 && fileDate.month == 0 && fileDate.day == 0) {
    finished = true;
    return;
  }
  if (fileDate.year < 100) fileDate.year += 1900;
  stepCheck_.Check(*log_, fileName, cacheLines_[static_cast<std::size_t>(cacheIndex_)], fileDate);

  const double* values = CachedValues(cacheIndex_);
  std::copy(values + 1, values + stationCount + 1, stationValue.begin() + 1);
  bool any_valid = false;
  double smallest = 0;
  double largest = 0;
  for (int k = 1; k <= stationCount; ++k) {
    const double v = stationValue[static_cast<std::size_t>(k)];
    if (!IsValid(v)) continue;
    if (!any_valid || v < smallest) smallest = v;
    if (!any_valid || v > largest) largest = v;
    any_valid = true;
  }
  allEqual = smallest == largest;
  ++cacheIndex_;
}

void StationFile::Rewind(const ModelDate& start_date) {
  readPosition_ = startPosition_;
  readLine_ = startLine_ - 1;
  blockCount_ = 0;
  cacheIndex_ = 1;
  fileDate = start_date;
  stepCheck_.Restart();
}
