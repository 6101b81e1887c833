#pragma once

#include <string>
#include <vector>

#include "framework/model_object.h"

class DiagnosticsLog;
class GridStore;
class HruList;
class meteointerpol;
struct GeneralSettings;

// Corrects precipitation for the wind and temperature of the step, by the factor
// (constant + slope * wind speed) of rain or of snow: either the station values of the precipitation
// interpolator before the interpolation (station mode) or the interpolated grid (grid mode).
class precicorrclass : public modelobject {
 public:
  // Reads [precipitation_correction]. interpolators and names: the run's interpolators and
  // [meteo_names] entries, 1..count (entry 0 unused). out_code receives 0 or the code of a failed
  // set-up (103 for an exception that is no code).
  precicorrclass(int& out_code, DiagnosticsLog* log, const std::vector<meteointerpol*>& interpolators,
                 const std::vector<std::string>& names, const std::string& control_file_path,
                 const GeneralSettings& settings, int count, GridStore* store, int spin_up, const HruList* hrus);

  // Top of the elevation range over which the upper regression segment is refitted, m.
  virtual void SetMaximumElevation(double elevation_m) { MaximumElevation = elevation_m; }
  // Station mode, before the interpolation of the step.
  virtual void CorrectStationData();
  // Grid mode, after the interpolation of the step: corrects the precipitation grid in place.
  virtual void CorrectGrid();
  void Release() override;

  bool IsOff() const { return DoIt == 0; }

  bool GridMode = false;            // correct the interpolated grid instead of the station values
  int DoIt = 0;                     // 0 switches the correction off
  double ThresholdTemperature = 0;  // degC; above it precipitation is rain
  double RainConstant = 0;
  double RainSlope = 0;  // per m/s
  double SnowConstant = 0;
  double SnowSlope = 0;                       // per m/s
  double MaximumElevation = 0;                // m
  std::vector<meteointerpol*> Interpolators;  // 1..InterpolatorCount; not owned
  std::vector<std::string> MeteoNames;        // 1..InterpolatorCount
  int InterpolatorCount = 0;
  int SpinUp = 0;
  const HruList* Hrus = nullptr;
};
