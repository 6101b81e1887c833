#include "meteo/interpolator_inputs.h"

#include <algorithm>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "meteo/input_text_fields.h"
#include "meteo/meteo_variable_range.h"
#include "meteo/station_value_check.h"

namespace {

// A text regression record: date and eleven numbers; years up to 999 get 1900 added.
constexpr std::size_t kRegressionFields = 15;
constexpr std::int64_t kRegressionYearsFrom1900 = 1000;

constexpr const char* kRule = "-----------------------------------------------------------------------------";

std::string DateText(const ModelDate& d) {
  std::ostringstream s;
  s << d.day << "." << d.month << "." << d.year << " " << d.hour << " h";
  return s.str();
}

}  // namespace

InterpolatorInputs::InterpolatorInputs(DiagnosticsLog* log, std::string name, int method, double nodata,
                                       const ModelDate& start_date, const ModelDate& end_date,
                                       std::int64_t hours_to_step_end)
    : name(std::move(name)),
      method(method),
      nodata(nodata),
      startDate(start_date),
      endDate(end_date),
      endKey(DateKey(end_date)),
      hoursToStepEnd(hours_to_step_end),
      log_(log) {
  const std::int64_t before_first = -static_cast<std::int64_t>(static_cast<int>(nodata)) - 1;
  currentDate = {before_first, before_first, before_first, before_first};
}

void InterpolatorInputs::CheckSameStations(const StationFile& first, const StationFile& second) const {
  if (second.stationCount != first.stationCount) {
    *log_ << "FATAL: \n------- Error 73 in Interpolation input data ---------\n"
          << "meteorological station files " << second.fileName << " \nand " << first.fileName
          << " contain a different number of stations \n(" << second.stationCount << " and " << first.stationCount
          << ", resp.)\n"
          << "these data has to be identical in both files for interpolation method 6\n"
          << "------- Program terminated due to input data error ---------\n\n"
          << "[end-entry]";
    throw 73;
  }
  for (int k = 1; k <= first.stationCount; ++k) {
    const std::size_t s = static_cast<std::size_t>(k);
    if (second.stationAltitude[s] == first.stationAltitude[s] && second.stationX[s] == first.stationX[s] &&
        second.stationY[s] == first.stationY[s]) {
      continue;
    }
    *log_ << "FATAL: \n------- Error 73 in Interpolation input data ---------\n"
          << "Altitude and/or coordinates of station " << k << " are different in\nmeteorological station files "
          << second.fileName << "\nH: " << second.stationAltitude[s] << ",\tX: " << second.stationX[s]
          << "\tY: " << second.stationY[s] << "\nand\n"
          << first.fileName << "\nH: " << first.stationAltitude[s] << ",\tX: " << first.stationX[s]
          << "\tY: " << first.stationY[s] << "\n"
          << "These data has to be identical in both files for interpolation method 6\n"
          << "------- Program terminated due to input data error ---------\n\n"
          << "[end-entry]";
    throw 73;
  }
}

void InterpolatorInputs::OpenStationFiles(const std::vector<StationFileName>& files) {
  stationFiles_.clear();
  scans_.clear();
  stationFiles_.reserve(files.size());
  for (const StationFileName& f : files) {
    StationFile& file = stationFiles_.emplace_back(log_, name, f.fileName, f.additionalColumns, nodata);
    file.hoursToStepEnd = hoursToStepEnd;
    file.ReadStationDescription();
    if (stationFiles_.size() > 1) CheckSameStations(stationFiles_.front(), file);
    file.FindStartDate(startDate);
    // The interpolator is finished when one of its files ends: the later files are read no further
    // than the first one's data.
    const std::int64_t until = scans_.empty() ? endKey : std::min(endKey, DateKey(scans_.front().lastDate));
    const std::size_t heading = 4 + static_cast<std::size_t>(file.additionalColumns);
    const std::size_t fields = heading + static_cast<std::size_t>(std::max(file.stationCount, 0));
    // Methods 6 and 8 hold gradients and residuals, not values of the variable.
    StationValueCheck values(*log_, file, method == 6 || method == 8 ? nullptr : valueRange_, valueScaling_,
                             valueSection_.empty() ? "[" + name + "]" : valueSection_);
    scans_.push_back(ScanRecordLines(*log_, name, file.fileName, file.startPosition(), file.startLine(), until, fields,
                                     100, heading,
                                     [&values](std::int64_t line_number, const std::string& line,
                                               const std::vector<std::string_view>& record, const ModelDate& date) {
                                       values.Record(line_number, line, record, date);
                                     },
                                     hoursToStepEnd));
    values.Finish();
    if (scans_.size() > 1) CheckSameStep(scans_.front(), scans_.back());
  }
  if (!stationFiles_.empty()) currentDate = stationFiles_.front().fileDate;
}

