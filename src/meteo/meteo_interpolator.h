#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/zone_record.h"
#include "meteo/interpolation_methods.h"
#include "meteo/interpolator_inputs.h"
#include "meteo/regression_coefficients.h"

class DiagnosticsLog;
class GridStore;
class HruList;
class OutputRegistry;
class StationGeometry;
class StationMesh;
class TSplines;
class zonalstatistic;
struct GeneralSettings;

// One meteorological variable of the run (one entry of [meteo_names]): reads its section and its
// inputs (station files, a regression file or a grid list) record by record and interpolates each
// record onto the active cells of the model grid into its result grid, published in the grid store
// under the variable's name. The run takes the model date from the first interpolator and ends
// when every interpolator is finished.
//
// Station values are valid when not below -N (N = StationNodata); the missing marker is -N-1.
// A cell that gets no value starts from the missing marker; like every computed cell it then
// passes scaling, limits, scenario changes and the scaling grid. A value at a point
// (ValueAtPoint) below -N is returned unchanged.
class meteointerpol : public modelobject {
 public:
  static constexpr std::int64_t kNoDate = -9999;

  // name: the [meteo_names] entry; its text up to the first blank is the variable name (module
  // name, section name and data-set name of the result grid). result_index: the free grid-store
  // entry for the result grid. out_code receives 0 or the code of a failed set-up (103 for an
  // exception that is no code).
  meteointerpol(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                const std::string& name, double min_to_int_end_min, const GeneralSettings& settings,
                const std::string& control_file_path, GridStore* store, int result_index, int spin_up,
                const HruList* hrus);
  ~meteointerpol() override;

