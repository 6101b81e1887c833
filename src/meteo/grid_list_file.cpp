#include "meteo/grid_list_file.h"

#include <cstdio>

#include "framework/text_file_reading.h"
#include "framework/diagnostics_log.h"
#include "framework/matrix.h"
#include "meteo/ctrl_c_ignored.h"
#include "meteo/input_text_fields.h"
#include "meteo/record_step_check.h"

GridListFile::GridListFile(DiagnosticsLog* log, std::string name, std::string file_name, int additional_columns,
                           double nodata)
    : name(std::move(name)), fileName(std::move(file_name)), additionalColumns(additional_columns), log_(log) {
  const std::int64_t before_first = -static_cast<std::int64_t>(static_cast<int>(nodata)) - 1;
  fileDate = {before_first, before_first, before_first, before_first};
}

void GridListFile::ReadStationDescription() {
  description = ::ReadStationDescription(*log_, name, fileName, additionalColumns);
}

void GridListFile::FindStartDateGridList(const ModelDate& start_date) {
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
  StartRecord start;
  if (!FindStartRecord(file.get(), fileName, start_date, *log_, start, fileDate, hoursToStepEnd)) {
    *log_ << "FATAL: \nfile " << fileName << " dosnt contain date " << start_date.day << "." << start_date.month << "."
          << start_date.year << ", hour " << start_date.hour << "(feof)!" << StartDateMissing(fileName, start_date, hoursToStepEnd)
          << "[end-entry]";
    throw 51;
  }
  const std::vector<std::string_view> fields = SplitFields(start.line);
  const std::size_t name_field = 4 + static_cast<std::size_t>(additionalColumns);
  if (name_field >= fields.size()) {
    *log_ << "FATAL: no grid file name in line " << start.lineNumber << " of " << fileName << "[end-entry]";
    throw 49;
  }
  fileDate = start.date;
  stepCheck_.Restart();
  stepCheck_.Check(*log_, fileName, start.lineNumber, fileDate);
  currentGridName = std::string(fields[name_field]);
  *log_ << "[end-entry]";
  readPosition_ = FilePosition(file.get());
  readLine_ = start.lineNumber;
  startPosition_ = start.position;
  startLine_ = start.lineNumber;
  if (std::fclose(file.release()) != 0) {
    *log_ << "FATAL: error closing " << fileName << "[end-entry]";
    throw 50;
  }
}

void GridListFile::NextGridName(std::int64_t end_key, bool& finished) {
  if (DateKey(fileDate) >= end_key) {
    finished = true;
    list_.reset();
    return;
  }
  if (finished) return;
  CtrlCIgnored no_ctrl_c;
  if (!list_) {
    list_.reset(std::fopen(fileName.c_str(), "r"));
    if (!list_ || !SeekFilePosition(list_.get(), readPosition_)) {
      list_.reset();
      *log_ << "FATAL: \nerror opening file " << fileName << "[end-entry]";
      throw 49;
    }
  }
  std::string line;
  for (;;) {
    if (!ReadTextLine(list_.get(), line)) {
      finished = true;
      list_.reset();
      return;
    }
    ++readLine_;
    if (!IsBlankLine(line)) break;
  }
  const std::vector<std::string_view> fields = SplitFields(line);
  ModelDate date;
  if (!ParseRecordDate(fields, date, hoursToStepEnd)) {
    *log_ << "WARNING: line " << readLine_ << " of " << fileName
          << " holds no date (year, month, day, hour); the data of " << name << " end there"
          << "[end-entry]";
    finished = true;
    list_.reset();
    return;
  }
  CheckRecordDateRange(*log_, fileName, readLine_, date);
  if (date.year == 0 && date.month == 0 && date.day == 0) {
    finished = true;
    list_.reset();
    return;
  }
  const std::size_t name_field = 4 + static_cast<std::size_t>(additionalColumns);
  if (name_field >= fields.size()) {
    list_.reset();
    *log_ << "FATAL: no grid file name in line " << readLine_ << " of " << fileName << "[end-entry]";
    throw 49;
  }
  if (date.year < 100) date.year += 1900;
  stepCheck_.Check(*log_, fileName, readLine_, date);
  fileDate = date;
  currentGridName = std::string(fields[name_field]);
}

void GridListFile::Rewind(const ModelDate& start_date) {
  list_.reset();
  readPosition_ = startPosition_;
  readLine_ = startLine_ - 1;
  fileDate = start_date;
  stepCheck_.Restart();
}

void GridListFile::ReadCurrentGrid(modelobject& reader, Matrix& target) {
  if (currentGridName == kNoNewGrid) {
    if (lastValidGridName.empty()) {
      *log_ << "FATAL: interpolation method 9 (read from grid) no valid grid name was found (-9999 as input) and no "
               "last valid grid name present (i.e., simulation starts, when input list file contains -9999 only)"
            << "[end-entry]";
      throw 1050;
    }
    reader.ReadGrid(lastValidGridName, target, 0, false, false, 0, false, true);
    return;
  }
  reader.ReadGrid(currentGridName, target, 0, false, false, 0, false, true);
  lastValidGridName = currentGridName;
}
