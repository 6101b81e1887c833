#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/irrigation_rule.h"
#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"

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

  // Total runoff and baseflow per tracer and subbasin, mm per step; null while off. Code 57 when on
  // but not built.
  virtual PerTracerArray* GetQg();
  virtual PerTracerArray* GetQBb();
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
  // Runoff per tracer and subbasin, mm per step: total, direct runoff, interflow, baseflow.
  PerTracerArray Qg;
  PerTracerArray QD;
  PerTracerArray QI;
  PerTracerArray QBb;
  RiverflowTable Riverflow;  // 0..N, only with the groundwater model

 private:
  // Code 57 when the array or its water entry has not been built.
  PerTracerArray* Checked(PerTracerArray& array, const char* name);
};
