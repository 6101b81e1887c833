#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/flow_time_zones.h"
#include "framework/irrigation_rule.h"
#include "framework/ranked_zones.h"
#include "framework/soil_type_record.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "subsurface/unsaturated_zone_storage_section.h"

// Soil water and heat of every soil column, with the runoff of every subbasin and the storage
// content file. Its section is "[unsatzon_model]". It ranks the zones of "zonegrid_soilmodel" (its
// subbasins, handed to irrigation, groundwater and discharge routing) and owns the runoff arrays and
// the river-flow table that the other submodels are wired with.
class unsatzonmodellklasse : public teilmodellklasse {
 public:
  static constexpr int kNotInitialized = 57;

  // substeps: sub-steps per model step. out_code receives 0 or the code of a failed own set-up (103
  // for an exception that is no code); failures of the section frame are thrown.
  unsatzonmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                       const std::string& module_name, const std::string& control_file_path, GridStore* store,
                       const GeneralSettings& settings, int spin_up, const HruList* hrus, int substeps);

  // Refreshes the grid "Max_Pumping" when an irrigation table exists; nothing while off.
  virtual void UpdateMaxPumping();
  // Picks the grid of water reaching the soil: interception runs before snow when true.
  virtual void SelectInputGrid(bool interception_first) { InterceptionFirst = interception_first; }
  // Dump mode of the soil columns; max_files 0 means no limit.
  virtual void SetDumpMode(bool dump, bool close_after_dump, bool repair_after_dump, long max_files);
  // Second set-up stage: runoff arrays 0..n by subbasins 0..N, the river-flow table (only with the
  // groundwater switch set) and the decay factors of radioactive tracers per sub-step. Nothing while
  // off. Failures go to out_code (103 for an exception that is no code); the result is null.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Frees what InitTracerGrids built.
  void ReleaseTracerGrids() override;

  // Total runoff, baseflow, direct runoff and interflow per tracer and subbasin, mm per step; null
  // while off. Code 57 when on but not built.
  virtual PerTracerArray* GetQg();
  virtual PerTracerArray* GetQBb();
  virtual PerTracerArray* GetQD();
  virtual PerTracerArray* GetQI();
  // Storage constants of direct runoff and interflow per subbasin 0..N, minutes; null while off.
  virtual std::vector<double>* GetKelsqd();
  virtual std::vector<double>* GetKelsqi();
  // Name of the storage content file; null while off.
  virtual const std::string* GetStorageFileName() const;
  // Null while off or without the groundwater model.
  virtual RiverflowTable* GetRiverflowTable();
  // 1: runoff leaves the cells at once (surface routing takes over the flow-time zones and storages).
  virtual void SetImmediateRunoff(int immediate) { ImmediateRunoff = immediate; }

  // Per step; nothing while off. PrepareStep starts the step, RunStep is one sub-step of every
  // soil column, ConcentrateRunoff ends the step per subbasin.
  virtual void PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  virtual void ConcentrateRunoff(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Moves each column's groundwater table to the externally given one.
  virtual void ApplyExternalGWTable(int external_time_step_min);
  // One step of the temperature pre-spin-up, and its end.
  virtual void PreSpinUpStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void FinishPreSpinUp();
  // Writes the buffered point files and statistics rows.
  virtual void FlushStatistics();
  // End of the run: writes the section of the storage content file (appending when append, else
  // creating the file) and the end-of-run outputs, frees what InitTracerGrids built, then the base
  // release. The run calls no other release of this submodel.
  virtual void FinishRun(bool append);

  // Second set-up stage: the flow-time zones of every subbasin from the grid "flow_times" (converted
  // in place from seconds to time steps), with their distribution in the run log.
  virtual void FlowTimeZones();
  // Storage content file: the section "[unsatzon_model]" (see UnsatzonStorageSection). Writing
  // appends when append, else creates the file; a file that cannot be opened is a warning. Reading
  // happens in read mode 1 only: code 64 without the file, 71 without the section or on a mismatch.
  virtual void WriteStorageSection(bool append);
  virtual void ReadStorageSection();
  virtual int GetReadgridParameter() const { return IsOff() ? 0 : ReadMode; }
  // Appends the buffered point lines (columns first..last of each line, last 0 meaning the layer
  // count) to path and empties the buffer; nothing at all for an empty buffer. Code 65 when the file
  // cannot be opened.
  struct PointLine {
    std::int64_t year = 0, month = 0, day = 0, hour = 0;
    std::vector<double> values;
  };
  virtual void FlushPointFile(const std::string& path, std::vector<PointLine>& lines, int first, int last);

  // Flow-time zone of a cell: 1 without a flow-time grid or with immediate runoff, else the cell's
  // converted flow time.
  int FlowTimeZoneOfCell(long row, long column) const;
  // One sub-step's direct runoff and interflow (mm) of a cell of subbasin i into its flow-time zone
  // z: the soil share 1 - g delivers sx += w*q*(1 - g)*S, n += 1 - g, RelCellSum += w*(1 - g); a
  // glacierized share g adds only its weight (n += g, RelCellSum += w*g). w: relative cell area.
  void DeliverCellRunoff(int i, int zone, double directflow_mm, double interflow_mm, double g, double w);

  RankedZones Subbasins;      // ranked from "zonegrid_soilmodel" while on
  int ReadMode = 0;           // read mode of the storage content file
  int GroundwaterSwitch = 0;  // 1 when the groundwater model is on; set by the run before InitTracerGrids
  std::string StorageFileName;
  const IrrigationTable* IrrigationRules = nullptr;  // null without an irrigation table; not owned
  bool InterceptionFirst = false;
  int ImmediateRunoff = 0;
  bool DumpMode = false;
  bool CloseAfterDump = false;
  bool RepairAfterDump = false;
  long MaxDumpFiles = 0;       // 0: no limit
  std::vector<double> Kelsqd;  // minutes, 0..N
  std::vector<double> Kelsqi;  // minutes, 0..N
  std::vector<double> DrainageDensity;     // channel network density, 0..N
  std::vector<double> Kelsqlat;            // inverse recession constant of baseflow, 0..N
  std::vector<double> Q0;                  // maximum baseflow, mm per step, 0..N
  std::vector<double> SnowRunoffFraction;  // surface-runoff fraction of snowmelt, 0..N
  // Runoff per tracer and subbasin, mm per step: total, direct runoff, interflow, baseflow.
  PerTracerArray Qg;
  PerTracerArray QD;
  PerTracerArray QI;
  PerTracerArray QBb;
  RiverflowTable Riverflow;  // 0..N, only with the groundwater model
  // Outflows of the linear storages of direct runoff and interflow per tracer and subbasin, mm per
  // step; also their state for the next step.
  PerTracerArray QDd;
  PerTracerArray QIi;
  // Flow-time zones of direct runoff and interflow, [tracer][subbasin 1..N][zone 1..maxzeit].
  FlowTimeZoneArray zoneFZT_QD;
  FlowTimeZoneArray zoneFZT_QI;
  std::vector<double> maxzeit;       // flow-time zones per subbasin, 0..N
  const Matrix* FlowTimesGrid = nullptr;  // "flow_times" in time steps after FlowTimeZones; not owned
  int LayerCount = 0;                // soil layers L
  const SoilTable* SoilTypes = nullptr;  // the soil table; not owned
  bool FlowTimesMended = false;      // a flow time of 0 or less has been reported
  std::vector<int> OutputIndices;    // store entries of the grids written each step, looked up once

 private:
  // Code 57 when the array or its water entry has not been built.
  PerTracerArray* Checked(PerTracerArray& array, const char* name);

  // Runoff concentration (unsaturated_zone_model_runoff.cpp).
  enum RunoffTable { kDirectRunoffTable, kInterflowTable, kBaseflowTable, kTotalRunoffTable };
  // Calls f(row, column, subbasin index, relative cell area) for every active cell of this
  // instance: zone value not nodata, "MPIRegions" equal to the instance, zone ranked.
  void ForEachActiveCell(const std::function<void(long, long, int, double)>& f);
  void AdvanceFlowTimeZones();
  void ConcentrateSubbasins();
  void ConcentrateTracers(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  void EndStatisticsStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  void WriteStepGrids();
  // Zone record of subbasin i in one of the runoff statistics tables; null without the table.
  ZoneRecord* StatisticsRecord(RunoffTable table, int i);
  // The record shows value as the subbasin value: count and weight the area fraction a, sum a*value.
  static void ShowSubbasinValue(ZoneRecord* record, double value);
  bool GlacierizedSubbasin(int i) const;

  // Second set-up stage (unsaturated_zone_model_tracer_grids.cpp): initial baseflow and Qg.
  void InitialRunoff();

  // The storage section bound to the arrays of this run (unsaturated_zone_model_storage.cpp).
  UnsatzonStorageSection StorageSection();

  // End of the run (unsaturated_zone_model_finish.cpp): the model-end lines of the run log.
  void WriteModelEndReport();
  // Glacierized fraction of every cell: "GlacierizedCells" of the dynamic glacier model, else
  // "ice_firn"; null without "ice_firn".
  const Matrix* GlacierFractionGrid();
};