  // Logs the no-station-within-radius warning (non-zero) or not (0).
  virtual void SetWarnings(int on) { WarningsOn = on; }
  // Hours from the hour of a record to the end of its step (min_to_int_end / 60).
  virtual void SetMinToIntEndHours(double hours) { HourOffset = hours; }
  // Date of the current record.
  virtual void GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year) const;
  // Interpolates the current record into the result grid and writes its statistics row. The date
  // must be that of the current record (else code 52).
  virtual void InterpolateStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // InterpolateStep of every interpolator in turn, with the cells of consecutive ones in one
  // parallel region: the threads wake once per step instead of once per variable. Grids, tables
  // and messages are those of the calls in turn. An interpolator whose step reads grids or logs
  // cell by cell (warnings on), or whose record has another date, takes its step on its own.
  static void InterpolateSteps(std::span<meteointerpol* const> interpolators, std::int64_t hour, std::int64_t day,
                               std::int64_t month, std::int64_t year);
  // Advances every input by one record; finished once the data or the end date are passed.
  virtual void ReadNextRecord();
  virtual bool IsFinished() const { return inputs_ && inputs_->IsFinished(); }
  // The current record's date becomes the end date: finished after the next ReadNextRecord.
  virtual void SetEndDateToActual();
  // Writes the buffered rows of the statistics table.
  virtual void FlushStatistics();
  // Back to the start record of every input; no longer finished.
  virtual void RewindInputs();
  // Fits the elevation-dependent regression of methods 10 and 11 to the values of the current
  // record of station file file + 1 (the run passes 0) and makes it the regression of the step.
  virtual void ComputeStationRegression(int file);
  // Methods 7 and 8: arranges the stations of the first file into the mesh of the splines and
  // creates the spline object (the run passes 0). Code 70 when the stations form no mesh.
  virtual void BuildSplineMesh(int file);
  // Hands the step's result grid to the output aggregation.
  virtual void WriteResultGrid();
  // Logs the deletion entry and frees grids, caches and statistics.
  void Release() override;

  // Scenario change at a cell: the month grid (scenario methods 5, 6), else the day value of the
  // table row nearest to (x, y) (m), 0 without rows.
  double ScenarioValueAt(long row, long column, double x, double y) const;
  // Day values (column 15) of the scenario table rows for the current record's day and month.
  void UpdateScenarioDayValues();

  // The interpolated, scaled, limited and scenario-changed value at (x, y) (m) and elevation z (m),
  // or a value below -N. Brings the scenario day values to the current date; not for use inside
  // the parallel cell loops. The per-cell factor grid does not apply at a point.
  double ValueAtPoint(double x, double y, double z);
  // The regression of the interpolator (index 1, the only one): zlow, zup, intercepts and slopes
  // [0..3]; every output -N-1 for a method other than 2, 3, 10 and 11.
  void GetRegressionParameters(int index, double& zlow, double& zup, double (&intercepts)[4],
                               double (&slopes)[4]) const;
  // Stores intercepts, slopes and zup; zlow and the plane terms stay.
  void SetRegressionParameters(int index, const double (&intercepts)[4], const double (&slopes)[4], double zup);

  const InterpolatorInputs& Inputs() const { return *inputs_; }
  bool HasInputs() const { return inputs_ != nullptr; }
  InterpolatorInputs& Inputs() { return *inputs_; }
  const Matrix& ResultGrid() const { return ResultGrid_; }
  const StationGeometry* Geometry() const { return geometry_.get(); }
  const StationMesh* Mesh() const { return mesh_.get(); }
  const Matrix& SecondSplineGrid() const { return secondSplineGrid_; }

  // Settings of the section.
  int Method = 0;  // interpolation method 1..12
  int StationFileCount = 1;
  std::vector<InterpolatorInputs::StationFileName> StationFiles;
  std::vector<std::string> StationLines;  // the station lines as read
  std::string RegressionFileName;
  double LowerInversion = 0;  // methods 10, 11: parameters of the regression fit
  double UpperInversion = 0;
  double Tolerance = 0;
  int Overlap = 0;
  double ClusterRange = 0;
  double UpperLapseRate = -9999;
  double LapseRate = 0;  // method 12, per m
  double InversionHeight = -9999;  // m
  double FixedUpperLapseRate = -9999;  // per m
  bool PType = false;
  std::string ResultFileName;
  int WriteCode = 0;
  double Scaling = 1;
  std::string StatFileName;
  int StatCode = 0;
  double StationNodata = 0;  // N
  double IdwWeight = 2;
  double IdwFraction = 0;
  double MaxDistance = 0;       // m, squared (m2) when IdwWeight is exactly 2
  double MaxDistanceRead = 0;   // m, as read
  double AnisotropyAngle = 0;   // degrees as read
  double AnisotropyRatio = 1;   // b/a
  double LimitValue1 = 0;       // results below it become LimitValue2
  double LimitValue2 = 0;
  double LimitValue3 = 0;       // results above it become LimitValue4
  double LimitValue4 = 0;
  int ScenarioUse = 0;
  int ScenarioMethod = 0;
  int ScenarioCount = 0;
  // Rows 1..ScenarioCount, columns 1..16: x, y, January..December, the day value (15).
  std::vector<std::array<double, 17>> ScenarioTable;
  std::array<std::string, 13> MonthGridNames;  // scenario methods 5 and 6, months 1..12

  // State of the run.
  ModelDate StartDate;
  int WarningsOn = 0;
  double HourOffset = 0;  // hours
  int ResultIndex = 0;    // grid-store entry of the result grid
  int ScenarioIndex = 0;  // grid-store entry of the scenario month grid
  int ScenarioMonth = 0;
  OutputRegistry* Registry = nullptr;
  int RegistryCapacity = 0;
  int SpinUp = 0;
  const HruList* Hrus = nullptr;
  bool HruMode = false;

 private:
  struct StepContext;

  void ReadParameters();
  void ReadStationLine(std::FILE* file, int j);
  void ReadMethodLine(std::FILE* file);
  // A temperature lapse rate (degC per m) of the method line at place: code 17 when no basin has
  // it (per 100 m for per m); a WARNING when it is positive where the temperature should fall with
  // elevation. Nothing for other variables.
  void CheckLapseRate(double rate, const std::string& what, const std::string& place, bool falls_with_elevation);
  // Judges the gradient of a variable other than temperature (per m of elevation) by its row of
  // the table of units and ranges; nothing for a variable without one.
  void JudgeGradient(double rate, const std::string& what, const std::string& place);
  // Stops the run when no station of a file reaches an active cell, warns of each that does not
  // (code 49; station_reach.h).
  void CheckStationsReachTheBasin(const std::vector<StationView>& views) const;
  void ReadScenarioSettings(std::FILE* file);
  void CloseSection();
  void RegisterResultGrid();
  void ReadScenarioMonthGrid(int month);
  std::string StatisticsDescription() const;
  void CreateStatistics();
  void OpenInputs();

  bool UsesStationFiles() const { return Method == 1 || (Method >= 3 && Method <= 8) || Method >= 10; }
  // The regression of the step: the regression file's record (methods 2, 3) or the station fit.
  const RegressionCoefficients& StepRegression() const;
  void CheckStepDate(const ModelDate& step) const;
  void LogProgress(const ModelDate& step);
  void UpdateScenarioData();
  void PrepareMethodGrids();
  // Spline values of station file k (0-based) into target.
  void InterpolateSplines(std::size_t file, Matrix& target);
  // Cells of a step: without a usable value (below -N before scaling and limits), and of those
  // with one, all and the ones the lower or the upper bound replaced.
  struct CellCounts {
    long unusable = 0;
    long below = 0;
    long above = 0;
    long computed = 0;
  };
  // The step in parts: what comes before the cells (no message), the cells of the rows shared out
  // among the threads of the enclosing region (every thread calls it; the thread's counts are added
  // to counts), the unit cells' zone sums once every row is done, and the sums and messages after.
  bool SharesStepRegion(const ModelDate& step) const;
  StepContext PrepareStep();
  void ShareCellRows(const StepContext& context, CellCounts& counts);
  void ShareUnitStatisticsRows();
  void EndStep(const ModelDate& step, const CellCounts& counts);
  // The cells of prepared steps in one parallel region (contexts and counts by interpolator).
  static void InterpolateCellsOf(std::span<meteointerpol* const> group, std::span<const StepContext> contexts,
                                 std::span<CellCounts> counts);
  CellCounts InterpolateRow(long row, const StepContext& context);
  // One WARNING when the bounds of the section replaced values during the run.
  void WarnBoundedValues() const;
  // The row's share of the step's zone sums (after the unit copy of its response-unit cells).
  void AddRowToStatistics(long row);
  bool IsActive(long row, long column, double zone) const;

  std::unique_ptr<InterpolatorInputs> inputs_;
  std::unique_ptr<StationGeometry> geometry_;
  std::unique_ptr<InterpolationMethods> methods_;
  std::unique_ptr<StationMesh> mesh_;  // methods 7 and 8
  std::unique_ptr<TSplines> splines_;
  std::unique_ptr<zonalstatistic> statistics_;
  std::vector<ZoneRecord> statisticZones_;  // the writer's own copy of the zone table
  const std::vector<int>* zoneCodeMap_ = nullptr;
  std::vector<int> outputList_;

  Matrix ResultGrid_;
  Matrix scenarioGrid_;
  Matrix secondSplineGrid_;  // method 8
  long resultFirstRow_ = 1;
  long resultLastRow_ = 0;
  long domainFirstRow_ = 1;
  long domainLastRow_ = 0;

  const Matrix* zoneGrid_ = nullptr;
  const Matrix* elevation_ = nullptr;
  const Matrix* coordXGrid_ = nullptr;
  const Matrix* coordYGrid_ = nullptr;
  const Matrix* regionGrid_ = nullptr;
  const Matrix* scalingGrid_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* hruMasterGrid_ = nullptr;

  RegressionCoefficients stationRegression_;  // methods 10, 11: the fit of the step
  // Values of the run (cells x steps) that the bounds replaced, and all values computed.
  std::int64_t boundedBelow_ = 0;
  std::int64_t boundedAbove_ = 0;
  std::int64_t boundedComputed_ = 0;
  bool released_ = false;
};
