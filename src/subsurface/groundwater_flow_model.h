#pragma once

#include <cstdint>
#include <string>

#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"

// Two-dimensional multi-layer groundwater flow below the soil columns. Its section is
// "[groundwater_flow]"; its flow control parameter switches the unsaturated zone's groundwater model.
class gwflowclass : public teilmodellklasse {
 public:
  // zones: the unsaturated zone's ranked zone list; substeps: sub-steps per model step. out_code
  // receives 0 or the code of a failed own set-up (103 for an exception that is no code); failures
  // of the section frame are thrown.
  gwflowclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
              const std::string& module_name, const std::string& control_file_path, GridStore* store,
              const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones,
              int substeps);

  // Per-layer tracer grids and the decay factors of radioactive tracers per sub-step; nothing
  // (null) while off or without tracers.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Kept while on.
  virtual void SetRiverflowTable(RiverflowTable* table);
  virtual void SetUnsatzonQg(PerTracerArray* qg);

  // Per step; nothing while off. BeginStep starts the step, RunStep is one sub-step of the
  // groundwater solution, WriteGrids writes baseflow, layer grids and statistics after the sub-steps.
  virtual void BeginStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  virtual void WriteGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Flushes the statistics and the control-point flux buffer.
  virtual void FlushStatistics();
  // Writes the control-point fluxes and frees the grids, then the base release.
  void Release() override;

  RankedZones Subbasins;
  RiverflowTable* Riverflow = nullptr;  // not owned
  PerTracerArray* Qg = nullptr;         // not owned
};
