#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"

// Discharge routing of the runoff of every subbasin through the routing stretches to the outlets.
// Its section is "[routing_model]". It owns the arrays through which irrigation takes water from
// rivers and reservoirs.
class abflussmodellklasse : public teilmodellklasse {
 public:
  static constexpr int kNoRunoff = 43;

  // zones: the unsaturated zone's ranked zone list; tracer_count and tracers: records 0..count;
  // read_mode: read mode of the storage content file. out_code receives 0 or the code of a failed
  // own set-up (103 for an exception that is no code); failures of the section frame are thrown.
  abflussmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                      const std::string& module_name, const std::string& control_file_path, GridStore* store,
                      const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones,
                      int tracer_count, TracerRecord* tracers, int read_mode);

  // Decay factors of radioactive tracers per model step and per routing sub-interval; a half time
  // of 0 days or less gives 0 for both.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Runoff per tracer and subbasin, mm per step, kept while on; code 43 when it is missing.
  virtual void SetRunoffInput(PerTracerArray* runoff);
  // Resolves the lake grids (the flag is kept, not used).
  virtual void InitLakeModel(bool interception_first);
  // Links the arrays into the routing stretches, checks their links and initialises the storages.
  virtual void InitRouting();
  // Kept while on and linked into every stretch.
  virtual void SetIrrigationDemand(IrrigationDemand* demand);
  virtual void LinkRiverflowTable(RiverflowTable* table);
  // Name (null when the unsaturated zone is off) and read mode of the storage content file; the
  // state of every stretch is read unless the mode says not to.
  virtual void ReadStorageSection(const std::string* file_name, int read_mode);
  // Water for irrigation from rivers and from reservoirs, routing topology and area arrays; null
  // while off.
  virtual PerTracerArray* GetMaxIrrig();
  virtual PerTracerArray* GetMaxIrrigFromReservoirs();
  virtual RoutingTargetArrays* GetRoutingTarget();
  virtual AbfrelArrays* GetAbfrel();

  // Routes the step's runoff through all stretches; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Flushes the statistics and the reservoir and abstraction outputs.
  virtual void FlushOutputs();
  // Writes the section of the storage content file (creating the file) and the efficiency
  // statistics, deletes the stretches, frees the tracer data, then the base release.
  void Release() override;

  RankedZones Subbasins;
  int StateReadMode = 0;
  std::optional<std::string> StorageFileName;  // none when the unsaturated zone is off
  int SubIntervals = 1;                        // routing sub-intervals per model step
  bool InterceptionFirst = false;
  PerTracerArray* RunoffInput = nullptr;               // not owned
  IrrigationDemand* IrrigationDemandRecord = nullptr;  // not owned
  RiverflowTable* Riverflow = nullptr;                 // not owned
  PerTracerArray MaxIrrig;                             // 0..T by 0..n, mm per step
  PerTracerArray MaxIrrigFromReservoirs;               // 0..T by 0..n, mm per step
  RoutingTargetArrays RoutingTarget;
  AbfrelArrays Abfrel;
};
