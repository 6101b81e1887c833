#pragma once

#include <cstdint>
#include <string>

#include "framework/submodel_frame.h"

// Silting-up (crusting) of the soil surface. Its section is "[SiltingUpModel]".
class siltingupclass : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  siltingupclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                 const std::string& module_name, const std::string& control_file_path, GridStore* store,
                 const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Chooses the water-input grid: interception runs before snow when true.
  virtual void SetInterceptionFirst(bool first) { InterceptionFirst = first; }
  // Tracer grids of silting-up; nothing (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // The step; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // Frees grids and statistics, then the base release.
  void Release() override;

  bool InterceptionFirst = false;
};
