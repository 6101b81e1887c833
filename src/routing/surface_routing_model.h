#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"

// Two-dimensional surface runoff from cell to cell. Its section is "[SurfaceRoutingModel]"; while
// on it takes over the runoff concentration per subbasin from the unsaturated zone, and discharge
// routing takes its runoff.
class surfaceroutingclass : public teilmodellklasse {
 public:
  static constexpr int kNotInitialized = 57;

  // substeps: sub-steps per model step. out_code receives 0 or the code of a failed own set-up (103
  // for an exception that is no code); failures of the section frame are thrown.
  surfaceroutingclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                      const std::string& module_name, const std::string& control_file_path, GridStore* store,
                      const GeneralSettings& settings, int spin_up, const HruList* hrus, int substeps);

  // Second set-up stage: tracer grids and the runoff arrays 0..n by subbasins 0..N. Nothing (null)
  // while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Frees what InitTracerGrids built.
  void ReleaseTracerGrids() override;
  // The unsaturated zone's baseflow (mm per step) and storage constants of direct runoff and
  // interflow (minutes), kept while on.
  virtual void SetUnsatzonQBb(PerTracerArray* qbb);
  virtual void SetUnsatzonKelsqd(std::vector<double>* kelsqd);
  virtual void SetUnsatzonKelsqi(std::vector<double>* kelsqi);
  // Name (null when the unsaturated zone is off) and read mode of the storage content file, kept.
  virtual void ReadStorageSection(const std::string* file_name, int read_mode);
  // Total runoff per tracer and subbasin, mm per step; null while off. Code 57 when on but not built.
  virtual PerTracerArray* GetQg();

  // Per step; nothing while off. PrepareStep starts the step, RunStep is one sub-step of the
  // overland flow, ConcentrateRunoff ends the step per subbasin.
  virtual void PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  virtual void ConcentrateRunoff(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // End of the run: writes the section of the storage content file (appending when append), frees
  // what the submodel built, then the base release. The run calls no other release of this submodel.
  virtual void FinishRun(bool append);

  PerTracerArray* UnsatzonQBb = nullptr;          // not owned
  std::vector<double>* UnsatzonKelsqd = nullptr;  // not owned
  std::vector<double>* UnsatzonKelsqi = nullptr;  // not owned
  std::optional<std::string> StorageFileName;     // none when the unsaturated zone is off
  int StorageReadMode = 0;
  PerTracerArray Qg;  // total runoff, mm per step
};
