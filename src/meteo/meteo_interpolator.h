#pragma once

#include <cstdint>
#include <string>

#include "framework/model_date.h"
#include "framework/model_object.h"

class DiagnosticsLog;
class GridStore;
class HruList;
class OutputRegistry;
struct GeneralSettings;

// One meteorological variable of the run (one entry of [meteo_names]): reads its inputs record by
// record and interpolates each record onto the model grid into its result grid, published in the
// grid store under the variable's name. The run takes the model date from the first interpolator and
// ends when every interpolator is finished.
//
// The readers of station files, regression files and grid lists and the interpolation methods are
// separate classes that this object drives; without inputs it holds no record, and its first
// ReadNextRecord finishes it.
class meteointerpol : public modelobject {
 public:
  static constexpr std::int64_t kNoDate = -9999;  // date fields before the first record

  // name: the [meteo_names] entry; its text up to the first blank is the variable name (module
  // name, section name and data-set name of the result grid). result_index: the free grid-store
  // entry for the result grid. out_code receives 0 or the code of a failed set-up (103 for an
  // exception that is no code).
  meteointerpol(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                const std::string& name, double min_to_int_end_min, const GeneralSettings& settings,
                const std::string& control_file_path, GridStore* store, int result_index, int spin_up,
                const HruList* hrus);

  // Logs the no-station-within-radius warning (non-zero) or not (0).
  virtual void SetWarnings(int on) { WarningsOn = on; }
  // Hours from the hour of a record to the end of its step (min_to_int_end / 60).
  virtual void SetMinToIntEndHours(double hours) { HourOffset = hours; }
  // Date of the current record.
  virtual void GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) const;
  // Interpolates the current record into the result grid and writes its statistics row.
  virtual void InterpolateStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Advances every input by one record; finished once the data or the end date are passed.
  virtual void ReadNextRecord();
  virtual bool IsFinished() const { return Finished; }
  // The current record's date becomes the end date: finished after the next ReadNextRecord.
  virtual void SetEndDateToActual();
  // Writes the buffered rows of the statistics table.
  virtual void FlushStatistics();
  // Back to the start record of every input; no longer finished.
  virtual void RewindInputs();
  // Fits the elevation-dependent regression to the station values of the current record
  // (methods 10 and 11). The run passes 0.
  virtual void ComputeStationRegression(int unused);
  // Hands the step's result grid to the output aggregation.
  virtual void WriteResultGrid();
  // Logs the deletion entry and frees files, caches and statistics.
  void Release() override;

  int Method = 0;  // interpolation method 1..12; 10 and 11 fit station regressions
  ModelDate CurrentDate{kNoDate, kNoDate, kNoDate, kNoDate};  // date of the current record
  ModelDate StartDate;
  bool Finished = false;
  int WarningsOn = 0;
  double HourOffset = 0;  // hours
  int ResultIndex = 0;    // grid-store entry of the result grid
  OutputRegistry* Registry = nullptr;
  int RegistryCapacity = 0;
  int SpinUp = 0;
  const HruList* Hrus = nullptr;
};
