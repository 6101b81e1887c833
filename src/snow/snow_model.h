#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/matrix.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"

// Snow accumulation and melt with the glacier model. Its section is "[snow_model]"; its flow
// control parameter is the snow method.
class schneemodellklasse : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  schneemodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                     const std::string& module_name, const std::string& control_file_path, GridStore* store,
                     const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Exposure-correction grid of the radiation correction (may be null); kept.
  virtual void SetCorrectedRadiation(const Matrix* grid) { CorrectedRadiation = grid; }
  // Solid snow storage, mm (rows 1..nrows, columns 1..ncols); null while off.
  virtual Matrix* GetSnowStorage();
  // The snow method; 0 while off.
  virtual int GetSnowMethod() const { return FlowControlParameter; }
  // True: the throughfall of layer 0 is the water input; false: the precipitation grid.
  virtual void SetPrecipitationSource(bool interception_first) { InterceptionFirst = interception_first; }
  // Lake switch from section ("[lake_model]") and the lake and pond grids.
  virtual void ReadLakeParameters(const std::string& section);
  // Tracer grids of snow; nothing (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Runoff of the unsaturated zone per subbasin, kept: the glacier outflow is added into it. Makes
  // the snow section of the storage content file due.
  virtual void SetUnsatzonQg(PerTracerArray* qg);
  // Name and read mode of the storage content file of the unsaturated zone, kept.
  virtual void ReadStorageSection(const std::string* file_name, int read_mode);
  // Snow and glacier step; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Writes the buffered rows of the snow, glacier and tracer statistics.
  virtual void FlushStatistics();
  // Closes statistics and frees grids, then the base release.
  void Release() override;

  const Matrix* CorrectedRadiation = nullptr;  // not owned
  Matrix SnowStorage;                          // solid snow storage, mm
  bool InterceptionFirst = false;
  PerTracerArray* Qg = nullptr;                // not owned
  bool StateSectionDue = false;                // the snow section is to be appended to the storage content file
  std::optional<std::string> StorageFileName;  // none when the unsaturated zone is off
  int StorageReadMode = 0;
};