void InterpolatorInputs::OpenRegressionFile(const std::string& file_name) {
  regressionFile_ = std::make_unique<RegressionFile>(log_, name, file_name, nodata);
  regressionFile_->hoursToStepEnd = hoursToStepEnd;
  regressionFile_->OpenRegressionFile(startDate);
  currentDate = regressionFile_->fileDate;
  // With station files (method 3) the regression file is read no further than their data.
  const std::int64_t until = scans_.empty() ? endKey : std::min(endKey, DateKey(scans_.front().lastDate));
  const RegressionFile& r = *regressionFile_;
  scans_.push_back(r.textForm ? ScanRecordLines(*log_, name, r.fileName, r.startPosition(), r.startLine(), until,
                                                kRegressionFields, kRegressionYearsFrom1900, 0,
                                                TemperatureSlopeCheck(r.fileName), hoursToStepEnd)
                              : ScanBinaryRecords(*log_, name, r.fileName, r.startPosition(), until,
                                                  RegressionFile::kBinaryRecordBytes, hoursToStepEnd));
  // Method 3 takes a regression record with every station record: of another step, their dates
  // part at the record after the start, where the run would stop with code 52.
  if (method != 3 || scans_.size() < 2) return;
  const RecordScan& stations = scans_.front();
  const RecordScan& regression = scans_.back();
  if (stations.stepMinutes == 0 || regression.stepMinutes == 0 || stations.stepMinutes == regression.stepMinutes)
    return;
  *log_ << "FATAL: " << kRule << "\nerror in date column of " << name << " for IDW*Regress \n\n"
        << "Date from station/regress file " << stations.fileName << ":\n"
        << DateText(stations.secondDate) << "\n\nbut date from regres file " << regression.fileName << ":\n"
        << DateText(regression.secondDate) << "\n\n"
        << kRule << "\n"
        << "[end-entry]";
  throw 52;
}

RecordVisitor InterpolatorInputs::TemperatureSlopeCheck(const std::string& file_name) const {
  if (!valueRange_ || valueRange_->kind != MeteoVariableRange::Kind::kTemperature) return {};
  return [this, file_name](std::int64_t line_number, const std::string& line,
                           const std::vector<std::string_view>& fields, const ModelDate&) {
    // Fields after the date: a1 b1 zlow a2 b2 zup a3 b3 c0 cx cy; a1 below -N: no regression.
    double a1 = 0;
    if (fields.size() < kRegressionFields || !ParseWholeNumber(fields[4], a1) || a1 < -nodata) return;
    constexpr std::size_t kSlopes[] = {5, 8, 11};
    for (std::size_t k = 0; k < 3; ++k) {
      double b = 0;
      if (!ParseWholeNumber(fields[kSlopes[k]], b)) continue;
      const std::string fault = TemperatureLapseRateFault(b, MeteoVariableRange::kSteepestFittedSlopePerM);
      if (fault.empty()) continue;
      *log_ << "FATAL: line " << line_number << " of " << file_name << " (\"" << line << "\"), the slope b"
            << k + 1 << " of the regression of " << name << ": " << fault << "[end-entry]";
      throw 49;
    }
  };
}

