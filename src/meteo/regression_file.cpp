#include "meteo/regression_file.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/text_file_reading.h"
#include "framework/diagnostics_log.h"
#include "framework/midnight_date.h"
#include "framework/model_object.h"
#include "meteo/ctrl_c_ignored.h"
#include "meteo/input_text_fields.h"

namespace {

constexpr int kDateFields = 4;
constexpr int kNumbers = 11;

std::uint64_t LittleEndian64(const unsigned char* bytes) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | bytes[k];
  return v;
}

double* CoefficientSlot(RegressionCoefficients& c, int k) {
  double* slots[kNumbers] = {&c.a[1], &c.b[1], &c.zlow, &c.a[2], &c.b[2], &c.zup, &c.a[3], &c.b[3], &c.c0, &c.cx, &c.cy};
  return slots[k];
}

bool IsEndMarker(const ModelDate& d) { return d.year == 0 && d.month == 0 && d.day == 0; }

void CloseRegressionFile(DiagnosticsLog& log, FilePtr& file, const std::string& file_name) {
  if (std::fclose(file.release()) != 0) {
    log << "FATAL: error closing " << file_name << "[end-entry]";
    throw 50;
  }
}

}  // namespace

RegressionFile::RegressionFile(DiagnosticsLog* log, std::string name, std::string file_name, double nodata,
                               std::int64_t capacity)
    : name(std::move(name)), fileName(std::move(file_name)), nodata(nodata), log_(log), capacity_(capacity) {
  const std::int64_t before_first = -static_cast<std::int64_t>(static_cast<int>(nodata)) - 1;
  fileDate = {before_first, before_first, before_first, before_first};
}

void RegressionFile::MarkWithoutRegression(RegressionRecord& record) const { record.coefficients.a[1] = -nodata - 1; }

bool RegressionFile::ParseTextRecord(const std::string& line, RegressionRecord& record, bool& complete) const {
  const std::vector<std::string_view> fields = SplitFields(line);
  if (!ParseRecordDate(fields, record.date, hoursToStepEnd)) return false;
  complete = true;
  record.coefficients = RegressionCoefficients{};
  for (int k = 0; k < kNumbers; ++k) {
    const std::size_t f = static_cast<std::size_t>(kDateFields + k);
    double v = -nodata - 1;
    if (f >= fields.size() || !ParseWholeNumber(fields[f], v)) {
      complete = false;
      v = -nodata - 1;
    }
    *CoefficientSlot(record.coefficients, k) = v;
  }
  if (!complete) MarkWithoutRegression(record);
  return true;
}

bool RegressionFile::DecodeBinaryRecord(const unsigned char* bytes, RegressionRecord& record) const {
  std::int64_t date[kDateFields];
  for (int k = 0; k < kDateFields; ++k) date[k] = static_cast<std::int64_t>(LittleEndian64(bytes + 8 * k));
  record.date = StepEndDate(ModelDate{date[3], date[2], date[1], date[0]}, hoursToStepEnd);
  bool complete = true;
  for (int k = 0; k < kNumbers; ++k) {
    const double v = std::bit_cast<double>(LittleEndian64(bytes + 8 * (kDateFields + k)));
    if (!std::isfinite(v)) complete = false;
    *CoefficientSlot(record.coefficients, k) = v;
  }
  if (!complete) MarkWithoutRegression(record);
  return complete;
}

void RegressionFile::OpenRegressionFile(const ModelDate& start_date) {
  CtrlCIgnored no_ctrl_c;
  *log_ << "looking for starting date " << start_date.day << "." << start_date.month << "." << start_date.year
        << " for " << name << " in " << fileName << "[end-entry]";
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file) {
    *log_ << "FATAL: \nerror opening file " << fileName << "[end-entry]";
    throw 49;
  }
  // A text file may begin with a byte-order mark; a binary record never does (its year would be
  // out of range).
  const std::int64_t text_start = SkipByteOrderMark(file.get()) ? FilePosition(file.get()) : 0;
  unsigned char head[5] = {};
  const std::size_t head_size = std::fread(head, 1, sizeof head, file.get());
  textForm = head_size == sizeof head && head[0] == 'j' && head[1] == 'r' && head[3] == 'm' && head[4] == 'o';
  std::string line;
  std::int64_t line_number = 0;
  if (textForm) {
    SeekFilePosition(file.get(), text_start);
    ReadTextLine(file.get(), line);
    line_number = 1;
  } else {
    SeekFilePosition(file.get(), 0);
  }

  fileDate = {0, 0, 0, 0};
  RegressionRecord record;
  bool complete = true;
  bool found = false;
  std::int64_t found_line = 0;
  while (!found) {
    const std::int64_t position = FilePosition(file.get());
    if (textForm) {
      if (!ReadTextLine(file.get(), line)) break;
      ++line_number;
      if (!ParseTextRecord(line, record, complete)) continue;
    } else {
      unsigned char bytes[kBinaryRecordBytes];
      if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) break;
      complete = DecodeBinaryRecord(bytes, record);
    }
    startPosition_ = position;
    if (record.date.year <= 999) record.date.year += 1900;
    fileDate = record.date;
    coefficients = record.coefficients;
    if ((fileDate.hour == 0 || fileDate.hour > 23) && fileDate.day == 1) *log_ << ".";
    found = fileDate == MidnightAsDayEnd(start_date);
    found_line = line_number;
  }
  *log_ << "[end-entry]";
  if (!found) {
    *log_ << "FATAL: \nEOF reached: " << fileName << ", date " << start_date.day << "." << start_date.month << "."
          << start_date.year << ", " << start_date.hour << ". h not found!"
          << "[end-entry]";
    throw 51;
  }
  if (!complete) {
    *log_ << "WARNING: the start record of " << fileName
          << " holds numbers that cannot be used; it counts as a record without regression"
          << "[end-entry]";
  }
  readPosition_ = FilePosition(file.get());
  readLine_ = found_line;
  startLine_ = found_line;
  CloseRegressionFile(*log_, file, fileName);

  cache_.assign(static_cast<std::size_t>(capacity_) + 1, RegressionRecord{});
  blockCount_ = 0;
  cacheIndex_ = 1;
}

