#pragma once

#include <cstdint>
#include <string>

#include "framework/matrix.h"
#include "framework/submodel_frame.h"

// Potential and real evapotranspiration and the evaporation from the snow pack. Its section is
// "[evapotranspiration]"; its flow control parameter and time interval also give the step length of
// the land-use parameter update.
class verdunstungsmodellklasse : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  verdunstungsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                           const std::string& module_name, const std::string& control_file_path, GridStore* store,
                           const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Exposure-correction grid of the radiation correction (may be null); kept only while on.
  virtual void SetCorrectedRadiation(const Matrix* grid);
  // Solid snow storage of the snow model, mm (may be null); kept only while on.
  virtual void SetSnowStorage(const Matrix* grid);
  // Snow method of the snow model, 0 when snow is off.
  virtual void SetSnowMethod(int method) { SnowMethod = method; }
  // Lake settings of evapotranspiration from section ("[lake_model]") and the lake and pond grids.
  virtual void ReadLakeParameters(const std::string& section);

  // Per step, in this order of the run; nothing while off.
  virtual void RunPotentialEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void RunSnowEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void BeginRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Called once per sub-step; empty.
  virtual void SubStepHook(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void FinishRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

  // Writes the buffered rows of all statistics tables.
  virtual void FlushStatistics();
  // Frees grids and statistics, then the base release.
  void Release() override;

  const Matrix* CorrectedRadiation = nullptr;  // not owned
  const Matrix* SnowStorage = nullptr;         // mm; not owned
  int SnowMethod = 0;
};
