#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/irrigation_rule.h"
#include "framework/matrix.h"
#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"

// Irrigation of the cells by the rule of their irrigation code, with water from groundwater or from
// the rivers and reservoirs of discharge routing. Its section is "[irrigation]". Irrigation needs
// discharge routing: the routing arrays it is wired with must exist while it is on (code 60).
class irrigationclass : public teilmodellklasse {
 public:
  static constexpr int kRoutingMissing = 60;

  // zones: the unsaturated zone's ranked zone list, whose subbasins the demand record follows. The
  // rule table comes with the settings and is kept for the run. out_code receives 0 or the code of
  // a failed own set-up (103 for an exception that is no code); failures of the section frame are
  // thrown.
  irrigationclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                  const std::string& module_name, const std::string& control_file_path, GridStore* store,
                  const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones);

  // Surface-water demand per subbasin (entries 0..n); null while off.
  virtual IrrigationDemand* GetIrrigationDemand();
  // Kept while on (table may be null).
  virtual void SetRiverflowTable(RiverflowTable* table);
  virtual void SetUnsatzonQg(PerTracerArray* qg);
  // Binds the unsaturated zone's tracer storage grids "concstor_tracer_<i>_unsatzon_model"
  // (code 33 when one is missing).
  virtual void LinkTracerStorage();
  // Routing arrays, kept while on; a null array while on stops the run with code 60.
  virtual void SetMaxIrrigation(PerTracerArray* max_irrigation, PerTracerArray* max_irrigation_from_reservoirs);
  virtual void SetRoutingTarget(RoutingTargetArrays* target);
  virtual void SetAbfrel(AbfrelArrays* abfrel);

  // Tracer grids of irrigation; nothing (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // The step; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // Frees grids and statistics, then the base release.
  void Release() override;

  const IrrigationTable* Rules = nullptr;  // entry 0 holds the number of rules; not owned
  RankedZones Subbasins;                   // copy of the unsaturated zone's ranked zones
  IrrigationDemand SurfaceWaterDemand;     // 0..n
  // Wired arrays; not owned.
  PerTracerArray* Qg = nullptr;
  RiverflowTable* Riverflow = nullptr;
  PerTracerArray* MaxIrrigation = nullptr;
  PerTracerArray* MaxIrrigationFromReservoirs = nullptr;
  RoutingTargetArrays* RoutingTarget = nullptr;
  AbfrelArrays* Abfrel = nullptr;
  std::vector<const Matrix*> TracerStorage;  // 1..TracerCount; entry 0 unused

 private:
  // Logs that irrigation needs routing, with the line naming the missing array, and throws 60.
  [[noreturn]] void RoutingMissing(const char* array_line);
};