void InterpolatorInputs::OpenGridList(const StationFileName& list) {
  gridList_ = std::make_unique<GridListFile>(log_, name, list.fileName, list.additionalColumns, nodata);
  gridList_->hoursToStepEnd = hoursToStepEnd;
  gridList_->ReadStationDescription();
  gridList_->FindStartDateGridList(startDate);
  currentDate = gridList_->fileDate;
  scans_.push_back(ScanRecordLines(*log_, name, gridList_->fileName, gridList_->startPosition(),
                                   gridList_->startLine(), endKey,
                                   5 + static_cast<std::size_t>(gridList_->additionalColumns), 100, 0, {},
                                   hoursToStepEnd));
}

void InterpolatorInputs::CheckSameStep(const RecordScan& first, const RecordScan& other) const {
  // Both begin at the start date and are in step on their own: with one step their dates agree
  // at every record, with two they part at the record after the start.
  if (first.stepMinutes == 0 || other.stepMinutes == 0 || first.stepMinutes == other.stepMinutes) return;
  *log_ << "FATAL: error reading date from stationfiles:";
  for (const RecordScan* s : {&first, &other}) {
    *log_ << "\nfile " << s->fileName << ": YYYY=" << s->secondDate.year << ", MM=" << s->secondDate.month
          << ", DD=" << s->secondDate.day << ", HH=" << s->secondDate.hour;
  }
  *log_ << "\n"
        << "[end-entry]";
  throw 73;
}

void InterpolatorInputs::CheckStationDates() const {
  bool agree = true;
  for (const StationFile& f : stationFiles_) agree = agree && f.fileDate == currentDate;
  if (agree) return;
  // One entry, so that the dates of every file stay with the FATAL line.
  *log_ << "FATAL: error reading date from stationfiles:";
  for (const StationFile& f : stationFiles_) {
    *log_ << "\nfile " << f.fileName << ": YYYY=" << f.fileDate.year << ", MM=" << f.fileDate.month
          << ", DD=" << f.fileDate.day << ", HH=" << f.fileDate.hour;
  }
  *log_ << "\n"
        << "[end-entry]";
  throw 73;
}

void InterpolatorInputs::ReadNextRecord() {
  if (UsesStationFiles() && !stationFiles_.empty()) {
    for (std::size_t k = 0; k < stationFiles_.size(); ++k) {
      stationFiles_[k].NextStationRecord(endKey, finished);
      if (k == 0) currentDate = stationFiles_[0].fileDate;
    }
    if (!finished) CheckStationDates();
  }
  if ((method == 2 || method == 3) && regressionFile_) {
    const ModelDate before = currentDate;
    // With method 3 the station file ends the data.
    if (method != 3 && DateKey(currentDate) >= endKey) {
      finished = true;
    } else {
      regressionFile_->NextRegressionRecord(finished);
    }
    currentDate = regressionFile_->fileDate;
    if (!finished && method == 3 && !(currentDate == before)) {
      {
        *log_ << "FATAL: " << kRule << "\nerror in date column of " << name << " for IDW*Regress \n\n"
              << "Date from station/regress file "
              << (stationFiles_.empty() ? regressionFile_->fileName : stationFiles_.front().fileName) << ":\n"
              << DateText(before) << "\n\nbut date from regres file " << regressionFile_->fileName << ":\n"
              << DateText(currentDate) << "\n\n"
              << kRule << "\n"
              << "[end-entry]";
        throw 52;
      }
    }
  }
  if (method == 9 && gridList_) {
    gridList_->NextGridName(endKey, finished);
    currentDate = gridList_->fileDate;
  }
}

void InterpolatorInputs::RewindInputs() {
  finished = false;
  currentDate = startDate;
  for (StationFile& f : stationFiles_) f.Rewind(startDate);
  if (regressionFile_) regressionFile_->Rewind(startDate);
  if (gridList_) gridList_->Rewind(startDate);
}

void InterpolatorInputs::SetEndDateToActual() {
  endDate = currentDate;
  endKey = DateKey(endDate);
}

void InterpolatorInputs::GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                       std::int64_t& year) const {
  hour = currentDate.hour;
  day = currentDate.day;
  month = currentDate.month;
  year = currentDate.year;
}