void RegressionFile::FillRegressionCache() {
  CtrlCIgnored no_ctrl_c;
  FilePtr file(std::fopen(fileName.c_str(), "rb"));
  if (!file || !SeekFilePosition(file.get(), readPosition_)) {
    if (textForm) {
      *log_ << "FATAL: \nerror opening file " << fileName << "[end-entry]";
    } else {
      *log_ << "FATAL: error opening regression file " << fileName << " in binary mode"
            << "[end-entry]";
    }
    throw 49;
  }
  blockCount_ = 0;
  std::int64_t position = readPosition_;
  std::int64_t line_number = readLine_;
  std::int64_t incomplete = 0;
  std::int64_t first_incomplete = 0;  // text: line number; binary: record number, from 1
  std::string line;
  while (blockCount_ < capacity_) {
    const std::int64_t record_number = position / static_cast<std::int64_t>(kBinaryRecordBytes) + 1;
    RegressionRecord& record = cache_[static_cast<std::size_t>(blockCount_ + 1)];
    bool complete = true;
    if (textForm) {
      if (!ReadTextLine(file.get(), line)) break;
      if (IsBlankLine(line)) {
        ++line_number;
        position = FilePosition(file.get());
        continue;
      }
      if (!ParseTextRecord(line, record, complete)) {
        if (blockCount_ == 0) {
          *log_ << "WARNING: line " << line_number + 1 << " of " << fileName
                << " holds no date (year, month, day, hour); the data of " << name << " end there"
                << "[end-entry]";
        }
        break;
      }
      ++line_number;
    } else {
      unsigned char bytes[kBinaryRecordBytes];
      const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
      if (got != sizeof bytes) {
        if (got > 0 && blockCount_ == 0) {
          *log_ << "WARNING: " << fileName << " ends in a partial record of " << static_cast<long>(got)
                << " bytes at byte " << position << "; the data of " << name << " end there"
                << "[end-entry]";
        }
        break;
      }
      complete = DecodeBinaryRecord(bytes, record);
    }
    position = FilePosition(file.get());
    ++blockCount_;
    if (!complete && incomplete++ == 0) first_incomplete = textForm ? line_number : record_number;
    if (IsEndMarker(record.date)) break;
  }
  if (incomplete > 0) {
    *log_ << "WARNING: " << incomplete << " records of " << fileName << (textForm ? " from line " : " from record ")
          << first_incomplete << " on hold numbers that cannot be used; they count as records without regression"
          << "[end-entry]";
  }
  cacheIndex_ = blockCount_ > 0 ? 1 : 0;
  readPosition_ = position;
  readLine_ = line_number;
  CloseRegressionFile(*log_, file, fileName);
}

void RegressionFile::NextRegressionRecord(bool& finished) {
  if (finished) return;
  if (cacheIndex_ > blockCount_) {
    FillRegressionCache();
    if (finished) return;
  }
  const RegressionRecord& record = cache_[static_cast<std::size_t>(cacheIndex_)];
  fileDate = record.date;
  if (IsEndMarker(fileDate)) {
    finished = true;
    return;
  }
  coefficients = record.coefficients;
  if (fileDate.year <= 999) fileDate.year += 1900;
  ++cacheIndex_;
}

void RegressionFile::Rewind(const ModelDate& start_date) {
  readPosition_ = startPosition_;
  readLine_ = startLine_ - 1;
  blockCount_ = 0;
  cacheIndex_ = 1;
  fileDate = start_date;
}
