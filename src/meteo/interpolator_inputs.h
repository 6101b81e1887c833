#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "meteo/grid_list_file.h"
#include "meteo/record_scan.h"
#include "meteo/regression_file.h"
#include "meteo/station_file.h"

class DiagnosticsLog;
struct MeteoVariableRange;

// The input files of one meteorological interpolator and the date of its current record: one or
// two station files (methods 1, 3 to 8, 10 to 12), the regression file (methods 2 and 3) or the
// grid list (method 9). Opens them at the start date, advances them together record by record,
// checks that their dates agree, and rewinds them for spin-up.
class InterpolatorInputs {
 public:
  // One station line of the interpolator's section.
  struct StationFileName {
    std::string fileName;
    int additionalColumns = 0;
  };

  // name: the interpolator's name; nodata: its bound N; start and end date of the run.
  // hours_to_step_end: whole hours from the hour of a record to the end of its step, added to
  // every date the inputs give (StepEndDate); start_date and end_date hold them already.
  InterpolatorInputs(DiagnosticsLog* log, std::string name, int method, double nodata, const ModelDate& start_date,
                     const ModelDate& end_date, std::int64_t hours_to_step_end = 0);

  // The values of the station files are checked against range (null: no range; the files of
  // methods 6 and 8, which hold gradients and residuals, never are) after scaling, when they are
  // opened (StationValueCheck). section names the interpolation section in messages.
  void SetValueCheck(const MeteoVariableRange* range, double scaling, std::string section) {
    valueRange_ = range;
    valueScaling_ = scaling;
    valueSection_ = std::move(section);
  }
  // Reads the header of every station file (the second must describe the same stations as the
  // first, else code 73), positions each at startDate and sizes its cache; currentDate := the date
  // of the first. Its records over the run's period are checked (StationValueCheck). Codes 49, 50,
  // 51, 73.
  void OpenStationFiles(const std::vector<StationFileName>& files);
  // Detects the form of the regression file and positions it at startDate; currentDate := its
  // date. Codes 49, 50, 51.
  void OpenRegressionFile(const std::string& file_name);
  // Reads the header of the grid list and positions it at startDate; currentDate := its date. The
  // GIF geometry is then GridList().GifPixelSize(), GifOriginX() and GifOriginY(). Codes 49, 50, 51.
  void OpenGridList(const StationFileName& list);

  // Advances every input to its next record (sets finished at the end of the data or when the end
  // date has been reached) and checks that the dates agree. Codes 49, 50, 73, 52.
  void ReadNextRecord();
  // Back to the start record: finished cleared, currentDate := startDate; the next ReadNextRecord
  // makes the start record current again.
  void RewindInputs();
  // endDate := currentDate, so that the next ReadNextRecord sets finished.
  void SetEndDateToActual();
  bool IsFinished() const { return finished; }
  void GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) const;

  // The dates of every station file, regression file and grid list over the run's period, read
  // once when they are opened (a missing or repeated record, or a file cut in the middle of a
  // record, stops the run there with code 49 before any step): one scan per file, in the order in
  // which they are opened.
  const std::vector<RecordScan>& RecordScans() const { return scans_; }

  // Station files 1 and 2 are StationFiles()[0] and [1].
  std::vector<StationFile>& StationFiles() { return stationFiles_; }
  const std::vector<StationFile>& StationFiles() const { return stationFiles_; }
  RegressionFile* Regression() { return regressionFile_.get(); }
  GridListFile* GridList() { return gridList_.get(); }

  const std::string name;
  const int method;
  const double nodata;    // N
  ModelDate currentDate;  // -M-1 in every field before the first record (M = nodata as an integer)
  ModelDate startDate;
  ModelDate endDate;
  std::int64_t endKey = 0;
  std::int64_t hoursToStepEnd = 0;
  bool finished = false;

 private:
  bool UsesStationFiles() const { return method == 1 || (method >= 3 && method <= 8) || method >= 10; }
  void CheckSameStations(const StationFile& first, const StationFile& second) const;
  void CheckStationDates() const;
  // Code 73, as CheckStationDates, when two station files of the interpolator have records of
  // different steps (found when they are opened, before any step).
  void CheckSameStep(const RecordScan& first, const RecordScan& other) const;
  // For temperature: code 49 naming the line when a slope of a text regression record (degC per
  // m) is steeper than any fit of a basin's stations (per 100 m written for per m). None otherwise.
  RecordVisitor TemperatureSlopeCheck(const std::string& file_name) const;

  DiagnosticsLog* log_;
  std::vector<StationFile> stationFiles_;
  std::vector<RecordScan> scans_;
  std::unique_ptr<RegressionFile> regressionFile_;
  std::unique_ptr<GridListFile> gridList_;
  const MeteoVariableRange* valueRange_ = nullptr;
  double valueScaling_ = 1;
  std::string valueSection_;
};
