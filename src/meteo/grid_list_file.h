#pragma once

#include <cstdint>
#include <string>

#include "framework/model_date.h"
#include "framework/model_object.h"
#include "meteo/record_step_check.h"
#include "meteo/station_description.h"

class DiagnosticsLog;
class Matrix;

// The grid list of an interpolator of method 9: for every time record the name of a grid file
// that already holds the interpolated values.
//
//   lines 1..5  a header of the form of a station file's; of lines 2 to 4 only the first station
//               column is used: the pixel size, x origin and y origin of GIF images
//   line 6 on   year month day hour, A further fields, the grid file name
//
// A = additionalColumns. A year below 100 gets 1900 added; year, month and day 0 end the data. The
// name "-9999" means: no new grid, use the last one read again. After the start record is found
// the list is closed; from the first NextGridName on it stays open until the data end. SIGINT is
// ignored while the list is read.
class GridListFile {
 public:
  static constexpr const char* kNoNewGrid = "-9999";

  // name: the interpolator's name, for messages; nodata: its bound N.
  GridListFile(DiagnosticsLog* log, std::string name, std::string file_name, int additional_columns, double nodata);

  // Reads lines 1 to 4 (the GIF geometry). Codes 49, 50.
  void ReadStationDescription();
  // Makes the record of start_date current (currentGridName, fileDate). Codes 49, 50, 51.
  void FindStartDateGridList(const ModelDate& start_date);
  // Makes the next record current; sets finished (and closes the list) when fileDate has reached
  // end_key, at the end marker or at the end of the list. Code 49.
  void NextGridName(std::int64_t end_key, bool& finished);
  // Back to the start record: the next NextGridName opens the list there.
  void Rewind(const ModelDate& start_date);

  // Reads the grid of the current record into target (rows 1..nrows) through reader's ReadGrid,
  // which applies the GIF geometry and mapping set on reader. "-9999" reads the last grid again;
  // with none read before, code 1050.
  void ReadCurrentGrid(modelobject& reader, Matrix& target);

  // GIF geometry from the header: pixel size, x and y origin (grid units).
  double GifPixelSize() const { return description.stationAltitude.at(1); }
  double GifOriginX() const { return description.stationX.at(1); }
  double GifOriginY() const { return description.stationY.at(1); }

  bool IsOpen() const { return list_ != nullptr; }
  std::int64_t readPosition() const { return readPosition_; }
  std::int64_t startPosition() const { return startPosition_; }
  std::int64_t startLine() const { return startLine_; }  // line number of the start record, from 1

  const std::string name;
  const std::string fileName;
  // Whole hours from the hour of a record to the end of its step, added to every date read
  // (StepEndDate; the run's [output_interval] line 4).
  std::int64_t hoursToStepEnd = 0;
  const int additionalColumns;

  StationDescription description;
  ModelDate fileDate;  // date of the current record; -M-1 in every field before the first
  std::string currentGridName;
  std::string lastValidGridName;

 private:
  DiagnosticsLog* log_;
  FilePtr list_;
  std::int64_t readPosition_ = 0;
  RecordStepCheck stepCheck_;
  std::int64_t readLine_ = 0;  // lines before readPosition, or read from the open list
  std::int64_t startPosition_ = 0;
  std::int64_t startLine_ = 0;
};
